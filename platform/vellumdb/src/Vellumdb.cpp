/*
 * Puts SQLite connections, prepared statements and query results behind the Vellumdb interfaces.
 * ConnectionImpl opens and checks a file, then builds a Statement for bound SQL, which is run at
 * once, drained into a Recordset that holds the rows in memory, or handed to a Reader that steps
 * it on demand. Statements and record sets share ownership of the SQLite handle, so it outlives a
 * connection closed while they are in use. SQLite errors go through fail or failDb, which note the
 * thread's first failure before raising.
 */
#include "Vellumdb/Vellumdb.h"

#include "qlm/Component.h"
#include "qlm/KeyedCollection.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace Vellumdb {

namespace {

constexpr const char* kSource = "Vellumdb";

// Shared by all connections used on this thread; it stays set until clearFailures, even when the
// error raised with it was caught.
thread_local Failure firstFailureOfThread;

void noteFailure(int rc, const std::string& message)
{
    // Number 0 marks the slot as free, so later failures do not replace the first. The mask
    // reduces an extended result code to its primary one: SQLITE_IOERR_READ is 266, 266 & 255 is
    // 10, and the number becomes 30010.
    if (firstFailureOfThread.number == 0) firstFailureOfThread = {kErrorBase + (rc & 0xff), message};
}

[[noreturn]] void fail(int rc, const std::string& message)
{
    noteFailure(rc, message);
    qlm::raise(kErrorBase + (rc & 0xff), kSource, message);
}

// The handle's message describes its latest failed call, so this must run before another call on
// the same handle replaces it. Without a handle only the general text for the code is available.
[[noreturn]] void failDb(sqlite3* db, int rc, std::string_view sql)
{
    // SQLite's message can quote names and texts of a damaged file.
    std::string message = qlm::outsideText(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (!sql.empty()) message += " [in: " + qlm::outsideText(sql, 200) + "]";
    fail(rc, message);
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Names of different byte length are told apart without folding either of them.
    return a.size() == b.size() && qlm::KeyedCollection::foldKey(a) == qlm::KeyedCollection::foldKey(b);
}

// One cell of a record set, kept compact: a number or an index into the
// record set's texts.
struct Cell {
    enum class Kind : std::uint8_t { Null, Integer, Real, Text, Blob } kind = Kind::Null;
    // kind says which member is valid; Text and Blob both use text. It is an index and not a
    // pointer, because the vector of texts moves its strings as it grows.
    union {
        std::int64_t i;
        double d;
        std::size_t text;
    };
    Cell() : i(0) {}
};

// Integers outside 32 bits travel as doubles: 2147483647 stays an Int32, 2147483648 becomes a
// Double. Beyond 2^53 a double no longer holds each integer, so 9007199254740993 arrives as
// 9007199254740992.
qlm::Variant integerVariant(std::int64_t v)
{
    if (v >= INT32_MIN && v <= INT32_MAX) return qlm::Variant(static_cast<std::int32_t>(v));
    return qlm::Variant(static_cast<double>(v));
}

}  // namespace

// ---------------------------------------------------------------- IRowReader

int IRowReader::requireColumn(std::string_view name) const
{
    const int index = ColumnIndex(name);
    if (index < 0) fail(SQLITE_RANGE, "No column named \"" + qlm::outsideText(name) + "\" in the result");
    return index;
}

qlm::Variant IRowReader::Field(std::string_view name) const { return FieldAt(requireColumn(name)); }

std::int32_t IRowReader::GetLong(std::string_view name) const
{
    const auto v = Field(name);
    // NULL is tested first and reads as 0, so a caller that must tell NULL from a stored 0 asks
    // IsNull.
    return v.isNull() ? 0 : v.toInt32();
}

std::int64_t IRowReader::GetInt64At(int index) const
{
    const auto v = FieldAt(index);
    if (v.isNull()) return 0;
    // The value comes through FieldAt as a variant, so large integers arrive as doubles. Rounding
    // comes before the cast because the cast alone would cut 2.9 down to 2.
    return static_cast<std::int64_t>(qlm::roundHalfEven(v.toDouble()));
}

double IRowReader::GetDouble(std::string_view name) const { return GetDoubleAt(requireColumn(name)); }

double IRowReader::GetDoubleAt(int index) const
{
    const auto v = FieldAt(index);
    return v.isNull() ? 0.0 : v.toDouble();
}

std::string IRowReader::GetText(std::string_view name) const { return GetTextAt(requireColumn(name)); }

std::string IRowReader::GetTextAt(int index) const
{
    const auto v = FieldAt(index);
    return v.isNull() ? std::string() : v.toText();
}

// ----------------------------------------------------------------- Statement

Statement::Statement(std::shared_ptr<sqlite3> db, std::string_view sql) : db_(std::move(db)), sql_(sql)
{
    if (!db_) fail(SQLITE_MISUSE, "The connection is not open");
    const char* tail = nullptr;
    // The length is passed along, so sql need not end in a NUL. tail is set to the first character
    // after the first statement.
    const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) failDb(db_.get(), rc, sql);
    // SQLite reports success but gives no statement for a text of only blanks or comments.
    if (!stmt_) fail(SQLITE_MISUSE, "Empty statement");
    if (tail) {
        // Only blanks and semicolons may follow the first statement: "SELECT 1; " passes, while
        // "SELECT 1; SELECT 2" is refused instead of silently dropping its second half. A comment
        // after the semicolon is refused as well.
        std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
        for (char c : rest)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
                fail(SQLITE_MISUSE, "Only one statement may be prepared at a time [in: " + qlm::outsideText(sql, 200) + "]");
    }
}

// The statement is finalized before db_ lets go of the handle, because members are destroyed after
// the destructor's body.
Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK) failDb(db_.get(), rc, sql_);
}

Statement& Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The variant form of bind
    // depends on this: the text it passes is a temporary that is gone before the statement runs.
    check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size)
{
    check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull(int index)
{
    check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::bind(int index, const qlm::Variant& value)
{
    switch (value.type()) {
    case qlm::VarType::Empty:
    case qlm::VarType::Null: return bindNull(index);
    // True is stored as -1, so SQL that tests such a column must compare with -1 or with <> 0, not
    // with 1.
    case qlm::VarType::Boolean: return bind(index, std::int64_t{value.toBool() ? -1 : 0});
    case qlm::VarType::Int16:
    case qlm::VarType::Int32: return bind(index, static_cast<std::int64_t>(value.toInt32()));
    case qlm::VarType::Double:
    // A date is stored as its plain number; the column keeps no sign that it was a date.
    case qlm::VarType::Date: return bind(index, value.toDouble());
    case qlm::VarType::Text: return bind(index, std::string_view(value.toText()));
    default: fail(SQLITE_MISMATCH, "Cannot bind a value of type " + value.typeName());
    }
}

Statement& Statement::bindAll(const Params& params)
{
    // SQLite treats a parameter without a value as NULL, so a short list would run with wrong data
    // instead of failing. The counts must therefore match exactly.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_))
        fail(SQLITE_RANGE, "The statement takes " + std::to_string(sqlite3_bind_parameter_count(stmt_)) +
                               " values, " + std::to_string(params.size()) + " given [in: " + sql_ + "]");
    for (std::size_t i = 0; i < params.size(); ++i) bind(static_cast<int>(i + 1), params[i]);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The reset makes the statement usable again after the error. It reports the step's own error
    // once more, so the message failDb reads next still belongs to that step.
    sqlite3_reset(stmt_);
    failDb(db_.get(), rc, sql_);
}

int Statement::execute()
{
    while (step()) {
    }
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE on the connection. Other
    // statements leave that count alone, so the answer means something only after one of these
    // three.
    const int changes = sqlite3_changes(db_.get());
    sqlite3_reset(stmt_);
    return changes;
}

// Needed before binding new values to a statement that has been stepped, since SQLite refuses to
// bind while it is running; execute does it by itself.
void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::ColumnName(int index) const
{
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

int Statement::ColumnIndex(std::string_view name) const
{
    const int n = ColumnCount();
    // The first match wins when a query returns two columns of the same name; the later one can be
    // read only by index.
    for (int i = 0; i < n; ++i)
        if (equalsNoCase(ColumnName(i), name)) return i;
    return -1;
}

qlm::Variant Statement::FieldAt(int index) const
{
    if (index < 0 || index >= ColumnCount())
        fail(SQLITE_RANGE, "Column index " + std::to_string(index) + " out of range");
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return integerVariant(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return qlm::Variant(sqlite3_column_double(stmt_, index));
    case SQLITE_NULL: return qlm::Variant::null();
    default: {
        // The text is fetched before its length, because fetching may convert the value and the
        // length must be that of the converted bytes. Passing the length keeps NUL characters
        // inside the value. Blobs take this path too and come back as text variants.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return qlm::Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
    }
    }
}

double Statement::GetDoubleAt(int index) const
{
    if (index < 0 || index >= ColumnCount())
        fail(SQLITE_RANGE, "Column index " + std::to_string(index) + " out of range");
    // The numbers FieldAt's variant would convert, read directly.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    case SQLITE_NULL: return 0.0;
    // The qualified call reaches the base version, which converts through FieldAt; an unqualified
    // one would call this method again without end.
    default: return IRowReader::GetDoubleAt(index);
    }
}

// ----------------------------------------------------------------- Recordset

namespace {

// Holds the whole result in memory, row after row in cells_, with texts kept apart in texts_.
// position_ is the 0-based current row, and position_ == rows_ means the end. Edits change the
// cells at once but reach the database only through Save, which finds each cell's table and column
// from the names gathered in the constructor.
class Recordset : public IRecordset {
public:
    // Steps the statement to its end, so the caller may drop it afterwards. A failing step raises
    // out of the constructor, so no half-filled record set comes into being.
    Recordset(std::shared_ptr<sqlite3> db, Statement& stmt) : db_(std::move(db))
    {
        const int n = stmt.ColumnCount();
        for (int i = 0; i < n; ++i) {
            names_.push_back(stmt.ColumnName(i));
            // SQLite answers null for a column computed by an expression; the empty name kept for
            // it makes Save refuse the field. The origin is the real column name: for SELECT id AS
            // n, names_ holds "n" and origins_ holds "id".
            const char* table = sqlite3_column_table_name(stmt.handle(), i);
            const char* origin = sqlite3_column_origin_name(stmt.handle(), i);
            tables_.push_back(table ? table : "");
            origins_.push_back(origin ? origin : "");
        }
        sqlite3_stmt* h = stmt.handle();
        while (stmt.step()) {
            for (int i = 0; i < n; ++i) {
                Cell c;
                switch (sqlite3_column_type(h, i)) {
                case SQLITE_INTEGER: c.kind = Cell::Kind::Integer; c.i = sqlite3_column_int64(h, i); break;
                case SQLITE_FLOAT: c.kind = Cell::Kind::Real; c.d = sqlite3_column_double(h, i); break;
                case SQLITE_NULL: break;
                default: {
                    // The type is asked before the text is fetched, because a conversion may
                    // change what SQLite reports as the type.
                    c.kind = sqlite3_column_type(h, i) == SQLITE_BLOB ? Cell::Kind::Blob : Cell::Kind::Text;
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(h, i));
                    // The index is taken before the append, so it is the place the new text is
                    // about to get.
                    c.text = texts_.size();
                    texts_.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(h, i)));
                }
                }
                cells_.push_back(c);
            }
        }
        // A statement without columns has no rows to count, and the test also avoids a division by
        // zero. Otherwise 12 cells in 3 columns make 4 rows.
        rows_ = n ? static_cast<std::int64_t>(cells_.size() / static_cast<std::size_t>(n)) : 0;
    }

    int ColumnCount() const override { checkOpen(); return static_cast<int>(names_.size()); }
    std::string ColumnName(int index) const override
    {
        checkOpen();
        checkIndex(index);
        return names_[static_cast<std::size_t>(index)];
    }
    int ColumnIndex(std::string_view name) const override
    {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (equalsNoCase(names_[i], name)) return static_cast<int>(i);
        return -1;
    }
    qlm::Variant FieldAt(int index) const override
    {
        // cell raises for a closed record set, a bad index or a position at the end, so kind is
        // read only from a real cell.
        const Cell& c = cell(index);
        switch (c.kind) {
        case Cell::Kind::Null: return qlm::Variant::null();
        case Cell::Kind::Integer: return integerVariant(c.i);
        case Cell::Kind::Real: return qlm::Variant(c.d);
        default: return qlm::Variant(texts_[c.text]);
        }
    }

    bool IsEOF() const override { checkOpen(); return position_ >= rows_; }
    void MoveNext() override
    {
        checkOpen();
        if (position_ < rows_) ++position_;
    }
    void MoveFirst() override { checkOpen(); position_ = 0; }
    void Move(std::int64_t recordNumber) override
    {
        checkOpen();
        // Any number outside the records leads to the end position. With 5 rows, Move(5) sets
        // position_ to 4, while Move(6) and Move(0) both set it to 5, where IsEOF is true.
        position_ = (recordNumber < 1 || recordNumber > rows_) ? rows_ : recordNumber - 1;
    }
    std::int64_t AbsolutePosition() const override { return IsEOF() ? 0 : position_ + 1; }
    std::int64_t RecordCount() const override { checkOpen(); return rows_; }

    void SetFieldAt(int index, const qlm::Variant& value) override
    {
        Cell& c = cell(index);
        const auto key = std::make_pair(position_, index);
        // Save goes by the keys of this map, so a cell changed twice is listed once and written
        // once, with its latest value.
        if (!original_.count(key)) original_.emplace(key, c);
        Cell n;
        switch (value.type()) {
        case qlm::VarType::Empty:
        case qlm::VarType::Null: break;
        case qlm::VarType::Boolean:
        case qlm::VarType::Int16:
        case qlm::VarType::Int32: n.kind = Cell::Kind::Integer; n.i = value.toInt32(); break;
        case qlm::VarType::Double:
        case qlm::VarType::Date: n.kind = Cell::Kind::Real; n.d = value.toDouble(); break;
        // The new text is appended and the old one stays where it was, so the indexes held by
        // other cells remain right. The space is given back by Close.
        case qlm::VarType::Text: n.kind = Cell::Kind::Text; n.text = texts_.size(); texts_.push_back(value.toText()); break;
        default: fail(SQLITE_MISMATCH, "Cannot store a value of type " + value.typeName());
        }
        // Assigned last, so a value that cannot be converted leaves the cell as it was. The
        // reference c is still valid here, since only texts_ can have grown.
        c = n;
    }

    // Writes one UPDATE for each changed cell, in order of row and then column. Without an open
    // transaction each UPDATE commits by itself, so a caller that needs all or nothing calls
    // BeginTransaction first. original_ is emptied only after the last write, so after an error
    // another Save writes the whole list again.
    void Save() override
    {
        checkOpen();
        if (original_.empty()) return;
        // Each changed cell is written back to its table by that table's
        // integer primary key, which must be part of the selection.
        std::map<std::string, std::unique_ptr<Statement>> updates;
        for (const auto& [key, _] : original_) {
            const auto [row, col] = key;
            const std::string& table = tables_[static_cast<std::size_t>(col)];
            const std::string& column = origins_[static_cast<std::size_t>(col)];
            if (table.empty() || column.empty())
                fail(SQLITE_MISUSE, "Field \"" + names_[static_cast<std::size_t>(col)] +
                                        "\" is not a table column and cannot be written back");
            const int pk = keyColumn(table);
            if (pk < 0)
                fail(SQLITE_MISUSE, "Cannot write back to \"" + table +
                                        "\": its integer primary key is not part of the selection");
            // Built from the real column names, not the aliases of the query, for example UPDATE
            // "runs" SET "title" = ? WHERE "id" = ?. A table or column whose name quoteIdentifier
            // refuses cannot be written back.
            const std::string sql = "UPDATE " + quoteIdentifier(table) + " SET " + quoteIdentifier(column) +
                                    " = ? WHERE " + quoteIdentifier(origins_[static_cast<std::size_t>(pk)]) + " = ?";
            // The SQL text is the key, so a hundred changed rows of one column share a single
            // prepared statement. That works because execute resets it, ready for the next values.
            auto& stmt = updates[sql];
            if (!stmt) stmt = std::make_unique<Statement>(db_, sql);
            const Cell& c = cells_[static_cast<std::size_t>(row) * names_.size() + static_cast<std::size_t>(col)];
            switch (c.kind) {
            case Cell::Kind::Null: stmt->bindNull(1); break;
            case Cell::Kind::Integer: stmt->bind(1, c.i); break;
            case Cell::Kind::Real: stmt->bind(1, c.d); break;
            default: stmt->bind(1, std::string_view(texts_[c.text])); break;
            }
            const Cell& k = cells_[static_cast<std::size_t>(row) * names_.size() + static_cast<std::size_t>(pk)];
            stmt->bind(2, k.kind == Cell::Kind::Real ? static_cast<std::int64_t>(k.d) : k.i);
            stmt->execute();
        }
        original_.clear();
    }

    // Drops changes that were not saved. db_ is kept, so the SQLite handle lives on until the
    // record set itself is destroyed.
    void Close() override
    {
        closed_ = true;
        cells_.clear();
        texts_.clear();
        original_.clear();
    }

private:
    void checkOpen() const
    {
        if (closed_) fail(SQLITE_MISUSE, "The record set is closed");
    }
    void checkIndex(int index) const
    {
        if (index < 0 || index >= static_cast<int>(names_.size()))
            fail(SQLITE_RANGE, "Column index " + std::to_string(index) + " out of range");
    }
    const Cell& cell(int index) const
    {
        checkOpen();
        checkIndex(index);
        if (position_ >= rows_) fail(SQLITE_RANGE, "No current record (end of the record set)");
        // Rows lie one after another: with 3 columns, row 2 and column 1 (both 0-based) are at 2 *
        // 3 + 1 = 7.
        return cells_[static_cast<std::size_t>(position_) * names_.size() + static_cast<std::size_t>(index)];
    }
    // The cast takes away only the const added for this call, so both forms share one set of
    // checks.
    Cell& cell(int index) { return const_cast<Cell&>(static_cast<const Recordset*>(this)->cell(index)); }

    // The result column that holds the table's integer primary key, or -1.
    int keyColumn(const std::string& table) const
    {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (tables_[i] != table || origins_[i].empty()) continue;
            const char* type = nullptr;
            int pk = 0;
            // Being a primary key is not enough: the declared type must be exactly INTEGER, in any
            // case, since only then does SQLite use the column as the row's own number. A key
            // declared INT is passed over.
            if (sqlite3_table_column_metadata(db_.get(), nullptr, table.c_str(), origins_[i].c_str(), &type, nullptr,
                                              nullptr, &pk, nullptr) == SQLITE_OK &&
                pk && type && sqlite3_stricmp(type, "INTEGER") == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::shared_ptr<sqlite3> db_;
    std::vector<std::string> names_, tables_, origins_;
    std::vector<Cell> cells_;
    std::vector<std::string> texts_;
    // Keyed by 0-based row and column; an empty map means there is nothing to save.
    std::map<std::pair<std::int64_t, int>, Cell> original_;
    std::int64_t rows_ = 0;
    std::int64_t position_ = 0;
    bool closed_ = false;
};

// Steps its own statement one row at a time. onRow_ guards the field reads, which are valid only
// between a Read that answered true and the next one.
class Reader : public IReader {
public:
    explicit Reader(std::unique_ptr<Statement> stmt) : stmt_(std::move(stmt)) {}
    bool Read() override
    {
        // done_ stops further steps after the last row: SQLite would otherwise start the query
        // over and deliver the first row again.
        if (!stmt_ || done_) return false;
        onRow_ = stmt_->step();
        done_ = !onRow_;
        return onRow_;
    }
    // Finalizes the statement, which ends its read on the database. Afterwards Read answers false,
    // and asking for columns or fields raises an error.
    void Close() override { stmt_.reset(); }
    int ColumnCount() const override { return open().ColumnCount(); }
    std::string ColumnName(int index) const override { return open().ColumnName(index); }
    int ColumnIndex(std::string_view name) const override { return open().ColumnIndex(name); }
    qlm::Variant FieldAt(int index) const override
    {
        if (!onRow_) fail(SQLITE_MISUSE, "The reader is not on a row (call Read first)");
        return open().FieldAt(index);
    }
    double GetDoubleAt(int index) const override
    {
        if (!onRow_) fail(SQLITE_MISUSE, "The reader is not on a row (call Read first)");
        return open().GetDoubleAt(index);
    }

private:
    const Statement& open() const
    {
        if (!stmt_) fail(SQLITE_MISUSE, "The reader is closed");
        return *stmt_;
    }
    std::unique_ptr<Statement> stmt_;
    bool onRow_ = false;
    bool done_ = false;
};

// ---------------------------------------------------------------- Connection

class ConnectionImpl : public qlm::Object, public IConnection {
public:
    // Rolls back a transaction still open when the last owner lets the connection go.
    ~ConnectionImpl() override { Close(); }

    bool Open(const std::string& path) override { return openFile(path, false); }
    bool Create(const std::string& path) override { return openFile(path, true); }

    // Closes the current file first, so a refused path leaves the connection closed and not on its
    // former file. db_ and path_ are set only after the checks below have passed.
    bool openFile(const std::string& path, bool create)
    {
        Close();
        sqlite3* raw = nullptr;
        // Only a caller that makes a new database may have one made: any
        // other open of a path that names no file (a run's working copy
        // deleted meanwhile) fails, rather than leaving an empty database
        // where the run was. A connection is used by one thread only (the
        // one that opened it), so SQLite's own locking of every call is
        // left out.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
        const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
        // Each refusal leaves its reason as the thread's failure (no error
        // is raised): the caller may tell the user why.
        if (rc != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails; its message has to be
            // read before the handle is closed.
            noteFailure(rc, qlm::outsideText(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
            sqlite3_close(raw);
            return false;
        }
        // From here on the handle closes itself on each early return. sqlite3_close_v2 also copes
        // with statements that are not yet finalized, by putting off the real closing until they
        // are.
        std::shared_ptr<sqlite3> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
        sqlite3_extended_result_codes(raw, 1);
        // A lock held by another connection is waited for up to 2000 ms before SQLite reports it
        // as busy.
        sqlite3_busy_timeout(raw, 2000);
        // A file that is not a database shows itself on the first read.
        if (const int read = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            read != SQLITE_OK) {
            noteFailure(read, qlm::outsideText(sqlite3_errmsg(raw)));
            return false;
        }
        // A file cut short inside its last page still opens: SQLite reads
        // the missing part of the page as zeros. It is a damaged file.
        if (shorterThanItsPages(raw, path)) {
            noteFailure(SQLITE_CORRUPT, "The file is shorter than its pages: it was cut short.");
            return false;
        }
        // A file whose pages contradict each other (a page in two trees)
        // still answers reads, but the next write damages it beyond
        // reading: it is refused before anything is written into it.
        if (!passesQuickCheck(raw)) {
            noteFailure(SQLITE_CORRUPT, "The file's pages contradict each other: it is damaged.");
            return false;
        }
        db_ = std::move(db);
        path_ = path;
        return true;
    }

    void Close() override
    {
        if (!db_) return;
        // The rollback is explicit because a record set or statement may still hold the handle;
        // dropping db_ alone would then leave the transaction and its locks in place. One ROLLBACK
        // ends the savepoints of inner levels too.
        if (depth_ > 0) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        depth_ = 0;
        db_.reset();
        path_.clear();
    }

    std::int32_t State() const override { return db_ ? 1 : 0; }
    std::string Path() const override { return path_; }

    int Execute(std::string_view sql, const Params& params) override
    {
        Statement stmt(require(), sql);
        stmt.bindAll(params);
        return stmt.execute();
    }

    void ExecuteScript(std::string_view sql) override
    {
        // sqlite3_exec needs a text ending in NUL, which a string_view does not promise.
        std::string text(sql);
        char* error = nullptr;
        const int rc = sqlite3_exec(require().get(), text.c_str(), nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            // The message is copied before sqlite3_free, and fail comes last because it does not
            // return. Statements of the script that ran before the failing one stay in effect,
            // unless the caller rolls back a transaction around them.
            std::string message = qlm::outsideText(error ? error : sqlite3_errstr(rc));
            sqlite3_free(error);
            fail(rc, message);
        }
    }

    std::shared_ptr<IRecordset> Query(std::string_view sql, const Params& params) override
    {
        Statement stmt(require(), sql);
        stmt.bindAll(params);
        // The record set reads all rows here, before the local statement is finalized on return.
        return std::make_shared<Recordset>(db_, stmt);
    }

    std::shared_ptr<IReader> ExecuteReader(std::string_view sql, const Params& params) override
    {
        // The reader owns this statement. Wrong SQL or a wrong number of values raises here, while
        // errors in reading rows appear only in Read.
        auto stmt = std::make_unique<Statement>(require(), sql);
        stmt->bindAll(params);
        return std::make_shared<Reader>(std::move(stmt));
    }

    std::unique_ptr<Statement> Prepare(std::string_view sql) override
    {
        return std::make_unique<Statement>(require(), sql);
    }

    void BeginTransaction() override
    {
        // IMMEDIATE takes the write lock at once, so a conflict shows here and not at a later
        // write. From depth 0 the calls issue BEGIN, then SAVEPOINT vellum_1, then vellum_2.
        // depth_ grows only after success, so a failed begin needs no Rollback.
        run(depth_ == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT vellum_" + std::to_string(depth_));
        ++depth_;
    }

    void Commit() override
    {
        if (depth_ == 0) fail(SQLITE_MISUSE, "Commit without a transaction");
        // Depth 3 was reached by SAVEPOINT vellum_2, hence depth_ - 1. If the statement fails,
        // depth_ is unchanged and the caller still has that level to commit or roll back.
        run(depth_ == 1 ? std::string("COMMIT") : "RELEASE vellum_" + std::to_string(depth_ - 1));
        --depth_;
    }

    void Rollback() override
    {
        if (depth_ == 0) fail(SQLITE_MISUSE, "Rollback without a transaction");
        if (depth_ == 1) {
            // SQLite may already have rolled back after some errors.
            if (!sqlite3_get_autocommit(db_.get())) run("ROLLBACK");
        } else if (!sqlite3_get_autocommit(db_.get())) {
            const std::string name = "vellum_" + std::to_string(depth_ - 1);
            // ROLLBACK TO undoes the changes but leaves the savepoint itself open; RELEASE then
            // removes it, so that the next inner level can use the name again.
            run("ROLLBACK TO " + name);
            run("RELEASE " + name);
        }
        // Otherwise SQLite rolled the whole transaction back itself (a full
        // disk): its savepoints went with it, and each level only unwinds,
        // so that the error that caused it is the one reported.
        --depth_;
    }

    int TransactionDepth() const override { return depth_; }

    bool TableExists(std::string_view table) override
    {
        if (!db_) return false;
        // A failed lookup answers false like a missing table, but failDb has already noted it, so
        // firstFailure can still tell the two apart.
        try {
            Statement stmt(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
            stmt.bind(1, table);
            return stmt.step();
        } catch (const qlm::Error&) {
            return false;
        }
    }

    std::int64_t LastInsertRowId() const override { return db_ ? sqlite3_last_insert_rowid(db_.get()) : 0; }
    sqlite3* handle() const override { return db_.get(); }

private:
    static std::int64_t pragmaValue(sqlite3* db, const char* sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::int64_t value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return value;
    }
    static bool passesQuickCheck(sqlite3* db)
    {
        sqlite3_stmt* stmt = nullptr;
        bool ok = false;
        // The argument 1 ends the check at its first finding; a sound database gives the single
        // row "ok". The check reads through the database, so opening takes longer as files grow.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            ok = text && std::string_view(text) == "ok";
        }
        sqlite3_finalize(stmt);
        return ok;
    }
    // Whether the database file holds fewer bytes than its pages take. In
    // write-ahead-log mode the newest pages may live in the log, so only a
    // file in the rollback modes is measured.
    static bool shorterThanItsPages(sqlite3* db, const std::string& path)
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // A path whose size cannot be read, or that is no regular file, is not judged here.
        if (ec || !std::filesystem::is_regular_file(path, ec)) return false;
        sqlite3_stmt* stmt = nullptr;
        bool wal = false;
        if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            wal = mode && equalsNoCase(mode, "wal");
        }
        sqlite3_finalize(stmt);
        if (wal) return false;
        const std::int64_t pages = pragmaValue(db, "PRAGMA page_count");
        const std::int64_t pageSize = pragmaValue(db, "PRAGMA page_size");
        // 10 pages of 4096 bytes need 40960, so a file of 40000 is refused, while a longer one
        // passes. The tests for > 0 come first because -1 would turn into a huge unsigned number.
        return pages > 0 && pageSize > 0 && size < static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize);
    }

    const std::shared_ptr<sqlite3>& require() const
    {
        if (!db_) fail(SQLITE_MISUSE, "The connection is not open");
        return db_;
    }
    void run(const std::string& sql)
    {
        const int rc = sqlite3_exec(require().get(), sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) failDb(db_.get(), rc, sql);
    }

    std::shared_ptr<sqlite3> db_;
    std::string path_;
    // The number of open levels: 0 is none, 1 the transaction itself, and each one above that a
    // savepoint.
    int depth_ = 0;
};

}  // namespace

std::shared_ptr<IConnection> createConnection() { return std::make_shared<ConnectionImpl>(); }

Failure firstFailure() { return firstFailureOfThread; }
void clearFailures() { firstFailureOfThread = {}; }

std::string quoteIdentifier(std::string_view name)
{
    bool ok = !name.empty() && name.size() <= 128;
    for (std::size_t i = 0; ok && i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit is refused only in first place: "run_2" passes and "2run" fails. The explicit
        // ranges admit ASCII letters alone, whatever the locale, and the loop ends at the first
        // bad character.
        ok = letter || (digit && i > 0);
    }
    // Raised directly and not through fail, so a refused name does not become the thread's first
    // failure.
    if (!ok) qlm::raise(kErrorBase + 1, kSource, "Not a valid table or column name: \"" + qlm::outsideText(name) + "\"");
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on the
    // literal + temporary string form at -O3.
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '"';
    quoted += name;
    quoted += '"';
    return quoted;
}

std::string quoteLiteral(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        qlm::raise(kErrorBase + 1, kSource, "A text literal cannot hold a NUL character");
    std::string out = "'";
    for (char c : text) {
        out += c;
        // A doubled quote stands for one quote inside an SQL literal: it's becomes 'it''s'.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace Vellumdb

QLM_COMPONENT_LIBRARY(Vellumdb)
{
    registry.add("Vellumdb.Connection", [] {
        // The cast goes sideways from IConnection to qlm::Object, two bases that do not know each
        // other; it succeeds because ConnectionImpl derives from both.
        return std::dynamic_pointer_cast<qlm::Object>(Vellumdb::createConnection());
    });
}
