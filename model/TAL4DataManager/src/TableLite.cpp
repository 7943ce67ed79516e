#include "TableLite.h"

#include "EventArgs.h"
#include "SharedFunctions.h"
#include "TextData.h"
#include "UserNumbers.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace TAL4DataManager {

// ------------------------------------------------------------ TransactionScope

TransactionScope::TransactionScope(Vellumdb::IConnection& connection) : connection_(connection)
{
    connection_.BeginTransaction();
}

TransactionScope::~TransactionScope()
{
    if (open_) {
        try {
            connection_.Rollback();
        } catch (...) {
        }
    }
}

void TransactionScope::commit()
{
    connection_.Commit();
    open_ = false;
}

void TransactionScope::rollback()
{
    open_ = false;
    try {
        connection_.Rollback();
    } catch (...) {
    }
}

// ------------------------------------------------------------------ TableLite

namespace {

// "d" and the 0-based index (built by appending: GCC 12 warns falsely on
// the one-character literal + string form at -O3).
std::string columnName(std::int32_t index)
{
    std::string name(1, 'd');
    name += std::to_string(index);
    return name;
}

std::string columnList(std::int32_t columns)
{
    std::string text;
    for (std::int32_t i = 0; i < columns; ++i) text += columnName(i) + " FLOAT, ";
    return text + "row INTEGER PRIMARY KEY";
}

// A stored value as a double: numbers as they are, texts (left by older
// writers) in the fixed form or the user's format. Anything else (no value,
// a text that is no number, bytes) is damage that no writer leaves: the
// table is refused with the record (1-based) and the column, rather than
// read as NaN.
double storedValue(sqlite3_stmt* statement, int column, const std::string& table, std::size_t record,
                   const utility::UserNumbers& numbers)
{
    const auto where = [&] {
        return " in record " + std::to_string(record) + ", column " + columnName(column) + ".";
    };
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (auto fixed = qlm::number::parse(view)) return *fixed;
        double value = 0;
        if (numbers.read(view, value)) return value;
        if (view.find_first_not_of(" \t") == std::string_view::npos)
            qlm::raise(err::InvalidData, "TableLite", "The table " + table + " of the run file holds an empty text" + where());
        qlm::raise(err::InvalidData, "TableLite",
                   "The table " + table + " of the run file holds the text '" +
                       qlm::outsideText(view, 15) + "', which is no number," + where());
    }
    case SQLITE_NULL:
        qlm::raise(err::InvalidData, "TableLite", "The table " + table + " of the run file holds no value" + where());
    default:
        qlm::raise(err::InvalidData, "TableLite",
                   "The table " + table + " of the run file holds bytes that are no number" + where());
    }
}

// The layout every writer makes: d0, d1, ... and last the record numbers,
// row. Any other column (one added after row, one misnamed) would shift
// the data columns, and the last of them is the target.
void checkLayout(sqlite3_stmt* statement, int fields, const std::string& table)
{
    for (int c = 0; c + 1 < fields; ++c) {
        const char* name = sqlite3_column_name(statement, c);
        if (!name || std::string_view(name) != "row") continue;
        const char* after = sqlite3_column_name(statement, c + 1);
        qlm::raise(err::InvalidData, "TableLite",
                   "The table " + table + " of the run file has the column '" + qlm::outsideText(after ? after : "") +
                       "' after row, the record numbers: its columns are d0, d1, ... and last row.");
    }
    for (int c = 0; c < fields; ++c) {
        const char* name = sqlite3_column_name(statement, c);
        const std::string actual = name ? name : "";
        const std::string expected = c + 1 == fields ? std::string("row") : columnName(c);
        if (actual == expected) continue;
        qlm::raise(err::InvalidData, "TableLite",
                   "The table " + table + " of the run file has the column '" + qlm::outsideText(actual) +
                       "' where " + expected + " belongs: its columns are d0, d1, ... and last row.");
    }
}

}  // namespace

std::string TableLite::tableName(std::int32_t setType)
{
    switch (setType) {
    case 1: return "TrainingSet";
    case 2: return "TestingSet";
    case 3: return "TimeSeriesTrainingSet";
    case 5: return "TimeSeriesTestingSet";
    case 1000: return "Unknown";
    default: return "";
    }
}

void TableLite::checkColumnLimit(Vellumdb::IConnection& connection, std::int64_t columns)
{
    sqlite3* db = connection.handle();
    if (!db) return;
    const int columnLimit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    const int variableLimit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const bool byColumns = columnLimit <= variableLimit;
    const std::int64_t most = (byColumns ? columnLimit : variableLimit) - 1;
    if (columns <= most) return;
    qlm::raise(err::CopyFailed, "TableLite",
               "The data set has " + std::to_string(columns) + " columns, but a run-file table holds at most " +
                   std::to_string(most) + " data columns (" +
                   (byColumns ? "SQLite's limit of " + std::to_string(columnLimit) + " columns per table"
                              : "SQLite's limit of " + std::to_string(variableLimit) + " values per statement") +
                   ", one of them taken by the row number).");
}

std::string TableLite::quotedName() const { return Vellumdb::quoteIdentifier(Name()); }
std::string TableLite::quotedBackup() const { return Vellumdb::quoteIdentifier(Name() + "Backup"); }

void TableLite::requireConnection() const
{
    if (!connection_) qlm::raise(91, "TableLite", "Object variable not set");
}

std::int32_t TableLite::Columns() const
{
    if (!open_) qlm::raise(91, "TableLite", "Object variable not set");
    return columns_;
}

std::int32_t TableLite::Rows() const
{
    if (!open_) qlm::raise(91, "TableLite", "Object variable not set");
    return static_cast<std::int32_t>(rowIds_.size());
}

void TableLite::Create(std::int32_t columns, std::int32_t setType, bool createBackup)
{
    requireConnection();
    setType_ = setType;
    checkColumnLimit(*connection_, columns);
    const std::string name = quotedName();
    const std::string backup = quotedBackup();
    TransactionScope transaction(*connection_);
    connection_->Execute("DROP TABLE IF EXISTS " + name + ";");
    if (createBackup) connection_->Execute("DROP TABLE IF EXISTS " + backup + ";");
    connection_->Execute("CREATE TABLE " + name + " (" + columnList(columns) + ");");
    if (createBackup) connection_->Execute("CREATE TABLE " + backup + " (" + columnList(columns) + ");");
    transaction.commit();
    justCreated_ = true;
    createdColumns_ = columns;
}

void TableLite::afterInsert(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                            std::int64_t firstRow)
{
    std::vector<double> values;
    if (justCreated_ && columns == createdColumns_) {
        values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        for (std::int64_t i = 0; i < rows; ++i)
            std::copy(items + static_cast<std::size_t>(i) * stride, items + static_cast<std::size_t>(i) * stride + columns,
                      values.begin() + static_cast<std::ptrdiff_t>(i * columns));
    }
    afterInsert(std::move(values), rows, columns, firstRow);
}

void TableLite::afterInsert(std::vector<double>&& values, std::int64_t rows, std::int32_t columns,
                            std::int64_t firstRow)
{
    if (!justCreated_ || columns != createdColumns_) {
        LoadRecordSet();
        return;
    }
    justCreated_ = false;
    changed_.clear();
    columns_ = columns;
    values_ = std::move(values);
    rowIds_.resize(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) rowIds_[static_cast<std::size_t>(i)] = firstRow + i;
    open_ = true;
    workOutBinaryFlag();
}

void TableLite::workOutBinaryFlag()
{
    // The number of distinct values of the last column, as SQL's
    // COUNT(DISTINCT ...) counts them (no NULLs), stopping at three.
    if (columns_ <= 0) return;
    double seen[2] = {0, 0};
    int distinct = 0;
    for (std::size_t r = 0; r < rowIds_.size() && distinct < 3; ++r) {
        const double value = values_[r * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(columns_ - 1)];
        if (std::isnan(value)) continue;
        bool known = false;
        for (int k = 0; k < distinct && k < 2; ++k) known = known || seen[k] == value;
        if (known) continue;
        if (distinct < 2) seen[distinct] = value;
        ++distinct;
    }
    binary_ = distinct == 2;
}

// How far the parser of a text import has come: the records before
// `ready()` are in place in the block. The parser runs on a worker thread
// while the caller's thread writes the records it has; the worker touches
// nothing but the text and the block, never SQLite or an event.
class ParsedRows {
public:
    std::int64_t ready() const { return ready_.load(std::memory_order_acquire); }
    // Called by the parser.
    void publish(std::int64_t records)
    {
        ready_.store(records, std::memory_order_release);
        { const std::lock_guard lock(mutex_); }
        changed_.notify_one();
    }
    void finish(std::exception_ptr failure)
    {
        {
            const std::lock_guard lock(mutex_);
            failure_ = std::move(failure);
            ended_ = true;
        }
        changed_.notify_one();
    }
    // Waits until the record is in place (true) or the parser has stopped
    // before it (false: failure() says why).
    bool waitFor(std::int64_t record)
    {
        if (ready() > record) return true;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ready() > record || ended_; });
        return ready() > record;
    }
    // The parser's failure, once it has ended.
    std::exception_ptr failure()
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    std::atomic<std::int64_t> ready_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::exception_ptr failure_;
};

namespace {

// The records of one bulk insert as SQLite reads them: an eponymous virtual
// table per column count ("quillmar_rows_<n>": c0 .. c(n-1) and the row
// number r) whose cursor walks a block of doubles, so that one
// INSERT ... SELECT writes every record without a statement per record
// (eponymous only: no file can declare one).
// After each record is written, the cursor raises its event; a cancel or a
// handler's failure stops the statement.
struct RowSource {
    const double* items = nullptr;
    std::int64_t rows = 0;
    std::int32_t columns = 0;
    std::size_t stride = 0;
    std::int64_t firstRow = 0;
    // Every record gets its number; else only the first, and the others
    // the next number after the table's last (the same numbers, as the
    // table holds none above the first).
    bool numberAll = true;
    std::function<bool()> afterRecord;  // false stops the insert
    // Records still being parsed: each is read once the parser has it.
    ParsedRows* parsed = nullptr;
    bool cancelled = false;
    std::exception_ptr failure;

    // False (the insert stops with the parser's failure) when the record
    // will never be there.
    bool await(std::int64_t record)
    {
        if (!parsed || record >= rows || parsed->waitFor(record)) return true;
        failure = parsed->failure();
        return false;
    }
};

// The source of the insert being stepped on this thread.
thread_local RowSource* currentSource = nullptr;

struct RowsCursor {
    sqlite3_vtab_cursor base;
    RowSource* source;
    std::int64_t at;
};

int rowsConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** table, char**)
{
    const auto columns = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(aux));
    std::string sql = "CREATE TABLE x(";
    for (std::int32_t j = 0; j < columns; ++j) sql += "c" + std::to_string(j) + ", ";
    sql += "r)";
    const int rc = sqlite3_declare_vtab(db, sql.c_str());
    if (rc != SQLITE_OK) return rc;
    auto* vtab = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!vtab) return SQLITE_NOMEM;
    *vtab = sqlite3_vtab{};
    *table = vtab;
    return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

int rowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    const std::int64_t rows = currentSource ? currentSource->rows : 1;
    info->estimatedCost = static_cast<double>(rows);
    info->estimatedRows = rows;
    return SQLITE_OK;
}

int rowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    auto* c = static_cast<RowsCursor*>(sqlite3_malloc(sizeof(RowsCursor)));
    if (!c) return SQLITE_NOMEM;
    *c = RowsCursor{{}, nullptr, 0};
    *cursor = &c->base;
    return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor* cursor)
{
    sqlite3_free(cursor);
    return SQLITE_OK;
}

int rowsFilter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**)
{
    auto* c = reinterpret_cast<RowsCursor*>(cursor);
    c->source = currentSource;
    c->at = 0;
    return !c->source || c->source->await(0) ? SQLITE_OK : SQLITE_ABORT;
}

int rowsNext(sqlite3_vtab_cursor* cursor)
{
    // Called once the record at the cursor is written.
    auto* c = reinterpret_cast<RowsCursor*>(cursor);
    RowSource& source = *c->source;
    ++c->at;
    if (source.afterRecord) {
        try {
            if (!source.afterRecord()) {
                source.cancelled = true;
                return SQLITE_ABORT;
            }
        } catch (...) {
            source.failure = std::current_exception();
            return SQLITE_ABORT;
        }
    }
    return source.await(c->at) ? SQLITE_OK : SQLITE_ABORT;
}

int rowsEof(sqlite3_vtab_cursor* cursor)
{
    const auto* c = reinterpret_cast<RowsCursor*>(cursor);
    return !c->source || c->at >= c->source->rows;
}

int rowsColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column)
{
    const auto* c = reinterpret_cast<RowsCursor*>(cursor);
    const RowSource& source = *c->source;
    if (column < source.columns) {
        const double value = source.items[static_cast<std::size_t>(c->at) * source.stride + static_cast<std::size_t>(column)];
        if (std::isnan(value))
            sqlite3_result_null(context);
        else
            sqlite3_result_double(context, value);
    } else if (source.numberAll || c->at == 0) {
        sqlite3_result_int64(context, source.firstRow + c->at);
    } else {
        sqlite3_result_null(context);
    }
    return SQLITE_OK;
}

int rowsRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid)
{
    *rowid = reinterpret_cast<RowsCursor*>(cursor)->at;
    return SQLITE_OK;
}

const sqlite3_module kRowsModule = {
    0,       nullptr,     rowsConnect, rowsBestIndex, rowsDisconnect, nullptr,        rowsOpen, rowsClose,
    rowsFilter, rowsNext, rowsEof,     rowsColumn,    rowsRowid,      nullptr,        nullptr,  nullptr,
    nullptr, nullptr,     nullptr,     nullptr,       nullptr,        nullptr,        nullptr,  nullptr};

// Starts the disk's writing of what a long insert has given the file so
// far, while the insert goes on: the commit's sync then finds little left
// to write. A hint to the kernel only (SQLite's own writes and syncs are
// unchanged): the kernel may write a file's written pages at any time.
class EarlyWriteback {
public:
    explicit EarlyWriteback(sqlite3* db)
    {
        const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
        if (file && *file) fd_ = ::open(file, O_RDONLY | O_CLOEXEC);
    }
    ~EarlyWriteback()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    EarlyWriteback(const EarlyWriteback&) = delete;
    EarlyWriteback& operator=(const EarlyWriteback&) = delete;
    // After each record of `columns` values.
    void recordWritten(std::int32_t columns)
    {
        values_ += columns + 1;
        if (values_ < kValuesPerHint || fd_ < 0) return;
        values_ = 0;
        ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }

private:
    static constexpr std::int64_t kValuesPerHint = 1 << 20;  // about 8 MB of the file
    int fd_ = -1;
    std::int64_t values_ = 0;
};

struct StatementHandle {
    sqlite3_stmt* statement = nullptr;
    ~StatementHandle() { sqlite3_finalize(statement); }
};

[[noreturn]] void raiseSqlite(sqlite3* db, int rc)
{
    qlm::raise(Vellumdb::kErrorBase + (rc & 0xff), "Vellumdb", qlm::outsideText(sqlite3_errmsg(db)));
}

}  // namespace

void TableLite::insertRows(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                           const RecordHandler& onRecord, bool& cancelled, ParsedRows* parsed)
{
    requireConnection();
    cancelled = false;
    if (rows <= 0) return;
    sqlite3* db = connection_->handle();
    const std::string rowsTable = "quillmar_rows_" + std::to_string(columns);
    std::string sql = "INSERT INTO " + quotedName() + " SELECT ";
    for (std::int32_t j = 0; j < columns; ++j) sql += "c" + std::to_string(j) + ", ";
    sql += "r FROM " + rowsTable + ";";
    StatementHandle insert;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert.statement, nullptr) != SQLITE_OK) {
        // The connection meets this column count for the first time.
        const int rc = sqlite3_create_module(db, rowsTable.c_str(), &kRowsModule,
                                             reinterpret_cast<void*>(static_cast<std::intptr_t>(columns)));
        if (rc != SQLITE_OK) raiseSqlite(db, rc);
        const int again = sqlite3_prepare_v2(db, sql.c_str(), -1, &insert.statement, nullptr);
        if (again != SQLITE_OK) raiseSqlite(db, again);
    }

    // Only the first record needs its number when the table holds none as
    // high: the others then take the next ones as they come.
    RowSource source;
    source.items = items;
    source.rows = rows;
    source.columns = columns;
    source.stride = stride;
    source.firstRow = rowCounter_;
    source.parsed = parsed;
    {
        StatementHandle last;
        const std::string query = "SELECT max(row) FROM " + quotedName() + ";";
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &last.statement, nullptr) == SQLITE_OK &&
            sqlite3_step(last.statement) == SQLITE_ROW)
            source.numberAll = sqlite3_column_type(last.statement, 0) != SQLITE_NULL &&
                               sqlite3_column_int64(last.statement, 0) >= rowCounter_;
    }
    RecordParsedEventArgs record;
    record.setColumns(columns);
    EarlyWriteback writeback(db);
    source.afterRecord = [&] {
        writeback.recordWritten(columns);
        if (!onRecord) {
            ++rowCounter_;
            return true;
        }
        record.setCurrent(static_cast<std::int32_t>(rowCounter_));
        onRecord(record);
        ++rowCounter_;
        return !record.Cancel();
    };

    RowSource* outer = currentSource;
    currentSource = &source;
    const int rc = sqlite3_step(insert.statement);
    currentSource = outer;
    if (source.failure) std::rethrow_exception(source.failure);
    if (source.cancelled) {
        cancelled = true;
        return;
    }
    if (rc != SQLITE_DONE) raiseSqlite(db, rc);
}

bool TableLite::ParseDataSet(const double* items, std::int32_t rows, std::int32_t columns, std::size_t stride,
                             const RecordHandler& onRecord)
{
    requireConnection();
    TransactionScope transaction(*connection_);
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    insertRows(items, rows, columns, stride, onRecord, cancelled);
    if (cancelled) {
        transaction.rollback();
        return false;
    }
    transaction.commit();
    afterInsert(items, rows, columns, stride, firstRow);
    return rows > 0;
}

void TableLite::ParseArray(std::string_view text, std::int32_t records, std::int32_t columns, char delimiter)
{
    RecordCursor cursor{text, delimiter};
    ParseArray([&](std::string_view& record) { return cursor.next(record); }, records, columns, delimiter);
}

void TableLite::ParseArray(const std::function<bool(std::string_view&)>& nextRecord, std::int32_t records,
                           std::int32_t columns, char delimiter)
{
    requireConnection();
    const utility::UserNumbers numbers;
    const std::size_t count = static_cast<std::size_t>(records) * static_cast<std::size_t>(columns);
    std::vector<double> values;
    values.reserve(count);
    adviseLargePages(values.data(), count * sizeof(double));
    // The block stays where reserve put it: the parser sizes it as it goes
    // (the first touch of its pages is the parser's) and fills it.
    double* const block = values.data();
    // Records are read in order, once each; a file that lost records since
    // they were counted fails at the first one missing. The parser hands
    // the records on in steps of about 4,096 values.
    ParsedRows parsed;
    const std::int32_t step = std::max<std::int32_t>(1, 4096 / std::max<std::int32_t>(1, columns));
    const auto parse = [&] {
        try {
            for (std::int32_t i = 0; i < records; ++i) {
                // The block grows a step at a time, so that the first records
                // are handed on at once.
                if (i % step == 0)
                    values.resize(std::min(count, static_cast<std::size_t>(i + step) * static_cast<std::size_t>(columns)));
                std::string_view record;
                nextRecord(record);
                parseRow(record, delimiter, columns, i + 1, numbers,
                         block + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns));
                if ((i + 1) % step == 0) parsed.publish(i + 1);
            }
            parsed.publish(records);
            parsed.finish(nullptr);
        } catch (...) {
            parsed.finish(std::current_exception());
        }
    };
    // The records are parsed on a worker while this thread writes those
    // parsed so far; without a worker (none can be started), first all are
    // parsed, then written.
    std::jthread worker;
    try {
        worker = std::jthread(parse);
    } catch (const std::system_error&) {
        parse();
    }
    const auto parseFailure = [&] {
        if (worker.joinable()) worker.join();
        if (const std::exception_ptr failure = parsed.failure()) std::rethrow_exception(failure);
    };
    if (!worker.joinable()) parseFailure();
    std::optional<TransactionScope> transaction;
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    try {
        transaction.emplace(*connection_);
        insertRows(block, records, columns, static_cast<std::size_t>(columns), {}, cancelled, &parsed);
    } catch (...) {
        // A bad record is reported before a failure to write, as when every
        // record was parsed before the first was written.
        parseFailure();
        throw;
    }
    parseFailure();
    transaction->commit();
    afterInsert(std::move(values), records, columns, firstRow);
}

void TableLite::ParseDoubleArray(const std::vector<double>& items)
{
    requireConnection();
    TransactionScope transaction(*connection_);
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    insertRows(items.data(), static_cast<std::int64_t>(items.size()), 1, 1, {}, cancelled);
    transaction.commit();
    afterInsert(items.data(), static_cast<std::int64_t>(items.size()), 1, 1, firstRow);
}

void TableLite::Drop(bool dropBackup)
{
    requireConnection();
    connection_->Execute("DROP TABLE " + quotedName());
    if (dropBackup) connection_->Execute("DROP TABLE " + quotedBackup() + ";");
    rowCounter_ = 0;
    justCreated_ = false;
}

void TableLite::CreateCopy()
{
    requireConnection();
    connection_->Execute("INSERT INTO " + quotedBackup() + " SELECT * FROM " + quotedName() + ";");
}

void TableLite::UndoCopy()
{
    requireConnection();
    connection_->Execute("INSERT INTO " + quotedName() + " SELECT * FROM " + quotedBackup() + ";");
    justCreated_ = false;
    ClearCopy();
}

void TableLite::ClearCopy()
{
    requireConnection();
    connection_->Execute("DELETE FROM " + quotedBackup() + ";");
}

bool TableLite::GetValue(std::int32_t column, std::int32_t row, double& value) const
{
    if (!open_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size() || column < 0 || column >= columns_)
        return false;
    value = values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
    return true;
}

bool TableLite::PutValue(std::int32_t column, std::int32_t row, double value)
{
    if (!open_ || column < 0 || column >= columns_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size())
        return false;
    values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)] = value;
    changed_.emplace(row, column);
    return true;
}

std::string TableLite::GetRow(std::int32_t row, const std::string& separator) const
{
    if (!open_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size()) return {};
    const utility::UserNumbers numbers;
    std::string text;
    for (std::int32_t c = 0; c < columns_; ++c) {
        if (c) text += separator;
        text += numbers.write(values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(c)]);
    }
    return text;
}

bool TableLite::LoadRecordSet()
{
    requireConnection();
    open_ = false;
    values_.clear();
    rowIds_.clear();
    changed_.clear();
    auto statement = connection_->Prepare("SELECT * FROM " + quotedName() + ";");
    sqlite3_stmt* h = statement->handle();
    const int fields = sqlite3_column_count(h);
    const std::string table = Name();
    checkLayout(h, fields, table);
    columns_ = fields - 1;
    const utility::UserNumbers numbers;
    while (statement->step()) {
        for (int c = 0; c < columns_; ++c) values_.push_back(storedValue(h, c, table, rowIds_.size() + 1, numbers));
        rowIds_.push_back(sqlite3_column_int64(h, columns_));
    }
    open_ = true;
    justCreated_ = false;
    workOutBinaryFlag();
    return !rowIds_.empty();
}

bool TableLite::load(std::shared_ptr<Vellumdb::IConnection> connection, std::int32_t setType)
{
    connection_ = std::move(connection);
    setType_ = setType;
    return LoadRecordSet();
}

std::int32_t TableLite::backupColumns() const
{
    requireConnection();
    if (!connection_->TableExists(Name() + "Backup")) return -1;
    auto statement = connection_->Prepare("SELECT * FROM " + quotedBackup() + " LIMIT 0;");
    return statement->ColumnCount() - 1;
}

std::int64_t TableLite::backupRows() const
{
    requireConnection();
    if (!connection_->TableExists(Name() + "Backup")) return -1;
    auto statement = connection_->Prepare("SELECT COUNT(*) FROM " + quotedBackup() + ";");
    return statement->step() ? statement->GetInt64At(0) : 0;
}

void TableLite::backupAndReplaceWith(const std::string& source)
{
    requireConnection();
    const std::string quotedSource = Vellumdb::quoteIdentifier(source);
    const std::int32_t sourceColumns = connection_->Prepare("SELECT * FROM " + quotedSource + " LIMIT 0;")->ColumnCount() - 1;
    {
        TransactionScope transaction(*connection_);
        connection_->Execute("DROP TABLE IF EXISTS " + quotedBackup() + ";");
        connection_->Execute("CREATE TABLE " + quotedBackup() + " (" + columnList(Columns()) + ");");
        CreateCopy();
        connection_->Execute("DROP TABLE " + quotedName() + ";");
        connection_->Execute("CREATE TABLE " + quotedName() + " (" + columnList(sourceColumns) + ");");
        connection_->Execute("INSERT INTO " + quotedName() + " SELECT * FROM " + quotedSource + ";");
        transaction.commit();
    }
    LoadRecordSet();
}

bool TableLite::restoreBackup()
{
    if (backupRows() <= 0) return false;
    const std::int32_t columns = backupColumns();
    {
        TransactionScope transaction(*connection_);
        connection_->Execute("DROP TABLE IF EXISTS " + quotedName() + ";");
        connection_->Execute("CREATE TABLE " + quotedName() + " (" + columnList(columns) + ");");
        UndoCopy();
        transaction.commit();
    }
    LoadRecordSet();
    return true;
}

bool TableLite::Save(qlm::Variant&, qlm::Variant&)
{
    try {
        if (changed_.empty()) return true;
        requireConnection();
        TransactionScope transaction(*connection_);
        // One statement a column, not one a changed value.
        std::map<std::int32_t, std::unique_ptr<Vellumdb::Statement>> updates;
        for (const auto& [row, column] : changed_) {
            auto& statement = updates[column];
            if (!statement)
                statement = connection_->Prepare("UPDATE " + quotedName() + " SET " +
                                                 Vellumdb::quoteIdentifier(columnName(column)) + " = ? WHERE row = ?;");
            double value = 0;
            GetValue(column, static_cast<std::int32_t>(row), value);
            statement->bind(1, value).bind(2, rowIds_[static_cast<std::size_t>(row)]);
            statement->execute();
        }
        transaction.commit();
        changed_.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool TableLite::Load(qlm::Variant& pStream, qlm::Variant& pParams)
{
    auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
    if (!connection) return false;
    return load(std::move(connection), pParams.toInt32());
}

std::shared_ptr<TableLite> TableLite::cloneAs(std::int32_t newSetType)
{
    if (newSetType == setType_)
        qlm::raise(err::SameCloneType, "CloneExt", "The clone must be assigned a different type/name.");
    requireConnection();
    auto clone = std::make_shared<TableLite>();
    clone->Init(connection_);
    {
        TransactionScope transaction(*connection_);
        clone->Create(Columns(), newSetType, true);
        connection_->Execute("INSERT INTO " + clone->quotedName() + " SELECT * FROM " + quotedName() + ";");
        transaction.commit();
    }
    // An empty table makes a valid, empty clone.
    clone->load(connection_, newSetType);
    return clone;
}

qlm::ObjectPtr TableLite::Clone(qlm::Variant& pNewSetEnum) { return cloneAs(pNewSetEnum.toInt32()); }

void TableLite::Dispose(bool pIsDisposing)
{
    if (!pIsDisposing) return;
    open_ = false;
    values_ = {};
    rowIds_ = {};
    changed_.clear();
}

}  // namespace TAL4DataManager
