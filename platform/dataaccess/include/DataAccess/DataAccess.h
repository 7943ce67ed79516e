#pragma once
// Data access: connections to data sources, forward-only recordsets and the
// catalogue of tables, views, columns and keys.
//
// A connection text picks its provider:
//   "Provider=Quillmar.Spreadsheet;Data Source={path};"  a workbook (.xls, .xlsx, .ods), in process
//   "Provider=<name>;..."                                a provider registered with registerProvider
//                                                        (the data-source library registers the
//                                                        delimited text files as "Quillmar.Text")
//   anything else                                        the ODBC driver manager (DSN=, Driver=)
// Values in connection texts are written "{...}" with "}" doubled.
//
// Errors are qlm::Error: 3000-range numbers of this layer (below) with the
// provider's own words cleaned by qlm::outsideText; no message ever carries
// a password value.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DataAccess {

inline constexpr const char* kSource = "DataAccess";

// Error numbers of this layer.
enum ErrorNumber : std::int32_t {
    ErrConnect = 3700,         // the source cannot be opened
    ErrQuery = 3701,           // a statement failed
    ErrNoDriver = 3702,        // the driver or provider is not installed or configured
    ErrClosed = 3704,          // the connection or recordset is closed
    ErrNoCurrentRecord = 3021, // BOF or EOF is true
    ErrBadFile = 3705,         // a workbook that is damaged or not of its kind
    ErrNotSupported = 3706,    // a statement the in-process providers do not read
    ErrNoTable = 3707,         // a table the source does not hold
};

// The classic type codes of a field (ADO DataTypeEnum).
enum FieldType : std::int32_t {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adBoolean = 11,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adBigInt = 20,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// True for the codes a numeric column carries.
bool isNumericType(std::int32_t type);

struct FieldInfo {
    std::string Name;
    std::int32_t Type = adEmpty;
};

// One value of the current record.
struct Value {
    qlm::Variant value;  // Null for SQL NULL
    bool isNull() const { return value.isNull(); }
};

// A forward-only recordset. A new one stands on its first record (IsBOF is
// true until the first MoveNext; IsEOF true at once when there is none).
// The classic BOF and EOF are IsBOF and IsEOF here: EOF is a C macro.
class Recordset : public qlm::Object {
public:
    virtual const std::vector<FieldInfo>& Fields() const = 0;
    virtual bool IsBOF() const = 0;
    virtual bool IsEOF() const = 0;
    virtual void MoveNext() = 0;
    // The current record's value of a field (0-based); Null for NULL. 3021
    // when there is no current record.
    virtual qlm::Variant Value(std::size_t field) const = 0;
    virtual bool IsNull(std::size_t field) const = 0;
    // The field as a double (numbers, Booleans, dates as serial numbers,
    // numeric texts); quiet NaN for NULL and other texts.
    virtual double GetDouble(std::size_t field) const = 0;
    // The number of records read so far and, once EOF is true, all of them.
    virtual std::int64_t RecordCount() const = 0;
    virtual void Close() = 0;

    // The index of the field of that name (exact), or -1.
    std::int64_t FieldIndex(const std::string& name) const;
    // The remaining records as one text: values joined by the column
    // delimiter, records ended by the row delimiter, NULL written as
    // nullExpr; at most numRows records (-1: all). Moves to EOF.
    std::string GetString(const std::string& columnDelimiter = "\t", const std::string& rowDelimiter = "\r\n",
                          const std::string& nullExpr = {}, std::int64_t numRows = -1);
};
using RecordsetPtr = std::shared_ptr<Recordset>;

// The remaining records of a recordset read into memory, as a client-side
// cursor holds them: RecordCount is the whole count at once. The source is
// left at its end.
RecordsetPtr ClientCursor(const RecordsetPtr& source);

struct TableInfo {
    std::string Name;
    std::string Type;  // "TABLE" or "VIEW"
    std::string Schema;
};

struct ColumnInfo {
    std::string Name;
    std::int32_t Type = adEmpty;  // ADO type code
    std::string TypeName;         // the source's own name of the type
    bool Nullable = true;
    std::int32_t Position = 0;    // 1-based
};

// One foreign key of a table: its columns and the referenced table's
// columns, in key sequence.
struct ForeignKey {
    std::string Name;
    std::string RelatedTable;
    std::vector<std::string> Columns;
    std::vector<std::string> RelatedColumns;
};

struct OpenOptions {
    // Previews: the session refuses to change data (the product's read-only
    // session where we know one, else a transaction that is rolled back when
    // the connection closes), and Execute runs one statement at a time
    // (ErrNotSupported for a text of several).
    bool readOnly = false;
    // Given to the in-process text provider: the format description of the
    // source's files (the text-driver schema), read in memory.
    std::string schema;
    std::int32_t loginTimeoutSeconds = 15;
};

class Connection : public qlm::Object {
public:
    // Runs a statement; with maxRows > 0 the recordset stops after that many
    // records (the driver is asked to cap them too).
    virtual RecordsetPtr Execute(const std::string& sql, std::int64_t maxRows = -1) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool ReadOnly() const = 0;

    // The catalogue. type "TABLE", "VIEW" or empty for both.
    virtual std::vector<TableInfo> Tables(const std::string& type = {}) = 0;
    virtual std::vector<ColumnInfo> Columns(const std::string& table) = 0;
    // The primary key's columns in key sequence (empty: none).
    virtual std::vector<std::string> PrimaryKey(const std::string& table) = 0;
    virtual std::vector<ForeignKey> ForeignKeys(const std::string& table) = 0;

    // The character the source quotes identifiers with (blank: none).
    virtual std::string IdentifierQuote() const = 0;
    // The source's product name ("SQLite", "PostgreSQL", "MariaDB", ...).
    virtual std::string ProductName() const = 0;
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Opens a connection. Raises ErrConnect / ErrNoDriver with a message free of
// passwords.
ConnectionPtr Open(const std::string& connectionString, const OpenOptions& options = {});

// Providers of our own: a factory for "Provider=<name>" texts.
using ProviderFactory =
    std::function<ConnectionPtr(const std::map<std::string, std::string>& attributes, const OpenOptions& options)>;
void registerProvider(const std::string& name, ProviderFactory factory);

// The attributes of a connection text, keys folded to lower case; values
// without their braces. Raises 5 for a text whose braces do not close.
std::map<std::string, std::string> parseConnectionString(const std::string& text);

// The text with every password value (PWD=, Password=) replaced by "***".
std::string redactPassword(const std::string& text);

// The statement without a closing ";" when the text holds exactly one
// statement; nothing when a ";" outside quotes and comments is followed by
// more than blanks and comments. Quotes are '...' and "..." (the closing
// character doubled inside); comments "-- " to the line end and "/* */"
// (not nested; "/*!" and "/*M!" are no comments). Anything else, such as
// backslash escapes, backticks or dollar quoting, counts as plain text, so
// a text that any server could split is never taken for one statement.
std::optional<std::string> singleStatement(const std::string& sql);

// The ODBC drivers the driver manager knows.
std::vector<std::string> odbcDrivers();

// A table held in memory: what the in-process providers serve.
struct MemoryTable {
    std::string Name;
    std::vector<ColumnInfo> Columns;
    std::vector<std::vector<qlm::Variant>> Rows;
};

// A connection over tables in memory that reads the SELECT statements the
// system writes: "SELECT [TOP n] <* | columns> FROM <table> [WHERE 0 = 1]",
// names plain or quoted with "..." or [...] (closing delimiter doubled),
// columns optionally prefixed by their table. Anything else: ErrNotSupported.
class MemoryConnection : public Connection {
public:
    explicit MemoryConnection(std::string productName, std::vector<MemoryTable> tables = {});

    RecordsetPtr Execute(const std::string& sql, std::int64_t maxRows = -1) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool ReadOnly() const override { return true; }
    std::vector<TableInfo> Tables(const std::string& type = {}) override;
    std::vector<ColumnInfo> Columns(const std::string& table) override;
    std::vector<std::string> PrimaryKey(const std::string& table) override;
    std::vector<ForeignKey> ForeignKeys(const std::string& table) override;
    std::string IdentifierQuote() const override { return "\""; }
    std::string ProductName() const override { return product_; }

protected:
    // A table by name (exact first, then without regard to ASCII case), or
    // null. Providers that load lazily override it.
    virtual const MemoryTable* FindTable(const std::string& name);
    // Adds a table; the reference stays valid while the connection is open.
    const MemoryTable& addTable(MemoryTable table);

private:
    std::string product_;
    // Shared with the recordsets over them, which read the rows in place
    // (and keep them after the connection closes).
    std::vector<std::shared_ptr<const MemoryTable>> tables_;
    bool open_ = true;
};

// Workbooks read in process. A sheet is a table, its first row the column
// names (blank names become F1, F2, ...); a column whose cells are all
// numbers (or empty) is adDouble, else adVarWChar. Empty cells are Null.
struct Workbook {
    std::vector<MemoryTable> Sheets;
};
// Reads .xls (FreeXL), .xlsx and .ods by the file's content. ErrBadFile for
// a damaged file or one of another kind.
Workbook readWorkbook(const std::string& path);

}  // namespace DataAccess
