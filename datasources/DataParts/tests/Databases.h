#pragma once
// The real databases of the data-source control tests: a SQLite file behind
// the ODBC data source "QlmSQLite" and, where its programs are installed, a
// private PostgreSQL server behind "QlmPostgres", both filled by the test
// program's own script. The driver manager reads its files once: the
// environment writes them before the first ODBC call of the program.

#include "qlmtest/DatabaseServers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace dptest {

struct Databases {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    std::string sqliteFile;
    std::string missing;  // why the Debian data sets are not there
};

inline Databases& databases()
{
    static Databases d;
    return d;
}

class DatabaseEnvironment : public ::testing::Environment {
public:
    // The script of each dialect (empty: nothing to run); with Debian sets,
    // nothing is set up when the packages that hold them are missing.
    DatabaseEnvironment(std::function<std::string(qlmtest::Dialect)> script, bool needsDebianSets)
        : script_(std::move(script)), needsDebianSets_(needsDebianSets)
    {
    }
    void SetUp() override
    {
        Databases& d = databases();
        if (needsDebianSets_) d.missing = qlmtest::debianDataSetsMissing();
        if (!d.missing.empty()) return;
        d.odbc = std::make_unique<qlmtest::OdbcConfig>();
        d.sqliteFile = (d.odbc->folder() / "sets.db").string();
        qlmtest::runSqliteScript(d.sqliteFile, script_(qlmtest::Dialect::SQLite));
        d.odbc->addDataSource("QlmSQLite", "SQLite3", {{"Database", d.sqliteFile}});
        d.postgres = std::make_unique<qlmtest::PostgresServer>();
        if (d.postgres->available()) {
            const std::string sql = script_(qlmtest::Dialect::PostgreSQL);
            if (!sql.empty()) d.postgres->runScript(sql);
            d.odbc->addServer(*d.postgres);
        }
        d.odbc->write();
    }
    void TearDown() override
    {
        databases().postgres.reset();
        databases().odbc.reset();
    }

private:
    std::function<std::string(qlmtest::Dialect)> script_;
    bool needsDebianSets_;
};

}  // namespace dptest
