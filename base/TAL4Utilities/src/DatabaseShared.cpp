/*
 * Turns a data source's kind, location and credentials into a connection string, and tests a
 * source before it is used. Names become kind numbers through kindOfName, and the functions taking
 * a name forward to their twins taking a number, whose switches do the work. Validate ties the
 * parts together: it checks the fields or the file for the kind, builds the string with
 * GetConnectionString2 and, except for text files, opens it read-only through TestConnection.
 * Quoting of connection values and of table or column names follows separate rules, and driver
 * names come from App.config.
 */
#include "TAL4Utilities/DatabaseShared.h"

#include "TAL4Utilities/FileShared.h"
#include "DataAccess/DataAccess.h"
#include "Utility.h"
#include "qlm/Error.h"

#include <map>
#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <sql.h>
#include <sqlext.h>

namespace TAL4Utilities {

namespace {

constexpr const char* Crlf = "\r\n";
// A name's position is its kind number, the value the switches below compare with the drv
// constants. Reordering the names without changing those constants would build strings for the
// wrong kind of source.
constexpr const char* DriverNames[] = {"Text File", "ODBC",  "SQL Server", "Microsoft Access",
                                       "Excel",     "Oracle", "MySQL",     "DB2"};

// The match is exact and case-sensitive. An unknown name gives -1, which falls to the default
// branches: an empty connection string, and double quotes around identifiers.
std::int32_t kindOfName(const std::string& name)
{
    for (std::int32_t i = 0; i < 8; ++i) {
        if (name == DriverNames[i]) return i;
    }
    return -1;
}

}  // namespace

// Braces let a value hold a semicolon without ending its key. Only the closing brace is doubled,
// since that alone would end the value early: a}b;c becomes {a}}b;c}.
std::string DatabaseShared::QuoteConnectionValue(const std::string& value)
{
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

std::string DatabaseShared::RedactPassword(const std::string& text) { return DataAccess::redactPassword(text); }

// Walks the ODBC driver manager's list of data sources. If no environment can be allocated, the
// caller gets an empty list, not an error.
std::shared_ptr<qlm::KeyedCollection> DatabaseShared::GetDSNList()
{
    auto list = std::make_shared<qlm::KeyedCollection>();
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return list;
    // The driver manager wants the ODBC version declared before the environment is used for
    // anything else, so this must come before the first SQLDataSources call.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[1024];
    SQLCHAR description[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                            sizeof description, &descriptionLength);
        // Success with info, such as a truncated description, still delivers an entry. The end of
        // the list and errors alike stop the loop, keeping what was gathered so far.
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        direction = SQL_FETCH_NEXT;
        // On truncation ODBC reports the full length, not the length stored. The clamp keeps the
        // read inside the buffer: a reported 1500 becomes 1023, the buffer less its terminator.
        const std::string text(reinterpret_cast<const char*>(name),
                               static_cast<std::size_t>(std::max<SQLSMALLINT>(0, std::min<SQLSMALLINT>(nameLength, 1023))));
        if (text.find_first_not_of(' ') != std::string::npos) list->add(text);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return list;
}

// Columns are described only when the file has no labels, so columnCount has no effect otherwise.
// The last column is named DV and those before it count from d0: a count of 3 gives d0, d1, DV,
// and a count of 1 gives DV alone.
TextSchema DatabaseShared::TextDriverSchema(const std::string& dataFileName, const std::string& separator,
                                            bool hasLabels, std::int32_t columnCount)
{
    TextSchema schema;
    schema.dataFileName = dataFileName;
    schema.separator = separator;
    schema.hasLabels = hasLabels;
    // Tab and comma have format words of their own; another separator is written inside the
    // parentheses, so a semicolon gives Delimited(;).
    if (separator == "\t") schema.format = "TabDelimited";
    else if (separator == ",") schema.format = "CSVDelimited";
    else schema.format = "Delimited(" + separator + ")";
    if (!hasLabels) {
        for (std::int32_t i = 1; i <= columnCount; ++i)
            schema.columns.push_back({i < columnCount ? "d" + std::to_string(i - 1) : std::string("DV"), "Double"});
    }
    return schema;
}

std::string DatabaseShared::CreateTextDriverSchema(const std::string& dataFileName, const std::string& separator,
                                                   bool hasLabels, std::int32_t columnCount)
{
    const TextSchema schema = TextDriverSchema(dataFileName, separator, hasLabels, columnCount);
    std::string text = "[" + schema.dataFileName + "]" + Crlf + "Format=" + schema.format + Crlf;
    text += std::string("ColNameHeader=") + (hasLabels ? "True" : "False") + Crlf;
    for (std::size_t i = 0; i < schema.columns.size(); ++i)
        text += "Col" + std::to_string(i + 1) + "=" + schema.columns[i].name + " " + schema.columns[i].type + Crlf;
    return text;
}

// Built on the first call and then handed out as the same shared collection, so a change made by
// one caller is seen by the next. It holds the first seven names; DB2, the eighth, is not listed,
// though kindOfName still resolves it.
std::shared_ptr<qlm::KeyedCollection> DatabaseShared::GetDriverNamesList()
{
    if (!names_) {
        names_ = std::make_shared<qlm::KeyedCollection>();
        for (std::int32_t i = 0; i < 7; ++i) names_->add(DriverNames[i]);
    }
    return names_;
}

// Runs parallel to GetDriverNamesList: the entry at a given place is the kind number of the name
// at that place. Both loops must keep the same bound.
std::shared_ptr<qlm::KeyedCollection> DatabaseShared::GetDriverIndexList()
{
    if (!indexes_) {
        indexes_ = std::make_shared<qlm::KeyedCollection>();
        for (std::int32_t i = 0; i < 7; ++i) indexes_->add(i);
    }
    return indexes_;
}

std::string DatabaseShared::GetConnectionString(const std::string& pDataSource, const std::string& pDriver,
                                                const std::string& pDatabase, const std::string& pUserId,
                                                const std::string& pPassword)
{
    return GetConnectionString2(pDataSource, kindOfName(pDriver), pDatabase, pUserId, pPassword);
}

// Kinds that are not connected through a configured driver name return an empty string before the
// file is looked at.
std::string DatabaseShared::OdbcDriverName(std::int32_t pDriver)
{
    const char* key = nullptr;
    switch (pDriver) {
    case drvSQLsvr: key = "Data.OdbcDriver.SQLServer"; break;
    case drvAccess: key = "Data.OdbcDriver.Access"; break;
    case drvOracle: key = "Data.OdbcDriver.Oracle"; break;
    case drvMySQL: key = "Data.OdbcDriver.MySQL"; break;
    case drvDB2: key = "Data.OdbcDriver.DB2"; break;
    default: return {};
    }
    // Read once per thread and configuration file.
    thread_local std::string file;
    thread_local std::map<std::string, std::string> names;
    const std::string configFile = detail::locations().ConfigPath() + "App.config";
    // The cache is keyed by path alone, so an edit to the same file is not noticed by a thread
    // that has already read it.
    if (file != configFile) {
        names.clear();
        pugi::xml_document document;
        if (document.load_file(configFile.c_str(), pugi::parse_default & ~pugi::parse_doctype)) {
            for (const pugi::xml_node add : document.child("configuration").child("appSettings").children("add")) {
                const std::string k = add.attribute("key").value();
                // Looking backwards from position 0 makes this a starts-with test. If a key occurs
                // twice, the later entry wins.
                if (k.rfind("Data.OdbcDriver.", 0) == 0) names[k] = add.attribute("value").value();
            }
        }
        // Set even when loading failed, so a missing or malformed file is not parsed again on each
        // call.
        file = configFile;
    }
    const auto found = names.find(key);
    return found == names.end() ? std::string() : found->second;
}

// Each kind uses only the fields its string needs: Access and Excel take just the data source, for
// example. The other arguments are ignored, and an unknown kind gives an empty string.
std::string DatabaseShared::GetConnectionString2(const std::string& pDataSource, std::int32_t pDriver,
                                                 const std::string& pDatabase, const std::string& pUserId,
                                                 const std::string& pPassword)
{
    const auto q = QuoteConnectionValue;
    const auto driver = [&] { return "Driver=" + q(OdbcDriverName(pDriver)) + ";"; };
    switch (pDriver) {
    // The source here is the folder, not the file: /data/a.txt gives DBQ={/data/}.
    case drvText: return "Provider=Quillmar.Text;DBQ=" + q(FileShared().PathWithoutFileName(pDataSource)) + ";";
    case drvODBC: return "DSN=" + q(pDataSource) + ";UID=" + q(pUserId) + ";PWD=" + q(pPassword) + ";";
    case drvSQLsvr:
        return driver() + "Server=" + q(pDataSource) + ";Database=" + q(pDatabase) + ";UID=" + q(pUserId) +
               ";PWD=" + q(pPassword) + ";";
    case drvAccess: return driver() + "DBQ=" + q(pDataSource) + ";";
    case drvExcel: return "Provider=Quillmar.Spreadsheet;Data Source=" + q(pDataSource) + ";";
    case drvOracle:
        return driver() + "DBQ=" + q(pDataSource) + ";UID=" + q(pUserId) + ";PWD=" + q(pPassword) + ";";
    case drvMySQL:
        // A server given as a path is the server's Unix socket.
        return driver() + (!pDataSource.empty() && pDataSource.front() == '/' ? "Socket=" : "Server=") + q(pDataSource) +
               ";Database=" + q(pDatabase) + ";UID=" + q(pUserId) + ";PWD=" + q(pPassword) + ";OPTION=16427;";
    case drvDB2:
        return driver() + "Database=" + q(pDatabase) + ";Hostname=" + q(pDataSource) +
               ";Protocol=TCPIP;Port=50000;UID=" + q(pUserId) + ";PWD=" + q(pPassword) + ";";
    default: return {};
    }
}

std::string DatabaseShared::EscapeDbItem(const std::string& itemName, const std::string& pDriver)
{
    return EscapeDbItem2(itemName, kindOfName(pDriver));
}

// Wraps a name in the kind's own quotes and doubles only the closing one: for Access, a]b becomes
// [a]]b]. Kinds without a case here, including -1 for an unknown name, get double quotes.
std::string DatabaseShared::EscapeDbItem2(const std::string& itemName, std::int32_t pDriver)
{
    auto quoted = [&](char open, char close) {
        std::string out(1, open);
        for (const char c : itemName) {
            out += c;
            if (c == close) out += close;
        }
        return out + close;
    };
    switch (pDriver) {
    case drvAccess:
    case drvExcel: return quoted('[', ']');
    case drvMySQL: return quoted('`', '`');
    default: return quoted('"', '"');
    }
}

// The message is written only on failure. FileExists accepts wildcard patterns and refuses names
// starting with a dot, while the stream below takes the path literally.
bool DatabaseShared::CheckDataFile(const std::string& path, std::string& message)
{
    if (path.empty()) {
        message = "Empty file path.";
        return false;
    }
    if (!FileShared().FileExists(path)) {
        message = "File not found.";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reading one line brings out errors that opening alone may not show. An empty file also fails
    // getline, but it sets the end-of-file flag and so passes.
    if (!in || (!std::getline(in, line) && !in.eof())) {
        message = "Cannot open the file " + qlm::outsideText(path);
        return false;
    }
    return true;
}

// Opens the source and closes it at once. Only qlm::Error is turned into a message here; other
// exceptions go up to the handler in Validate.
bool DatabaseShared::TestConnection(const std::string& connectionString, std::string& message)
{
    try {
        DataAccess::OpenOptions options;
        options.readOnly = true;
        DataAccess::Open(connectionString, options)->Close();
        return true;
    } catch (const qlm::Error& e) {
        // The layer's messages are already cleaned and free of passwords.
        message = RedactPassword(e.description());
        return false;
    }
}

// Returns true without touching pOutErrorMessage; on failure it holds the text to show. The cheap
// checks of fields and files come first, so an incomplete entry is reported without a connection
// attempt.
bool DatabaseShared::Validate(const std::string& pDataSource, std::int32_t pDriver, const std::string& pDatabase,
                              const std::string& pUserId, const std::string& pPassword, std::string& pOutErrorMessage)
{
    try {
        std::string message;
        switch (pDriver) {
        case drvText:
            // Text files are read by the data sets themselves: a readable file is a valid source.
            if (!CheckDataFile(pDataSource, message)) {
                pOutErrorMessage = message;
                return false;
            }
            return true;
        case drvODBC:
            if (pDataSource.empty()) {
                pOutErrorMessage = "Empty DSN. Choose one DSN from the list.";
                return false;
            }
            // Braces are refused outright here, although quoting would double a closing one.
            if (pDataSource.find_first_of("{}") != std::string::npos) {
                pOutErrorMessage = "A data source name must not hold a brace.";
                return false;
            }
            break;
        case drvAccess:
        case drvExcel:
            if (!CheckDataFile(pDataSource, message)) {
                pOutErrorMessage = message;
                return false;
            }
            break;
        // Covers the server kinds and unknown numbers. Only the first empty field is reported, and
        // an empty password is accepted.
        default:
            if (pDataSource.empty()) message = "Empty server.";
            else if (pDatabase.empty()) message = "Empty database.";
            else if (pUserId.empty()) message = "Empty User Id.";
            if (!message.empty()) {
                pOutErrorMessage = message;
                return false;
            }
            break;
        }
        if (!TestConnection(GetConnectionString2(pDataSource, pDriver, pDatabase, pUserId, pPassword), message)) {
            pOutErrorMessage = std::string("Error connecting to the data source.") + Crlf + message;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // An exception's text may quote the connection string, so it goes through redaction before
        // it is shown.
        pOutErrorMessage = std::string("Unknown error:") + Crlf + qlm::outsideText(RedactPassword(e.what()));
        return false;
    }
}

}  // namespace TAL4Utilities
