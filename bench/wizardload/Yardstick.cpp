/*
 * Reads numbers straight from CSV text or an SQLite query into one flat vector, row after row. The
 * column count is not returned, so a caller must know it to find the rows.
 */
#include "Yardstick.h"

#include <sqlite3.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace yardstick {

std::vector<double> csvDoubles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<double> out;
    // A guess of eight bytes a value: 800 bytes reserve 100 places, and the vector grows if more
    // are needed.
    out.reserve(text.size() / 8);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && *p != '\n') ++p;  // the labels row
    while (p < end) {
        while (p < end && (*p == ',' || *p == '\n' || *p == '\r')) ++p;
        // Reached after the final newline, when only separators were left.
        if (p >= end) break;
        double value = 0;
        const auto result = std::from_chars(p, end, value);
        if (result.ec != std::errc()) break;
        out.push_back(value);
        p = result.ptr;
    }
    return out;
}

std::vector<double> sqliteDoubles(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::vector<double> out;
    const int n = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int c = 0; c < n; ++c) out.push_back(sqlite3_column_double(stmt, c));
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

}  // namespace yardstick
