// Connections through the unixODBC driver manager.
#include "Internal.h"

#include "qlm/Error.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dlfcn.h>
#include <mutex>
#include <limits>
#include <sql.h>
#include <sqlext.h>

namespace DataAccess {

namespace {

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The driver's words for the last failure of a handle: each record cleaned,
// cut and joined by line breaks, with every password value removed.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string* firstState = nullptr)
{
    std::string text;
    SQLCHAR state[6] = {};
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Records count from 1, and at most 19 are read.
    for (SQLSMALLINT record = 1;
         record < 20 &&
         SQL_SUCCEEDED(SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length));
         ++record) {
        // Only the first record's state is handed out; connect() uses it to tell a missing driver
        // from a failed login.
        if (firstState && record == 1) *firstState = reinterpret_cast<const char*>(state);
        if (!text.empty()) text += "\r\n";
        // Passwords are masked before the text is cleaned, so the search sees the driver's message
        // as it was written. A message longer than the buffer arrives cut, which still counts as
        // success.
        text += qlm::outsideText(redactPassword(reinterpret_cast<const char*>(message)));
    }
    return text.empty() ? std::string("The driver manager gave no reason.") : text;
}

// Date, time and timestamp have two codes each, one from ODBC 2 and one from ODBC 3, and both are
// taken. An unknown type is given as text, which matches read(), where such a column is fetched as
// characters.
std::int32_t adoType(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_SMALLINT: return adSmallInt;
    case SQL_INTEGER: return adInteger;
    case SQL_REAL: return adSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE: return adDouble;
    case SQL_BIT: return adBoolean;
    case SQL_DECIMAL: return adDecimal;
    case SQL_NUMERIC: return adNumeric;
    case SQL_TINYINT: return adTinyInt;
    case SQL_BIGINT: return adBigInt;
    case SQL_GUID: return adGUID;
    case SQL_BINARY: return adBinary;
    case SQL_VARBINARY: return adVarBinary;
    case SQL_LONGVARBINARY: return adLongVarBinary;
    case SQL_CHAR: return adChar;
    case SQL_WCHAR: return adWChar;
    case SQL_VARCHAR: return adVarChar;
    case SQL_WVARCHAR: return adVarWChar;
    case SQL_LONGVARCHAR: return adLongVarChar;
    case SQL_WLONGVARCHAR: return adLongVarWChar;
    case SQL_TYPE_DATE:
    case SQL_DATE: return adDBDate;
    case SQL_TYPE_TIME:
    case SQL_TIME: return adDBTime;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: return adDBTimeStamp;
    default: return adVarWChar;
    }
}

// The kind a driver's own type name stands for, when it names a number
// type; adEmpty otherwise.
std::int32_t numberTypeOfName(const std::string& typeName)
{
    static const std::pair<const char*, std::int32_t> kNames[] = {
        {"longint", adInteger},      {"long integer", adInteger}, {"long", adInteger},
        {"integer", adInteger},      {"int", adInteger},          {"smallint", adSmallInt},
        {"short", adSmallInt},       {"byte", adUnsignedTinyInt}, {"tinyint", adTinyInt},
        {"bigint", adBigInt},        {"double", adDouble},        {"float", adDouble},
        {"double precision", adDouble}, {"single", adSingle},     {"real", adSingle},
        {"currency", adCurrency},    {"money", adCurrency},       {"numeric", adNumeric},
        {"decimal", adDecimal},      {"bool", adBoolean},         {"boolean", adBoolean},
        {"bit", adBoolean},          {"yes/no", adBoolean},
    };
    const std::string name = lower(typeName);
    for (const auto& [known, type] : kNames)
        if (name == known) return type;
    return adEmpty;
}

// A column's kind: the driver's DATA_TYPE, unless that says text (or a
// type it does not name) while the driver's own type name is a number
// type, as MDBTools reports every column of an Access file; the values it
// delivers are then numbers.
std::int32_t columnType(SQLSMALLINT dataType, const std::string& typeName)
{
    const std::int32_t type = adoType(dataType);
    // A number type from the driver settles it and the name is not looked at. Otherwise
    // SQL_VARCHAR named "Long Integer" becomes adInteger, and SQL_VARCHAR named "Text" stays
    // adVarChar.
    if (isNumericType(type)) return type;
    switch (type) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
        if (const std::int32_t named = numberTypeOfName(typeName); named != adEmpty) return named;
        break;
    default: break;
    }
    return type;
}

// Days from 1899-12-30 to the civil date.
double dateSerial(int year, unsigned month, unsigned day)
{
    // Days from 1970-01-01 (Howard Hinnant's algorithm).
    year -= month <= 2;
    // Eras are blocks of 400 years. The shift by 399 makes the division round down for negative
    // years too.
    const int era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    // The year is counted from March, which puts the leap day at its end. For 2000-03-01 the era
    // is 5 and yoe, doy and doe are 0.
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 2000-03-01 this gives 5 * 146097 - 719468 = 11017.
    const long days = static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
    // 1970-01-01 is day 25569 counted from 1899-12-30, so 2000-03-01 becomes 36586.
    return static_cast<double>(days + 25569);
}

// Declared ahead because the recordset holds a shared pointer to its connection, while the
// connection creates recordsets.
class OdbcConnection;

qlm::Variant timestampValue(const SQL_TIMESTAMP_STRUCT& ts)
{
    const double day = dateSerial(ts.year, ts.month, ts.day);
    // The fraction is in nanoseconds. 18:00 is 0.75 of a day, so 2000-03-01 18:00 becomes
    // 36586.75.
    const double time = (ts.hour * 3600.0 + ts.minute * 60.0 + ts.second + ts.fraction / 1e9) / 86400.0;
    return qlm::Variant(qlm::DateValue{day + time});
}

class OdbcRecordset final : public Recordset {
public:
    // Takes over the statement handle, which fetch() frees at the end of the rows or Close()
    // before that. The first record is already read when the constructor returns.
    OdbcRecordset(std::shared_ptr<OdbcConnection> owner, SQLHSTMT stmt, std::int64_t maxRows);
    ~OdbcRecordset() override { Close(); }

    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    bool IsBOF() const override { return bof_; }
    bool IsEOF() const override { return eof_; }
    void MoveNext() override
    {
        if (eof_) qlm::raise(ErrNoCurrentRecord, kSource, "Either BOF or EOF is True, or the current record has been deleted.");
        // BOF stays true while the first record is current and falls with the first move.
        bof_ = false;
        fetch();
    }
    qlm::Variant Value(std::size_t field) const override
    {
        check(field);
        return row_[field];
    }
    bool IsNull(std::size_t field) const override
    {
        check(field);
        return row_[field].isNull();
    }
    double GetDouble(std::size_t field) const override
    {
        check(field);
        return detail::toDouble(row_[field]);
    }
    // Counts the rows fetched so far, so it grows with each move and is the full number only at
    // the end. A caller that needs the total beforehand can use ClientCursor.
    std::int64_t RecordCount() const override { return count_; }
    void Close() override;

private:
    void check(std::size_t field) const
    {
        // row_ still holds the last record's values at the end, so without this test they would be
        // taken for a current record.
        if (eof_) qlm::raise(ErrNoCurrentRecord, kSource, "Either BOF or EOF is True, or the current record has been deleted.");
        if (field >= fields_.size())
            qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Item cannot be found in the collection.");
    }
    void fetch();
    qlm::Variant read(std::size_t column);
    void bind();

    // Keeps the connection, and with it the parent of stmt_, alive while the recordset is open.
    std::shared_ptr<OdbcConnection> owner_;
    SQLHSTMT stmt_;
    std::vector<FieldInfo> fields_;
    std::vector<SQLSMALLINT> sqlTypes_;
    std::vector<qlm::Variant> row_;
    // When every column has a fixed-size type, the columns are bound once and
    // each fetch fills these; else each value is read with SQLGetData.
    // Whole numbers of 32 bits are bound as such: some drivers (MDBTools)
    // convert them to no wider C type.
    enum class Bound { Integer32, Integer, Double, Bit, Timestamp };
    // The driver writes straight into these members by address, so bindings_ must not grow or move
    // once its columns are bound.
    struct Binding {
        Bound kind;
        SQLINTEGER integer32 = 0;
        SQLBIGINT integer = 0;
        double real = 0;
        unsigned char bit = 0;
        SQL_TIMESTAMP_STRUCT timestamp{};
        // The driver sets this to SQL_NULL_DATA for a Null; the value beside it then means
        // nothing.
        SQLLEN length = 0;
    };
    std::vector<Binding> bindings_;
    static qlm::Variant boundValue(const Binding& b);
    // A limit when positive; otherwise all rows are read.
    std::int64_t maxRows_;
    std::int64_t count_ = 0;
    bool bof_ = true;
    bool eof_ = false;
    std::string buffer_;
};

// Execute hands a shared pointer to itself to each recordset, so a connection must be owned by a
// shared_ptr before it runs anything. openOdbc sees to that.
class OdbcConnection final : public Connection, public std::enable_shared_from_this<OdbcConnection> {
public:
    OdbcConnection() = default;
    ~OdbcConnection() override { Close(); }

    // Allocates the environment and the connection handle, checks the driver and the data source
    // name, connects, and then makes the session read-only if asked. It raises at the first step
    // that fails and leaves the handles to Close(), which the destructor calls.
    void connect(const std::string& text, const std::map<std::string, std::string>& attributes, const OpenOptions& options)
    {
        // Some drivers (SQLite's) load the installer library to read their data
        // source's settings and unload it again, dropping its caches unfreed each
        // time: it stays resident for the process instead.
        static std::once_flag resident;
        std::call_once(resident, [] { dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE); });
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            qlm::raise(ErrNoDriver, kSource, "The ODBC driver manager is not available.");
        // The version must be declared before a connection handle is allocated, or the driver
        // manager refuses the allocation.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
            qlm::raise(ErrConnect, kSource, diagnostics(SQL_HANDLE_ENV, env_));
        // The login timeout has to be set before connecting, since it applies to the login itself.
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(options.loginTimeoutSeconds)), 0);
        readOnly_ = options.readOnly;
        // ODBC treats this mode as a hint that a driver may ignore, which is why applyReadOnly()
        // follows after the connection is made.
        if (readOnly_)
            SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        const auto driver = attributes.find("driver");
        if (driver != attributes.end()) {
            if (driver->second.empty())
                qlm::raise(ErrNoDriver, kSource, "No ODBC driver is configured for this kind of source.");
            // The name is checked against the registered drivers, without regard to case, so that
            // a missing driver is reported by its name. A path to a driver library is refused
            // here, unless it is registered as a name.
            const std::vector<std::string> known = odbcDrivers();
            const std::string wanted = lower(driver->second);
            if (std::none_of(known.begin(), known.end(), [&](const std::string& k) { return lower(k) == wanted; }))
                qlm::raise(ErrNoDriver, kSource,
                           "The ODBC driver \"" + qlm::outsideText(driver->second) +
                               "\" is not installed or not configured on this system.");
        }
        const auto dsn = attributes.find("dsn");
        if (dsn != attributes.end() && dsn->second.find_first_of("{}") != std::string::npos)
            qlm::raise(ErrConnect, kSource, "A data source name must not hold a brace.");
        // This text ends in a semicolon, so StepAPI can be appended as it is. A value the caller
        // gave for it stays in force.
        std::string copy = detail::driverConnectionText(text);
        // The SQLite driver reads a whole result at the query unless told to
        // step: a preview of a million rows would wait for all of them.
        if (readOnly_ && dsn != attributes.end() && attributes.find("stepapi") == attributes.end() &&
            lower(dataSourceDriver(dsn->second)).find("sqlite") != std::string::npos)
            copy += "StepAPI=1;";
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // The length is passed as a 16-bit number, so it is held to 32767 and cannot turn
        // negative. NOPROMPT makes incomplete details an error and keeps the driver from opening a
        // dialog.
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(copy.data()),
                                              static_cast<SQLSMALLINT>(std::min<std::size_t>(copy.size(), 32767)), out,
                                              sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        // The copy of the password goes before the memory does.
        std::fill(copy.begin(), copy.end(), '\0');
        // The driver returns the completed connection text here, which may hold the password too.
        std::fill(std::begin(out), std::end(out), SQLCHAR{0});
        if (!SQL_SUCCEEDED(rc)) {
            std::string state;
            std::string message = diagnostics(SQL_HANDLE_DBC, dbc_, &state);
            // IM002 means that the data source or driver was not found, and IM003 that the driver
            // could not be loaded. Both are reported as a missing driver, the rest as a failed
            // connection.
            qlm::raise(state == "IM002" || state == "IM003" ? ErrNoDriver : ErrConnect, kSource, message);
        }
        // Set before applyReadOnly(), because newStatement() refuses to work on a connection that
        // is not marked open. The product name must be read before that as well, since it decides
        // the statement.
        connected_ = true;
        product_ = infoText(SQL_DBMS_NAME);
        quote_ = infoText(SQL_IDENTIFIER_QUOTE_CHAR);
        if (readOnly_) applyReadOnly();
    }

    RecordsetPtr Execute(const std::string& sql, std::int64_t maxRows) override
    {
        std::string text = sql;
        if (readOnly_) {
            // A second statement could end the read-only session first.
            std::optional<std::string> one = singleStatement(sql);
            if (!one) qlm::raise(ErrNotSupported, kSource, "Only one statement can be run here.");
            text = std::move(*one);
        }
        SQLHSTMT stmt = newStatement();
        // The result is not tested, as a driver need not support this limit; the recordset counts
        // its rows against maxRows itself.
        if (maxRows > 0)
            SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRows)), 0);
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
        // SQL_NO_DATA is what an UPDATE or DELETE that touched no row returns, so it is no
        // failure.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            // The message belongs to the statement handle and must be read before that is freed.
            const std::string message = diagnostics(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            qlm::raise(ErrQuery, kSource, message);
        }
        return std::make_shared<OdbcRecordset>(shared_from_this(), stmt, maxRows);
    }

    // Handles go from the inside out: disconnect, then the connection handle, then the
    // environment, as ODBC demands. Each one is reset afterwards, so a second call, such as the
    // destructor's, does nothing.
    void Close() override
    {
        if (dbc_ != SQL_NULL_HDBC) {
            // A driver may refuse to disconnect while a transaction is open, so the rollback comes
            // first.
            if (connected_ && rollBack_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            if (connected_) SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            dbc_ = SQL_NULL_HDBC;
        }
        if (env_ != SQL_NULL_HENV) {
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
            env_ = SQL_NULL_HENV;
        }
        connected_ = false;
    }
    bool IsOpen() const override { return connected_; }
    bool ReadOnly() const override { return readOnly_; }

    std::vector<TableInfo> Tables(const std::string& type) override
    {
        std::vector<TableInfo> out;
        // One request per kind, so tables come before views in the result. An empty type asks for
        // both, and a type that is neither gives an empty list.
        for (const char* kind : {"TABLE", "VIEW"}) {
            if (!type.empty() && lower(type) != lower(kind)) continue;
            Catalog rows(*this);
            // ODBC takes the type list through a pointer to non-const characters, hence the local
            // copy.
            std::string types = kind;
            rows.check(SQLTables(rows.stmt, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(types.data()),
                                 SQL_NTS));
            while (rows.next()) {
                const std::string tableType = rows.text(4);
                // A driver that ignores the type list would otherwise deliver its tables again
                // under VIEW. Column 4 is the table type, 3 the name and 2 the schema.
                if (lower(tableType) != lower(kind)) continue;
                out.push_back({rows.text(3), kind, rows.text(2)});
            }
        }
        return out;
    }

    std::vector<ColumnInfo> Columns(const std::string& table) override
    {
        std::vector<ColumnInfo> out;
        Catalog rows(*this);
        // SQLColumns reads the table name as a pattern in which "_" stands for any one character,
        // so it has to be escaped.
        std::string pattern = escapePattern(table);
        rows.check(SQLColumns(rows.stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(pattern.data()),
                              static_cast<SQLSMALLINT>(pattern.size()), nullptr, 0));
        while (rows.next()) {
            // The pattern may still match too much where the driver has no escape character: "a_b"
            // would also bring the columns of "axb".
            if (rows.text(3) != table) continue;
            ColumnInfo c;
            c.Name = rows.text(4);
            c.TypeName = rows.text(6);
            // Column 5 is the data type code, 6 the driver's type name, 11 the nullability and 17
            // the position in the table. An unknown nullability counts as nullable.
            c.Type = columnType(static_cast<SQLSMALLINT>(rows.integer(5)), c.TypeName);
            c.Nullable = rows.integer(11) != SQL_NO_NULLS;
            c.Position = static_cast<std::int32_t>(rows.integer(17));
            out.push_back(std::move(c));
        }
        // The sort is stable, so columns keep the driver's order when it gives no positions and
        // all of them read as 0.
        std::stable_sort(out.begin(), out.end(), [](const ColumnInfo& a, const ColumnInfo& b) { return a.Position < b.Position; });
        return out;
    }

    std::vector<std::string> PrimaryKey(const std::string& table) override
    {
        std::vector<std::pair<std::int64_t, std::string>> keyed;
        Catalog rows(*this);
        // This call takes a plain name and no pattern, so nothing is escaped.
        std::string name = table;
        rows.check(SQLPrimaryKeys(rows.stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                                  static_cast<SQLSMALLINT>(name.size())));
        while (rows.next()) {
            if (rows.text(3) != table) continue;
            // Column 5 is the place within the key and column 4 the column's name. Sorting by the
            // first gives the columns in key order; a table without a key gives an empty list.
            keyed.emplace_back(rows.integer(5), rows.text(4));
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> out;
        for (auto& k : keyed) out.push_back(std::move(k.second));
        return out;
    }

    std::vector<ForeignKey> ForeignKeys(const std::string& table) override
    {
        struct Part {
            std::string name, related, column, relatedColumn;
            std::int64_t seq;
        };
        std::vector<Part> parts;
        {
            // The inner block frees the catalogue statement before the parts are put together.
            Catalog rows(*this);
            std::string name = table;
            // Only the last name is given, that of the table holding the foreign key, so the
            // result is the keys from this table to others and not those that point to it.
            rows.check(SQLForeignKeys(rows.stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                      reinterpret_cast<SQLCHAR*>(name.data()), static_cast<SQLSMALLINT>(name.size())));
            while (rows.next()) {
                if (rows.text(7) != table) continue;
                // Column 12 is the key's name, 3 and 4 the table and column referred to, 8 this
                // table's column and 9 the part's number.
                parts.push_back({rows.text(12), rows.text(3), rows.text(8), rows.text(4), rows.integer(9)});
            }
        }
        // Drivers list the parts by key sequence, the keys interleaved: a part
        // belongs to the key of its name or, unnamed, to the first key to the same
        // table that has no part of its number yet.
        std::vector<ForeignKey> out;
        // seqs[k] runs parallel to the column lists of out[k].
        std::vector<std::vector<std::int64_t>> seqs;
        for (const Part& p : parts) {
            std::size_t k = 0;
            // Two unnamed keys to one table with part numbers 1, 1, 2, 2: the first 1 opens key 0,
            // the second finds a 1 there and opens key 1, the first 2 joins key 0, and the second
            // 2 joins key 1.
            for (; k < out.size(); ++k) {
                if (out[k].RelatedTable != p.related) continue;
                if (!p.name.empty() ? out[k].Name == p.name
                                    : std::find(seqs[k].begin(), seqs[k].end(), p.seq) == seqs[k].end())
                    break;
            }
            if (k == out.size()) {
                out.push_back({p.name, p.related, {}, {}});
                seqs.emplace_back();
            }
            out[k].Columns.push_back(p.column);
            out[k].RelatedColumns.push_back(p.relatedColumn);
            seqs[k].push_back(p.seq);
        }
        for (std::size_t k = 0; k < out.size(); ++k) {
            // An index is sorted in place of the lists, so that both column lists are rearranged
            // alike and their pairs stay together.
            std::vector<std::size_t> order(seqs[k].size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return seqs[k][a] < seqs[k][b]; });
            ForeignKey sorted{out[k].Name, out[k].RelatedTable, {}, {}};
            for (const std::size_t i : order) {
                sorted.Columns.push_back(out[k].Columns[i]);
                sorted.RelatedColumns.push_back(out[k].RelatedColumns[i]);
            }
            out[k] = std::move(sorted);
        }
        return out;
    }

    std::string IdentifierQuote() const override { return quote_; }
    std::string ProductName() const override { return product_; }

    SQLHSTMT newStatement()
    {
        // Every statement is made here, so this one test guards queries and catalogue calls alike.
        // The caller owns the handle returned.
        if (!connected_) qlm::raise(ErrClosed, kSource, "The connection is closed.");
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
            qlm::raise(ErrQuery, kSource, diagnostics(SQL_HANDLE_DBC, dbc_));
        return stmt;
    }

private:
    // A statement over one catalogue call's rows.
    struct Catalog {
        explicit Catalog(OdbcConnection& c) : stmt(c.newStatement()) {}
        // Runs when check() raises too, so a failed catalogue call does not leave its statement
        // behind.
        ~Catalog() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
        // A copy would free the same handle twice.
        Catalog(const Catalog&) = delete;
        Catalog& operator=(const Catalog&) = delete;
        void check(SQLRETURN rc)
        {
            if (!SQL_SUCCEEDED(rc)) qlm::raise(ErrQuery, kSource, diagnostics(SQL_HANDLE_STMT, stmt));
        }
        bool next()
        {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA) return false;
            check(rc);
            return true;
        }
        // Reads one column of the current row in pieces; Null gives an empty text. Repeated
        // SQLGetData calls on one column go on where the last one stopped, and plain SQL_SUCCESS
        // marks the last piece.
        std::string text(SQLUSMALLINT column)
        {
            std::string out;
            char chunk[512];
            SQLLEN length = 0;
            for (;;) {
                const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, chunk, sizeof chunk, &length);
                if (rc == SQL_NO_DATA || length == SQL_NULL_DATA) break;
                check(rc);
                // length is what was left before this call, and one byte of the buffer goes to the
                // terminator. A value of 1000 bytes gives 511 at the first call and, with length
                // 489, the rest at the second.
                const std::size_t got = (length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof chunk))
                                            ? sizeof chunk - 1
                                            : static_cast<std::size_t>(length);
                out.append(chunk, got);
                if (rc == SQL_SUCCESS) break;
            }
            return out;
        }
        std::int64_t integer(SQLUSMALLINT column)
        {
            SQLBIGINT value = 0;
            SQLLEN length = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &value, sizeof value, &length);
            // Null and a failed read both give 0, so a caller cannot tell them from a real 0.
            if (!SQL_SUCCEEDED(rc) || length == SQL_NULL_DATA) return 0;
            return value;
        }
        SQLHSTMT stmt;
    };

    std::string escapePattern(const std::string& name)
    {
        const std::string escape = infoText(SQL_SEARCH_PATTERN_ESCAPE);
        if (escape.empty()) return name;
        std::string out;
        for (const char c : name) {
            // With "\" as the escape, "my_table" becomes "my\_table". The escape characters
            // themselves are escaped too.
            if (c == '_' || c == '%' || escape.find(c) != std::string::npos) out += escape;
            out += c;
        }
        return out;
    }

    // The driver of a data source name as the driver manager lists it.
    std::string dataSourceDriver(const std::string& dsn)
    {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR description[512];
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        // Needs only the environment handle, so connect() can ask before there is a connection.
        // The name is compared without regard to case, and an unknown one gives an empty text.
        while (SQL_SUCCEEDED(SQLDataSources(env_, direction, name, sizeof name, &nameLength, description, sizeof description,
                                            &descriptionLength))) {
            direction = SQL_FETCH_NEXT;
            if (lower(reinterpret_cast<const char*>(name)) == lower(dsn)) return reinterpret_cast<const char*>(description);
        }
        return {};
    }

    std::string infoText(SQLUSMALLINT what)
    {
        char value[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(dbc_, what, value, sizeof value, &length))) return {};
        // A driver reports the full length even when the value was cut to fit, so the length is
        // held to what the buffer can contain.
        return std::string(value, static_cast<std::size_t>(std::clamp<SQLSMALLINT>(length, 0, sizeof value - 1)));
    }

    // The session of a preview refuses writes wherever the product lets us say so.
    void applyReadOnly()
    {
        const std::string product = lower(product_);
        const char* statement = nullptr;
        if (product.find("postgres") != std::string::npos) statement = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
        else if (product.find("mysql") != std::string::npos || product.find("mariadb") != std::string::npos)
            statement = "SET SESSION TRANSACTION READ ONLY";
        else if (product.find("sqlite") != std::string::npos) statement = "PRAGMA query_only = 1";
        if (statement) {
            // Each of these is a single statement and so passes the test in Execute, where
            // readOnly_ is already on. If the server refuses it, Execute raises and the connection
            // is not opened at all.
            Execute(statement, -1)->Close();
            return;
        }
        // A product whose read-only session we do not know: everything runs
        // in one transaction that is rolled back when the connection closes.
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
            qlm::raise(ErrConnect, kSource, "The data source cannot be opened read-only.");
        // Tells Close() to roll back; it is set only once autocommit is off.
        rollBack_ = true;
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool readOnly_ = false;
    bool rollBack_ = false;
    std::string product_;
    std::string quote_;
};

OdbcRecordset::OdbcRecordset(std::shared_ptr<OdbcConnection> owner, SQLHSTMT stmt, std::int64_t maxRows)
    : owner_(std::move(owner)), stmt_(stmt), maxRows_(maxRows)
{
    SQLSMALLINT columns = 0;
    // The count stays 0 if this fails, which gives a recordset without fields.
    SQLNumResultCols(stmt_, &columns);
    // ODBC numbers columns from 1; fields_ and sqlTypes_ count from 0.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(columns, 0)); ++i) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeCol(stmt_, i, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
        // The reported length may exceed the buffer when the name was cut, so at most 511 bytes
        // are taken.
        fields_.push_back({std::string(reinterpret_cast<const char*>(name),
                                       static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 511))),
                           adoType(type)});
        sqlTypes_.push_back(type);
    }
    row_.resize(fields_.size());
    // A statement such as UPDATE or SET has no columns, and fetching from it would be an error.
    // The recordset starts at its end instead.
    if (fields_.empty()) {
        eof_ = true;
        return;
    }
    // Binding comes first, since SQLFetch fills bound columns as it reads the row.
    bind();
    fetch();
}

// Binds all columns or none. Many drivers allow SQLGetData only for columns after the last bound
// one, so a mixture would not work everywhere.
void OdbcRecordset::bind()
{
    std::vector<Binding> bindings;
    for (const SQLSMALLINT type : sqlTypes_) {
        switch (type) {
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_TINYINT: bindings.push_back({Bound::Integer32}); break;
        case SQL_BIGINT: bindings.push_back({Bound::Integer}); break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_DECIMAL:
        case SQL_NUMERIC: bindings.push_back({Bound::Double}); break;
        case SQL_BIT: bindings.push_back({Bound::Bit}); break;
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP: bindings.push_back({Bound::Timestamp}); break;
        default: return;  // a text or binary column: read every value on its own
        }
    }
    // The list is complete before any address in it is given to the driver.
    bindings_ = std::move(bindings);
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        Binding& b = bindings_[i];
        const auto col = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_ERROR;
        switch (b.kind) {
        case Bound::Integer32: rc = SQLBindCol(stmt_, col, SQL_C_SLONG, &b.integer32, sizeof b.integer32, &b.length); break;
        case Bound::Integer: rc = SQLBindCol(stmt_, col, SQL_C_SBIGINT, &b.integer, sizeof b.integer, &b.length); break;
        case Bound::Double: rc = SQLBindCol(stmt_, col, SQL_C_DOUBLE, &b.real, sizeof b.real, &b.length); break;
        case Bound::Bit: rc = SQLBindCol(stmt_, col, SQL_C_BIT, &b.bit, sizeof b.bit, &b.length); break;
        case Bound::Timestamp:
            rc = SQLBindCol(stmt_, col, SQL_C_TYPE_TIMESTAMP, &b.timestamp, sizeof b.timestamp, &b.length);
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            // Without this the driver would go on writing into the bindings cleared on the next
            // line. fetch() sees the empty list and reads each value on its own.
            SQLFreeStmt(stmt_, SQL_UNBIND);
            bindings_.clear();
            return;
        }
    }
}

qlm::Variant OdbcRecordset::boundValue(const Binding& b)
{
    if (b.length == SQL_NULL_DATA) return qlm::Variant::null();
    switch (b.kind) {
    case Bound::Integer32: return qlm::Variant(static_cast<std::int32_t>(b.integer32));
    case Bound::Integer:
        // A whole number that fits 32 bits stays an integer, and a larger one becomes a double:
        // 3000000000 does not fit. Beyond 2^53 a double no longer holds every whole number
        // exactly. read() follows the same rule.
        if (b.integer >= std::numeric_limits<std::int32_t>::min() && b.integer <= std::numeric_limits<std::int32_t>::max())
            return qlm::Variant(static_cast<std::int32_t>(b.integer));
        return qlm::Variant(static_cast<double>(b.integer));
    case Bound::Double: return qlm::Variant(b.real);
    case Bound::Bit: return qlm::Variant(b.bit != 0);
    case Bound::Timestamp: return timestampValue(b.timestamp);
    }
    return qlm::Variant::null();
}

void OdbcRecordset::Close()
{
    if (stmt_ != SQL_NULL_HSTMT) {
        // The statement goes before owner_ is released, because that may destroy the connection it
        // belongs to.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = SQL_NULL_HSTMT;
    }
    eof_ = true;
    owner_.reset();
}

void OdbcRecordset::fetch()
{
    // With maxRows 3 the fourth call ends here without asking the driver, so the limit holds even
    // where the driver ignored it.
    if (stmt_ == SQL_NULL_HSTMT || (maxRows_ > 0 && count_ >= maxRows_)) {
        eof_ = true;
        return;
    }
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
        eof_ = true;
        // Freed at once, so the server's resources are not held while the caller keeps a finished
        // recordset.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = SQL_NULL_HSTMT;
        return;
    }
    if (!SQL_SUCCEEDED(rc)) {
        // Set before raising, because row_ still holds the record before; later reads then report
        // that there is no current record.
        eof_ = true;
        qlm::raise(ErrQuery, kSource, diagnostics(SQL_HANDLE_STMT, stmt_));
    }
    if (!bindings_.empty())
        for (std::size_t i = 0; i < fields_.size(); ++i) row_[i] = boundValue(bindings_[i]);
    else
        for (std::size_t i = 0; i < fields_.size(); ++i) row_[i] = read(i);
    // Counted after all values were read, so a row that failed halfway is not included.
    ++count_;
}

// Reads one value of a row without bindings. fetch() calls it in ascending column order, which
// many drivers require of SQLGetData. A value that the driver will not convert to the column's own
// type falls through to the text route below.
qlm::Variant OdbcRecordset::read(std::size_t column)
{
    const auto col = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN length = 0;
    switch (sqlTypes_[column]) {
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_TINYINT:
    case SQL_BIGINT: {
        SQLBIGINT value = 0;
        const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_SBIGINT, &value, sizeof value, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (length == SQL_NULL_DATA) return qlm::Variant::null();
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
            return qlm::Variant(static_cast<std::int32_t>(value));
        return qlm::Variant(static_cast<double>(value));
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL:
    case SQL_NUMERIC: {
        // Decimal columns are read as double too, so digits beyond its precision of about 15 are
        // lost.
        double value = 0;
        const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_DOUBLE, &value, sizeof value, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (length == SQL_NULL_DATA) return qlm::Variant::null();
        return qlm::Variant(value);
    }
    case SQL_BIT: {
        unsigned char value = 0;
        const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_BIT, &value, sizeof value, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (length == SQL_NULL_DATA) return qlm::Variant::null();
        return qlm::Variant(value != 0);
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        if (length == SQL_NULL_DATA) return qlm::Variant::null();
        return timestampValue(ts);
    }
    default: break;
    }
    // Everything else (and what a driver would not convert) as text.
    std::string out;
    char chunk[4096];
    for (;;) {
        const SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_CHAR, chunk, sizeof chunk, &length);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) qlm::raise(ErrQuery, kSource, diagnostics(SQL_HANDLE_STMT, stmt_));
        if (length == SQL_NULL_DATA) return qlm::Variant::null();
        // Each full piece brings 4095 bytes, as the last byte of the chunk is the terminator.
        const std::size_t got = (length == SQL_NO_TOTAL || length >= static_cast<SQLLEN>(sizeof chunk))
                                    ? sizeof chunk - 1
                                    : static_cast<std::size_t>(length);
        out.append(chunk, got);
        if (rc == SQL_SUCCESS) break;
        // Reached only while more is to come, so that a huge value stops here before it can use up
        // the memory.
        if (out.size() > (64u << 20)) qlm::raise(ErrQuery, kSource, "A value is larger than 64 MB.");
    }
    return qlm::Variant(std::move(out));
}

}  // namespace

// Uses an environment of its own and can be called without a connection. If the driver manager
// gives none, the list is empty and nothing is raised.
std::vector<std::string> odbcDrivers()
{
    std::vector<std::string> out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return out;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[512];
    SQLCHAR attributes[2048];
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes, sizeof attributes,
                                    &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        out.emplace_back(reinterpret_cast<const char*>(name));
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
}

namespace detail {

double toDouble(const qlm::Variant& value)
{
    if (const double* d = value.ifDouble()) return *d;
    switch (value.type()) {
    case qlm::VarType::Int16:
    case qlm::VarType::Int32:
    case qlm::VarType::Double:
    case qlm::VarType::Date:
    case qlm::VarType::Boolean: return value.toDouble();
    case qlm::VarType::Text:
        // Text counts when it reads as a number. Other text, Null and the remaining types give
        // NaN, so a caller must test for that and not wait for an error.
        if (value.isNumeric()) return value.toDouble();
        [[fallthrough]];
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::optional<double> isoDateSerial(const std::string& text)
{
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    char sep = 0;
    // The number of parts read tells how far the text went: 3 for a date alone, 6 with hours and
    // minutes, 7 with seconds. Any one character may separate date and time, so a blank does as
    // well as "T".
    const int n = std::sscanf(text.c_str(), "%d-%u-%u%c%u:%u:%lf", &y, &mo, &d, &sep, &h, &mi, &s);
    if (n < 3 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    double serial = dateSerial(y, mo, d);
    // Hours without minutes are ignored. "2000-03-01T06:00" reads 6 parts and gives 36586.25.
    if (n >= 6) serial += (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return serial;
}

ConnectionPtr openOdbc(const std::string& connectionString, const std::map<std::string, std::string>& attributes,
                       const OpenOptions& options)
{
    // The object exists before connect() runs, so a failure there destroys it and its destructor
    // frees the handles made so far.
    auto connection = std::make_shared<OdbcConnection>();
    connection->connect(connectionString, attributes, options);
    return connection;
}

}  // namespace detail

}  // namespace DataAccess
