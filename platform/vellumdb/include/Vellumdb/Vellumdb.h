#pragma once
// Vellumdb: the SQLite wrapper through which the component libraries read and
// write run files. Three objects: a connection, a record set (all rows of a
// query in memory, positioned by record number, with write-back) and a
// forward reader; and, beside them, prepared statements with bound values.
//
// Rules of use:
// - Every value that comes from outside goes in bound (Statement::bind, or the
//   `params` of Execute/Query/ExecuteReader), never spliced into SQL text.
// - Table and column names built into SQL go through quoteIdentifier, which
//   refuses anything but a plain name.
// - Transactions nest: the outermost BeginTransaction opens a transaction,
//   inner ones set savepoints; Commit / Rollback end the innermost level.
// - Failures raise qlm::Error with source "Vellumdb", number 30000 + the
//   SQLite primary result code, and SQLite's own message as description.

#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Vellumdb {

inline constexpr std::int32_t kErrorBase = 30000;

using Params = std::vector<qlm::Variant>;

class Connection;

// Typed reads shared by the record set and the reader. Column names are
// matched without regard to case; indexes are 0-based.
class IRowReader {
public:
    virtual ~IRowReader() = default;
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int index) const = 0;
    // -1 when the query has no such column.
    virtual int ColumnIndex(std::string_view name) const = 0;
    virtual qlm::Variant FieldAt(int index) const = 0;
    qlm::Variant Field(std::string_view name) const;
    bool IsNull(std::string_view name) const { return Field(name).isNull(); }
    std::int32_t GetLong(std::string_view name) const;
    std::int64_t GetInt64At(int index) const;
    double GetDouble(std::string_view name) const;
    // NULL reads as 0. A reader of SQLite's rows reads numbers without a
    // variant.
    virtual double GetDoubleAt(int index) const;
    std::string GetText(std::string_view name) const;
    std::string GetTextAt(int index) const;

protected:
    int requireColumn(std::string_view name) const;
};

// A prepared statement. Bind indexes are 1-based, as SQLite numbers them.
class Statement : public IRowReader {
public:
    Statement(std::shared_ptr<sqlite3> db, std::string_view sql);
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, double value);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::int32_t value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bindBlob(int index, const void* data, std::size_t size);
    Statement& bindNull(int index);
    Statement& bind(int index, const qlm::Variant& value);
    Statement& bindAll(const Params& params);

    // Runs one step: true when a row is ready to read.
    bool step();
    // Runs to the end (for statements that return no rows); answers the
    // number of rows changed.
    int execute();
    void reset();  // keeps the bindings
    void clearBindings();

    int ColumnCount() const override;
    std::string ColumnName(int index) const override;
    int ColumnIndex(std::string_view name) const override;
    qlm::Variant FieldAt(int index) const override;
    double GetDoubleAt(int index) const override;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    void check(int rc) const;
    std::shared_ptr<sqlite3> db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

// All rows of a query, positioned on the first one.
class IRecordset : public IRowReader {
public:
    virtual bool IsEOF() const = 0;  // the end-of-records flag
    virtual void MoveNext() = 0;
    virtual void MoveFirst() = 0;
    // Positions on the record with this 1-based number; past the last record
    // (or before the first) the record set reports the end.
    virtual void Move(std::int64_t recordNumber) = 0;
    virtual std::int64_t AbsolutePosition() const = 0;  // 1-based, 0 at the end
    virtual std::int64_t RecordCount() const = 0;
    int FieldCount() const { return ColumnCount(); }
    // Changes a field of the current record; Save writes the changes back.
    virtual void SetFieldAt(int index, const qlm::Variant& value) = 0;
    virtual void Save() = 0;
    virtual void Close() = 0;
};

// Rows one at a time; Read moves to the next row (call it before each row,
// the first included) and answers false when none is left.
class IReader : public IRowReader {
public:
    virtual bool Read() = 0;
    virtual void Close() = 0;
};

class IConnection {
public:
    virtual ~IConnection() = default;
    // The type name that callers compare to tell a connection from a path.
    std::string TypeName() const { return "IConnection"; }

    // True when the file is open; false (no error) otherwise. A file that is
    // not an SQLite database does not open, and neither does a path that
    // names no file: nothing is created.
    virtual bool Open(const std::string& path) = 0;
    // As Open, but a path that names no file becomes a new, empty database.
    virtual bool Create(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual std::int32_t State() const = 0;  // 1 while open, 0 otherwise
    virtual std::string Path() const = 0;

    virtual int Execute(std::string_view sql, const Params& params = {}) = 0;
    // Runs several statements without results (schema scripts); no parameters.
    virtual void ExecuteScript(std::string_view sql) = 0;
    virtual std::shared_ptr<IRecordset> Query(std::string_view sql, const Params& params = {}) = 0;
    virtual std::shared_ptr<IReader> ExecuteReader(std::string_view sql, const Params& params = {}) = 0;
    virtual std::unique_ptr<Statement> Prepare(std::string_view sql) = 0;

    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual int TransactionDepth() const = 0;

    virtual bool TableExists(std::string_view table) = 0;
    virtual std::int64_t LastInsertRowId() const = 0;
    virtual sqlite3* handle() const = 0;
};

// A new, closed connection (also created by "Vellumdb.Connection").
std::shared_ptr<IConnection> createConnection();

// The first error this thread's connections raised since clearFailures
// (number 0: none), or the reason an Open refused its file, for callers whose parts report a failed read or write
// only as false: the cause (a full disk, a missing table) is still known,
// and what failed after it because of it does not hide it.
struct Failure {
    std::int32_t number = 0;
    std::string description;
};
Failure firstFailure();
void clearFailures();
// SQLite's "database or disk is full".
inline constexpr std::int32_t kDiskFull = kErrorBase + 13;

// "name" quoted for SQL after checking that it is a plain name: a letter or
// "_" first, then letters, digits and "_", at most 128 characters. Anything
// else raises error 30001 naming the text.
std::string quoteIdentifier(std::string_view name);

// A text literal with single quotes doubled, for the few statements SQLite
// cannot bind (ATTACH paths, VACUUM INTO). Refuses NUL characters.
std::string quoteLiteral(std::string_view text);

}  // namespace Vellumdb
