// The snapshot reader: whole tables in Id order with typed values, nothing
// written, and the stored query of a data set accepted only as one
// read-only SELECT over one table of the file.

#include "OlderRunFile.h"

#include "qlmt4Converter/OlderRunReader.h"

#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qlmt4Converter;

using qlmtest::errorNumber;

// Gives each test its own temporary file with known contents, plus a copy of its bytes to show
// afterwards that reading changed nothing. TrainData holds two records and TestData none; several
// expected counts and messages below depend on that.
class SnapshotReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file("older.evr");
        // The TemplateInfo rows go in as Ids 7, 2, 5, so insertion order and Id order differ. The
        // unquoted 3.5 goes into a TEXT column, which stores it as the text "3.5".
        olderrun::write(path_, R"sql(
            CREATE TABLE TrainData (x REAL, y REAL, note TEXT);
            INSERT INTO TrainData VALUES (0.1, 2, 'a'), (1e-300, -7, NULL);
            CREATE TABLE TestData (x REAL, y REAL);
            INSERT INTO TemplateInfo (Id, name, description, version) VALUES (7, 'late', 'x', '3.0');
            INSERT INTO TemplateInfo (Id, name, description, version) VALUES (2, 'early', NULL, '3.0');
            INSERT INTO TemplateInfo (Id, name, description, version) VALUES (5, 'middle', 'it''s', 3.5);
        )sql");
        // Taken after write has closed the database, so the bytes are the finished file.
        bytes_ = qlmtest::readFile(path_);
    }
    qlmtest::TempDir dir_;
    std::string path_, bytes_;
};

TEST_F(SnapshotReader, ReadsWholeTablesInIdOrderWithTheirTypes)
{
    auto reader = openSnapshot(path_);
    const OlderTable info = reader->ReadTable("TemplateInfo");
    ASSERT_EQ(info.rows.size(), 3u);
    const int name = info.column("NAME");  // Jet names are not case-sensitive
    // Must stop the test on a negative index, which the casts below would turn into a huge one.
    ASSERT_GE(name, 0);
    EXPECT_EQ(std::get<std::string>(info.rows[0][static_cast<std::size_t>(name)]), "early");
    EXPECT_EQ(std::get<std::string>(info.rows[1][static_cast<std::size_t>(name)]), "middle");
    EXPECT_EQ(std::get<std::string>(info.rows[2][static_cast<std::size_t>(name)]), "late");
    const auto description = static_cast<std::size_t>(info.requireColumn("description"));
    // A NULL must stay distinguishable from an empty text.
    EXPECT_TRUE(isNull(info.rows[0][description]));
    EXPECT_EQ(std::get<std::string>(info.rows[1][description]), "it's");
    EXPECT_EQ(std::get<std::string>(info.rows[1][static_cast<std::size_t>(info.requireColumn("version"))]), "3.5");

    std::string message;
    // errorNumber runs the call and gives the number of the error it raised, with its text in
    // message; 0 means it went through.
    EXPECT_EQ(errorNumber([&] { info.requireColumn("author"); }, &message), ErrMissingColumn);
    EXPECT_EQ(message, "The table TemplateInfo of the older run file has no column author.");
    EXPECT_EQ(errorNumber([&] { reader->ReadTable("NoSuchTable"); }), ErrMissingTable);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
    EXPECT_TRUE(qlmtest::readFile(path_) == bytes_) << "reading leaves the file as it was";
}

TEST_F(SnapshotReader, StoredQueriesGiveTheirRecordsWithExactNumbers)
{
    auto reader = openSnapshot(path_);
    // The second argument is the data set's name, which serves the wording of refusals, not the
    // query. The bracketed table name must be accepted as well.
    const OlderTable records = reader->RunStoredQuery("SELECT x, y FROM [TrainData]", "Training");
    ASSERT_EQ(records.columns, (std::vector<std::string>{"x", "y"}));
    ASSERT_EQ(records.rows.size(), 2u);
    // Compared without tolerance: a detour through rounded text could change 0.1 or lose 1e-300.
    EXPECT_EQ(std::get<double>(records.rows[0][0]), 0.1);
    EXPECT_EQ(std::get<double>(records.rows[1][0]), 1e-300);
    EXPECT_EQ(std::get<double>(records.rows[1][1]), -7.0);  // REAL affinity keeps it a real
}

TEST_F(SnapshotReader, StoredQueriesAreOneReadOnlySelectOverOneTable)
{
    struct Case {
        const char* query;
        bool accepted;
    };
    // The accepted queries include a trailing semicolon, a subquery on the same table, function
    // calls and a table without records. The refused ones cover more than plain writes: RETURNING
    // gives rows although it writes, SELECT 1, 2 and the recursive WITH read no table of the file,
    // and the schema tables stay closed even inside a subquery.
    const Case cases[] = {
        {"SELECT x, y FROM TrainData", true},
        {"select * from TrainData where x > 0.5 ;", true},
        {"SELECT x FROM TrainData WHERE x IN (SELECT x FROM TrainData WHERE y > 0)", true},
        {"SELECT abs(x), y * 2 FROM TrainData", true},
        {"SELECT x, y FROM TestData", true},
        {"DELETE FROM TrainData", false},
        {"UPDATE TrainData SET x = 0", false},
        {"INSERT INTO TrainData VALUES (1, 2, 'c') RETURNING x", false},
        {"DROP TABLE TrainData", false},
        {"SELECT x FROM TrainData; DROP TABLE TrainData", false},
        {"SELECT x FROM TrainData; SELECT y FROM TrainData", false},
        {"SELECT 1, 2", false},
        {"SELECT TrainData.x, TestData.y FROM TrainData, TestData", false},
        {"SELECT x FROM TrainData UNION SELECT x FROM TestData", false},
        {"SELECT name, sql FROM sqlite_master", false},
        {"SELECT x FROM TrainData WHERE x IN (SELECT rootpage FROM sqlite_schema)", false},
        {"ATTACH DATABASE '/tmp/other.db' AS other", false},
        {"PRAGMA table_info(TrainData)", false},
        {"PRAGMA query_only = 0", false},
        {"EXPLAIN SELECT x FROM TrainData", false},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT n FROM c", false},
        {"SELECT x FROM NoSuchTable", false},
        {"SELECT load_extension('/tmp/x.so') FROM TrainData", false},
        {"", false},
    };
    auto reader = openSnapshot(path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string message;
        const std::int32_t number = errorNumber([&] { reader->RunStoredQuery(c.query, "Training"); }, &message);
        if (c.accepted) {
            EXPECT_EQ(number, 0) << message;
        } else {
            EXPECT_EQ(number, ErrStoredQuery);
            // rfind with position 0 tests that the message starts with this text; the reason after
            // it differs from case to case.
            EXPECT_EQ(message.rfind("The stored query of the data set Training ", 0), 0u) << message;
        }
    }
    EXPECT_TRUE(qlmtest::readFile(path_) == bytes_) << "no query changed the file";
    // The reader still reads after every refusal.
    EXPECT_EQ(reader->ReadTable("TemplateInfo").rows.size(), 3u);
}

// A stored query gives at most the records its table holds: one that joins
// the table with itself is refused as soon as it gives one more, instead of
// being collected without bound. A join that
// keeps one record per record reads as before.
TEST_F(SnapshotReader, StoredQueriesGiveNoMoreRecordsThanTheirTableHolds)
{
    struct Case {
        const char* query;
        std::size_t records;  // 0: refused
    };
    // TrainData has two records, so the unrestricted self-join would give 2 * 2 = 4 and is refused
    // at the third. The CROSS JOIN's condition holds for both notes, 'a' and NULL, so it also
    // gives 4. The rowid join gives exactly 2, which shows that reaching the limit is allowed, and
    // y > 0 keeps just the record with y = 2.
    const Case cases[] = {
        {"SELECT a.x, b.y FROM TrainData a, TrainData b", 0},
        {"SELECT a.x FROM TrainData AS a CROSS JOIN TrainData AS b WHERE b.note IS NULL OR b.note = 'a'", 0},
        {"SELECT a.x, b.y FROM TrainData a JOIN TrainData b ON a.rowid = b.rowid", 2},
        {"SELECT x, y FROM TrainData WHERE y > 0", 1},
    };
    auto reader = openSnapshot(path_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string message;
        // Stays 0 when the query is refused, because the assignment inside the lambda is then
        // never reached.
        std::size_t records = 0;
        const std::int32_t number =
            errorNumber([&] { records = reader->RunStoredQuery(c.query, "Training").rows.size(); }, &message);
        if (c.records) {
            EXPECT_EQ(number, 0) << message;
            EXPECT_EQ(records, c.records);
        } else {
            EXPECT_EQ(number, ErrStoredQuery);
            // The 2 in parentheses is the record count of TrainData from SetUp.
            EXPECT_EQ(message, "The stored query of the data set Training is refused: it gives more records than its "
                               "table holds (2).");
        }
    }
}

// Tries four kinds of bad file: foreign text, an empty file, a truncated database and a path where
// nothing exists.
TEST_F(SnapshotReader, FilesThatAreNoOlderRunAreRefused)
{
    const std::string text = dir_.file("notes.txt");
    qlmtest::writeFile(text, "just some text, long enough to be more than a header\n");
    const std::string empty = dir_.file("empty.evr");
    qlmtest::writeFile(empty, "");
    const std::string cut = dir_.file("cut.evr");
    // The first 100 bytes are exactly the SQLite file header, so the file begins like a real
    // database but lacks the rest of its first page.
    qlmtest::writeFile(cut, bytes_.substr(0, 100));
    for (const std::string& path : {text, empty, cut, dir_.file("missing.evr")}) {
        SCOPED_TRACE(path);
        std::string message;
        // Opening and reading share one lambda because SQLite may notice a bad file at the first
        // read instead of at opening.
        std::int32_t number = errorNumber([&] { openOlderRun(path, "pw")->ReadTable("TemplateInfo"); }, &message);
        // Any of the three errors will do, since which one appears depends on the step that
        // notices the problem. The number 0 is not among them, so a file that reads without error
        // fails the test.
        EXPECT_TRUE(number == ErrNotOlderRun || number == ErrMissingTable || number == ErrDamaged) << number;
        EXPECT_FALSE(message.empty());
    }
}

}  // namespace
