// Makes an empty run template: the tables of RunFile.sql and no rows. The
// file is written under a temporary name and renamed into place.
//
//   RunTemplateMaker <path>

#include "RunFixture/RunFixture.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: RunTemplateMaker <path>\n");
        return 2;
    }
    const std::filesystem::path target = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    const std::string temporary = target.string() + ".part";
    std::filesystem::remove(temporary, ec);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* error = nullptr;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, qlm::runFileSchemaSql(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "RunTemplateMaker: %s\n", error ? error : (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_free(error);
        sqlite3_close(db);
        std::filesystem::remove(temporary, ec);
        return 1;
    }
    sqlite3_close(db);
    std::filesystem::rename(temporary, target, ec);
    if (ec) {
        std::fprintf(stderr, "RunTemplateMaker: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
