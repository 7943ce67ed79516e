// The SELECT texts against a catalogue made up for each case.
#include "DataPartsLib/SQLAnalyser.h"

#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

namespace {

using namespace DataPartsLib;
using namespace TAL4Utilities;

// A connection whose catalogue holds only the foreign keys given to it.
class FakeCatalogue final : public DataAccess::Connection {
public:
    // Keyed by the table that holds the foreign key, not by the one it refers to.
    std::map<std::string, std::vector<DataAccess::ForeignKey>> keys;
    std::string quoteChar = "\"";
    // The tables whose foreign keys were requested, in order, so that a test can tell whether the
    // catalogue was read at all.
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::int64_t>> executed;

    // Records the text and the cap instead of running anything. The result is null, so callers
    // must not read from it.
    DataAccess::RecordsetPtr Execute(const std::string& sql, std::int64_t maxRows) override
    {
        executed.emplace_back(sql, maxRows);
        return nullptr;
    }
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool ReadOnly() const override { return true; }
    std::vector<DataAccess::TableInfo> Tables(const std::string&) override { return {}; }
    std::vector<DataAccess::ColumnInfo> Columns(const std::string&) override { return {}; }
    std::vector<std::string> PrimaryKey(const std::string&) override { return {}; }
    std::vector<DataAccess::ForeignKey> ForeignKeys(const std::string& table) override
    {
        asked.push_back(table);
        const auto found = keys.find(table);
        // A table with no entry has no foreign keys, which is a normal answer and not an error.
        return found == keys.end() ? std::vector<DataAccess::ForeignKey>{} : found->second;
    }
    std::string IdentifierQuote() const override { return quoteChar; }
    std::string ProductName() const override { return "Fake"; }
};

DataSourceItemPtr table(const std::string& name)
{
    auto t = std::make_shared<DataSourceItem>();
    t->Init({qlm::Variant(1), qlm::Variant(name)});
    return t;
}

// Columns that share one parent object belong to one table; the tests create each table once and
// pass it to several columns.
DataSourceItemPtr column(const std::string& name, const DataSourceItemPtr& parent)
{
    auto c = std::make_shared<DataSourceItem>();
    c->Init({qlm::Variant(0), qlm::Variant(name), qlm::Variant(5), qlm::Variant(parent)});
    return c;
}

// Keeps the catalogue next to the text, so that a test can look at what the analyser asked for
// after it is gone.
struct Built {
    std::string text;
    std::shared_ptr<FakeCatalogue> catalogue;
};

// Runs one case from a driver and its columns to the SELECT text. It calls Create and not Execute,
// so the catalogue's executed list stays empty.
Built build(std::int32_t driver, const std::vector<DataSourceItemPtr>& columns, std::int32_t rows,
            std::map<std::string, std::vector<DataAccess::ForeignKey>> keys = {}, const std::string& quote = "\"")
{
    auto catalogue = std::make_shared<FakeCatalogue>();
    catalogue->keys = std::move(keys);
    catalogue->quoteChar = quote;
    auto info = std::make_shared<ConnectionInfo>();
    info->setDriver(driver);
    auto items = std::make_shared<DataSourceItems>();
    for (const auto& c : columns) items->Add(c);
    SQLAnalyser analyser;
    analyser.Init({qlm::Variant(catalogue), qlm::Variant(info), qlm::Variant(items)});
    return {analyser.Create(rows), catalogue};
}

TEST(SQLAnalyser, OneTable)
{
    const auto file = table("iris.csv");
    struct Case {
        std::int32_t driver;
        std::int32_t rows;
        std::vector<DataSourceItemPtr> columns;
        const char* expected;
    };
    const auto a = column("a", file), b = column("b", file);
    // The driver decides both the delimiters and whether a single table's columns carry its name:
    // Text and Access leave it out, SQL Server and MySQL put it in. A row count of 0 or -1 means
    // no cap, so neither yields a TOP. The MySQL case asks for column a twice and must get it
    // twice, in the given order.
    const std::vector<Case> cases = {
        {drvText, -1, {a}, "SELECT \"a\" FROM \"iris.csv\""},
        {drvText, 0, {a}, "SELECT \"a\" FROM \"iris.csv\""},
        // No TOP but for SQL Server: the recordset applies the cap.
        {drvText, 100, {a}, "SELECT \"a\" FROM \"iris.csv\""},
        {drvSQLsvr, 100, {a}, "SELECT  TOP 100 \"iris.csv\".\"a\" FROM \"iris.csv\""},
        {drvSQLsvr, -1, {a}, "SELECT \"iris.csv\".\"a\" FROM \"iris.csv\""},
        // The Access driver reads the columns of one table by their own names only.
        {drvAccess, 5, {b, a}, "SELECT [b], [a] FROM [iris.csv]"},
        {drvMySQL, 0, {a, b, column("a", file)}, "SELECT `iris.csv`.`a`, `iris.csv`.`b`, `iris.csv`.`a` FROM `iris.csv`"},
    };
    for (const Case& c : cases) {
        const Built built = build(c.driver, c.columns, c.rows);
        // With one table there is nothing to join, so asking for foreign keys would be a wasted
        // trip to the database.
        EXPECT_EQ(built.text, c.expected);
        // One table reads no catalogue.
        EXPECT_TRUE(built.catalogue->asked.empty());
    }
}

TEST(SQLAnalyser, JoinsAlongForeignKeys)
{
    const auto orders = table("orders"), customers = table("customers"), items = table("items"), other = table("other");
    // Reads as a key of whichever table lists it: its column cust refers to id in customers.
    // Listed under orders, it becomes [customers].[id] = [orders].[cust], with the related side
    // first.
    const DataAccess::ForeignKey toCustomers{"fk1", "customers", {"cust"}, {"id"}};
    const DataAccess::ForeignKey toOrders{"fk2", "orders", {"order"}, {"no"}};
    // Columns pair up by position, region with region and cust with id, which gives two conditions
    // joined by AND.
    const DataAccess::ForeignKey twoColumns{"fk3", "customers", {"region", "cust"}, {"region", "id"}};
    // Points to a table from which no column is selected. It must add no condition, since other
    // would not be in the FROM list.
    const DataAccess::ForeignKey toElsewhere{"fk4", "other", {"o"}, {"id"}};
    struct Case {
        const char* name;
        std::int32_t driver;
        std::vector<DataSourceItemPtr> columns;
        std::map<std::string, std::vector<DataAccess::ForeignKey>> keys;
        const char* expected;
        // What the catalogue reports as its quote. The ODBC case sets a backtick and must get
        // backticks, while Access uses brackets and MySQL backticks although the catalogue reports
        // the default double quote.
        std::string quote = "\"";
    };
    // Conditions come from the keys of the selected tables. Without a key there is no WHERE at
    // all, and a key listed twice gives one condition. A closing delimiter inside a name is
    // doubled, so x]y becomes [x]]y] in the column list and in the WHERE clause alike.
    const std::vector<Case> cases = {
        {"access", drvAccess, {column("cust", orders), column("name", customers)}, {{"orders", {toCustomers}}},
         "SELECT [orders].[cust], [customers].[name] FROM [orders], [customers] WHERE [customers].[id] = [orders].[cust]"},
        {"no key: a cross product", drvAccess, {column("a", orders), column("b", customers)}, {},
         "SELECT [orders].[a], [customers].[b] FROM [orders], [customers]"},
        {"the same key twice", drvSQLsvr, {column("a", orders), column("b", customers)}, {{"orders", {toCustomers, toCustomers}}},
         "SELECT \"orders\".\"a\", \"customers\".\"b\" FROM \"orders\", \"customers\" WHERE \"customers\".\"id\" = \"orders\".\"cust\""},
        {"two keys", drvMySQL, {column("a", items), column("b", orders), column("c", customers)},
         {{"items", {toOrders}}, {"orders", {toCustomers}}},
         "SELECT `items`.`a`, `orders`.`b`, `customers`.`c` FROM `items`, `orders`, `customers` WHERE `orders`.`no` = "
         "`items`.`order` AND `customers`.`id` = `orders`.`cust`"},
        {"every column of a key", drvDB2, {column("a", orders), column("b", customers)}, {{"orders", {twoColumns}}},
         "SELECT \"orders\".\"a\", \"customers\".\"b\" FROM \"orders\", \"customers\" WHERE \"customers\".\"region\" = "
         "\"orders\".\"region\" AND \"customers\".\"id\" = \"orders\".\"cust\""},
        {"only tables of the FROM list", drvAccess, {column("a", orders), column("b", customers)},
         {{"orders", {toElsewhere, toCustomers}}},
         "SELECT [orders].[a], [customers].[b] FROM [orders], [customers] WHERE [customers].[id] = [orders].[cust]"},
        {"tables once, in order of appearance", drvAccess,
         {column("a", customers), column("b", orders), column("c", customers), column("d", orders)}, {{"orders", {toCustomers}}},
         "SELECT [customers].[a], [orders].[b], [customers].[c], [orders].[d] FROM [customers], [orders] WHERE "
         "[customers].[id] = [orders].[cust]"},
        {"an ODBC source of another dialect", drvODBC, {column("a`b", orders), column("c", customers)},
         {{"orders", {toCustomers}}},
         "SELECT `orders`.`a``b`, `customers`.`c` FROM `orders`, `customers` WHERE `customers`.`id` = `orders`.`cust`", "`"},
        {"names with the delimiter", drvAccess, {column("x]y", table("t]1")), column("c", table("t 2"))},
         {{"t]1", {{"k", "t 2", {"x]y"}, {"i]d"}}}}},
         "SELECT [t]]1].[x]]y], [t 2].[c] FROM [t]]1], [t 2] WHERE [t 2].[i]]d] = [t]]1].[x]]y]"},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.driver, c.columns, -1, c.keys, c.quote).text, c.expected) << c.name;
}

TEST(SQLAnalyser, CapsAndFailures)
{
    auto catalogue = std::make_shared<FakeCatalogue>();
    auto info = std::make_shared<ConnectionInfo>();
    info->setDriver(drvODBC);
    auto items = std::make_shared<DataSourceItems>();
    items->Add(column("a", table("t")));
    SQLAnalyser analyser;
    // Two values are too few and give 450. The next two calls have the right count but a wrong
    // type in first or second place, which gives 13.
    EXPECT_EQ(qlmtest::errorNumber([&] { analyser.Init({qlm::Variant(catalogue), qlm::Variant(info)}); }), 450);
    EXPECT_EQ(qlmtest::errorNumber([&] { analyser.Init({qlm::Variant(info), qlm::Variant(info), qlm::Variant(items)}); }), 13);
    EXPECT_EQ(qlmtest::errorNumber([&] { analyser.Init({qlm::Variant(catalogue), qlm::Variant(items), qlm::Variant(items)}); }), 13);
    // The same analyser must still accept good values after the three refusals.
    analyser.Init({qlm::Variant(catalogue), qlm::Variant(info), qlm::Variant(items)});
    EXPECT_EQ(analyser.RowLimit(100), 100);
    // Both 0 and -1 come back as -1, the form in which no limit is passed on.
    EXPECT_EQ(analyser.RowLimit(0), -1);
    EXPECT_EQ(analyser.RowLimit(-1), -1);
    analyser.Execute(25);
    // Stops before executed[0] is read if nothing was recorded.
    ASSERT_EQ(catalogue->executed.size(), 1u);
    // For an ODBC source the cap of 25 is absent from the SQL and reaches the connection as the
    // second argument of Execute.
    EXPECT_EQ(catalogue->executed[0], std::make_pair(std::string("SELECT \"t\".\"a\" FROM \"t\""), std::int64_t{25}));

    auto none = std::make_shared<DataSourceItems>();
    SQLAnalyser empty;
    // Init accepts an empty column list; the failure comes with Create, which has nothing to
    // select.
    empty.Init({qlm::Variant(catalogue), qlm::Variant(info), qlm::Variant(none)});
    EXPECT_EQ(qlmtest::errorNumber([&] { empty.Create(-1); }), 5);
    SQLAnalyser never;
    // An analyser that was never initialised must fail with the same number 5 rather than use its
    // unset connection.
    EXPECT_EQ(qlmtest::errorNumber([&] { never.Create(-1); }), 5);
}

}  // namespace
