/*
 * Builds small run files, opens them and reads them back as text, so that tests can compare what a
 * file holds. The run made by regressionRun exists in memory until the caller writes it to a path;
 * open and streamOf then turn that path into a connection and into the argument form the object
 * model takes. The two readers, dump and scalar, use sqlite3 directly on a read-only connection of
 * their own, so they see what is in the file and not what an object still holds.
 */
#pragma once
// Shared helpers of the object model's tests: connections as stream
// arguments, small run files and a dump of a run file's rows.

#include "RunFixture/RunFixture.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Variant.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tal4objs_test {

// The cast goes across from the interface to qlm::Object, so it works only for a connection class
// that derives from both; for another class the variant is built from a null pointer.
inline qlm::Variant streamOf(const std::shared_ptr<Vellumdb::IConnection>& connection)
{
    return qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(connection));
}

inline std::shared_ptr<Vellumdb::IConnection> open(const std::string& path)
{
    auto connection = Vellumdb::createConnection();
    if (!connection->Open(path)) throw std::runtime_error("cannot open " + path);
    return connection;
}

// A regression run with both data sets, four built-in functions and a
// selected model.
inline qlm::RunFixture regressionRun()
{
    // In each row of both sets the last column is the sum of the first two, as in 3 + 5 = 8, so
    // "+" alone fits the data exactly. The author's name holds an apostrophe, which has to be
    // escaped wherever it is put into SQL text.
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", 0)
        .set("set_gen#Head", 6)
        .set("set_gen#Genes", 3)
        .set("set_ff#ErrorType", 3)
        .set("set_ff#SelectionRange", 100.0)
        .set("set_ff#Precision", 0.01)
        .set("set_ncs#NCuse", "0")
        .set("data#UseTestSet", 1)
        .set("run_gen#Author", "Ann O'Neil")
        .withUsualRates()
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2))
        .trainingSet({{1, 2, 3}, {2, 3, 5}, {3, 5, 8}, {4, 1, 5}})
        .testingSet({{5, 5, 10}, {6, 1, 7}})
        .selectedModel(900.0, 800.0);
    return f;
}

// Every row of every table, in rowid order, as text (the content of a file).
inline std::string dump(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle behind, which has to be closed as well.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    std::string out;
    // Runs one query and hands the statement to row once per result row. The callback must copy
    // any text it needs, because the pointers end with the next step.
    auto each = [&](const std::string& sql, auto&& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(st) == SQLITE_ROW) row(st);
        sqlite3_finalize(st);
    };
    std::vector<std::string> tables;
    // Sorting by name makes the dump independent of the order in which tables were created.
    each("SELECT name, sql FROM sqlite_master ORDER BY name;", [&](sqlite3_stmt* st) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out += std::string("== ") + (name ? name : "") + " " + (sql ? sql : "") + "\n";
        // Indexes and views are listed by their definition only; rows are read from tables alone.
        // An automatic index has no SQL text, hence the null check.
        if (sql && std::string(sql).rfind("CREATE TABLE", 0) == 0) tables.push_back(name);
    });
    for (const auto& table : tables) {
        out += "-- " + table + "\n";
        each("SELECT * FROM \"" + table + "\" ORDER BY rowid;", [&](sqlite3_stmt* st) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                out += std::to_string(sqlite3_column_type(st, c)) + ":" + (text ? text : "NULL") + "|";
            }
            out += "\n";
        });
    }
    sqlite3_close(db);
    return out;
}

// One value of a query on the file, as text ("NULL" when none).
inline std::string scalar(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out = "NULL";
    // Reads the first column of the first row only. No row and a null value both give "NULL",
    // while SQL that cannot be prepared leaves st null and gives the error text.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (text) out = text;
    } else if (!st) {
        out = std::string("ERROR ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace tal4objs_test
