/*
 * Creates the table, then inserts the rows through one prepared statement between BEGIN and
 * COMMIT, so SQLite commits once and parses the insert once. The helper exec turns a failing SQL
 * text into an exception.
 */
#include "Yardstick.h"

#include <sqlite3.h>

#include <stdexcept>

namespace runwizardyard {

namespace {

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer the text lives in.
        const std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

}  // namespace

void writeTable(const std::string& database, const std::vector<double>& values, int columns)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + database);
    // Both texts stay open for a closing bracket: two columns give "c1 REAL, c2 REAL" and "?, ?".
    std::string create = "CREATE TABLE data (", insert = "INSERT INTO data VALUES (";
    for (int c = 0; c < columns; ++c) {
        create += (c ? ", c" : "c") + std::to_string(c + 1) + " REAL";
        insert += c ? ", ?" : "?";
    }
    exec(db, create + ")");
    exec(db, "BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
    // Needs a positive column count that divides values.size().
    for (std::size_t i = 0; i < values.size(); i += static_cast<std::size_t>(columns)) {
        for (int c = 0; c < columns; ++c) sqlite3_bind_double(statement, c + 1, values[i + static_cast<std::size_t>(c)]);
        if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        // A stepped statement must be reset before it can be bound again.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

}  // namespace runwizardyard
