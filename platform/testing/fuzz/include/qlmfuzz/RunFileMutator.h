/*
 * Control enters at mutateRunFile, which seeds one generator from libFuzzer's seed and draws
 * whether to change the input through SQL, by removing a page or by libFuzzer's own mutation. The
 * SQL path loads the bytes into an in-memory database, runs one to three statements and serializes
 * the result back over the input. Both helpers return 0 without having touched the buffer when
 * they cannot make a change, and that lets the caller fall back to byte changes on the original
 * input.
 */
#pragma once
// A mutator for run files (SQLite databases): besides libFuzzer's byte
// changes it drops whole pages and alters tables through SQL (values of
// other types and sizes in parameters and data, rows deleted, tables
// dropped, columns renamed), so that inputs stay databases that open and
// reach the readers behind the SQL layer. A target defines
// LLVMFuzzerCustomMutator as a call of mutateRunFile.

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace qlmfuzz {

namespace detail {

// Doubles embedded quotes so that a name cannot end its own identifier: a"b becomes "a""b".
inline std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Collects the first result column. SQL that does not prepare gives an empty list, which callers
// treat as nothing to change.
inline std::vector<std::string> column(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
    }
    sqlite3_finalize(st);
    return out;
}

// The list must not be empty, since size() - 1 would wrap round; callers check first. The
// reference points into the list.
template <class T>
const T& pick(std::minstd_rand& rng, const std::vector<T>& items)
{
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(rng)];
}

// One SQL change of the database; false when none could be made.
inline bool alterTables(sqlite3* db, std::minstd_rand& rng)
{
    const auto tables = column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    if (tables.empty()) return false;
    // These are SQL expressions spliced into the statement text, not bound values, so randomblob
    // and printf run inside SQLite.
    static const std::vector<std::string> values = {
        "NULL", "''", "'x'", "'1,5'", "'-1'", "'1e9'", "'<a b=\"1\">c</a>'", "X'00ff'", "0", "1", "-1", "2", "3",
        "7", "255", "65536", "2147483647", "-2147483648", "9223372036854775807", "0.5", "-0.0", "1e308", "-1e308",
        "1e-320", "randomblob(64)", "printf('%.*c', 3000, 'x')"};
    const std::string table = quoted(pick(rng, tables));
    const std::string rows = "(SELECT rowid FROM " + table + " ORDER BY random() LIMIT 1)";
    std::string sql;
    // Out of ten draws, three change RunParameters, three a cell of the drawn table, and one each
    // deletes a row, copies a row, drops the table or renames a column.
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
    case 1:
    case 2: {
        // Parameters: the most read table, changed most often.
        const char* target[] = {"intvalue", "floatvalue", "longtextvalue", "valtype", "elemtype", "element"};
        sql = std::string("UPDATE RunParameters SET ") + target[std::uniform_int_distribution<int>(0, 5)(rng)] + " = " +
              pick(rng, values) + " WHERE rowid = (SELECT rowid FROM RunParameters ORDER BY random() LIMIT 1)";
        break;
    }
    case 3:
    case 4:
    case 5: {
        const auto own = column(db, "SELECT name FROM pragma_table_info(" + table + ")");
        if (own.empty()) return false;
        sql = "UPDATE " + table + " SET " + quoted(pick(rng, own)) + " = " + pick(rng, values) + " WHERE rowid = " + rows;
        break;
    }
    case 6: sql = "DELETE FROM " + table + " WHERE rowid = " + rows; break;
    // Where a unique key forbids the copy, the statement fails and the function returns false.
    case 7: sql = "INSERT INTO " + table + " SELECT * FROM " + table + " WHERE rowid = " + rows; break;
    case 8: sql = "DROP TABLE " + table; break;
    default: {
        const auto own = column(db, "SELECT name FROM pragma_table_info(" + table + ")");
        if (own.empty()) return false;
        sql = "ALTER TABLE " + table + " RENAME COLUMN " + quoted(pick(rng, own)) + " TO zz";
        break;
    }
    }
    // A statement that matches no row, as in an empty table, still counts as a change.
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Applies SQL changes to the database held in data; the new size, or 0.
inline std::size_t mutateBySql(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::minstd_rand& rng)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    // SQLite takes ownership of this buffer and may resize or free it, so it must come from
    // SQLite's allocator. It is not freed here even when deserializing fails.
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(size));
    if (!copy) {
        sqlite3_close(db);
        return 0;
    }
    std::memcpy(copy, data, size);
    std::size_t result = 0;
    if (sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(size), static_cast<sqlite3_int64>(size),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK) {
        bool changed = false;
        const int changes = std::uniform_int_distribution<int>(1, 3)(rng);
        // The call stands before the || so that each round runs; the other way round, the first
        // success would skip the rest.
        for (int i = 0; i < changes; ++i) changed = alterTables(db, rng) || changed;
        // Rebuilds the file without the free pages that deletes and drops leave.
        if (changed) sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_int64 length = 0;
        unsigned char* bytes = changed ? sqlite3_serialize(db, "main", &length, 0) : nullptr;
        // A result larger than maxSize is discarded, leaving data as it was.
        if (bytes && length > 0 && static_cast<std::size_t>(length) <= maxSize) {
            std::memcpy(data, bytes, static_cast<std::size_t>(length));
            result = static_cast<std::size_t>(length);
        }
        sqlite3_free(bytes);
    }
    sqlite3_close(db);
    return result;
}

// Removes one page (not the first) of the database; the new size, or 0.
inline std::size_t dropPage(std::uint8_t* data, std::size_t size, std::minstd_rand& rng)
{
    if (size < 100) return 0;
    // The page size is stored big-endian, so bytes 16 and 0 give 4096; a stored 1 stands for
    // 65536.
    std::size_t page = (static_cast<std::size_t>(data[16]) << 8) | data[17];
    if (page == 1) page = 65536;
    if (page < 512 || size < 2 * page) return 0;
    const std::size_t pages = size / page;
    const std::size_t victim = std::uniform_int_distribution<std::size_t>(1, pages - 1)(rng);
    // With size 2048 and 512-byte pages, victim 2 moves the last 512 bytes down to offset 1024 and
    // the new size is 1536. The header stays unchanged, including its page count.
    std::memmove(data + victim * page, data + (victim + 1) * page, size - (victim + 1) * page);
    return size - page;
}

}  // namespace detail

inline std::size_t mutateRunFile(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand rng(seed);
    const int choice = std::uniform_int_distribution<int>(0, 9)(rng);
    std::size_t result = 0;
    if (choice < 5) result = detail::mutateBySql(data, size, maxSize, rng);
    else if (choice == 5) result = detail::dropPage(data, size, rng);
    // Draws 6 to 9 come straight here, as does a helper's 0.
    return result ? result : LLVMFuzzerMutate(data, size, maxSize);
}

}  // namespace qlmfuzz
