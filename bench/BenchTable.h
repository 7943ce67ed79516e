// A SQLite table "t" of REAL columns c0, c1, ... filled in one transaction:
// the source the database benchmarks read.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>

namespace benchtable {

// valueAt(row, column) gives each field.
inline void writeTable(const std::string& file, long rows, int columns, const std::function<double(long, int)>& valueAt)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string create = "CREATE TABLE t (";
    for (int c = 0; c < columns; ++c) create += (c ? ", c" : "c") + std::to_string(c) + " REAL";
    sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO t VALUES (";
    for (int c = 0; c < columns; ++c) insert += c ? ", ?" : "?";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &stmt, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (long r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) sqlite3_bind_double(stmt, c + 1, valueAt(r, c));
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace benchtable
