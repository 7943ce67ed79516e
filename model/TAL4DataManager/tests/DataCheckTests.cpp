// The file check: each of its messages from a file that provokes it.
#include "InMemorySet.h"
#include "DataSetLite.h"
#include "TestHelpers.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

using namespace TAL4DataManager;

namespace {

// Runs IsValidDataSet on files written to a temporary directory while a recorder listens. The
// English locale pins the decimal point and the "1,234" grouping in messages. The message starts
// as "untouched", so a test can tell a check that wrote nothing from one that did. TearDown has to
// unsubscribe: the recorder is declared after the set and so is destroyed before it.
class DataCheck : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    qlmtest::TempDir dir;
    InMemorySet set;
    dstest::EventRecorder recorder;
    std::string message = "untouched";

    void SetUp() override { set.Subscribe(&recorder); }
    void TearDown() override { set.Unsubscribe(&recorder); }

    bool check(const std::string& content, bool labels, std::int32_t separator)
    {
        qlmtest::writeFile(dir.file("data.txt"), content);
        return set.IsValidDataSet(dir.file("data.txt"), labels, separator, message);
    }
    // The last event recorded, or an empty string without one. Progress texts are compared through
    // recorder.feedback instead.
    std::string after() const { return recorder.events.empty() ? "" : recorder.events.back(); }
};

// Row i holds i and 2i with a blank between them: manyRows(3) gives "0 0", "1 2", "2 4".
std::string manyRows(int rows, const std::string& lineEnd = "\n")
{
    std::string text;
    for (int i = 0; i < rows; ++i) text += std::to_string(i) + " " + std::to_string(i * 2) + lineEnd;
    return text;
}

}  // namespace

// For these defects the out message and the closing event carry the same text, unlike the row
// defects further down, whose out message gets a prefix.
TEST_F(DataCheck, FailuresBeforeTheRowsGiveTheirMessages)
{
    struct Case {
        std::string content;
        bool labels;
        std::int32_t separator;
        std::string expected;
    };
    const std::vector<Case> table = {
        {"", false, 0, "File is empty (the initial 100 lines are empty)."},
        {"  \n\t\n \n", false, 0, "File is empty (the initial 100 lines are empty)."},
        {"\n1 2\n", false, 0, "Invalid file."},
        {std::string(99, '\n') + "1 2\n", false, 0, "Invalid file."},
        {std::string(100, '\n') + "1 2\n", false, 0, "File is empty (the initial 100 lines are empty)."},
        {"1 2\n", false, 7, "Invalid separator."},
        {"a,b,c\n1,2\n", true, 2, "The number of labels is different from the number of data columns."},
        {"x\n1\n2\n", true, 2, "Invalid separator in the labels row."},
        {"1;2\n3;4\n", false, 2,
         "Either the separator is invalid or there are non-numeric values in the first data row."},
    };
    for (const auto& c : table) {
        // Recorder and message outlive one turn of the loop; without the reset an earlier case's
        // events would break the front and count checks below.
        recorder.events.clear();
        message = "untouched";
        EXPECT_FALSE(check(c.content, c.labels, c.separator)) << c.expected;
        EXPECT_EQ(message, c.expected);
        EXPECT_EQ(after(), "AfterDataCheck: " + c.expected);
        EXPECT_EQ(recorder.events.front(), "BeforeDataCheck");
        // A failing check must close exactly once; rfind with position 0 is a prefix test.
        EXPECT_EQ(std::count_if(recorder.events.begin(), recorder.events.end(),
                                [](const std::string& e) { return e.rfind("AfterDataCheck", 0) == 0; }),
                  1);
    }
}

TEST_F(DataCheck, MissingFileAndTooManyColumns)
{
    std::int32_t separator = 0;
    // Called directly because check() would first create the file it is given.
    EXPECT_FALSE(set.IsValidDataSet(dir.file("none.txt"), false, separator, message));
    EXPECT_EQ(message, "File not found.");
    std::string wide;
    for (int i = 0; i < 1000002; ++i) wide += "1 ";
    EXPECT_FALSE(check(wide + "\n", false, 0));
    EXPECT_EQ(message, "Invalid dataset. Too many columns.");
}

// Row 3 has three values where the first row has two. Only the out message starts with "Invalid
// <DATASET>. "; the event has the bare sentence. The recorded row count is 2, the good rows before
// the defect, while the reported position counts from 1.
TEST_F(DataCheck, RowDefectsKeepThePlaceholderInTheOutMessageOnly)
{
    EXPECT_FALSE(check("1 2\n3 4\n5 6 7\n", false, 0));
    EXPECT_EQ(message, "Invalid <DATASET>. The row 3 has an invalid number of columns.");
    EXPECT_EQ(after(), "AfterDataCheck: The row 3 has an invalid number of columns.");
    EXPECT_EQ(recorder.lastRows, 2);
    std::int32_t column = -1, row = -1;
    set.InvalidPosition(column, row);
    EXPECT_EQ(row, 3);
}

TEST_F(DataCheck, ValueDefectGroupsTheRowNumberAndCutsTheValue)
{
    std::string text;
    // Writes 1233 good rows, so the defect falls on row 1234 and its number needs a group
    // separator.
    for (int i = 1; i < 1234; ++i) text += "1 2 3\n";
    // The value has 20 letters, of which the message keeps the first 15, up to "o".
    text += "1 2 abcdefghijklmnopqrst\n4 5 6\n";
    EXPECT_FALSE(check(text, false, 0));
    EXPECT_EQ(message, "Invalid <DATASET>. Value in row 1,234, column 3. is invalid: abcdefghijklmno");
    EXPECT_EQ(after(), "AfterDataCheck: Value in row 1,234, column 3. is invalid: abcdefghijklmno");
    std::int32_t column = 0, row = 0;
    set.InvalidPosition(column, row);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 1234);
    // A passing check keeps the last position.
    EXPECT_TRUE(check("1 2\n", false, 0));
    set.InvalidPosition(column, row);
    EXPECT_EQ(row, 1234);
}

TEST_F(DataCheck, PassingFilesInEveryLineEndAndSeparator)
{
    struct Case {
        std::string content;
        bool labels;
        std::int32_t separator;
        std::int32_t rows;
    };
    // The expected count leaves out the labels row but includes a last line without a line end. A
    // line of separators alone, as in the last case, is no row either.
    const std::vector<Case> table = {
        {"1 2\n3 4\n", false, 0, 2},
        {"1 2\r\n3 4\r\n", false, 0, 2},
        {"1 2\r3 4\r", false, 0, 2},
        {"a b\r\n1.5 2\r\n3 4", true, 0, 2},
        {"a\tb\n1\t2\n3\t4\n", true, 1, 2},
        {"1,2\n3,4\n", false, 2, 2},
        {"1;2\n3;4\n", false, 3, 2},
        {"1|2\n3|4\n", false, 4, 2},
        {"1\n2\n3\n", false, -1, 3},
        {"x y z\n1 2 3\n", true, 0, 1},
        // Empty and blank lines are no rows.
        {"1 2\n\n3 4\n   \n5 6\n\n", false, 0, 3},
        {"1,2\n,\n3,4\n", false, 2, 2},
    };
    for (const auto& c : table) {
        recorder.events.clear();
        message = "untouched";
        EXPECT_TRUE(check(c.content, c.labels, c.separator)) << c.content << " -> " << message;
        // Success is told by the return value and the closing event; the out message is not
        // written.
        EXPECT_EQ(message, "untouched");
        EXPECT_EQ(after(), "AfterDataCheck: Data check completed.");
        EXPECT_EQ(recorder.lastRows, c.rows) << c.content;
    }
}

// The same text passes with separator 0 above. With -1, which the table above uses for a single
// column, it fails as a row defect, not with a separator message.
TEST_F(DataCheck, SeparatorNoneWithSeveralColumnsFailsAtRowOne)
{
    EXPECT_FALSE(check("1 2\n3 4\n", false, -1));
    EXPECT_EQ(message, "Invalid <DATASET>. The row 1 has an invalid number of columns.");
}

// A cancelled check returns false and leaves the message alone, so only the closing event tells it
// from a failure.
TEST_F(DataCheck, ReportsProgressAndCancels)
{
    recorder.onBeforeCheck = [](TALInterfaces::IParseEventArgs& e) { e.setCancel(true); };
    EXPECT_FALSE(check(manyRows(5), false, 0));
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataCheck", "AfterDataCheck: Data check cancelled."}));

    // Assigning a fresh recorder drops the callbacks with the events, or the cancel set above
    // would stop the next check too. The object keeps its address, so the subscription still
    // holds.
    recorder = {};
    recorder.onFeedback = [](TALInterfaces::IParseEventArgs& e) {
        if (e.Message() == "Checking row 21") e.setCancel(true);
    };
    EXPECT_FALSE(check(manyRows(50), false, 0));
    EXPECT_EQ(message, "untouched");
    // The feedback for row 21 comes before that row is counted, so cancelling there leaves 20.
    EXPECT_EQ(recorder.lastRows, 20);
    EXPECT_EQ(after(), "AfterDataCheck: Data check cancelled.");
    const std::vector<std::string> start(recorder.feedback.begin(), recorder.feedback.begin() + 5);
    EXPECT_EQ(start, (std::vector<std::string>{"Checking the separator...", "Checking data...",
                                               "Checking data: Removing duplicate separators...",
                                               "Checking data: Clearing empty rows...",
                                               "Checking data: Removing invalid characters..."}));
    EXPECT_EQ(recorder.feedback.back(), "Checking row 21");

    recorder = {};
    EXPECT_TRUE(check(manyRows(25), false, 0));
    EXPECT_EQ(recorder.feedback.back(), "Checking row 25");
    EXPECT_EQ(std::count_if(recorder.feedback.begin(), recorder.feedback.end(),
                            [](const std::string& m) { return m.rfind("Checking row ", 0) == 0; }),
              4);  // rows 1, 11, 21 and the last
}

// The file's numbers decide its decimal separator, whatever the locale's;
// a file that holds both marks is read as the locale reads numbers.
TEST_F(DataCheck, CommaDecimalLocale)
{
    dstest::LocaleScope comma(dstest::german());
    EXPECT_TRUE(check("1,5 2,25\n3 4\n", false, 0)) << message;
    EXPECT_TRUE(check("1,5;2,25\n3;4\n", false, 3)) << message;
    EXPECT_TRUE(check("1.5 2\n", false, 0)) << message;
    // With both marks present the German locale decides: the comma is the decimal separator, and
    // "1.5" is no number because grouping is never read.
    EXPECT_FALSE(check("1.5 2,5\n", false, 0));
    EXPECT_EQ(message, "Either the separator is invalid or there are non-numeric values in the first data row.");
}

// The check and Parse must skip the same lines, or the row count announced by one would not fit
// the other. Both texts mix line ends with empty or blank lines, the first also with a lone comma,
// and still hold four rows.
TEST_F(DataCheck, CheckAndParseAgreeOnTheRows)
{
    struct Case {
        std::string text;
        std::int32_t separator;
    };
    const std::vector<Case> table = {{"1,2\r\n\r\n3,4\n\n,\n5,6\r\r7,8", 2}, {"1 2\n   \n3 4\r\n \r\n5 6\n\n7 8\n", 0}};
    for (const auto& c : table) {
        ASSERT_TRUE(check(c.text, false, c.separator)) << message;
        EXPECT_EQ(recorder.lastRows, 4);
        set.Parse(dir.file("data.txt"), c.separator, false, 1, 0);
        EXPECT_EQ(set.Rows(), 4);
        // Column 1 of row 3, counted from 0, is the very last value, so a row lost or added on the
        // way would show here.
        EXPECT_EQ(set.GetItem(1, 3), 8);
    }
}

// Repeats a value defect on DataSetLite, without a listener, and expects the same wording and
// position.
TEST(DataCheckRunFileSet, TheRunFileSetChecksAlike)
{
    dstest::LocaleScope locale(dstest::english());
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.file("d.txt"), "1 2\n3 x\n");
    DataSetLite set;
    std::int32_t separator = 0;
    std::string message;
    EXPECT_FALSE(set.IsValidDataSet(dir.file("d.txt"), false, separator, message));
    EXPECT_EQ(message, "Invalid <DATASET>. Value in row 2, column 2. is invalid: x");
}

TEST_F(DataCheck, LargeFilesGetTheSameVerdictWhetherFollowedOrNot)
{
    // Files of a few megabytes, so that the check without a listener reads
    // them in several blocks, with their defects past the first block and
    // lines longer than a block; the check followed by a listener maps the
    // file instead. Both give the same verdict, message and position.
    for (const auto& c : dstest::largeFiles()) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text();
        qlmtest::writeFile(dir.file("large.csv"), text);
        auto verdict = [&](bool followed) {
            // A new set for each run, since a passing check keeps the position of an earlier
            // failure and would carry it into the comparison.
            InMemorySet other;
            dstest::EventRecorder listener;
            if (followed) other.Subscribe(&listener);
            std::string said;
            std::int32_t separator = 2;
            const bool passed = other.IsValidDataSet(dir.file("large.csv"), c.labels, separator, said);
            std::int32_t column = 0, row = 0;
            other.InvalidPosition(column, row);
            // The listener is destroyed before the set, so it has to be taken off first.
            if (followed) other.Unsubscribe(&listener);
            return std::make_tuple(passed, said, column, row);
        };
        // The runs are compared with each other, not with a fixed verdict; the trace names the
        // file when they differ.
        EXPECT_EQ(verdict(false), verdict(true));
    }
}
