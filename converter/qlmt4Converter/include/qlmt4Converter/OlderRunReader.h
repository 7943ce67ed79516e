#pragma once
// Reading run files of the older format.
//
// An older run file is a Jet database protected by a database password. The
// converter reads it only through IOlderRunReader: whole tables in Id order
// with typed values, and the stored query of a data set. Two readers stand
// behind it:
// - the Jet reader (libmdb), which checks the file's first page itself
//   (libmdb does not know database passwords), copies the tables into an
//   in-memory snapshot and then answers from there;
// - the snapshot reader over an SQLite file that holds the older tables
//   (same names, columns and types), which is also how tests write older
//   files.
// A stored query runs on the snapshot only as one read-only SELECT over one
// of its tables, under an authorizer that allows reads and nothing else.
//
// Errors are qlm::Error with source "qlmt4Converter": 31100 and above (see
// the constants below). No message ever holds the database password.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlmt4Converter {

inline constexpr const char* kSource = "qlmt4Converter";

inline constexpr std::int32_t ErrNotOlderRun = 31101;      // no Jet signature, or a later (ACE) format
inline constexpr std::int32_t ErrWrongPassword = 31102;    // the database password does not match
inline constexpr std::int32_t ErrDamaged = 31103;          // truncated or inconsistent file
inline constexpr std::int32_t ErrMissingTable = 31104;     // a table the converter reads is not there
inline constexpr std::int32_t ErrMissingColumn = 31105;    // a column the converter reads is not there
inline constexpr std::int32_t ErrStoredQuery = 31106;      // a data set's stored query is refused or fails
inline constexpr std::int32_t ErrBadValue = 31107;         // a value of the wrong kind (null, not a number)
inline constexpr std::int32_t ErrCatalogue = 31108;        // the function catalogue cannot be read
inline constexpr std::int32_t ErrNewFile = 31109;          // the new run file cannot be opened

// A value as the older file holds it: null, an integer (Jet booleans as
// 1/0), a real, or a text (text and memo alike).
using OlderValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const OlderValue& v) { return std::holds_alternative<std::monostate>(v); }

// One table's or query's result: column names and rows, each row one value
// per column.
struct OlderTable {
    std::string name;  // the table's name, or the data set's name for a query
    std::vector<std::string> columns;
    std::vector<std::vector<OlderValue>> rows;

    // The position of a column, compared without regard to ASCII case (Jet
    // names are not case-sensitive); -1 when there is none.
    int column(std::string_view columnName) const;
    // The same, raising ErrMissingColumn naming the table and the column.
    int requireColumn(std::string_view columnName) const;
};

// What the first page of a Jet file tells.
struct JetHeader {
    enum class Engine { Jet3, Jet4 };
    Engine engine = Engine::Jet4;
    std::size_t pageSize = 4096;
    std::u16string password;  // as stored (trailing NULs removed)
};

// Checks the first page of a file (at least its first 0x80 + 0x18 bytes):
// the Jet signature ("Standard Jet DB"), the engine version (Jet 3 and Jet 4;
// ACE and later are refused) and decodes the stored database password.
// Raises ErrNotOlderRun or ErrDamaged.
JetHeader readJetHeader(std::string_view firstPage);

// Whether the expected password (UTF-8) matches the one a header stores.
// A file stored without a password opens with any password, as the Jet
// engine opens it; Jet 3 passwords are compared in Windows-1252.
bool passwordMatches(const JetHeader& header, std::string_view expectedUtf8);

// The same check as the Jet reader makes before it opens a file: signature,
// version and password. Raises ErrNotOlderRun, ErrDamaged or
// ErrWrongPassword; the password is never part of the message.
JetHeader checkJetFile(const std::string& path, std::string_view expectedUtf8);

// Whether the file starts like a Jet database (of any version).
bool hasJetSignature(const std::string& path);

// Whether the file starts as one of the files openOlderRun reads (a Jet
// database or a snapshot of the older tables); it may still be damaged.
bool startsAsOlderRun(const std::string& path);

class IOlderRunReader {
public:
    virtual ~IOlderRunReader() = default;
    // Every row of a table, ordered by its Id column. Raises
    // ErrMissingTable when there is no such table.
    virtual OlderTable ReadTable(const std::string& table) = 0;
    // The result of a data set's stored query (see the rule above); the
    // refusals and failures raise ErrStoredQuery naming the data set.
    virtual OlderTable RunStoredQuery(const std::string& query, const std::string& dataSetName) = 0;
};

// The snapshot reader over an SQLite file of the older tables, opened
// read-only. Raises ErrNotOlderRun when the file is no SQLite database.
std::unique_ptr<IOlderRunReader> openSnapshot(const std::string& path);

// Whether this build reads Jet files (libmdb was found).
bool jetReaderAvailable();

// Opens an older run file: a Jet file through the Jet reader after the
// first-page checks, an SQLite file of the older tables through the snapshot
// reader. Anything else raises ErrNotOlderRun.
std::unique_ptr<IOlderRunReader> openOlderRun(const std::string& path, std::string_view passwordUtf8);

}  // namespace qlmt4Converter
