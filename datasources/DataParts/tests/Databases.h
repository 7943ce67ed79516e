#pragma once
// The real databases of the data-source control tests: a SQLite file behind
// the ODBC data source "QlmSQLite" in a folder of the user's data and, where
// its programs are installed, a private PostgreSQL server behind
// "QlmPostgres", both filled by the test program's own script; a program
// adds its own files and sources (AddSources). The driver manager reads its
// files once: the environment writes them before the first ODBC call of the
// program.

#include "qlmtest/DatabaseServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace dptest {

struct Databases {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    std::filesystem::path dataFolder;  // the folder of the user's data files
    std::string sqliteFile;            // in dataFolder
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
        d.dataFolder = d.odbc->folder() / "user data";
        std::filesystem::create_directories(d.dataFolder);
        d.sqliteFile = (d.dataFolder / "sets.db").string();
        qlmtest::runSqliteScript(d.sqliteFile, script_(qlmtest::Dialect::SQLite));
        d.odbc->addDataSource("QlmSQLite", "SQLite3", {{"Database", d.sqliteFile}});
        d.postgres = std::make_unique<qlmtest::PostgresServer>();
        if (d.postgres->available()) {
            const std::string sql = script_(qlmtest::Dialect::PostgreSQL);
            if (!sql.empty()) d.postgres->runScript(sql);
            d.odbc->addServer(*d.postgres);
        }
        AddSources(d);
        d.odbc->write();
    }
    void TearDown() override
    {
        databases().postgres.reset();
        databases().odbc.reset();
    }

protected:
    // More files and data sources of the program, before the ODBC files are written.
    virtual void AddSources(Databases&) {}

private:
    std::function<std::string(qlmtest::Dialect)> script_;
    bool needsDebianSets_;
};

}  // namespace dptest
