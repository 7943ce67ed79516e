// The run-file set and its tables.
#include "RunFileHelpers.h"
#include "TableLite.h"
#include "qlm/Component.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <tuple>

using namespace TAL4DataManager;
using dstest::errorOf;

namespace {

using Rows = std::vector<std::vector<double>>;

// Gives a test its own temporary folder with one run file in it and an open connection to that
// file. The members build on one another in the order they stand: path needs dir, and connection
// needs path. They go in reverse order, so the fixture lets go of its connection before the folder
// object is destroyed.
class RunFile : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    dstest::MessageCatcher messages;
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    std::shared_ptr<Vellumdb::IConnection> connection = dstest::openRunFile(path);
    dstest::EventRecorder recorder;

    // Writes content under name in the test's folder and returns the full path, ready to hand to
    // Parse or Replace.
    std::string file(const std::string& name, const std::string& content)
    {
        qlmtest::writeFile(dir.file(name), content);
        return dir.file(name);
    }
    // A training set holding rows 0..n-1 of (i, 2i, i % 2).
    std::shared_ptr<DataSetLite> trainingWith(int n)
    {
        auto set = dstest::runFileSet(connection, 1);
        set->SetData(memoryRows(n, 0), 1);
        return set;
    }
    // The offset moves the first column only, so that new rows can be told from old ones:
    // memoryRows(2, 1000) gives 1000 0 0 and 1001 2 1. The last column alternates between 0 and 1,
    // which makes the set a binary one.
    static std::shared_ptr<InMemorySet> memoryRows(int n, int offset)
    {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::to_string(i + offset) + " " + std::to_string(2 * i) + " " + std::to_string(i % 2) + "\n";
        return dstest::memorySet(text);
    }
    // Reads the table over a second connection to the same file. That one sees what has been
    // committed and not what the fixture's connection still holds in an open transaction, so it
    // shows whether a failed load was really undone on disk.
    Rows reopenedRows(const std::string& table)
    {
        auto other = dstest::openRunFile(path);
        return dstest::tableRows(*other, table);
    }
};

// Gives the first column of the first row as text, or an empty string when the query finds no row.
std::string typeOf(Vellumdb::IConnection& connection, const std::string& sql)
{
    auto reader = connection.ExecuteReader(sql);
    return reader->Read() ? reader->GetTextAt(0) : "";
}

}  // namespace

TEST_F(RunFile, TablesHaveTheirLayout)
{
    TableLite table;
    table.Init(connection);
    table.Create(3, 1, true);
    // table_info gives a row for each column of the table. The pk value is 1 for row alone, so row
    // is the primary key and the data columns are not part of it.
    auto info = connection->ExecuteReader("PRAGMA table_info(TrainingSet)");
    std::vector<std::string> columns;
    while (info->Read()) columns.push_back(info->GetText("name") + " " + info->GetText("type") + " " + info->GetText("pk"));
    EXPECT_EQ(columns, (std::vector<std::string>{"d0 FLOAT 0", "d1 FLOAT 0", "d2 FLOAT 0", "row INTEGER 1"}));
    EXPECT_TRUE(connection->TableExists("TrainingSetBackup"));
    // A row put into the backup by hand shows what the next Create does to it: called without the
    // third argument, it must leave the backup and its row alone.
    connection->Execute("INSERT INTO TrainingSetBackup VALUES (1, 2, 3, 0)");
    table.Create(3, 1);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSetBackup").size(), 1u);
    EXPECT_EQ(TableLite::tableName(4), "");
    EXPECT_EQ(TableLite::tableName(3), "TimeSeriesTrainingSet");
    EXPECT_EQ(TableLite::tableName(1000), "Unknown");
}

TEST_F(RunFile, TableValuesRowsAndBackup)
{
    TableLite table;
    table.Init(connection);
    table.Create(2, 2, true);
    // Laid out row after row: with 3 rows of 2 columns these are (1.5, 2), (0, 1) and (7, 1).
    const std::vector<double> values = {1.5, 2, 0, 1, 7, 1};
    EXPECT_TRUE(table.ParseDataSet(values.data(), 3, 2, 2));
    EXPECT_EQ(table.Rows(), 3);
    EXPECT_TRUE(table.IsBinary());  // 2, 1, 1 in the last column
    double value = 0;
    // The column comes first and the row second. Row 3 is one past the last, and columns -1 and 2
    // lie on either side of the valid 0 and 1. All of them are refused by returning false, not by
    // an error.
    EXPECT_FALSE(table.GetValue(0, 3, value));
    EXPECT_FALSE(table.PutValue(-1, 0, 5));
    EXPECT_FALSE(table.PutValue(2, 0, 5));
    EXPECT_EQ(table.GetRow(0, " "), "1.5 2");
    EXPECT_TRUE(table.PutValue(1, 2, 9.25));
    qlm::Variant none;
    EXPECT_TRUE(table.Save(none, none));
    EXPECT_EQ(dstest::tableRows(*connection, "TestingSet"), (Rows{{1.5, 2}, {0, 1}, {7, 9.25}}));
    // Values of both columns on several records, in one save.
    for (const auto& [column, row, v] : {std::tuple{0, 2, 6.5}, {1, 0, -3.0}, {0, 0, 4.0}, {1, 1, 8.0}, {0, 1, 0.25}})
        EXPECT_TRUE(table.PutValue(column, row, v));
    EXPECT_TRUE(table.Save(none, none));
    // The 9.25 of the earlier save must still be there, since column 1 of row 2 is the one cell
    // this round does not touch.
    EXPECT_EQ(dstest::tableRows(*connection, "TestingSet"), (Rows{{4, -3}, {0.25, 8}, {6.5, 9.25}}));
    // The backup must be empty after ClearCopy but still exist, because the SELECT behind
    // tableRows needs a table to read.
    table.CreateCopy();
    table.ClearCopy();
    EXPECT_TRUE(dstest::tableRows(*connection, "TestingSetBackup").empty());
    // Row numbers go on after a Create and start again after a Drop.
    table.Create(2, 2);
    table.ParseDataSet(values.data(), 1, 2, 2);
    auto reader = connection->ExecuteReader("SELECT row FROM TestingSet");
    reader->Read();
    // The three records of the first parse took the numbers 0, 1 and 2, so the one parsed after
    // the second Create gets 3.
    EXPECT_EQ(reader->GetInt64At(0), 3);
    // The reader has to go before the Drop: SQLite refuses to drop a table while a SELECT on it is
    // still open.
    reader.reset();
    table.Drop(true);
    table.Create(2, 2, true);
    table.ParseDataSet(values.data(), 1, 2, 2);
    reader = connection->ExecuteReader("SELECT row FROM TestingSet");
    reader->Read();
    EXPECT_EQ(reader->GetInt64At(0), 0);
}

// The flag asks for no more than two different values in the last column, here 0 and 1. The second
// set has 0, 1 and 2 there and so is not binary.
TEST_F(RunFile, TheBinaryFlag)
{
    auto set = trainingWith(6);  // last column 0, 1, 0, ...
    EXPECT_TRUE(set->IsBinary());
    auto other = dstest::runFileSet(connection, 2);
    other->SetData(dstest::memorySet("1 0\n2 1\n3 2\n"), 2);
    EXPECT_FALSE(other->IsBinary());
    // A set that has only been through Init and has taken no data answers false as well, without
    // an error.
    EXPECT_FALSE(dstest::runFileSet(connection, 2)->IsBinary());
}

TEST_F(RunFile, ValuesGoInAsDoublesAndComeBackBitForBit)
{
    // Values that show up lossy storage: fractions with no exact binary form, the smallest and the
    // largest positive double, and negative numbers with many digits. They are written in pairs,
    // so their count must stay even or the last one would be left out of the file.
    const std::vector<double> values = {0.1, 1.0 / 3, 1e-300, -123456789.123456789, 4.9406564584124654e-324,
                                        1.7976931348623157e308, -2.5e-17, 2.0 / 3};
    std::string text;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        char line[128];
        // Seventeen significant digits are enough for a double to come back from its text exactly.
        // With fewer, the comparison could fail because of the text and not because of the set.
        std::snprintf(line, sizeof line, "%.17g %.17g\n", values[i], values[i + 1]);
        text += line;
    }
    auto set = dstest::runFileSet(connection, 1);
    set->Parse(file("exact.txt", text), 0, false, 1, 0);
    ASSERT_EQ(set->Rows(), 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The flat index becomes column i % 2 and row i / 2, so value 5 is looked up in column 1
        // of row 2.
        const double back = set->GetItem(static_cast<std::int32_t>(i % 2), static_cast<std::int32_t>(i / 2));
        // The comparison on the next line takes 0 and -0 as equal, so the sign is checked apart.
        EXPECT_EQ(std::signbit(back), std::signbit(values[i]));
        EXPECT_EQ(back, values[i]) << i;
    }
    // typeof tells how SQLite holds the value itself, whatever type the column was declared with.
    // A number kept as a string would answer text.
    EXPECT_EQ(typeOf(*connection, "SELECT typeof(d0) FROM TrainingSet"), "real");
    const Rows stored = reopenedRows("TrainingSet");
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(stored[i / 2][i % 2], values[i]);

    // The copy of an in-memory set is exact too.
    auto testing = dstest::runFileSet(connection, 2);
    testing->SetData(dstest::memorySet(text), 2);
    EXPECT_EQ(dstest::tableRows(*connection, "TestingSet"), stored);
}

TEST_F(RunFile, CommaDecimalsAreStoredAsNumbers)
{
    {
        // The German locale holds for this block only. After it the English one of the fixture
        // counts again, and the second half of the test depends on that.
        dstest::LocaleScope comma(dstest::german());
        auto set = dstest::runFileSet(connection, 1);
        set->Parse(file("c.txt", "1,5 2\n3 4,25\n"), 0, false, 1, 0);
        EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), (Rows{{1.5, 2}, {3, 4.25}}));
        EXPECT_EQ(typeOf(*connection, "SELECT typeof(d0) FROM TrainingSet"), "real");
        // GetItemString writes the number the way the user's locale does, so the stored 1.5 comes
        // back with a comma.
        EXPECT_EQ(set->GetItemString(0, 0), "1,5");
    }
    // Under a point-decimal locale the file's decimal commas stand as it
    // writes them; a file that also holds a decimal point is read as the
    // locale reads numbers, so its comma is a foreign separator, as the
    // in-memory parse finds: the load fails and keeps the rows.
    auto set = dstest::loadedSet(connection, 1);
    ASSERT_TRUE(set);
    EXPECT_EQ(errorOf([&] { set->Parse(file("p.txt", "1,5 2\n3 4,25\n"), 0, false, 1, 0); }), 0);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), (Rows{{1.5, 2}, {3, 4.25}}));
    // The separator found in the file is kept as a property of the set, although the locale in
    // force uses a point.
    EXPECT_EQ(set->GetProperty("DecimalSeparator"), ",");
    // This file has both 1,5 and 3.5, so its commas can no longer pass as decimal ones. The import
    // fails with 41024, and the check after it finds the rows of the file before.
    EXPECT_EQ(errorOf([&] { set->Parse(file("m.txt", "1,5 2\n3.5 4\n"), 0, false, 1, 0); }), 41024);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), (Rows{{1.5, 2}, {3, 4.25}}));
}

TEST_F(RunFile, ParseWithLabelsAndEvents)
{
    auto set = dstest::runFileSet(connection, 1);
    set->Subscribe(&recorder);
    // The lines end in CR LF, and the last label must come out as c without a trailing CR. The
    // first line holds the labels and is not counted, so the event below says 2x3 and not 3x3.
    set->Parse(file("l.txt", "a b c\r\n1.5 2 3\r\n4 5 6\r\n"), 0, true, 1, 0);
    EXPECT_EQ(set->GetItem(0, 0), 1.5);
    EXPECT_TRUE(set->HasLabels());
    EXPECT_EQ(set->GetLabel(2), "c");
    EXPECT_TRUE(set->IsReady());
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"BeforeDataLoad 2x3", "AfterDataLoad: Data load succeded."}));
    EXPECT_EQ(recorder.lastRows, 2);
    // COLUMN is a keyword in SQL, hence the brackets around the name. SetId holds the type of the
    // set, 1 here, so that sets of different types can share this table.
    auto reader = connection->ExecuteReader("SELECT SetId, [column], label FROM DataSetLabels ORDER BY [column]");
    std::vector<std::string> labels;
    while (reader->Read()) labels.push_back(reader->GetTextAt(0) + ":" + reader->GetTextAt(1) + ":" + reader->GetTextAt(2));
    EXPECT_EQ(labels, (std::vector<std::string>{"1:0:a", "1:1:b", "1:2:c"}));
    set->Unsubscribe(&recorder);
}

// Replace announces itself once before the size of the file is known, as 0x0, and again with the
// counted rows and columns. A handler can cancel at either event, so it must expect both.
TEST_F(RunFile, ReplaceRaisesBeforeDataLoadTwice)
{
    auto set = trainingWith(3);
    set->Subscribe(&recorder);
    set->Replace(file("r.txt", "9,8\n7,6\n"), 2, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 0x0", "BeforeDataLoad 2x2",
                                                         "AfterDataLoad: Data changing succeded."}));
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), (Rows{{9, 8}, {7, 6}}));
    recorder.events.clear();
    // The second record has one value where the first has two. The load fails with 41020,
    // AfterDataLoad is still raised, and the rows of the good file stay.
    EXPECT_EQ(errorOf([&] { set->Replace(file("bad.txt", "1,2\n3\n"), 2, false); }), 41020);
    EXPECT_EQ(recorder.events.back(), "AfterDataLoad: Data changing failed.");
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), (Rows{{9, 8}, {7, 6}}));
    set->Unsubscribe(&recorder);
}

TEST_F(RunFile, SetDataCancelledHalfwayKeepsTheOldRows)
{
    auto set = trainingWith(10);
    const Rows before = dstest::tableRows(*connection, "TrainingSet");
    set->Subscribe(&recorder);
    // Records are counted from 0, so the cancel comes with the fiftieth one. By then 50 of the 100
    // new records have been announced, and they have to be undone.
    recorder.onRecord = [](TALInterfaces::IRecordParsedEventArgs& e) { e.setCancel(e.Current() == 49); };
    EXPECT_EQ(errorOf([&] { set->SetData(memoryRows(100, 1000), 1); }), 41019);
    EXPECT_EQ(recorder.records.size(), 50u);
    ASSERT_NE(recorder.lastArgs, nullptr);
    // A cancelled copy ends with an AfterDataLoad that has no text, unlike a failed Parse or
    // Replace, which says so in its message.
    EXPECT_EQ(recorder.events.back(), "AfterDataLoad: ");
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), before);
    EXPECT_EQ(set->Rows(), 10);
    // The set's own view has to go back too, not just the table: a new row 9 would give 1009 here.
    EXPECT_EQ(set->GetItem(0, 9), 9);
    EXPECT_EQ(reopenedRows("TrainingSet"), before);

    // Cancelled before the copy: nothing changes either.
    recorder = {};
    // The fresh recorder has also dropped the onRecord handler from above. It is the same object
    // as before, so the set is still subscribed to it. A cancel at this point raises no error, so
    // SetData is called without errorOf.
    recorder.onBeforeLoad = [](TALInterfaces::IParseEventArgs& e) { e.setCancel(true); };
    set->SetData(memoryRows(5, 500), 1);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), before);
    set->Unsubscribe(&recorder);
}

TEST_F(RunFile, ThrownErrorsHalfwayKeepTheOldRows)
{
    auto set = trainingWith(10);
    const Rows before = dstest::tableRows(*connection, "TrainingSet");
    set->Subscribe(&recorder);
    // An exception from a handler must leave SetData with its own type and not be turned into one
    // of the set's numbered errors. The old rows must be back by the time it arrives.
    recorder.onRecord = [](TALInterfaces::IRecordParsedEventArgs& e) {
        if (e.Current() == 30) throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(set->SetData(memoryRows(100, 1000), 1), std::runtime_error);
    EXPECT_EQ(reopenedRows("TrainingSet"), before);
    set->Unsubscribe(&recorder);

    std::string bad;
    // Five hundred good records come before the bad one, so the fault lies deep in the file. The
    // word in the last record is no number, which gives 41011.
    for (int i = 0; i < 500; ++i) bad += std::to_string(i) + " 1 2\n";
    bad += "1 2 oops\n";
    EXPECT_EQ(errorOf([&] { set->Parse(file("bad.txt", bad), 0, false, 1, 0); }), 41011);
    EXPECT_EQ(reopenedRows("TrainingSet"), before);
    EXPECT_EQ(set->Rows(), 10);
}

// The child process ends in the middle of the copy, with no destructor run and no rollback made.
// The transaction was never committed, so whoever opens the file next must find the ten old rows.
TEST_F(RunFile, AProcessKilledHalfwayLeavesTheOldRows)
{
    auto set = trainingWith(10);
    const Rows before = dstest::tableRows(*connection, "TrainingSet");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct Killer : TALInterfaces::IDataSetEvents {
            void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override
            {
                // _exit ends the process on the spot, without unwinding the stack or running exit
                // handlers, which is as close to a kill as a handler can come. The code 3 tells
                // the parent that record 500 was really reached.
                if (e.Current() == 500) _exit(3);
            }
        } killer;
        set->Subscribe(&killer);
        // Nothing thrown may leave this block, or the child would go on as a second copy of the
        // test program. If the copy ends without reaching the killer, the child exits with 0 and
        // the parent's check for 3 fails.
        try {
            set->SetData(memoryRows(1000, 7), 1);
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only after a normal exit, so this is asserted before the code
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // The parent's own connection is closed first, so the checks below start from the file as a
    // newly opened connection finds it.
    connection->Close();
    EXPECT_EQ(reopenedRows("TrainingSet"), before);
    auto reopened = dstest::loadedSet(dstest::openRunFile(path), 1);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->Rows(), 10);
}

TEST_F(RunFile, BulkRowsAreNumberedAndRaiseTheirEventsInOrder)
{
    TableLite table;
    table.Init(connection);
    table.Create(2, 2, true);
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<std::int32_t> seen;
    // Current gives the number the record has in the table, not its place within the call. The
    // second parse therefore reports 2 to 6 and not 0 to 4.
    auto record = [&](TALInterfaces::IRecordParsedEventArgs& e) { seen.push_back(e.Current()); };
    ASSERT_TRUE(table.ParseDataSet(values.data(), 2, 2, 2, record));
    // A new table after two records: its five are numbered on from 2.
    table.Create(2, 2);
    ASSERT_TRUE(table.ParseDataSet(values.data(), 5, 2, 2, record));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    auto numbers = [&] {
        std::vector<std::int64_t> rows;
        auto reader = connection->ExecuteReader("SELECT row FROM TestingSet ORDER BY row");
        while (reader->Read()) rows.push_back(reader->GetInt64At(0));
        return rows;
    };
    // The records numbered 0 and 1 are gone, because the second Create emptied the table, but
    // their numbers are not given out again.
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{2, 3, 4, 5, 6}));
    // A table that holds a higher number than the next: every record takes
    // its own number, and nothing after that one.
    table.Create(2, 2);
    // The next number is 7, and row 20 is put in past the table's own counting. The three records
    // must take 7, 8 and 9 and not go on from 21, as SQLite would if it chose the keys itself.
    connection->Execute("INSERT INTO TestingSet VALUES (0, 0, 20);");
    ASSERT_TRUE(table.ParseDataSet(values.data(), 3, 2, 2));
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{7, 8, 9, 20}));
    // A handler that fails halfway: its error comes through and the rows
    // go back to what they were.
    table.Create(2, 2);
    // This single record takes number 10, so the failing call below starts at 11 and its handler
    // throws on the second of its five records. Only row 10 may be left.
    table.ParseDataSet(values.data(), 1, 2, 2);
    auto failing = [](TALInterfaces::IRecordParsedEventArgs& e) {
        if (e.Current() == 12) throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(table.ParseDataSet(values.data(), 5, 2, 2, failing), std::runtime_error);
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{10}));
}

TEST_F(RunFile, RecordsKeepTheirOrderAndNumbersAcrossBatches)
{
    struct Case {
        int rows;
        int columns;
    };
    // A long table, a very wide one and one with a single column, so that rows are written in
    // groups of quite different shapes. The 64x1 text has no blank in it, so memorySet reads it as
    // one column.
    for (const Case c : {Case{130, 3}, Case{5, 900}, Case{64, 1}}) {
        std::string text;
        for (int r = 0; r < c.rows; ++r) {
            // The value tells where it belongs: row 4, column 899 holds 4899. With fewer than 1000
            // columns no two cells share a value, so a swapped or shifted record shows up.
            for (int j = 0; j < c.columns; ++j) text += (j ? " " : "") + std::to_string(r * 1000 + j);
            text += "\n";
        }
        auto set = dstest::runFileSet(connection, 1);
        set->SetData(dstest::memorySet(text), 1);
        const Rows stored = dstest::tableRows(*connection, "TrainingSet");
        ASSERT_EQ(stored.size(), static_cast<std::size_t>(c.rows));
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(stored[static_cast<std::size_t>(r)].front(), r * 1000);
            EXPECT_EQ(stored[static_cast<std::size_t>(r)].back(), r * 1000 + c.columns - 1);
        }
        // Row numbers are unique as the primary key. With the row count checked above, a lowest
        // number of 0 and a highest of rows - 1 mean that there is no gap. They start at 0 on each
        // pass, although the table was there from the pass before.
        auto reader = connection->ExecuteReader("SELECT MIN(row), MAX(row) FROM TrainingSet");
        ASSERT_TRUE(reader->Read());
        EXPECT_EQ(reader->GetInt64At(0), 0);
        EXPECT_EQ(reader->GetInt64At(1), c.rows - 1);
    }
}

TEST_F(RunFile, TooWideForTheRunFile)
{
    auto set = trainingWith(2);
    std::string wide;
    // There are 2000 values in the record, and the row column comes on top. That makes 2001
    // columns, one more than SQLite takes in a table. SetData and Parse must both refuse this and
    // keep the two old rows.
    for (int i = 0; i < 2000; ++i) wide += (i ? " " : "") + std::to_string(i);
    std::string description;
    EXPECT_EQ(errorOf([&] { set->SetData(dstest::memorySet(wide + "\n"), 1); }, &description), 41019);
    EXPECT_NE(description.find("SQLite's limit of 2000 columns per table"), std::string::npos) << description;
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet").size(), 2u);
    EXPECT_EQ(errorOf([&] { set->Parse(file("wide.txt", wide + "\n"), 0, false, 1, 0); }), 41019);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet").size(), 2u);
}

TEST_F(RunFile, LoadSaveAndLabels)
{
    {
        auto set = trainingWith(4);
        // Blanks part the labels, and the character \x05 stands for a blank inside one, so this
        // makes three: "first input", "it's" and "target". The apostrophe would end a string in
        // SQL if it were put into a statement unquoted.
        std::string labels = "first\x05input it's target";
        set->SetLabels(labels);
        EXPECT_TRUE(set->HasLabels());
        set->SetProperty("x", "Key");
        qlm::Variant stream = dstest::asStream(connection), type(1);
        EXPECT_TRUE(set->Save(stream, type));
        EXPECT_FALSE(set->IsDirty());
    }
    // The set that was saved is gone by now, so the labels and the rows below can only come from
    // the run file.
    auto set = dstest::loadedSet(connection, 1);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Rows(), 4);
    EXPECT_EQ(set->TerminalCount(), 2);
    EXPECT_EQ(set->GetLabel(0), "first input");
    EXPECT_EQ(set->GetLabel(1), "it's");
    EXPECT_EQ(set->Name(), "Training");
    // A set that was loaded is not ready, whereas one filled by Parse is, as
    // ParseWithLabelsAndEvents shows.
    EXPECT_FALSE(set->IsReady());
    EXPECT_FALSE(set->IsDirty());
}

TEST_F(RunFile, LoadAndSaveFailures)
{
    auto fresh = dstest::runFileSet(connection, 1);
    qlm::Variant stream = dstest::asStream(connection), type(1), empty;
    // A set without data cannot be saved. That and the failed loads below are told by returning
    // false, while Save with an empty type or a missing file raises 41001.
    EXPECT_FALSE(fresh->Save(stream, type));
    EXPECT_FALSE(fresh->Load(stream, type));  // no table
    connection->Execute("CREATE TABLE TrainingSet (d0 FLOAT, row INTEGER PRIMARY KEY)");
    EXPECT_FALSE(fresh->Load(stream, type));  // an empty table
    qlm::Variant noPath(std::string(""));
    EXPECT_FALSE(fresh->Load(noPath, type));
    // This replaces the empty table made by hand above with one of three columns and two rows,
    // which the load by path at the end counts.
    auto set = trainingWith(2);
    EXPECT_EQ(errorOf([&] { set->Save(stream, empty); }), 41001);
    std::string description;
    qlm::Variant missing(std::string("/no/such/run.evx"));
    EXPECT_EQ(errorOf([&] { set->Save(missing, type); }, &description), 41001);
    EXPECT_EQ(description, "Run path is empty or the file does not exist.");

    // A path opens the run file by itself.
    qlm::Variant byPath(path);
    auto other = dstest::runFileSet(connection, 1);
    EXPECT_TRUE(other->Load(byPath, type));
    EXPECT_EQ(other->Rows(), 2);
}

TEST_F(RunFile, MembersAndDefaults)
{
    auto set = trainingWith(3);
    EXPECT_EQ(set->GetLabel(0), "d0");
    EXPECT_EQ(set->GetLabel(1), "d1");
    EXPECT_EQ(set->GetLabel(2), "D.V.");
    // The rows are (0, 0, 0), (1, 2, 1) and (2, 4, 0), so column 1 holds 0, 2 and 4.
    EXPECT_EQ(set->GetMax(1), 4);
    EXPECT_EQ(set->GetMin(1, 1, 0), 2);
    // When no value is taken in, the result is the one the search starts from. The two are not
    // mirror images: GetMin gives infinity, but GetMax gives a finite number just short of the
    // lowest double.
    EXPECT_EQ(set->GetMin(1, 2, 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(set->GetMax(1, 2, 1), -1.79769313486231e308);
    std::string description, source;
    // Row 3 is one past the last. GetItem reports this as 41011 and names itself as the source,
    // while GetItemString gives 41001 for a column that does not exist.
    EXPECT_EQ(errorOf([&] { set->GetItem(0, 3); }, &description, &source), 41011);
    EXPECT_EQ(description, "Invalid Row or Column");
    EXPECT_EQ(source, "GetItem");
    EXPECT_EQ(errorOf([&] { set->GetItemString(9, 0); }), 41001);
    EXPECT_EQ(errorOf([&] { set->GetProperty("none"); }), 41005);
    EXPECT_EQ(errorOf([&] { set->GetExtraItem(0, 0); }), 41001);
    EXPECT_EQ(set->ExtraRows(), 0);

    // A set with no table behind it raises one error for Rows and another for Columns, but answers
    // GetMax with 0.
    auto series = dstest::runFileSet(connection, 5);
    EXPECT_EQ(series->Name(), "");
    EXPECT_EQ(errorOf([&] { series->Rows(); }), 41002);
    EXPECT_EQ(errorOf([&] { series->Columns(); }), 41000);
    EXPECT_EQ(series->GetMax(0), 0);

    // SetData ignores anything but an in-memory set.
    auto other = dstest::runFileSet(connection, 2);
    other->SetData(set, 2);
    EXPECT_EQ(errorOf([&] { other->Rows(); }), 41002);

    auto unconnected = std::make_shared<DataSetLite>();
    std::string description2;
    EXPECT_EQ(errorOf([&] { unconnected->SetData(memoryRows(2, 0), 1); }, &description2), 41017);
    EXPECT_EQ(description2, "Stream not ready.");

    // Clear drops the table itself and not just its rows. The set then has type 1000, for which
    // tableName gives "Unknown", and asking for its rows fails as for a set that was never filled.
    set->Clear();
    EXPECT_FALSE(connection->TableExists("TrainingSet"));
    EXPECT_EQ(set->DataSetType(), 1000);
    EXPECT_EQ(errorOf([&] { set->Rows(); }), 41002);
}

TEST_F(RunFile, IteratorReadsTheColumnCountItself)
{
    // The set returned here is thrown away at once. What the test needs is the table it leaves for
    // loadedSet to read.
    trainingWith(3);
    auto set = dstest::loadedSet(connection, 1);
    ASSERT_TRUE(set);
    std::vector<double> sample(3, -1);
    EXPECT_EQ(errorOf([&] {
        auto fresh = dstest::runFileSet(connection, 1);
        fresh->GetCurrentSample(sample);
    }), 41010);
    // Reading samples has to start with this call. The fresh set above, which has had no data and
    // no reset, raises 41010 instead.
    set->ResetIterator();
    EXPECT_TRUE(set->GetCurrentSample(sample));
    EXPECT_EQ(sample, (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(set->GetCurrentSample(sample));
    EXPECT_EQ(sample, (std::vector<double>{1, 2, 1}));
    EXPECT_TRUE(set->GetCurrentSample(sample));
    // Past the last row the call returns false and leaves the sample as it was, so the check below
    // still finds the third row.
    EXPECT_FALSE(set->GetCurrentSample(sample));
    EXPECT_EQ(sample, (std::vector<double>{2, 4, 0}));
}

TEST_F(RunFile, ClonesTakeTheNewTypeAndTheirOwnLabels)
{
    auto set = trainingWith(3);
    std::string labels = "a b c";
    set->SetLabels(labels);
    qlm::Variant same(1), testing(2);
    // A clone needs a type of its own, since the type decides the table. Cloning to the set's own
    // type gives null.
    EXPECT_FALSE(set->Clone(same));
    auto clone = std::dynamic_pointer_cast<DataSetLite>(set->Clone(testing));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->DataSetType(), 2);
    EXPECT_EQ(clone->Rows(), 3);
    EXPECT_EQ(dstest::tableRows(*connection, "TestingSet"), dstest::tableRows(*connection, "TrainingSet"));
    std::string cloneLabels = "x y z";
    clone->SetLabels(cloneLabels);
    qlm::Variant stream = dstest::asStream(connection);
    EXPECT_TRUE(clone->Save(stream, testing));
    // The clone's labels were saved under its own type, 2. Those under 1 must still be the ones
    // given to the first set.
    auto reader = connection->ExecuteReader("SELECT label FROM DataSetLabels WHERE SetId = 1 ORDER BY [column]");
    std::vector<std::string> training;
    while (reader->Read()) training.push_back(reader->GetTextAt(0));
    EXPECT_EQ(training, (std::vector<std::string>{"a", "b", "c"}));

    // The clone of an empty table is a valid, empty set.
    connection->Execute("DELETE FROM TrainingSet");
    qlm::Variant series(3);
    auto empty = std::dynamic_pointer_cast<DataSetLite>(set->Clone(series));
    ASSERT_TRUE(empty);
    // With no rows left to count, the column count can only come from the layout of the table.
    EXPECT_EQ(empty->Rows(), 0);
    EXPECT_EQ(empty->Columns(), 3);
    EXPECT_TRUE(connection->TableExists("TimeSeriesTrainingSetBackup"));
}

TEST_F(RunFile, CreatedByIdentifierAndDisposed)
{
    auto object = qlm::createObject("TAL4DataManager.DataSetLite");
    auto constructor = qlm::query<TALInterfaces::IConstructor>(object);
    ASSERT_TRUE(constructor);
    // A second connection to the same file, so that closing it leaves the fixture's own one open
    // for the rest of the test.
    auto own = dstest::openRunFile(path);
    constructor->Init({dstest::asStream(own), qlm::Variant(2)});
    auto dataSet = qlm::query<TALInterfaces::IDataSet>(object);
    auto disposable = qlm::query<TALInterfaces::IDisposable>(object);
    ASSERT_TRUE(dataSet && disposable);
    EXPECT_EQ(dataSet->DataSetType(), 2);
    EXPECT_TRUE(qlm::query<TALInterfaces::ITimeSeriesChanges>(object));
    EXPECT_TRUE(qlm::query<QLMInterfaces::ILRServices>(object));
    // The connection from Init is the set's: Dispose(true) closes it.
    disposable->Dispose(true);
    EXPECT_EQ(own->State(), 0);
    // One from Load is the caller's and stays open.
    trainingWith(2);
    auto loaded = dstest::loadedSet(connection, 1);
    loaded->Dispose(true);
    EXPECT_EQ(connection->State(), 1);
}

TEST_F(RunFile, LargeFilesReadInBlocksLoadAsTheInMemoryParseReadsThem)
{
    // Files of a few megabytes: the run-file parse reads them in blocks
    // where it reads them in place, the in-memory parse of the same text
    // gives the rows, error and description to compare with.
    for (const auto& c : dstest::largeFiles()) {
        SCOPED_TRACE(c.name);
        std::string text = c.text();
        const std::string data = file("large.csv", text);
        InMemorySet memory;
        std::string memoryDescription;
        const std::int32_t memoryError = errorOf(
            [&] {
                ParseEventArgs e;
                memory.ParseString(text, 2, c.labels, 1, 0, &e);
            },
            &memoryDescription);
        auto set = dstest::runFileSet(connection, 1);
        std::string description;
        EXPECT_EQ(errorOf([&] { set->Parse(data, 2, c.labels, 1, 0); }, &description), memoryError);
        EXPECT_EQ(description, memoryDescription);
        if (memoryError == 0) {
            // Compared inside EXPECT_TRUE, so a mismatch gives one short line and not megabytes of
            // printed values.
            EXPECT_TRUE(dstest::itemsOf(*set) == dstest::itemsOf(memory));
            EXPECT_TRUE(dstest::tableRows(*connection, "TrainingSet") == dstest::itemsOf(memory));
        }
    }
}

TEST_F(RunFile, AnImportStoppedHalfwayKeepsTheOldRowsAndSaysWhy)
{
    // 60,000 records of four values: the parser is far ahead of the rows
    // written when the writing fails, and far behind them when a record
    // near the end is bad. Either way the old rows stay and the message is
    // the one a parse of every record before the first write gives; a bad
    // record is reported before a failure to write.
    const auto records = [](int badAt, const std::string& bad) {
        std::string text;
        for (int i = 0; i < 60000; ++i)
            text += i == badAt ? bad : std::to_string(i) + ",0.5," + std::to_string(i % 7) + ",-1.25\n";
        return text;
    };
    struct Case {
        const char* name;
        int badAt;
        std::string bad;
        std::int64_t pagesLeft;  // the file may grow by so many pages (0: no limit)
        std::int32_t error;
        std::string description;
    };
    // badAt counts from 0 and the messages count from 1, so a bad record at 59990 is reported as
    // row 59991. Its third value, x3, is named as sample 3.
    const std::vector<Case> cases = {
        {"a bad value near the end", 59990, "1,2,x3,4\n", 0, 41011, "Sample 3 in row 59991 is invalid: x3"},
        {"a short record near the end", 59000, "1,2,3\n", 0, 41020, "Row number 59001 has an invalid number of columns."},
        {"the file full after a few rows", -1, "", 20, Vellumdb::kErrorBase + 13, "database or disk is full"},  // SQLITE_FULL
        {"the file full first, a bad value later", 59990, "1,2,x3,4\n", 20, 41011, "Sample 3 in row 59991 is invalid: x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = trainingWith(10);
        const Rows before = dstest::tableRows(*connection, "TrainingSet");
        const std::string data = file("import.csv", records(c.badAt, c.bad));
        if (c.pagesLeft > 0) {
            // The limit is set from the size the file has now, so that a write gets some way
            // before SQLite reports a full database. The reader is closed before the limit is
            // changed.
            auto reader = connection->ExecuteReader("PRAGMA page_count;");
            ASSERT_TRUE(reader->Read());
            const std::int64_t pages = std::stoll(reader->GetTextAt(0));
            reader->Close();
            connection->Execute("PRAGMA max_page_count = " + std::to_string(pages + c.pagesLeft) + ";");
        }
        recorder = {};
        set->Subscribe(&recorder);
        std::string description;
        EXPECT_EQ(errorOf([&] { set->Parse(data, 2, false, 1, 0); }, &description), c.error);
        EXPECT_EQ(description, c.description);
        set->Unsubscribe(&recorder);
        EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 60000x4", "AfterDataLoad: Data load failed."}));
        // The limit belongs to the connection, which the next case uses again. Without this, its
        // trainingWith could fail on a full file before the import under test begins.
        connection->Execute("PRAGMA max_page_count = 1073741823;");
        EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), before);
        EXPECT_EQ(reopenedRows("TrainingSet"), before);
        EXPECT_EQ(set->GetItem(0, 9), 9);
    }
}

TEST_F(RunFile, AnImportCancelledBeforeItsRowsKeepsTheOldOnesAndTheNextOneLoads)
{
    auto set = trainingWith(10);
    const Rows before = dstest::tableRows(*connection, "TrainingSet");
    std::string text;
    Rows expected;
    for (int i = 0; i < 50000; ++i) {
        // to_string writes six decimals, which is exact for multiples of 0.25. The expected rows
        // can therefore be compared without a tolerance.
        text += std::to_string(i) + " " + std::to_string(i * 0.25) + "\n";
        expected.push_back({double(i), i * 0.25});
    }
    const std::string data = file("big.txt", text);
    set->Subscribe(&recorder);
    recorder.onBeforeLoad = [](TALInterfaces::IParseEventArgs& e) { e.setCancel(true); };
    // A cancel at the first event ends the call before the file's size is announced, and no
    // AfterDataLoad follows.
    set->Replace(data, 0, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 0x0"}));
    EXPECT_EQ(reopenedRows("TrainingSet"), before);
    recorder = {};
    // The first event reports 0 rows and passes, so the cancel falls on the second one. The events
    // are then the same as those of a full load, and only the rows tell the two apart.
    recorder.onBeforeLoad = [](TALInterfaces::IParseEventArgs& e) { e.setCancel(e.Rows() > 0); };
    set->Replace(data, 0, false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 0x0", "BeforeDataLoad 50000x2",
                                                         "AfterDataLoad: Data changing succeded."}));
    EXPECT_EQ(reopenedRows("TrainingSet"), before);
    EXPECT_EQ(set->Rows(), 10);
    // The same file loads whole once nobody cancels.
    recorder = {};
    set->Replace(data, 0, false);
    set->Unsubscribe(&recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 0x0", "BeforeDataLoad 50000x2",
                                                         "AfterDataLoad: Data changing succeded."}));
    EXPECT_TRUE(reopenedRows("TrainingSet") == expected);
    EXPECT_TRUE(dstest::itemsOf(*set) == expected);
}
