#pragma once
// Rewrites a run file with the smallest page size, so that run files kept
// as fuzz seeds stay a few kilobytes. Needs SQLite.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace qlmtest {

inline void compactRunFile(const std::string& path)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;", nullptr, nullptr, nullptr);
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot compact " + path + ": " + message);
}

}  // namespace qlmtest
