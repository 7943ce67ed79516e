// The record selection builder and the data-access layer on real databases:
// a SQLite file, and PostgreSQL and MariaDB servers that this program starts
// in private folders once for all its tests, each holding the Debian data sets.
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/SQLAnalyser.h"

#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <bit>
#include <gtest/gtest.h>

namespace {

using namespace DataPartsLib;
using namespace TAL4Utilities;

// State shared by the environment, which fills and empties it, and the fixtures, which read it.
// The pointers stay null when the data sets are missing, so the missing text has to be checked
// before any of them is used.
struct Databases {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    std::unique_ptr<qlmtest::MariaDbServer> maria;
    std::string sqliteFile;
    std::string missing;  // why a kind of database is not there
};

Databases& databases()
{
    // A function-local static is built on first use, so it does not depend on the order in which
    // the globals of the program are initialised.
    static Databases d;
    return d;
}

class DatabaseEnvironment : public ::testing::Environment {
public:
    // The ODBC folder comes first because the SQLite file is placed in it, and the configuration
    // is written last, once every data source that could be prepared has been added.
    void SetUp() override
    {
        Databases& d = databases();
        d.missing = qlmtest::debianDataSetsMissing();
        if (!d.missing.empty()) return;
        d.odbc = std::make_unique<qlmtest::OdbcConfig>();
        d.sqliteFile = (d.odbc->folder() / "sets.db").string();
        qlmtest::runSqliteScript(d.sqliteFile, qlmtest::loadScript(qlmtest::Dialect::SQLite));
        d.odbc->addDataSource("QlmSQLite", "SQLite3", {{"Database", d.sqliteFile}});
        d.postgres = std::make_unique<qlmtest::PostgresServer>();
        // A server that is not available keeps its object, since the fixture asks it for the
        // reason to skip. The other databases are still prepared.
        if (d.postgres->available()) {
            d.postgres->runScript(qlmtest::loadScript(qlmtest::Dialect::PostgreSQL));
            d.odbc->addServer(*d.postgres);
        }
        d.maria = std::make_unique<qlmtest::MariaDbServer>();
        if (d.maria->available()) {
            d.maria->runScript(qlmtest::loadScript(qlmtest::Dialect::MariaDB));
            d.odbc->addServer(*d.maria);
        }
        d.odbc->write();
    }
    void TearDown() override
    {
        // The servers and the folder are released here, while the test program is still running,
        // rather than when the static is destroyed at exit. The ODBC folder goes last.
        Databases& d = databases();
        d.maria.reset();
        d.postgres.reset();
        d.odbc.reset();
    }
};

// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DatabaseEnvironment);

// One way to reach a database, as a user would describe it.
struct Source {
    const char* name;
    std::int32_t driver;
    const char* kind;  // "sqlite", "postgres", "maria"
};

// The MariaDB server is reached in two ways, through an ODBC data source and through the MySQL
// driver kind, so both paths must give the same results.
const Source kSources[] = {
    {"SQLiteDsn", drvODBC, "sqlite"},
    {"PostgresDsn", drvODBC, "postgres"},
    {"MariaDbDsn", drvODBC, "maria"},
    {"MySqlKind", drvMySQL, "maria"},
};

// Opens one source from kSources for each test and offers helpers that build the table, column and
// analyser objects.
class RealDatabase : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        const Databases& d = databases();
        // GTEST_SKIP returns from SetUp and keeps the test body from running. This check must
        // precede the next two, which dereference server pointers that are null when the data sets
        // are missing.
        if (!d.missing.empty()) GTEST_SKIP() << d.missing;
        const std::string kind = GetParam().kind;
        if (kind == "postgres" && !d.postgres->available()) GTEST_SKIP() << d.postgres->skipReason();
        if (kind == "maria" && !d.maria->available()) GTEST_SKIP() << d.maria->skipReason();
        info = std::make_shared<ConnectionInfo>();
        info->setDriver(GetParam().driver);
        if (kind == "sqlite") info->setConnection("QlmSQLite");
        if (kind == "postgres") info->setConnection("QlmPostgres");
        // With the MySQL driver kind the connection text is the path of the server's socket; with
        // ODBC it is the name of a data source.
        if (kind == "maria") info->setConnection(GetParam().driver == drvMySQL ? d.maria->socketPath() : "QlmMariaDB");
        // SQLite is a plain file here, so it gets no user, password or database name.
        if (kind != "sqlite") {
            info->setUserId(qlmtest::DatabaseServer::kUser);
            info->setPassword(qlmtest::DatabaseServer::kPassword);
            info->setDatabase(qlmtest::DatabaseServer::kDatabase);
        }
        connection = info->Open(true);
    }

    static DataSourceItemPtr table(const std::string& name)
    {
        auto t = std::make_shared<DataSourceItem>();
        t->Init({qlm::Variant(1), qlm::Variant(name)});
        return t;
    }
    // The parent is what ties a column to its table: the analyser is given columns alone and has
    // to find the tables of the FROM list through them.
    static DataSourceItemPtr column(const std::string& name, const DataSourceItemPtr& parent)
    {
        auto c = std::make_shared<DataSourceItem>();
        c->Init({qlm::Variant(0), qlm::Variant(name), qlm::Variant(5), qlm::Variant(parent)});
        return c;
    }
    // Init takes its values in a fixed order: the open connection, the description holding the
    // driver, then the columns.
    SQLAnalyser analyser(const std::vector<DataSourceItemPtr>& columns)
    {
        auto items = std::make_shared<DataSourceItems>();
        for (const auto& c : columns) items->Add(c);
        SQLAnalyser a;
        a.Init({qlm::Variant(connection), qlm::Variant(info), qlm::Variant(items)});
        return a;
    }

    std::shared_ptr<ConnectionInfo> info;
    DataAccess::ConnectionPtr connection;
};

TEST_P(RealDatabase, DataSetsReadBackBitForBit)
{
    for (const qlmtest::DebianDataSet& set : qlmtest::debianDataSets()) {
        SCOPED_TRACE(set.name);
        const auto t = table(set.name);
        std::vector<DataSourceItemPtr> columns;
        // The columns as the catalogue lists them.
        for (const DataAccess::ColumnInfo& c : connection->Columns(set.name)) {
            // The species column is passed over before the numeric check, and set.columns is
            // compared without it.
            if (c.Name == "species") continue;
            EXPECT_TRUE(DataAccess::isNumericType(c.Type)) << c.Name << " " << c.Type;
            columns.push_back(column(c.Name, t));
        }
        // Stops the test on a wrong count, because the loops below index set.columns and set.rows
        // with positions from this list.
        ASSERT_EQ(columns.size(), set.columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(columns[i]->Name(), set.columns[i]);
        const DataAccess::RecordsetPtr rs = analyser(columns).Execute(-1);
        std::size_t row = 0;
        for (; !rs->IsEOF(); rs->MoveNext(), ++row) {
            // Guards set.rows[row] if the database returns more rows than the set has. Too few
            // rows are caught by the count after the loop.
            ASSERT_LT(row, set.rows.size());
            // Comparing the 64 bits is stricter than comparing doubles: a last-digit rounding
            // difference fails, and so does 0.0 against -0.0, which == would accept.
            for (std::size_t i = 0; i < columns.size(); ++i)
                ASSERT_EQ(std::bit_cast<std::uint64_t>(rs->GetDouble(i)), std::bit_cast<std::uint64_t>(set.rows[row][i]))
                    << "row " << row << " column " << set.columns[i] << ": " << rs->GetDouble(i) << " vs " << set.rows[row][i];
        }
        EXPECT_EQ(row, set.rows.size());
    }
}

TEST_P(RealDatabase, CatalogueOfTablesAndKeys)
{
    std::vector<std::string> tables;
    for (const DataAccess::TableInfo& t : connection->Tables("TABLE")) tables.push_back(t.Name);
    for (const char* name : {"longley", "spector", "iris", "wine", "iris_species", "periods", "readings", qlmtest::kOddTable})
        EXPECT_NE(std::find(tables.begin(), tables.end(), name), tables.end()) << name;
    // The order of the key columns matters, because a foreign key pairs its columns with the
    // related ones by position.
    EXPECT_EQ(connection->PrimaryKey("periods"), (std::vector<std::string>{"yr", "qtr"}));
    const std::vector<DataAccess::ForeignKey> keys = connection->ForeignKeys("readings");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].RelatedTable, "periods");
    EXPECT_EQ(keys[0].Columns, (std::vector<std::string>{"yr", "qtr"}));
    EXPECT_EQ(keys[0].RelatedColumns, (std::vector<std::string>{"yr", "qtr"}));
    std::vector<std::string> odd;
    for (const DataAccess::ColumnInfo& c : connection->Columns(qlmtest::kOddTable)) odd.push_back(c.Name);
    EXPECT_EQ(odd, qlmtest::kOddColumns);
}

TEST_P(RealDatabase, TablesLinkedByForeignKeysJoinAndCap)
{
    const auto iris = table("iris"), species = table("iris_species");
    SQLAnalyser a = analyser({column("target", iris), column("name", species)});
    const std::string sql = a.Create(-1);
    // A WHERE clause shows that the foreign key was found in the catalogue. TOP must be absent, as
    // none of these sources is SQL Server.
    EXPECT_NE(sql.find(" WHERE "), std::string::npos) << sql;
    EXPECT_EQ(sql.find("TOP"), std::string::npos) << sql;
    const DataAccess::RecordsetPtr all = a.Execute(-1);
    const char* names[] = {"setosa", "versicolor", "virginica"};
    std::int64_t rows = 0;
    // The target value 0, 1 or 2 picks the expected name, so a row joined to the wrong species
    // fails. Without the join, 150 flowers and 3 species would give 450 rows.
    for (; !all->IsEOF(); all->MoveNext(), ++rows)
        ASSERT_EQ(all->Value(1).toText(), names[static_cast<int>(all->GetDouble(0))]);
    EXPECT_EQ(rows, 150);
    // The SQL carries no limit, so the recordset has to stop after 10 rows. GetString ends each
    // row with a newline, which makes the newline count the row count.
    const DataAccess::RecordsetPtr capped = a.Execute(10);
    const std::string text = capped->GetString(",", "\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10) << text;
    EXPECT_EQ(capped->RecordCount(), 10);

    // A key of two columns joins on both: one period per reading.
    const auto readings = table("readings"), periods = table("periods");
    // Joining on yr alone would pair a reading with every period of its year, and the list below
    // would then have more than five entries.
    SQLAnalyser two = analyser({column("id", readings), column("reading", readings), column("label", periods)});
    const DataAccess::RecordsetPtr joined = two.Execute(-1);
    std::vector<std::string> got;
    for (; !joined->IsEOF(); joined->MoveNext())
        got.push_back(joined->Value(0).toText() + "=" + joined->Value(2).toText());
    // The query has no ORDER BY, so the pairs are sorted before they are compared.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"1=2020Q1", "2=2020Q2", "3=2021Q1", "4=2021Q2", "5=2020Q1"}));
    const DataAccess::RecordsetPtr first = two.Execute(2);
    EXPECT_EQ(first->GetString(",", "\n"), "1,1.5,2020Q1\n2,2.5,2020Q2\n");
    EXPECT_EQ(first->RecordCount(), 2);
}

TEST_P(RealDatabase, NamesWithQuotesBracketsBackticksAndBlanks)
{
    const auto odd = table(qlmtest::kOddTable);
    std::vector<DataSourceItemPtr> columns;
    for (const std::string& name : qlmtest::kOddColumns) columns.push_back(column(name, odd));
    const DataAccess::RecordsetPtr rs = analyser(columns).Execute(-1);
    ASSERT_EQ(rs->Fields().size(), 4u);
    // The recordset must report the names as they are in the table, without the delimiters and
    // doubling used in the SQL.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rs->Fields()[i].Name, qlmtest::kOddColumns[i]);
    std::string text;
    // Values are joined by commas and rows closed by semicolons, so the rows 1 to 4 and 5 to 8
    // become one text and a swapped column or a missing row shows.
    for (; !rs->IsEOF(); rs->MoveNext())
        for (std::size_t i = 0; i < 4; ++i) text += qlm::Variant(rs->GetDouble(i)).toText() + (i == 3 ? ";" : ",");
    EXPECT_EQ(text, "1,2,3,4;5,6,7,8;");
}

TEST_P(RealDatabase, PreviewsCannotChangeData)
{
    std::string message;
    // MariaDB needs its own quoting for the name. PostgreSQL shares the SQLite form, so two
    // dialects serve all the sources.
    EXPECT_EQ(qlmtest::errorNumber([&] { connection->Execute("DELETE FROM " + qlmtest::quoteName("iris_species",
                                                                 std::string(GetParam().kind) == "maria" ? qlmtest::Dialect::MariaDB
                                                                                                         : qlmtest::Dialect::SQLite)); },
                                   &message),
              DataAccess::ErrQuery);
    // Besides the error, the table must still have its three species.
    EXPECT_EQ(connection->Execute("SELECT COUNT(*) FROM iris_species")->GetDouble(0), 3.0);
}

TEST_P(RealDatabase, ValidatesAndKeepsPasswordsOut)
{
    EXPECT_TRUE(info->Validate()) << info->Error();
    // The SQLite source has no password, so the rest does not apply to it.
    if (std::string(GetParam().kind) == "sqlite") return;
    ConnectionInfo wrong;
    // The copy is made through text, which must leave the password out; it therefore starts empty
    // and gets a wrong one.
    wrong.FromString(info->ToString());
    EXPECT_EQ(wrong.Password(), "");
    wrong.setPassword("Not-The-Password-5");
    EXPECT_FALSE(wrong.Validate());
    // rfind with position 0 matches at the start only, so this is a prefix test; what the driver
    // adds after it may differ.
    EXPECT_EQ(wrong.Error().rfind("Error connecting to the data source.\r\n", 0), 0u) << wrong.Error();
    // Neither the password that was tried nor the real one may show up in the error text.
    EXPECT_EQ(wrong.Error().find("Not-The-Password-5"), std::string::npos) << wrong.Error();
    EXPECT_EQ(wrong.Error().find(qlmtest::DatabaseServer::kPassword), std::string::npos) << wrong.Error();
    EXPECT_EQ(info->ToString().find(qlmtest::DatabaseServer::kPassword), std::string::npos);
    // The live connection and its text read back are one source.
    EXPECT_TRUE(info->Equals(std::make_shared<ConnectionInfo>(wrong)));
}

// The name of each source ends the test name, for example DataSetsReadBackBitForBit/MySqlKind.
// GoogleTest requires these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Sources, RealDatabase, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<Source>& p) { return std::string(p.param.name); });

}  // namespace
