// The reader over an SQLite snapshot of the older tables.
//
// The file is opened read-only, "PRAGMA query_only" is on, and every
// statement is prepared under an authorizer that allows reading and nothing
// else. A stored query must besides be one statement, a SELECT that
// sqlite3_stmt_readonly confirms, reading one table of the main database
// (not the schema): its text comes from the older file, so it may not reach
// anything else.

#include "SnapshotReader.h"

#include "qlm/Error.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace qlmt4Converter {

namespace {

// The sizes are compared first because std::equal takes the length from a alone and would
// otherwise read past the end of a shorter b.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// What authorize notes while one statement is prepared. It lives on the stack of
// SnapshotReader::run, so the authorizer that points to it has to be taken off before run returns
// or raises an error.
struct Watch {
    bool storedQuery = false;
    std::set<std::string> tables;  // lower-case names of the tables read
    bool refused = false;
};

// SQLite calls this while it compiles a statement, once for each action the statement needs. A
// denial makes the prepare fail; refused lets run tell a forbidden statement from one that is
// merely wrong, such as one with a syntax error.
int authorize(void* context, int action, const char* a, const char*, const char* database, const char*)
{
    auto* watch = static_cast<Watch*>(context);
    switch (action) {
    case SQLITE_SELECT: return SQLITE_OK;
    case SQLITE_FUNCTION: return SQLITE_OK;
    case SQLITE_READ: {
        const std::string table = a ? a : "";
        // The table and database rules bind stored queries only. ReadTable goes through the same
        // authorizer but may read whatever table it names.
        if (watch->storedQuery) {
            std::string lower = table;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.rfind("sqlite_", 0) == 0 || !database || std::string_view(database) != "main") {
                watch->refused = true;
                return SQLITE_DENY;
            }
            // Lower case makes Series and SERIES one entry, so a self-join counts as one table and
            // passes the check in run; the record limit there is what bounds it.
            watch->tables.insert(lower);
        }
        return SQLITE_OK;
    }
    default: watch->refused = true; return SQLITE_DENY;
    }
}

// Looks at what SQLite left unread after the first statement. A tail of "; \n" passes, while a
// second statement, or even a comment after the semicolon, makes the query count as more than one
// statement.
bool onlyBlanksAndSemicolons(const char* tail)
{
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') return false;
    return true;
}

// Texts and blobs both become a std::string. The text is fetched before its byte count, so that
// the count is that of the UTF-8 form, and the explicit length keeps zero bytes inside the value:
// the blob x'00' gives a string of size 1.
OlderValue columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_NULL: return std::monostate{};
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
    }
}

}  // namespace

// Ignores the case of ASCII letters and returns the first match. The -1 for a missing column must
// not be used as an index; requireColumn raises an error in its place.
int OlderTable::column(std::string_view columnName) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (sameName(columns[i], columnName)) return static_cast<int>(i);
    return -1;
}

int OlderTable::requireColumn(std::string_view columnName) const
{
    const int at = column(columnName);
    if (at < 0)
        qlm::raise(ErrMissingColumn, kSource,
                   "The table " + qlm::outsideText(name) + " of the older run file has no column " +
                       std::string(columnName) + ".");
    return at;
}

SnapshotReader::SnapshotReader(std::shared_ptr<sqlite3> db) : db_(std::move(db))
{
    sqlite3_exec(db_.get(), "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
}

// Prepares the statement under the authorizer, checks it, then collects all its rows. For a stored
// query, name is the data set and its faults raise ErrStoredQuery; otherwise name is the table,
// with ErrMissingTable when the prepare fails and ErrDamaged when reading breaks off.
OlderTable SnapshotReader::run(const std::string& sql, bool storedQuery, const std::string& name)
{
    Watch watch;
    watch.storedQuery = storedQuery;
    sqlite3_set_authorizer(db_.get(), authorize, &watch);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    // Copied at once, because later calls on the same connection replace SQLite's message.
    const std::string message = sqlite3_errmsg(db_.get());
    // Does not return: it takes the authorizer off, as watch is about to go out of scope, and
    // raises the error.
    const auto refuse = [&](const std::string& why) -> void {
        sqlite3_set_authorizer(db_.get(), nullptr, nullptr);
        qlm::raise(ErrStoredQuery, kSource,
                   "The stored query of the data set " + qlm::outsideText(name) + " " + why);
    };
    if (storedQuery) {
        if (rc != SQLITE_OK || !stmt) {
            if (watch.refused) refuse("is refused: it must be one SELECT over one table of the run file.");
            refuse("does not run: " + qlm::outsideText(message));
        }
        // Each test catches something the authorizer lets through: a second statement after the
        // first, an EXPLAIN, which counts as read-only, and a wrong number of tables. "SELECT 1"
        // reads no table and a join of two tables reads two, so both are refused.
        if (!onlyBlanksAndSemicolons(tail) || !sqlite3_stmt_readonly(stmt.get()) || sqlite3_stmt_isexplain(stmt.get()) ||
            watch.tables.size() != 1)
            refuse("is refused: it must be one SELECT over one table of the run file.");
    } else if (rc != SQLITE_OK || !stmt) {
        sqlite3_set_authorizer(db_.get(), nullptr, nullptr);
        qlm::raise(ErrMissingTable, kSource,
                   "The table " + name + " of the older run file cannot be read: " + qlm::outsideText(message));
    }
    // A stored query gives at most as many records as its table holds: one
    // that joins the table with itself (or with a recursive sequence) would
    // otherwise be collected without bound.
    std::int64_t limit = -1;
    if (storedQuery) {
        // The name comes from the older file, so it is put in double quotes with inner quotes
        // doubled. Its lower-case form still finds the table, as SQLite matches table names
        // without regard to case.
        std::string quoted = "\"";
        for (char c : *watch.tables.begin()) {
            if (c == '"') quoted += '"';
            quoted += c;
        }
        quoted += '"';
        sqlite3_stmt* countRaw = nullptr;
        const std::string countSql = "SELECT count(*) FROM main." + quoted;
        if (sqlite3_prepare_v2(db_.get(), countSql.c_str(), -1, &countRaw, nullptr) != SQLITE_OK)
            refuse("does not run: " + qlm::outsideText(sqlite3_errmsg(db_.get())));
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> count(countRaw, sqlite3_finalize);
        if (sqlite3_step(count.get()) != SQLITE_ROW)
            refuse("does not run: " + qlm::outsideText(sqlite3_errmsg(db_.get())));
        limit = sqlite3_column_int64(count.get(), 0);
    }
    OlderTable table;
    table.name = name;
    const int columns = sqlite3_column_count(stmt.get());
    for (int c = 0; c < columns; ++c) {
        const char* columnName = sqlite3_column_name(stmt.get(), c);
        table.columns.emplace_back(columnName ? columnName : "");
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // Checked before the row is stored: with 3 records in the table, a fourth row ends the
        // query. ReadTable leaves the limit at -1, which means no bound.
        if (limit >= 0 && static_cast<std::int64_t>(table.rows.size()) >= limit)
            refuse("is refused: it gives more records than its table holds (" + std::to_string(limit) + ").");
        std::vector<OlderValue> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(columnValue(stmt.get(), c));
        table.rows.push_back(std::move(row));
    }
    // Stays installed until the last step, because SQLite may compile the statement again while
    // stepping and then asks the authorizer once more.
    sqlite3_set_authorizer(db_.get(), nullptr, nullptr);
    if (step != SQLITE_DONE) {
        const std::string why = qlm::outsideText(sqlite3_errmsg(db_.get()));
        if (storedQuery) refuse("does not run: " + why);
        qlm::raise(ErrDamaged, kSource, "The table " + name + " of the older run file cannot be read: " + why);
    }
    return table;
}

// The order by Id fixes the sequence in which the copy steps see the rows. It also makes Id a
// required column: a table without one fails in the prepare and is reported with ErrMissingTable.
OlderTable SnapshotReader::ReadTable(const std::string& table)
{
    // Table names come from the converter's own list, never from the file;
    // they are quoted all the same.
    std::string quoted = "\"";
    for (char c : table) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return run("SELECT * FROM " + quoted + " ORDER BY Id", false, table);
}

OlderTable SnapshotReader::RunStoredQuery(const std::string& query, const std::string& dataSetName)
{
    return run(query, true, dataSetName);
}

// Opening alone reads nothing from the file, so the schema is queried to make SQLite look at its
// contents. The handle gets its owner before the result is checked, because SQLite can hand one
// out even when the open fails, and it must still be closed.
std::unique_ptr<IOlderRunReader> openSnapshot(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::shared_ptr<sqlite3> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    if (rc != SQLITE_OK ||
        sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
        qlm::raise(ErrNotOlderRun, kSource, "The file is not a run file of the older format.");
    return std::make_unique<SnapshotReader>(std::move(db));
}

}  // namespace qlmt4Converter
