#pragma once
// Database connection helpers: the ODBC data source names, the kinds of source
// the system offers, connection texts, identifier quoting, the text files'
// schema description and the validation of a source's settings.
//
// Connection texts name the provider of the data-access layer: the text
// files' and the workbooks' own providers, an ODBC data source, or an ODBC
// driver named by the configuration for SQL Server, Access, Oracle, MySQL and
// DB2. Every value put into a connection text is quoted the ODBC way ({...} with
// "}" doubled), so no value can add attributes of its own. Passwords travel
// only inside the connection text handed to the driver manager; messages
// never carry them.

#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4Utilities {

enum DatabaseDriverEnum : std::int32_t {
    drvText = 0,
    drvODBC = 1,
    drvSQLsvr = 2,
    drvAccess = 3,
    drvExcel = 4,
    drvOracle = 5,
    drvMySQL = 6,
    drvDB2 = 7,
};

enum ADODBDataTypeEnum : std::int32_t {
    adInteger = 3,
    adBigInt = 20,
    adBoolean = 11,
    adBinary = 128,
    adSmallInt = 2,
    adTinyInt = 16,
    adUnsignedBigInt = 21,
    adUnsignedInt = 19,
    adUnsignedSmallInt = 18,
    adUnsignedTinyInt = 17,
    adSingle = 4,
    adCurrency = 6,
    adDecimal = 14,
    adDouble = 5,
    adNumeric = 131,
};

// The format of one delimited data file, held in memory (no schema file is
// ever written beside the user's data).
struct TextSchema {
    struct Column {
        std::string name;
        std::string type;
    };
    std::string dataFileName;
    std::string format;  // "TabDelimited", "CSVDelimited" or "Delimited(<separator>)"
    std::string separator;
    bool hasLabels = false;
    std::vector<Column> columns;  // only without labels: d0, d1, ..., DV, all "Double"
};

class DatabaseShared : public qlm::Object {
public:
    // The data source names the ODBC driver manager knows (user and system).
    std::shared_ptr<qlm::KeyedCollection> GetDSNList();
    // The schema section text for one delimited file, each line ended by CR LF.
    std::string CreateTextDriverSchema(const std::string& dataFileName, const std::string& separator, bool hasLabels,
                                       std::int32_t columnCount = 0);
    TextSchema TextDriverSchema(const std::string& dataFileName, const std::string& separator, bool hasLabels,
                                std::int32_t columnCount = 0);
    // The same collection objects on every call of one instance.
    std::shared_ptr<qlm::KeyedCollection> GetDriverNamesList();
    std::shared_ptr<qlm::KeyedCollection> GetDriverIndexList();
    std::string GetConnectionString(const std::string& pDataSource, const std::string& pDriver,
                                    const std::string& pDatabase = {}, const std::string& pUserId = {},
                                    const std::string& pPassword = {});
    std::string GetConnectionString2(const std::string& pDataSource, std::int32_t pDriver,
                                     const std::string& pDatabase = {}, const std::string& pUserId = {},
                                     const std::string& pPassword = {});
    // The ODBC driver a kind of source uses: the App.config setting
    // "Data.OdbcDriver.<SQLServer|Access|Oracle|MySQL|DB2>" (empty when the
    // setting is missing, and for the other kinds).
    std::string OdbcDriverName(std::int32_t pDriver);
    std::string EscapeDbItem(const std::string& itemName, const std::string& pDriver);
    std::string EscapeDbItem2(const std::string& itemName, std::int32_t pDriver);
    // True when the settings are complete and a connection opens; otherwise
    // false with the reason in `pOutErrorMessage`. Never raises.
    bool Validate(const std::string& pDataSource, std::int32_t pDriver, const std::string& pDatabase,
                  const std::string& pUserId, const std::string& pPassword, std::string& pOutErrorMessage);

    // A value quoted for a connection text: "{" + value with "}" doubled + "}".
    static std::string QuoteConnectionValue(const std::string& value);
    // The text with every password value (PWD=, Password=) replaced by "***".
    static std::string RedactPassword(const std::string& text);

private:
    bool CheckDataFile(const std::string& path, std::string& message);
    bool TestConnection(const std::string& connectionString, std::string& message);

    std::shared_ptr<qlm::KeyedCollection> names_;
    std::shared_ptr<qlm::KeyedCollection> indexes_;
};

}  // namespace TAL4Utilities
