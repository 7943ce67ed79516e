// The ODBC provider over the SQLite driver: a private configuration and a
// database file holding the Debian data sets.
#include "DataAccess/DataAccess.h"

#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace DataAccess;

#define EXPECT_ERROR(number, ...) EXPECT_EQ(qlmtest::errorNumber(__VA_ARGS__), number)

// One ODBC configuration for the whole process: the driver manager keeps
// the first one it read, so a second one made after it would go unread.
qlmtest::OdbcConfig& processOdbc()
{
    // Built at the first call and kept until the process ends, so the SQLite tests and the Access
    // test share one configuration.
    static qlmtest::OdbcConfig config;
    return config;
}

// The database is built once for the suite and each test opens its own connection to it. A test
// that changes the file must undo the change, because the others read the same tables.
class SqliteOdbc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The text is empty when the data sets are there, otherwise it says what is lacking. The
        // early return then leaves odbc null and no database made, and SetUp skips each test
        // before its body could use them.
        missing = qlmtest::debianDataSetsMissing();
        if (!missing.empty()) return;
        odbc = &processOdbc();
        file = odbc->folder() / "data.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The script and the additions below run as one text in one call. The script's last
        // statement therefore has to end in a semicolon, or CREATE VIEW would run into it.
        std::string sql = qlmtest::loadScript(qlmtest::Dialect::SQLite);
        // The view needs the script's iris table. The typed table has one row with a value of each
        // kind, among them 5000000000, which is beyond 32 bits, and one row of nulls only.
        sql += "CREATE VIEW \"iris_view\" AS SELECT \"target\" FROM \"iris\";"
               "CREATE TABLE \"typed\" (\"i\" INTEGER, \"big\" BIGINT, \"r\" REAL, \"t\" TEXT, \"d\" DATE, \"n\" NUMERIC);"
               "INSERT INTO \"typed\" VALUES (7, 5000000000, 2.5, 'x', '2020-01-02', 1.25), (NULL, NULL, NULL, NULL, NULL, NULL);";
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_close(db);
        odbc->addDataSource("QlmSQLite", "SQLite3", {{"Database", file.string()}});
        // This source exists but its driver does not, so that a failure to load a driver can be
        // told from an unknown source name.
        odbc->addDataSource("QlmNoDriver", "NoSuchDriver", {{"Database", "/nowhere"}});
        // Both sources are added first, so the configuration is complete on disk before a test
        // opens a connection.
        odbc->write();
    }
    // Only the pointer is cleared; the configuration belongs to processOdbc and stays for later
    // tests.
    static void TearDownTestSuite() { odbc = nullptr; }
    void SetUp() override
    {
        if (!missing.empty()) GTEST_SKIP() << missing;
    }
    static ConnectionPtr open(bool readOnly = false)
    {
        OpenOptions o;
        o.readOnly = readOnly;
        return Open("DSN={QlmSQLite};UID={};PWD={};", o);
    }
    // These are static because SetUpTestSuite fills them before a fixture object exists, and each
    // test gets a new object.
    static qlmtest::OdbcConfig* odbc;
    static std::filesystem::path file;
    static std::string missing;
};

qlmtest::OdbcConfig* SqliteOdbc::odbc = nullptr;
std::filesystem::path SqliteOdbc::file;
std::string SqliteOdbc::missing;

TEST_F(SqliteOdbc, ReadsADataSetForwardWithTypedValues)
{
    const ConnectionPtr c = open();
    EXPECT_EQ(c->ProductName(), "SQLite");
    EXPECT_EQ(c->IdentifierQuote(), "\"");
    // The expected names and numbers come from the data set itself, not from the database, so an
    // error in loading shows up as well.
    const qlmtest::DebianDataSet longley = qlmtest::debianDataSet("longley");
    const RecordsetPtr rs = c->Execute("SELECT * FROM \"longley\"");
    ASSERT_EQ(rs->Fields().size(), longley.columns.size());
    for (std::size_t i = 0; i < longley.columns.size(); ++i) {
        EXPECT_EQ(rs->Fields()[i].Name, longley.columns[i]);
        EXPECT_TRUE(isNumericType(rs->Fields()[i].Type)) << rs->Fields()[i].Type;
    }
    EXPECT_TRUE(rs->IsBOF());
    std::size_t row = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), ++row) {
        // Stops the test before longley.rows is indexed past its end, should the recordset deliver
        // too many rows.
        ASSERT_LT(row, longley.rows.size());
        for (std::size_t i = 0; i < longley.columns.size(); ++i) ASSERT_EQ(rs->GetDouble(i), longley.rows[row][i]);
        // The condition amounts to row == 0: IsBOF holds on the first record and on no later one.
        EXPECT_EQ(rs->IsBOF(), false || row == 0);
    }
    EXPECT_EQ(row, longley.rows.size());
    // The count is asked for after the walk, when all the records have been read. Moving once more
    // from the end is an error, while the move that reaches the end is not.
    EXPECT_EQ(rs->RecordCount(), static_cast<std::int64_t>(longley.rows.size()));
    EXPECT_ERROR(ErrNoCurrentRecord, [&] { rs->MoveNext(); });

    const RecordsetPtr typed = c->Execute("SELECT * FROM \"typed\"");
    EXPECT_EQ(typed->Value(0).type(), qlm::VarType::Int32);
    EXPECT_EQ(typed->Value(0).toInt32(), 7);
    // The value does not fit an Int32, so a column read as 32 bits would fail here.
    EXPECT_EQ(typed->Value(1).toDouble(), 5000000000.0);
    EXPECT_EQ(typed->Value(2).toDouble(), 2.5);
    EXPECT_EQ(typed->Value(3).toText(), "x");
    // A date reads as its day serial: 2020-01-02 is 43832 days after 1899-12-30.
    EXPECT_EQ(typed->Value(4).toDouble(), 43832.0);
    EXPECT_EQ(typed->GetDouble(5), 1.25);
    typed->MoveNext();
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(typed->IsNull(i)) << i;
        // A null has no number, so GetDouble gives NaN, never a 0 that could pass for data.
        EXPECT_TRUE(std::isnan(typed->GetDouble(i))) << i;
    }
    typed->MoveNext();
    EXPECT_TRUE(typed->IsEOF());
}

TEST_F(SqliteOdbc, CapsRowsAndWritesThemAsText)
{
    const ConnectionPtr c = open();
    // The third argument of GetString is left out here, and the cap of 3 alone ends the text. The
    // row delimiter follows the last row too.
    const RecordsetPtr rs = c->Execute("SELECT \"sepal length (cm)\", \"target\" FROM \"iris\"", 3);
    EXPECT_EQ(rs->GetString(";", "|"), "5.1;0|4.9;0|4.7;0|");
    EXPECT_EQ(rs->RecordCount(), 3);
    const RecordsetPtr some = c->Execute("SELECT \"target\" FROM \"iris\"");
    // The last argument limits this call to two rows. The recordset then stands on the third
    // record, so it is not at its end.
    EXPECT_EQ(some->GetString(",", "\n", "", 2), "0\n0\n");
    EXPECT_FALSE(some->IsEOF());
    // A client-side cursor knows its count before the first record is read.
    const RecordsetPtr client = ClientCursor(c->Execute("SELECT \"target\" FROM \"iris\"", 120));
    // The 120 is the cap given to Execute. Counting must not move the cursor: the first record is
    // still the current one and can be read.
    EXPECT_EQ(client->RecordCount(), 120);
    EXPECT_TRUE(client->IsBOF());
    EXPECT_EQ(client->GetDouble(0), 0.0);
    // A query without rows still describes its columns, and it is at its end from the start.
    const RecordsetPtr none = c->Execute("SELECT * FROM \"iris\" WHERE 0 = 1");
    EXPECT_TRUE(none->IsEOF());
    EXPECT_EQ(none->Fields().size(), 6u);
    EXPECT_EQ(none->RecordCount(), 0);
}

TEST_F(SqliteOdbc, CatalogueOfTablesViewsColumnsAndKeys)
{
    const ConnectionPtr c = open();
    std::vector<std::string> tables, views;
    for (const TableInfo& t : c->Tables("TABLE")) tables.push_back(t.Name);
    for (const TableInfo& t : c->Tables("VIEW")) views.push_back(t.Name);
    for (const char* name : {"longley", "spector", "iris", "wine", "iris_species", "periods", "readings", qlmtest::kOddTable})
        EXPECT_NE(std::find(tables.begin(), tables.end(), name), tables.end()) << name;
    // The views are compared as a whole list, the tables only searched, because the database also
    // holds the typed table made above.
    EXPECT_EQ(views, std::vector<std::string>{"iris_view"});
    // Without a kind both are listed. An object of some further kind, or one listed twice, would
    // break the sum.
    EXPECT_EQ(c->Tables().size(), tables.size() + views.size());

    const std::vector<ColumnInfo> columns = c->Columns("typed");
    ASSERT_EQ(columns.size(), 6u);
    EXPECT_EQ(columns[0].Name, "i");
    EXPECT_EQ(columns[0].Type, adInteger);
    EXPECT_EQ(columns[2].Type, adDouble);
    // Positions count from 1 and the vector from 0, so index 3 has position 4.
    EXPECT_EQ(columns[3].Position, 4);
    std::vector<std::string> odd;
    for (const ColumnInfo& col : c->Columns(qlmtest::kOddTable)) odd.push_back(col.Name);
    EXPECT_EQ(odd, qlmtest::kOddColumns);
    // A name with a pattern character matches only itself.
    EXPECT_EQ(c->Columns("iris_species").size(), 2u);
    // Taken as a pattern, iris% would bring back the columns of iris, iris_species and iris_view
    // instead of none.
    EXPECT_TRUE(c->Columns("iris%").empty());

    // The order matters: these are the key's own columns in key order, which a join over both has
    // to pair up.
    EXPECT_EQ(c->PrimaryKey("periods"), (std::vector<std::string>{"yr", "qtr"}));
    EXPECT_EQ(c->PrimaryKey("iris_species"), std::vector<std::string>{"species"});
    EXPECT_TRUE(c->PrimaryKey("wine").empty());
    const std::vector<ForeignKey> keys = c->ForeignKeys("readings");
    // A key over two columns is one entry with two paired lists, yr to yr and qtr to qtr, not two
    // entries of one column each.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].RelatedTable, "periods");
    EXPECT_EQ(keys[0].Columns, (std::vector<std::string>{"yr", "qtr"}));
    EXPECT_EQ(keys[0].RelatedColumns, (std::vector<std::string>{"yr", "qtr"}));
    ASSERT_EQ(c->ForeignKeys("iris").size(), 1u);
    EXPECT_EQ(c->ForeignKeys("iris")[0].RelatedTable, "iris_species");
    EXPECT_TRUE(c->ForeignKeys("wine").empty());
}

TEST_F(SqliteOdbc, ReadOnlySessionsRefuseWrites)
{
    const ConnectionPtr preview = open(true);
    EXPECT_TRUE(preview->ReadOnly());
    std::string message;
    EXPECT_EQ(qlmtest::errorNumber([&] { preview->Execute("DELETE FROM \"wine\""); }, &message), ErrQuery);
    // The full count shows that the refused DELETE removed nothing, and that the session still
    // reads after the error.
    EXPECT_EQ(preview->Execute("SELECT COUNT(*) FROM \"wine\"")->GetDouble(0), 178.0);
    // A second, writable session on the same source shows that the refusal comes from the
    // read-only option and not from the file. The table is dropped again because the suite shares
    // the database.
    const ConnectionPtr writer = open(false);
    writer->Execute("CREATE TABLE \"scratch\" (\"x\" INTEGER)");
    writer->Execute("DROP TABLE \"scratch\"");
}

TEST_F(SqliteOdbc, FailuresAreClearAndFreeOfPasswords)
{
    std::string message;
    EXPECT_EQ(qlmtest::errorNumber([] { Open("DSN={NoSuchSource};UID={u};PWD={Hidden-42};"); }, &message), ErrNoDriver);
    EXPECT_EQ(message.find("Hidden-42"), std::string::npos) << message;
    // Only the fact of an error is checked, not which one. What matters is the next line: the
    // password stays out of the message.
    EXPECT_EQ(qlmtest::errorNumber([] { Open("DSN={QlmNoDriver};PWD={Hidden-42};"); }, &message) > 0, true);
    EXPECT_EQ(message.find("Hidden-42"), std::string::npos) << message;
    EXPECT_EQ(qlmtest::errorNumber([] { Open("Driver={Oracle 19 ODBC};DBQ={x};PWD={Hidden-42};"); }, &message), ErrNoDriver);
    EXPECT_NE(message.find("is not installed"), std::string::npos) << message;
    // With an empty driver name there is nothing to call "not installed", so the message is a
    // general one, compared in full.
    EXPECT_EQ(qlmtest::errorNumber([] { Open("Driver={};DBQ={x};"); }, &message), ErrNoDriver);
    EXPECT_EQ(message, "No ODBC driver is configured for this kind of source.");
    // The doubled brace makes the name Qlm}SQLite. It is refused as a connect error, whereas the
    // unknown plain name above gives ErrNoDriver.
    EXPECT_EQ(qlmtest::errorNumber([] { Open("DSN={Qlm}}SQLite};"); }, &message), ErrConnect);
    const ConnectionPtr c = open();
    EXPECT_EQ(qlmtest::errorNumber([&] { c->Execute("SELECT * FROM \"no such\""); }, &message), ErrQuery);
    // The message has to name the table, so that the user can see what the query lacked.
    EXPECT_NE(message.find("no such"), std::string::npos) << message;
    c->Close();
    EXPECT_FALSE(c->IsOpen());
    EXPECT_ERROR(ErrClosed, [&] { c->Execute("SELECT 1"); });
}

TEST_F(SqliteOdbc, OddNamesQuotedWithTheirDelimiterDoubled)
{
    const ConnectionPtr c = open();
    std::string sql = "SELECT ";
    // Each name is quoted with its own delimiter doubled, so a"b goes into the statement as
    // "a""b". The recordset must give it back undoubled, as the check on the first field shows.
    for (std::size_t i = 0; i < qlmtest::kOddColumns.size(); ++i)
        sql += (i ? ", " : "") + qlmtest::quoteName(qlmtest::kOddColumns[i], qlmtest::Dialect::SQLite);
    sql += " FROM " + qlmtest::quoteName(qlmtest::kOddTable, qlmtest::Dialect::SQLite);
    const RecordsetPtr rs = c->Execute(sql);
    ASSERT_EQ(rs->Fields().size(), 4u);
    EXPECT_EQ(rs->Fields()[0].Name, "a\"b");
    EXPECT_EQ(rs->GetString(",", ";"), "1,2,3,4;5,6,7,8;");
}

}  // namespace

namespace {

// A real Access file (JET4) through the MDBTools driver: the npm package
// mdb ships fruit.mdb, five tables, the first of text and long integers.
TEST(AccessFile, TheColumnsOfATableHaveTheKindsTheDriverDelivers)
{
    const auto file = qlmtest::npmTestFile("mdb-0.1.0", "test/fruit.mdb");
    // A missing file fails this test, where the SQLite tests are skipped when their data is
    // absent.
    ASSERT_EQ(qlmtest::npmTestFileMissing(file), "");
    processOdbc().write();  // the drivers Debian installs, MDBTools among them
    OpenOptions readOnly;
    readOnly.readOnly = true;
    // The braces keep the path in one piece even if it holds a semicolon.
    const ConnectionPtr c = Open("Driver={MDBTools};DBQ={" + file.string() + "};", readOnly);
    std::vector<std::string> tables;
    for (const auto& t : c->Tables("TABLE")) tables.push_back(t.Name);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "Fruit"), tables.end());
    const auto columns = c->Columns("Fruit");
    // The spellings are the file's own, Protien included, and must stay as they are for the
    // comparison to hold.
    const std::vector<std::string> names = {"Fruit", "Fiber", "Fat", "Protien", "Sugar", "Vit A",
                                            "Vit C", "Vit B1", "Vit B2", "Vit B6", "Vit E"};
    ASSERT_EQ(columns.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(columns[i].Name + " " + columns[i].TypeName + " " + std::to_string(columns[i].Type));
        EXPECT_EQ(columns[i].Name, names[i]) << "the table's own order";
        // Column 0 is the text column and the ten after it are numbers, hence i > 0.
        EXPECT_EQ(isNumericType(columns[i].Type), i > 0) << "the text column and the long integers";
    }
    // The values read as the kinds the catalogue gives.
    const RecordsetPtr rs = c->Execute("SELECT * FROM [Fruit]");
    ASSERT_EQ(rs->Fields().size(), names.size());
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Value(0).toText(), "Apple");
    EXPECT_EQ(rs->GetDouble(1), 2.0);
    EXPECT_EQ(rs->GetDouble(4), 12.0);
    EXPECT_EQ(rs->GetDouble(6), 15.0);
    rs->Close();
    // The chosen columns of one table, by their own names, as typed numbers.
    const RecordsetPtr chosen = c->Execute("SELECT [Fiber], [Vit A], [Sugar] FROM [Fruit]");
    ASSERT_EQ(chosen->Fields().size(), 3u);
    ASSERT_FALSE(chosen->IsEOF());
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(chosen->Fields()[i].Name + " " + std::to_string(chosen->Fields()[i].Type));
        EXPECT_TRUE(isNumericType(chosen->Fields()[i].Type));
        EXPECT_FALSE(chosen->Value(i).isText()) << chosen->Value(i).toText();
    }
    EXPECT_EQ(chosen->Value(1).toDouble(), 2.0);
    EXPECT_EQ(chosen->Value(2).toDouble(), 12.0);
}

}  // namespace
