#include "Vellumdb/Vellumdb.h"

#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <cmath>
#include <filesystem>
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using qlmtest::errorNumber;

using Vellumdb::IConnection;

class VellumdbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Vellumdb::createConnection();
        ASSERT_TRUE(db->Create(dir.file("run.evx")));
        db->Execute("CREATE TABLE t (row INTEGER PRIMARY KEY, name TEXT, value FLOAT)");
    }
    std::int64_t count() { return db->Query("SELECT count(*) AS n FROM t")->GetLong("n"); }

    qlmtest::TempDir dir;
    std::shared_ptr<IConnection> db;
};

TEST_F(VellumdbTest, BindsValuesSoOutsideTextStaysData)
{
    const std::string hostile = "O'Brien'); DROP TABLE t; --";
    db->Execute("INSERT INTO t (name, value) VALUES (?, ?)", {hostile, 1.5});
    auto stmt = db->Prepare("INSERT INTO t (name, value) VALUES (?, ?)");
    for (int i = 0; i < 3; ++i) {
        stmt->bind(1, "n" + std::to_string(i)).bind(2, 0.1 * i);
        stmt->execute();
    }
    EXPECT_TRUE(db->TableExists("t"));
    EXPECT_TRUE(db->TableExists("T"));  // table names ignore case, as SQLite's do
    EXPECT_EQ(count(), 4);
    auto rs = db->Query("SELECT name, value FROM t WHERE name = ?", {hostile});
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->GetText("name"), hostile);
    EXPECT_EQ(rs->GetDouble("VALUE"), 1.5);
    // Doubles go in and come out bit for bit.
    const double third = 1.0 / 3.0;
    db->Execute("INSERT INTO t (name, value) VALUES ('x', ?)", {third});
    EXPECT_EQ(db->Query("SELECT value FROM t WHERE name = 'x'")->GetDoubleAt(0), third);
    EXPECT_EQ(errorNumber([&] { db->Execute("INSERT INTO t (name) VALUES (?)", {}); }), Vellumdb::kErrorBase + 25);
}

TEST_F(VellumdbTest, ReadersAnswerDoublesAsTheirFieldsConvert)
{
    // Integers beyond 32 bits, reals, NULL, a number and a word as text.
    const std::string sql = "SELECT 5000000000, -7, 0.1, NULL, '2.5', 'word'";
    auto reader = db->ExecuteReader(sql);
    ASSERT_TRUE(reader->Read());
    auto statement = db->Prepare(sql);
    ASSERT_TRUE(statement->step());
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const auto field = reader->FieldAt(c);
        const double expected = field.isNull() ? 0.0 : field.toDouble();
        EXPECT_EQ(reader->GetDoubleAt(c), expected);
        EXPECT_EQ(statement->GetDoubleAt(c), expected);
    }
    // A word is no number, as the variant says; a column beyond the last is
    // an error.
    const int word = errorNumber([&] { (void)reader->FieldAt(5).toDouble(); });
    EXPECT_NE(word, 0);
    EXPECT_EQ(errorNumber([&] { (void)reader->GetDoubleAt(5); }), word);
    EXPECT_EQ(errorNumber([&] { (void)statement->GetDoubleAt(5); }), word);
    EXPECT_EQ(errorNumber([&] { (void)statement->GetDoubleAt(6); }), Vellumdb::kErrorBase + 25);
    reader->Close();
}

TEST_F(VellumdbTest, CommitsRollsBackAndNestsSavepoints)
{
    db->BeginTransaction();
    db->Execute("INSERT INTO t (name) VALUES ('a')");
    db->BeginTransaction();  // savepoint
    db->Execute("INSERT INTO t (name) VALUES ('b')");
    db->Rollback();  // only 'b' goes
    EXPECT_EQ(db->TransactionDepth(), 1);
    db->BeginTransaction();
    db->Execute("INSERT INTO t (name) VALUES ('c')");
    db->Commit();  // released into the outer transaction
    db->Commit();
    EXPECT_EQ(db->TransactionDepth(), 0);
    auto rs = db->Query("SELECT name FROM t ORDER BY row");
    std::vector<std::string> names;
    for (; !rs->IsEOF(); rs->MoveNext()) names.push_back(rs->GetText("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));

    db->BeginTransaction();
    db->Execute("DELETE FROM t");
    db->BeginTransaction();
    db->Execute("INSERT INTO t (name) VALUES ('d')");
    db->Commit();
    db->Rollback();  // the outer rollback takes the inner commit with it
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(errorNumber([&] { db->Commit(); }), Vellumdb::kErrorBase + 21);
}

TEST_F(VellumdbTest, ChangesReachAnotherConnectionOnlyAfterCommit)
{
    db->BeginTransaction();
    db->Execute("INSERT INTO t (name) VALUES ('pending')");
    auto other = Vellumdb::createConnection();
    ASSERT_TRUE(other->Open(dir.file("run.evx")));
    EXPECT_EQ(other->Query("SELECT count(*) FROM t")->GetDoubleAt(0), 0.0);
    db->Commit();
    EXPECT_EQ(other->Query("SELECT count(*) FROM t")->GetDoubleAt(0), 1.0);
}

TEST_F(VellumdbTest, ErrorsCarrySQLitesMessage)
{
    std::string description;
    const int number = errorNumber([&] { db->Execute("INSERT INTO nowhere VALUES (1)"); }, &description);
    EXPECT_EQ(number, Vellumdb::kErrorBase + 1);
    EXPECT_NE(description.find("no such table: nowhere"), std::string::npos) << description;
    db->Execute("INSERT INTO t (row, name) VALUES (1, 'a')");
    EXPECT_EQ(errorNumber([&] { db->Execute("INSERT INTO t (row, name) VALUES (1, 'b')"); }, &description),
              Vellumdb::kErrorBase + 19);
    EXPECT_NE(description.find("UNIQUE constraint failed"), std::string::npos) << description;
    EXPECT_EQ(errorNumber([&] { (void)db->Query("SELECT name FROM t")->Field("missing"); }), Vellumdb::kErrorBase + 25);
    db->Close();
    EXPECT_EQ(db->State(), 0);
    EXPECT_EQ(errorNumber([&] { db->Execute("SELECT 1"); }), Vellumdb::kErrorBase + 21);
}

TEST_F(VellumdbTest, MessagesQuoteNamesAndStatementsClean)
{
    // Names that a damaged file or a caller hands in reach the message
    // without control characters or broken UTF-8, and cut short.
    const std::string damaged = std::string("ta\x01\0ble\n\xFF", 9) + std::string(5000, 'x');
    const std::string shown = "ta\xEF\xBF\xBD\xEF\xBF\xBD" "ble \xEF\xBF\xBDxx";
    std::vector<std::string> descriptions(3);
    EXPECT_EQ(errorNumber([&] { db->Execute("SELECT * FROM \"" + damaged + "\""); }, &descriptions[0]),
              Vellumdb::kErrorBase + 1);
    EXPECT_NE(descriptions[0].find("ta\xEF\xBF\xBD"), std::string::npos) << descriptions[0];
    EXPECT_EQ(errorNumber([&] { Vellumdb::quoteIdentifier(damaged); }, &descriptions[1]), Vellumdb::kErrorBase + 1);
    EXPECT_EQ(descriptions[1].rfind("Not a valid table or column name: \"" + shown, 0), 0u) << descriptions[1];
    EXPECT_EQ(errorNumber([&] { (void)db->Query("SELECT name FROM t")->Field(damaged); }, &descriptions[2]),
              Vellumdb::kErrorBase + 25);
    EXPECT_EQ(descriptions[2].rfind("No column named \"" + shown, 0), 0u) << descriptions[2];
    for (const std::string& text : descriptions) {
        EXPECT_LT(text.size(), 4 * qlm::kOutsideTextLength);
        EXPECT_EQ(qlm::outsideText(text, text.size()), text);
    }
}

TEST_F(VellumdbTest, RecordsetPositionsByNumberAndWritesBack)
{
    auto ins = db->Prepare("INSERT INTO t (row, name, value) VALUES (?, ?, ?)");
    for (int i = 0; i < 5; ++i) ins->bind(1, i).bind(2, "r" + std::to_string(i)).bind(3, i * 1.5).execute();

    auto rs = db->Query("SELECT value, row FROM t ORDER BY row");
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->FieldCount(), 2);
    EXPECT_EQ(rs->ColumnName(1), "row");
    rs->Move(3);
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_EQ(rs->FieldAt(0).toDouble(), 3.0);
    rs->SetFieldAt(0, 99.25);
    rs->Move(6);  // past the last record: the end
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(errorNumber([&] { (void)rs->FieldAt(0); }), Vellumdb::kErrorBase + 25);
    rs->Move(1);
    rs->SetFieldAt(0, qlm::Variant::null());
    rs->Save();
    auto check = db->Query("SELECT value FROM t ORDER BY row");
    EXPECT_TRUE(check->FieldAt(0).isNull());
    check->Move(3);
    EXPECT_EQ(check->FieldAt(0).toDouble(), 99.25);

    // Without the key in the selection there is nothing to write back to.
    auto noKey = db->Query("SELECT value FROM t");
    noKey->SetFieldAt(0, 1.0);
    EXPECT_EQ(errorNumber([&] { noKey->Save(); }), Vellumdb::kErrorBase + 21);
    noKey->Close();
    EXPECT_EQ(errorNumber([&] { (void)noKey->IsEOF(); }), Vellumdb::kErrorBase + 21);
}

TEST_F(VellumdbTest, ReaderStepsForwardFromBeforeTheFirstRow)
{
    db->Execute("INSERT INTO t (row, name, value) VALUES (1, 'a', 2), (2, 'b', 3)");
    auto reader = db->ExecuteReader("SELECT row, name FROM t WHERE row >= ? ORDER BY row", {1});
    EXPECT_EQ(errorNumber([&] { (void)reader->GetLong("row"); }), Vellumdb::kErrorBase + 21);
    std::vector<std::int32_t> rows;
    while (reader->Read()) rows.push_back(reader->GetLong("row"));
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(reader->Read());
    reader->Close();
}

TEST(Vellumdb, OpenRefusesAFileThatIsNoDatabaseWithoutAnError)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "junk.evx", std::string(4096, 'x'));
    auto db = qlm::createObjectAs<IConnection>("Vellumdb.Connection");
    EXPECT_EQ(db->TypeName(), "IConnection");
    EXPECT_FALSE(db->Open(dir.file("junk.evx")));
    EXPECT_EQ(db->State(), 0);
    EXPECT_FALSE(db->Open(dir.file("missing/folder/x.evx")));
    EXPECT_FALSE(db->TableExists("t"));
}

// Only Create makes a database: an open of a path that names no file (a
// run's working copy deleted meanwhile) fails and leaves no file there.
TEST(Vellumdb, OpenOpensOnlyAnExistingFileAndCreateMakesANewOne)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("gone.evx");
    auto db = Vellumdb::createConnection();
    EXPECT_FALSE(db->Open(path));
    EXPECT_EQ(db->State(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(db->Create(path));
    db->Execute("CREATE TABLE t (x NUMERIC)");
    db->Close();
    EXPECT_TRUE(std::filesystem::exists(path));
    // Create of an existing file opens it as it is.
    ASSERT_TRUE(db->Create(path));
    EXPECT_TRUE(db->TableExists("t"));
    db->Close();
    ASSERT_TRUE(db->Open(path));
    EXPECT_TRUE(db->TableExists("t"));
}

TEST(Vellumdb, QuotesOnlyPlainNames)
{
    EXPECT_EQ(Vellumdb::quoteIdentifier("TrainingSet"), "\"TrainingSet\"");
    EXPECT_EQ(Vellumdb::quoteIdentifier("d10"), "\"d10\"");
    for (const char* bad : {"", "1abc", "a b", "x\"; DROP TABLE t; --", "t.c", "a-b"})
        EXPECT_EQ(errorNumber([&] { Vellumdb::quoteIdentifier(bad); }), Vellumdb::kErrorBase + 1) << bad;
    EXPECT_EQ(Vellumdb::quoteLiteral("it's"), "'it''s'");
}

// A file cut short opens no connection, wherever the cut falls: before its
// last page SQLite finds it out, inside its last page (which SQLite would
// read with zeros for the missing bytes) the size against the pages does.
// A whole file, and one with bytes after its pages, open as before.
TEST_F(VellumdbTest, AFileCutShortDoesNotOpen)
{
    db->Execute("PRAGMA page_size = 4096");
    db->Execute("VACUUM");
    for (int i = 0; i < 400; ++i) db->Execute("INSERT INTO t (name, value) VALUES (?, ?)", {std::string(100, 'x'), 1.5});
    db->Close();
    const std::string whole = dir.file("run.evx");
    const auto size = std::filesystem::file_size(whole);
    ASSERT_EQ(size % 4096, 0u);
    ASSERT_GT(size, 4u * 4096);
    struct Case {
        const char* name;
        std::int64_t change;  // bytes added (cut when negative)
        bool opens;
    };
    for (const Case c : {Case{"whole", 0, true}, Case{"bytes after the pages", 100, true},
                         Case{"cut inside the last page", -1000, false}, Case{"cut at a page boundary", -8192, false},
                         Case{"cut to one page", 4096 - static_cast<std::int64_t>(size), false}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("cut.evx");
        std::filesystem::copy_file(whole, path, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<std::int64_t>(size) + c.change));
        auto connection = Vellumdb::createConnection();
        EXPECT_EQ(connection->Open(path), c.opens);
        EXPECT_EQ(connection->State(), c.opens ? 1 : 0);
        connection->Close();
    }
}

// A file whose pages contradict each other (here a second table whose root
// is the first table's page, as a damaged file holds) still answers reads,
// but a write into it would damage it beyond reading: it does not open, and
// nothing is written into it.
TEST_F(VellumdbTest, AFileWhosePagesContradictEachOtherDoesNotOpen)
{
    db->Execute("CREATE TABLE u (name TEXT)");
    for (int i = 0; i < 50; ++i) db->Execute("INSERT INTO t (name, value) VALUES (?, ?)", {std::string(100, 'x'), 1.5});
    db->Execute("PRAGMA writable_schema = ON");
    db->Execute("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 't') "
                "WHERE name = 'u'");
    db->Execute("PRAGMA writable_schema = OFF");
    db->Close();
    const std::string path = dir.file("run.evx");
    std::ifstream in(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto connection = Vellumdb::createConnection();
    EXPECT_FALSE(connection->Open(path));
    EXPECT_EQ(connection->State(), 0);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
}

}  // namespace
