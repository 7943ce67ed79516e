// Connection texts, the statements the in-process providers read, and the
// providers' registry.
#include "DataAccess/DataAccess.h"

#include "qlmtest/Errors.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace DataAccess;

// The variadic part takes the whole lambda, since a comma in its body outside parentheses would
// otherwise split it into several macro arguments. It ends in EXPECT_EQ, so a caller can still
// append a message with <<.
#define EXPECT_ERROR(number, ...) EXPECT_EQ(qlmtest::errorNumber(__VA_ARGS__), number)

TEST(ConnectionText, AttributesAndBracedValues)
{
    // Braces keep a semicolon inside the value and a doubled closing brace stands for one, so
    // {p}}w;d} reads as p}w;d. Names are trimmed and lowered before the lookup, while an unbraced
    // value keeps its blanks, as " x " shows.
    const auto a = parseConnectionString("DSN={my;dsn};UID=me;PWD={p}}w;d};Database = x ;Empty=;");
    EXPECT_EQ(a.at("dsn"), "my;dsn");
    EXPECT_EQ(a.at("uid"), "me");
    EXPECT_EQ(a.at("pwd"), "p}w;d");
    EXPECT_EQ(a.at("database"), " x ");
    EXPECT_EQ(a.at("empty"), "");
    EXPECT_EQ(parseConnectionString("").size(), 0u);
    EXPECT_ERROR(qlm::errc::InvalidProcedureCall, [] { parseConnectionString("DSN={open"); });
    EXPECT_ERROR(qlm::errc::InvalidProcedureCall, [] { parseConnectionString("novalue"); });
    // The doubled brace must not end the password: stopping at the first semicolon or brace would
    // leave a piece of {p;w}}d} in the text. Names keep their own spelling, and both PWD and
    // Password are masked in either case.
    EXPECT_EQ(redactPassword("DSN={a};PWD={p;w}}d};UID=x;Password=abc;pwd=q"), "DSN={a};PWD=***;UID=x;Password=***;pwd=***");
}

TEST(ConnectionText, UnknownProvidersAndBadTextsAreConnectErrors)
{
    std::string message;
    EXPECT_EQ(qlmtest::errorNumber([] { Open("Provider=Nowhere.Thing;PWD={Hidden1};"); }, &message), ErrNoDriver);
    EXPECT_EQ(message.find("Hidden1"), std::string::npos) << message;
    // The parser raises InvalidProcedureCall for an unclosed brace; through Open the same fault
    // has to arrive as a connect error.
    EXPECT_ERROR(ErrConnect, [] { Open("DSN={x"); });
    EXPECT_ERROR(ErrConnect, [] { Open("Provider=Quillmar.Spreadsheet;"); });
}

TEST(ConnectionText, RegisteredProvidersOpenTheirTexts)
{
    std::map<std::string, std::string> seen;
    registerProvider("Test.Memory", [&](const std::map<std::string, std::string>& attributes, const OpenOptions&) {
        seen = attributes;
        MemoryTable t{"t", {{"x", adDouble, "DOUBLE", true, 1}}, {{qlm::Variant(1.5)}}};
        return std::make_shared<MemoryConnection>("Test", std::vector<MemoryTable>{t});
    });
    // The provider is found whatever the case of its name, and its factory receives attributes
    // already parsed: lower-case names, values without their braces.
    const ConnectionPtr c = Open("provider=test.memory;Folder={/a b/};");
    EXPECT_EQ(seen.at("folder"), "/a b/");
    EXPECT_EQ(c->ProductName(), "Test");
    EXPECT_EQ(c->Execute("SELECT x FROM t")->GetDouble(0), 1.5);
}

// The statements the system writes, over a table in memory.
class MemoryStatements : public ::testing::Test {
protected:
    MemoryStatements()
    {
        MemoryTable t;
        // The name holds both a double quote and a closing bracket, so either quoting style has
        // something to double: "my ""table""]" in quotes, [my "table"]]] in brackets.
        t.Name = "my \"table\"]";
        t.Columns = {{"a", adDouble, "DOUBLE", true, 1}, {"b]c", adVarWChar, "VARCHAR", true, 2}};
        // Rows run from (0, t0) to (4, t4), with a null in the second column of row 2 only. The
        // expected texts and the two moves in ValuesNullsAndErrors rely on that place.
        for (int i = 0; i < 5; ++i)
            t.Rows.push_back({qlm::Variant(static_cast<double>(i)), i == 2 ? qlm::Variant::null() : qlm::Variant("t" + std::to_string(i))});
        connection = std::make_shared<MemoryConnection>("Test", std::vector<MemoryTable>{t});
    }
    std::shared_ptr<MemoryConnection> connection;
};

TEST_F(MemoryStatements, SelectForms)
{
    struct Case {
        const char* sql;
        std::int64_t cap;
        const char* fields;
        const char* rows;
    };
    // A cap of -1 sets no limit, and where TOP and a cap both apply the smaller wins: TOP 3 under
    // a cap of 2 gives two rows. WHERE 0 = 1 still yields the field names, and the table's name
    // matches in any case.
    const Case cases[] = {
        {"SELECT * FROM \"my \"\"table\"\"]\"", -1, "a|b]c", "0,t0;1,t1;2,NULL;3,t3;4,t4;"},
        {"select [b]]c], a from [my \"table\"]]]", 2, "b]c|a", "t0,0;t1,1;"},
        {"SELECT TOP 1 * FROM [my \"table\"]]]", -1, "a|b]c", "0,t0;"},
        {"SELECT TOP 3 \"a\" FROM [my \"table\"]]]", 2, "a", "0;1;"},
        {"SELECT * FROM [MY \"TABLE\"]]] WHERE 0 = 1", -1, "a|b]c", ""},
        {"SELECT [my \"table\"]]].[a] FROM [my \"table\"]]];", -1, "a", "0;1;2;3;4;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const RecordsetPtr rs = connection->Execute(c.sql, c.cap);
        std::string fields;
        for (const FieldInfo& f : rs->Fields()) fields += (fields.empty() ? "" : "|") + f.Name;
        EXPECT_EQ(fields, c.fields);
        EXPECT_TRUE(rs->IsBOF());
        // GetString reads from the current record to the end and puts the row delimiter after the
        // last row too. It leaves the recordset at its end, which the three checks below depend
        // on.
        EXPECT_EQ(rs->GetString(",", ";", "NULL"), c.rows);
        EXPECT_TRUE(rs->IsEOF());
        EXPECT_ERROR(ErrNoCurrentRecord, [&] { rs->MoveNext(); });
        EXPECT_ERROR(ErrNoCurrentRecord, [&] { rs->Value(0); });
    }
}

TEST_F(MemoryStatements, ValuesNullsAndErrors)
{
    const RecordsetPtr rs = connection->Execute("SELECT a, [b]]c] FROM [my \"table\"]]]");
    EXPECT_EQ(rs->RecordCount(), 5);
    // Two moves lead from row 0 to row 2, the one with the null.
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_TRUE(rs->IsNull(1));
    EXPECT_FALSE(rs->IsNull(0));
    EXPECT_EQ(rs->GetDouble(0), 2.0);
    EXPECT_TRUE(std::isnan(rs->GetDouble(1)));
    EXPECT_EQ(rs->FieldIndex("b]c"), 1);
    // Field names are matched by exact case, unlike table names in a statement.
    EXPECT_EQ(rs->FieldIndex("B]C"), -1);
    EXPECT_ERROR(qlm::errc::SubscriptOutOfRange, [&] { rs->Value(2); });
    // Several of these name tables that do not exist, yet the error is ErrNotSupported and not
    // ErrNoTable: the form of a statement is judged before its table is looked up.
    for (const char* bad : {"DELETE FROM t", "SELECT a FROM [my \"table\"]]], other", "SELECT a FROM [x] JOIN [y]",
                            "SELECT a FROM [my \"table\"]]] WHERE a = 1", "SELECT", "SELECT TOP x a FROM t"})
        EXPECT_ERROR(ErrNotSupported, [&] { connection->Execute(bad); }) << bad;
    EXPECT_ERROR(ErrNoTable, [&] { connection->Execute("SELECT * FROM [none]"); });
    EXPECT_ERROR(ErrQuery, [&] { connection->Execute("SELECT [zz] FROM [my \"table\"]]]"); });
    connection->Close();
    EXPECT_ERROR(ErrClosed, [&] { connection->Execute("SELECT * FROM [my \"table\"]]]"); });
}

}  // namespace
