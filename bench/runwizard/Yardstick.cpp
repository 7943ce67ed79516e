#include "Yardstick.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace yardstick {

long parseCsv(const std::string& path, int columns, std::vector<double>& values)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::string text(static_cast<std::size_t>(size), '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    if (got != text.size()) throw std::runtime_error("short read of " + path);
    values.clear();
    values.reserve(text.size() / 8);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        double value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc()) throw std::runtime_error("no number in " + path);
        values.push_back(value);
        p = next;
        while (p < end && (*p == ',' || *p == '\n' || *p == '\r')) ++p;
    }
    if (values.size() % static_cast<std::size_t>(columns) != 0) throw std::runtime_error("ragged rows in " + path);
    return static_cast<long>(values.size() / static_cast<std::size_t>(columns));
}

namespace {

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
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
    std::string create = "CREATE TABLE data (", insert = "INSERT INTO data VALUES (";
    for (int c = 0; c < columns; ++c) {
        create += (c ? ", c" : "c") + std::to_string(c + 1) + " REAL";
        insert += c ? ", ?" : "?";
    }
    exec(db, create + ")");
    exec(db, "BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
    for (std::size_t i = 0; i < values.size(); i += static_cast<std::size_t>(columns)) {
        for (int c = 0; c < columns; ++c) sqlite3_bind_double(statement, c + 1, values[i + static_cast<std::size_t>(c)]);
        if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

long readTable(const std::string& database, int columns, std::vector<double>& values)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + database);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM data", -1, &statement, nullptr);
    values.clear();
    long rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) values.push_back(sqlite3_column_double(statement, c));
        ++rows;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace yardstick
