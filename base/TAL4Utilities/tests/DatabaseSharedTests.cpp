/*
 * Checks the connection side of DatabaseShared: listing ODBC data sources, validating a source,
 * building connection texts, quoting identifiers and describing text files. The fixture tests run
 * the driver manager against a temporary configuration that environment variables point to, with a
 * small SQLite database behind it. The plain tests further down compare mostly returned strings
 * and need no database. A recurring concern is that a value holding a separator, brace or quote
 * stays one value and that passwords stay out of messages.
 */
#include "TAL4Utilities/DatabaseShared.h"

#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace TAL4Utilities;

// A private ODBC configuration: the SQLite ODBC driver and two data sources.
// The driver manager keeps what it read of its files for the process, so the
// configuration is made once for all tests of the suite.
class OdbcFixture : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. It is static, so what it prepares has to live
    // in the static dir and not in a fixture object.
    static void SetUpTestSuite()
    {
        dir = new qlmtest::TempDir;
        sqlite3* file = nullptr;
        ASSERT_EQ(sqlite3_open(dir->file("data.db").c_str(), &file), SQLITE_OK);
        // SQLite writes the database file with the first change, so creating a table leaves a real
        // database for the driver to open.
        sqlite3_exec(file, "CREATE TABLE t(x REAL);", nullptr, nullptr, nullptr);
        sqlite3_close(file);
        qlmtest::writeFile(dir->path() / "odbcinst.ini",
                           "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=libsqlite3odbc.so\n");
        // An empty system file keeps the list of data sources down to the two in the user file.
        qlmtest::writeFile(dir->path() / "odbc.ini", "");
        // The second source names a driver that odbcinst.ini does not define. It can be listed but
        // not connected to, and the tests use both facts.
        qlmtest::writeFile(dir->path() / "user-odbc.ini",
                           "[QuillmarTest]\nDriver=SQLite3\nDatabase=" + dir->file("data.db") + "\n"
                           "[QuillmarMissing]\nDriver=NoSuchDriver\nDatabase=/nowhere\n");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // The variables belong to the whole process, so they are set before each test of the
        // fixture and removed after it. The last argument overwrites a value that is already
        // there.
        setenv("ODBCSYSINI", dir->path().c_str(), 1);
        setenv("ODBCINI", dir->file("user-odbc.ini").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
    }
    // Shared by the tests of the suite, while db is new for each one. Null outside the time
    // between suite set-up and tear-down.
    static qlmtest::TempDir* dir;
    DatabaseShared db;
};

qlmtest::TempDir* OdbcFixture::dir = nullptr;

TEST_F(OdbcFixture, ListsTheDataSourceNames)
{
    auto names = db.GetDSNList();
    std::vector<std::string> found;
    for (const auto& e : *names) found.push_back(e.value.toText());
    // Comparing whole vectors checks the order of the file and the absence of further names.
    // QuillmarMissing is in the list, so listing does not depend on a working driver.
    EXPECT_EQ(found, (std::vector<std::string>{"QuillmarTest", "QuillmarMissing"}));
}

TEST_F(OdbcFixture, ValidatesAnOdbcSource)
{
    // A start value that no code path would produce shows that a successful call leaves the
    // message alone.
    std::string message = "kept";
    EXPECT_TRUE(db.Validate("QuillmarTest", drvODBC, "", "", "", message)) << message;
    EXPECT_EQ(message, "kept");
    // The semicolon and brace in the password would break an unquoted connection text, and the
    // connection would fail.
    EXPECT_TRUE(db.Validate("QuillmarTest", drvODBC, "", "user", "se;cr}et", message)) << message;

    EXPECT_FALSE(db.Validate("", drvODBC, "", "", "", message));
    EXPECT_EQ(message, "Empty DSN. Choose one DSN from the list.");

    EXPECT_FALSE(db.Validate("NoSuchSource", drvODBC, "", "u", "Secret;Pw", message));
    // rfind with position 0 matches at the start only, which makes it a prefix test. What follows
    // the prefix is left open, since it differs between driver managers.
    EXPECT_EQ(message.rfind("Error connecting to the data source.\r\n", 0), 0u) << message;
    // Looks for the part before the semicolon, so a password that was cut at the separator and
    // partly shown is noticed too.
    EXPECT_EQ(message.find("Secret"), std::string::npos) << message;

    EXPECT_FALSE(db.Validate("QuillmarMissing", drvODBC, "", "", "", message));
    EXPECT_EQ(message.rfind("Error connecting to the data source.\r\n", 0), 0u) << message;

    // A data source name cannot close its quoting early.
    EXPECT_FALSE(db.Validate("Quillmar}Test", drvODBC, "", "", "", message));
    // The text differs from the connection error, so the name is refused on its own account,
    // whereas a brace in the password was accepted above.
    EXPECT_EQ(message, "A data source name must not hold a brace.");
}

TEST_F(OdbcFixture, ValidatesFilesAndServers)
{
    struct Case {
        const char* source;
        int driver;
        const char* database;
        const char* user;
        const char* message;
    };
    // Kept in a variable of its own because the table stores the pointer from c_str(), which is
    // valid only as long as this string lives.
    const std::string missing = dir->file("missing.csv");
    // The rows pin the order of the checks. The DB2 row lacks both database and user and reports
    // the database, so the user is looked at later. The expected texts also show that files are
    // checked for an empty path first and for existence second.
    const Case cases[] = {
        {"", drvText, "", "", "Empty file path."},
        {missing.c_str(), drvText, "", "", "File not found."},
        {"", drvAccess, "", "", "Empty file path."},
        {missing.c_str(), drvExcel, "", "", "File not found."},
        {"", drvSQLsvr, "db", "u", "Empty server."},
        {"host", drvOracle, "", "u", "Empty database."},
        {"host", drvMySQL, "db", "", "Empty User Id."},
        {"host", drvDB2, "", "", "Empty database."},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_FALSE(db.Validate(c.source, c.driver, c.database, c.user, "pw", message)) << c.message;
        EXPECT_EQ(message, c.message);
    }
    // Written after the table has run; the same directory now holds a file that exists.
    qlmtest::writeFile(dir->path() / "data.csv", "1,2\n");
    std::string message;
    EXPECT_TRUE(db.Validate(dir->file("data.csv"), drvText, "", "", "", message)) << message;
    // Validating a text file must not leave a schema file beside the user's data.
    EXPECT_FALSE(std::filesystem::exists(dir->path() / "schema.ini"));
    // A server kind whose driver this machine lacks fails to connect, without the password.
    EXPECT_FALSE(db.Validate("host", drvMySQL, "db", "u", "TopSecret", message));
    EXPECT_EQ(message.rfind("Error connecting to the data source.\r\n", 0), 0u) << message;
    EXPECT_EQ(message.find("TopSecret"), std::string::npos) << message;
}

// The expected strings are exact, so attribute names, their order and the closing semicolon are
// all fixed here.
TEST(DatabaseShared, ConnectionTextsQuoteEveryValue)
{
    DatabaseShared db;
    // A value is wrapped in braces and a closing brace inside it is doubled: p;w}d becomes
    // {p;w}}d}. The semicolon needs no treatment inside the braces.
    EXPECT_EQ(db.GetConnectionString2("MyDSN", drvODBC, "", "me", "p;w}d"), "DSN={MyDSN};UID={me};PWD={p;w}}d};");
    EXPECT_EQ(db.GetConnectionString("MyDSN", "ODBC", "", "me", "p;w}d"), "DSN={MyDSN};UID={me};PWD={p;w}}d};");
    // Each kind names its provider: our own for text files and workbooks, else
    // the ODBC driver the configuration names for it.
    EXPECT_EQ(db.GetConnectionString2("/data/x.csv", drvText), "Provider=Quillmar.Text;DBQ={/data/};");
    EXPECT_EQ(db.GetConnectionString2("srv", drvSQLsvr, "cat", "u", "p"),
              "Driver={FreeTDS};Server={srv};Database={cat};UID={u};PWD={p};");
    EXPECT_EQ(db.GetConnectionString2("/a.mdb", drvAccess), "Driver={MDBTools};DBQ={/a.mdb};");
    EXPECT_EQ(db.GetConnectionString2("/a.xls", drvExcel), "Provider=Quillmar.Spreadsheet;Data Source={/a.xls};");
    // The database argument leaves no trace for this kind; the server goes out as DBQ.
    EXPECT_EQ(db.GetConnectionString2("srv", drvOracle, "ignored", "u", "p"), "Driver={Oracle};DBQ={srv};UID={u};PWD={p};");
    EXPECT_EQ(db.GetConnectionString2("h", drvMySQL, "d", "u", "p"),
              "Driver={MariaDB Unicode};Server={h};Database={d};UID={u};PWD={p};OPTION=16427;");
    // A server given as a path is written as Socket and not as Server; the rest of the text is the
    // same as above.
    EXPECT_EQ(db.GetConnectionString2("/run/my.sock", drvMySQL, "d", "u", "p"),
              "Driver={MariaDB Unicode};Socket={/run/my.sock};Database={d};UID={u};PWD={p};OPTION=16427;");
    EXPECT_EQ(db.GetConnectionString2("h", drvDB2, "d", "u", "p"),
              "Driver={IBM DB2 ODBC DRIVER};Database={d};Hostname={h};Protocol=TCPIP;Port=50000;UID={u};PWD={p};");
    // A value cannot add attributes of its own.
    EXPECT_EQ(db.GetConnectionString2("h;Driver={evil}", drvSQLsvr, "d", "u", "p"),
              "Driver={FreeTDS};Server={h;Driver={evil}}};Database={d};UID={u};PWD={p};");
    // Numbers outside the known kinds give an empty text and no exception, so a caller has to
    // check for it.
    EXPECT_EQ(db.GetConnectionString2("x", 8), "");
    EXPECT_EQ(db.GetConnectionString2("x", -1), "");
    // The kind's name is matched with its exact capitals, otherwise it counts as unknown.
    EXPECT_EQ(db.GetConnectionString("x", "text file"), "");
    EXPECT_EQ(db.GetConnectionString("x", "Text File"), db.GetConnectionString2("x", drvText));
    // The quoted value must be skipped as a whole. Stopping at its first semicolon would leave
    // w}}d} readable. The key is recognized as PWD, Password and pwd and keeps its spelling.
    EXPECT_EQ(DatabaseShared::RedactPassword("DSN={a};PWD={p;w}}d};UID=x;Password=abc;pwd=q"),
              "DSN={a};PWD=***;UID=x;Password=***;pwd=***");
}

// The closing quote character is doubled inside the name, so a]b becomes [a]]b]. The character
// depends on the kind, and an unknown number such as 42 gets double quotes.
TEST(DatabaseShared, QuotesIdentifiersPerKind)
{
    DatabaseShared db;
    EXPECT_EQ(db.EscapeDbItem2("Sheet1$", drvExcel), "[Sheet1$]");
    EXPECT_EQ(db.EscapeDbItem2("a]b", drvAccess), "[a]]b]");
    EXPECT_EQ(db.EscapeDbItem2("my`col", drvMySQL), "`my``col`");
    EXPECT_EQ(db.EscapeDbItem2("a\"b", drvSQLsvr), "\"a\"\"b\"");
    EXPECT_EQ(db.EscapeDbItem2("x", drvDB2), "\"x\"");
    EXPECT_EQ(db.EscapeDbItem2("x", drvODBC), "\"x\"");
    EXPECT_EQ(db.EscapeDbItem2("x", 42), "\"x\"");
    EXPECT_EQ(db.EscapeDbItem("x", "Excel"), "[x]");
}

TEST(DatabaseShared, DriverListsAndTextSchemas)
{
    DatabaseShared db;
    auto names = db.GetDriverNamesList();
    // Compares the pointers, so a second call has to hand out the same collection and not an equal
    // copy. Changing it would therefore be seen by other callers.
    EXPECT_EQ(names, db.GetDriverNamesList());
    ASSERT_EQ(names->count(), 7u);
    EXPECT_EQ(names->item(1).toText(), "Text File");
    EXPECT_EQ(names->item(7).toText(), "MySQL");
    auto indexes = db.GetDriverIndexList();
    ASSERT_EQ(indexes->count(), 7u);
    // Positions count from 1, and the two lists belong together: a name and its driver number
    // stand at the same position.
    EXPECT_EQ(indexes->item(4).toInt32(), drvAccess);

    // The last column is named DV and the ones before it count from d0, so three columns give d0,
    // d1 and DV.
    EXPECT_EQ(db.CreateTextDriverSchema("data.txt", ";", false, 3),
              "[data.txt]\r\nFormat=Delimited(;)\r\nColNameHeader=False\r\nCol1=d0 Double\r\nCol2=d1 Double\r\n"
              "Col3=DV Double\r\n");
    // With a single column there is no d0, just DV. Tab and comma have format words of their own,
    // while other separators are put in parentheses.
    EXPECT_EQ(db.CreateTextDriverSchema("a", "\t", false, 1), "[a]\r\nFormat=TabDelimited\r\nColNameHeader=False\r\nCol1=DV Double\r\n");
    EXPECT_EQ(db.CreateTextDriverSchema("a", ",", false, 0), "[a]\r\nFormat=CSVDelimited\r\nColNameHeader=False\r\n");
    // With a header row the column lines are left out, and the count of 5 has no effect.
    EXPECT_EQ(db.CreateTextDriverSchema("a", "|", true, 5), "[a]\r\nFormat=Delimited(|)\r\nColNameHeader=True\r\n");
    const TextSchema schema = db.TextDriverSchema("a", ",", false, 2);
    ASSERT_EQ(schema.columns.size(), 2u);
    EXPECT_EQ(schema.columns[0].name, "d0");
    EXPECT_EQ(schema.columns[1].name, "DV");
}

// Uses its own directory and sets the variables itself, because it is outside the fixture. An
// empty configuration must give an empty collection, not a null pointer or an exception.
TEST(DatabaseShared, NoDataSourcesGiveAnEmptyList)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "odbcinst.ini", "");
    qlmtest::writeFile(dir.path() / "odbc.ini", "");
    setenv("ODBCSYSINI", dir.path().c_str(), 1);
    setenv("ODBCINI", dir.file("odbc.ini").c_str(), 1);
    EXPECT_EQ(DatabaseShared().GetDSNList()->count(), 0u);
    unsetenv("ODBCSYSINI");
    unsetenv("ODBCINI");
}

}  // namespace
