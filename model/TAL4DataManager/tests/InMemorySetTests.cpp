// The in-memory set: parsing, its events and errors, and its members.
#include "EventArgs.h"
#include "InMemorySet.h"
#include "TestHelpers.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAL4DataManager;
using dstest::errorOf;

namespace {

// The set is handed the address of the recorder. The recorder is declared after the set and so
// destroyed before it, which is why TearDown unsubscribes it first. Tests reset it with "recorder
// = {}", which keeps the object in place and the subscription valid while its events and handlers
// are emptied.
class InMemory : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    dstest::MessageCatcher messages;
    std::shared_ptr<InMemorySet> set = std::make_shared<InMemorySet>();
    dstest::EventRecorder recorder;

    void SetUp() override { set->Subscribe(&recorder); }
    void TearDown() override { set->Unsubscribe(&recorder); }

    // Parses the text with an argument object, as Parse does.
    void parse(std::string text, std::int32_t separator, bool labels = false, std::int32_t setType = 1,
               std::int32_t dataType = 0)
    {
        ParseEventArgs e;
        set->ParseString(text, separator, labels, setType, dataType, &e);
    }
    std::vector<double> column(std::int32_t c)
    {
        std::vector<double> values;
        // GetItem takes the column first and the row second.
        for (std::int32_t r = 0; r < set->Rows(); ++r) values.push_back(set->GetItem(c, r));
        return values;
    }
};

}  // namespace

// Every text holds the same two records, 1 2.5 3 and 4 5 6, so one set of checks serves them all.
// The variations are the line ends (LF, CRLF, a lone CR), a last line without an end, empty lines,
// and runs of separators: "1,,2.5,3" has three columns, since an empty field is skipped and not
// counted.
TEST_F(InMemory, ParsesEverySeparator)
{
    struct Case {
        std::string text;
        std::int32_t separator;
    };
    const std::vector<Case> table = {
        {"1 2.5 3\n4 5 6\n", 0},   {"1\t2.5\t3\n4\t5\t6\n", 1}, {"1,2.5,3\n4,5,6\n", 2},
        {"1;2.5;3\r\n4;5;6\r\n", 3}, {"1|2.5|3\r4|5|6", 4},      {"1  2.5   3\n\n\n4 5 6\n", 0},
        {"1,,2.5,3\n4,5,,6\n", 2},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        parse(c.text, c.separator);
        ASSERT_EQ(set->Rows(), 2);
        ASSERT_EQ(set->Columns(), 3);
        EXPECT_EQ(set->GetItem(1, 0), 2.5);
        EXPECT_EQ(set->GetItem(2, 1), 6);
        EXPECT_TRUE(set->IsReady());
        EXPECT_TRUE(set->IsDirty());
        EXPECT_EQ(set->GetProperty("separator"), SharedFunctions::SeparatorToText(c.separator));
        // Without labels in the file the columns are named d0, d1 and so on, and the last one D.V.
        EXPECT_EQ(set->GetLabel(0), "d0");
        EXPECT_EQ(set->GetLabel(2), "D.V.");
    }
}

TEST_F(InMemory, SeparatorNoneMakesOneColumn)
{
    parse("1\n2\n3.5\n", -1);
    EXPECT_EQ(set->Columns(), 1);
    EXPECT_EQ(column(0), (std::vector<double>{1, 2, 3.5}));
    // A single column without a separator is taken for a series and gets this name instead of D.V.
    EXPECT_EQ(set->GetLabel(0), "Time Series");
    // Separators are stripped: several columns become one number per line.
    parse("1 2\n3,4,5\n", -1);
    EXPECT_EQ(column(0), (std::vector<double>{12, 345}));
    // A line's one comma between digits is a decimal comma, whatever the
    // locale: the series as the file writes it.
    parse("1,5\n2,25\n-3\n", -1);
    EXPECT_EQ(column(0), (std::vector<double>{1.5, 2.25, -3}));
}

TEST_F(InMemory, LabelsWithBlanksAndInvalidLabels)
{
    // The character 5 stands for a blank inside a label, which keeps the blank from being taken
    // for a separator; GetLabel gives it back as a blank.
    parse("first\x05name,second,target\n1,2,3\n", 2, true);
    EXPECT_TRUE(set->HasLabels());
    EXPECT_EQ(set->GetLabel(0), "first name");
    EXPECT_EQ(set->GetLabel(2), "target");
    EXPECT_EQ(set->Rows(), 1);

    // A number among the labels makes the whole label line invalid. The line is still left out of
    // the records, so one row remains, and the columns fall back to their default names.
    parse("a 2 c\n1 2 3\n", 0, true);
    EXPECT_FALSE(set->HasLabels());
    EXPECT_EQ(set->GetLabel(1), "d1");
    EXPECT_EQ(set->Rows(), 1);

    // Labels that differ just in case count as duplicates and are refused too.
    parse("a A c\n1 2 3\n", 0, true);
    EXPECT_FALSE(set->HasLabels());
    // The catcher has been collecting since the start of the test: the two refused label lines
    // together led to one message.
    EXPECT_EQ(messages.messages.size(), 1u);
}

TEST_F(InMemory, CommaDecimalLocale)
{
    // This scope lies over the fixture's English one until the test ends.
    dstest::LocaleScope comma(dstest::german());
    // The comma belongs to the number here, also before an exponent: -4,125e1 is -41.25.
    // GetItemString writes the value with the comma again.
    parse("1,5 2,25\n3 -4,125e1\n", 0);
    EXPECT_EQ(column(0), (std::vector<double>{1.5, 3}));
    EXPECT_EQ(column(1), (std::vector<double>{2.25, -41.25}));
    EXPECT_EQ(set->GetItemString(0, 0), "1,5");
    parse("1,5;2\n3;4\n", 3);
    EXPECT_EQ(set->GetItem(0, 0), 1.5);
}

TEST_F(InMemory, ParseErrorsCarryTheirNumbers)
{
    struct Case {
        std::string text;
        std::int32_t separator;
        bool labels;
        std::int32_t number;
        std::string description;
    };
    // Rows and samples are counted from 1 in the descriptions. The last case shows the limit on a
    // quoted value: of its 20 letters the first 15 appear. The same number can come with different
    // words, as 41012 does for a known separator that is absent and for the unknown separator 9.
    const std::vector<Case> table = {
        {"   ", 0, false, 41023, "The data is empty."},
        {"1 2\n", 2, false, 41012, "The chosen separator does not occur in the data."},
        {"1,2 3\n", 2, false, 41024, "Line 1 of the file holds a blank, which is neither the separator nor part of a number."},
        {"1 2\n", 9, false, 41012, "The data does not use the chosen separator."},
        {"a b c\n1 2\n", 0, true, 41013,
         "The first line holds 3 labels and the first record 2 values. With the blank as separator every blank "
         "separates two fields: columns padded with blanks cannot be read."},
        {"a,b\n", 2, true, 41023, "The data holds labels but no records."},
        {"1,2,3\n1,2\n", 2, false, 41020, "Row number 2 has an invalid number of columns."},
        {"1 abc 3\n", 0, false, 41011, "Sample 2 in row 1 is invalid: abc"},
        {"1 2 3\n4 5 abcdefghijklmnopqrst\n", 0, false, 41011, "Sample 3 in row 2 is invalid: abcdefghijklmno"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        // The recorder lives through the whole table, so the events of the previous case are
        // dropped before the next one runs.
        recorder.events.clear();
        std::string description, source;
        EXPECT_EQ(errorOf([&] { parse(c.text, c.separator, c.labels); }, &description, &source), c.number);
        EXPECT_EQ(description, c.description);
        if (c.number == 41011 || c.number == 41020 || c.number == 41024) {
            EXPECT_EQ(source, "Parse");
        }
        // A failed parse still ends with the closing event, so a listener that reacted to the
        // start of a load also learns of its end.
        EXPECT_EQ(recorder.events.back(), "AfterDataLoad: Data load failed.");
        EXPECT_EQ(recorder.lastRows, 0);
        EXPECT_FALSE(set->IsReady());
    }
}

// An empty path and a missing file are refused before any event is raised, with different numbers;
// the recorder stays empty until the real file is read.
TEST_F(InMemory, ParseOfAFileChecksThePathFirst)
{
    EXPECT_EQ(errorOf([&] { set->Parse("", 0, false, 1, 0); }), 41001);
    EXPECT_EQ(errorOf([&] { set->Parse("/no/such/file.txt", 0, false, 1, 0); }), 41007);
    EXPECT_TRUE(recorder.events.empty());
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.file("d.csv"), "x,y\r\n1,2\r\n3,4\r\n");
    set->Parse(dir.file("d.csv"), 2, true, 2, 0);
    // The label line is not a record: three lines give two rows, and the event announces 2x2.
    EXPECT_EQ(set->Rows(), 2);
    EXPECT_EQ(set->Name(), "Testing");
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"BeforeDataLoad 2x2", "AfterDataLoad: Data load succeded."}));
    // Record events count from 0, unlike the row numbers in error descriptions.
    EXPECT_EQ(recorder.records, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(recorder.lastColumns, 2);
}

// A handler can stop a load at three points, and the closing event differs. Cancelling before the
// load leaves BeforeDataLoad as the sole event, cancelling at a record ends with
// DataLoadCancelled, and setting an error at a record makes the parse throw that number after the
// usual failure event. Records already read are not kept in the last two cases.
TEST_F(InMemory, CancelAndErrorFromHandlersEmptyTheSet)
{
    const std::string text = "1 2\n3 4\n5 6\n7 8\n9 10\n11 12\n13 14\n";
    recorder.onBeforeLoad = [](TALInterfaces::IParseEventArgs& e) { e.setCancel(true); };
    parse(text, 0);
    EXPECT_EQ(set->DataSetType(), 1000);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 7x2"}));

    recorder = {};
    // The handler runs for each record and cancels at index 4. Five record events arrive, 0 to 4,
    // and the remaining two of the seven lines raise none.
    recorder.onRecord = [](TALInterfaces::IRecordParsedEventArgs& e) { e.setCancel(e.Current() == 4); };
    parse(text, 0);
    EXPECT_EQ(recorder.records.size(), 5u);
    EXPECT_EQ(recorder.events.back(), "DataLoadCancelled");
    EXPECT_EQ(set->DataSetType(), 1000);
    EXPECT_EQ(errorOf([&] { set->Rows(); }), 41002);
    EXPECT_FALSE(set->IsReady());

    recorder = {};
    recorder.onRecord = [](TALInterfaces::IRecordParsedEventArgs& e) {
        if (e.Current() == 4) e.setError(41011);
    };
    EXPECT_EQ(errorOf([&] { parse(text, 0); }), 41011);
    EXPECT_EQ(recorder.events.back(), "AfterDataLoad: Data load failed.");
    EXPECT_EQ(errorOf([&] { set->Rows(); }), 41002);
}

// The events come without an argument object as well, but the recorder then has no size or outcome
// to note, so the bare event names are expected.
TEST_F(InMemory, ParseStringWithoutArgumentObject)
{
    std::string text = "1 2\n3 4\n";
    set->ParseString(text, 0, false, 1, 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad", "AfterDataLoad"}));
    EXPECT_EQ(recorder.records.size(), 2u);
}

// With data type 2 each line is a variable and not a record: two lines of three values become
// three rows of two columns. The first line, 1 2 3, ends up as the last column, the place of the
// dependent variable.
TEST_F(InMemory, VariablesAlongLines)
{
    parse("1,2,3\n4,5,6\n", 2, false, 1, 2);
    EXPECT_EQ(set->Rows(), 3);
    EXPECT_EQ(column(0), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(column(1), (std::vector<double>{1, 2, 3}));
}

TEST_F(InMemory, MaximumAndMinimum)
{
    parse("5\n-2\n9\n1\n", -1);
    EXPECT_EQ(set->GetMax(0), 9);
    EXPECT_EQ(set->GetMin(0), -2);
    // The arguments are column, first row and last row, counted from 0. Starting at row 3 leaves
    // the value 1 alone.
    EXPECT_EQ(set->GetMax(0, 3, 0), 1);   // end 0 walks to the last row
    // A negative start counts as the first row, and the end row is included: rows 0 and 1 hold 5
    // and -2, so the result is -2.
    EXPECT_EQ(set->GetMin(0, -5, 1), -2);
    // A start behind the end covers no row, and each function returns the value it began with. The
    // two are not mirror images: the maximum gives a finite number, the minimum infinity.
    EXPECT_EQ(set->GetMax(0, 3, 2), -1.79769313486231e308);
    EXPECT_EQ(set->GetMin(0, 3, 2), std::numeric_limits<double>::infinity());
    EXPECT_EQ(errorOf([&] { set->GetMax(4); }), 9);
    // The minimum of values above the old start value is found.
    parse("1.75e308\n1.7e308\n", -1);
    EXPECT_EQ(set->GetMin(0), 1.7e308);
    set->Clear();
    EXPECT_EQ(errorOf([&] { set->GetMin(0); }), 41002);
}

// A set that was never loaded answers with a different number for each member, so callers can tell
// the cases apart; after a load, an index out of range gives 41001 for items and labels alike.
TEST_F(InMemory, MembersFailWithTheirNumbers)
{
    InMemorySet fresh;
    EXPECT_EQ(errorOf([&] { fresh.Columns(); }), 41000);
    EXPECT_EQ(errorOf([&] { fresh.Rows(); }), 41002);
    EXPECT_EQ(errorOf([&] { fresh.TerminalCount(); }), 41004);
    EXPECT_EQ(errorOf([&] { fresh.GetProperty("x"); }), 41005);
    EXPECT_EQ(errorOf([&] { fresh.SeparatorToString(8); }), 41012);
    std::vector<double> sample(2);
    EXPECT_EQ(errorOf([&] { fresh.GetCurrentSample(sample); }), 41010);
    qlm::Variant a, b;
    std::string description;
    EXPECT_EQ(errorOf([&] { fresh.Save(a, b); }, &description), -10000);
    EXPECT_EQ(description, "NOT IMPLEMENTED");
    // Load reports failure through its return value, whereas Save throws.
    EXPECT_FALSE(fresh.Load(a, b));

    parse("1 2\n3 4\n", 0);
    EXPECT_EQ(errorOf([&] { set->GetItemString(0, -1); }), 41001);
    EXPECT_EQ(errorOf([&] { set->GetItem(2, 0); }), 41001);
    EXPECT_EQ(errorOf([&] { set->GetLabel(5); }), 41001);
    // The terminals are the input columns: two columns less the dependent one.
    EXPECT_EQ(set->TerminalCount(), 1);
    set->Clear();
    EXPECT_EQ(errorOf([&] { set->Rows(); }), 41002);
    EXPECT_EQ(set->Columns(), 2);  // the cached count stays
}

TEST_F(InMemory, IteratorAndProperties)
{
    parse("1 2\n3 4\n", 0);
    std::vector<double> sample(2, -1);
    set->ResetIterator();
    // GetCurrentSample copies the current row and moves on by one. At the end it returns false and
    // leaves the buffer untouched, so the sample still holds 3 and 4 and CurrentRow equals the
    // number of rows.
    EXPECT_TRUE(set->GetCurrentSample(sample));
    EXPECT_EQ(sample, (std::vector<double>{1, 2}));
    EXPECT_TRUE(set->GetCurrentSample(sample));
    EXPECT_FALSE(set->GetCurrentSample(sample));
    EXPECT_EQ(sample, (std::vector<double>{3, 4}));
    EXPECT_EQ(set->CurrentRow(), 2);
    std::vector<double> small(1);
    set->ResetIterator();
    // A buffer shorter than the number of columns is refused.
    EXPECT_EQ(errorOf([&] { set->GetCurrentSample(small); }), 41000);

    // SetProperty takes the value first and the name second. Names are matched without regard to
    // case: the third call replaces "3" by "4", and the entry keeps its first spelling and its
    // place behind the two that the parse wrote.
    set->SetProperty("3", "TestingSamples");
    set->SetProperty("7", "DelayTime");
    set->SetProperty("4", "testingsamples");
    EXPECT_EQ(set->GetProperty("TESTINGSAMPLES"), "4");
    EXPECT_EQ(set->properties().entries().front().first, "Separator");
    EXPECT_EQ(set->properties().entries()[1].first, "DecimalSeparator");
    EXPECT_EQ(set->properties().entries()[2].first, "TestingSamples");
}

TEST_F(InMemory, CloneCopiesItemsAndStandsWhereTheSourceStood)
{
    parse("a b\n1 2\n3 4\n", 0, true);
    set->SetProperty("9", "DelayTime");
    set->ResetIterator();
    std::vector<double> sample(2);
    set->GetCurrentSample(sample);
    // The parse left the set dirty. The flag is cleared so that the check below proves the clone
    // is marked dirty by itself and does not copy the flag.
    set->setIsDirty(false);
    auto clone = std::dynamic_pointer_cast<InMemorySet>(set->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->CurrentRow(), 1);
    EXPECT_TRUE(clone->IsDirty());
    EXPECT_TRUE(clone->HasLabels());
    EXPECT_EQ(clone->GetLabel(1), "b");
    EXPECT_EQ(clone->GetItem(1, 1), 4);
    EXPECT_EQ(clone->GetProperty("DelayTime"), "9");
    // Emptying the source must not reach the clone, which holds its own items.
    set->Clear();
    EXPECT_EQ(clone->Rows(), 2);
}

// The class is reached through its registered name and must answer for each interface asked of it.
// The set has not been loaded, so its type is still 0.
TEST_F(InMemory, CreatedByIdentifier)
{
    auto object = qlm::createObject("TAL4DataManager.InMemorySet");
    auto dataSet = qlm::query<TALInterfaces::IDataSet>(object);
    ASSERT_TRUE(dataSet);
    EXPECT_EQ(dataSet->IndependentVarsPrefix(), "d");
    EXPECT_EQ(dataSet->DependentVarName(), "D.V.");
    EXPECT_EQ(dataSet->DataSetType(), 0);
    EXPECT_TRUE(qlm::query<TALInterfaces::IExtraSet>(object));
    EXPECT_TRUE(qlm::query<TALInterfaces::IDataSetEventSource>(object));
    EXPECT_TRUE(qlm::createObject("TAL4DataManager.ParseEventArgs"));
}

// Typed records raise what the parse of the same values as text raises.
TEST_F(InMemory, FillFromRowsRaisesTheEventsOfTheTextParse)
{
    parse("1 2 3\n4 5 6\n7 8 9\n", 0);
    // The events of the text parse are copied before the reset, to be compared with those of the
    // typed fill.
    const dstest::EventRecorder parsed = recorder;
    recorder = {};
    ParseEventArgs e;
    // The values come row by row, followed by the number of columns, the labels, the set type and
    // the optional argument object: nine values in three columns make three rows.
    set->FillRows({1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {}, 1, &e);
    EXPECT_EQ(recorder.events, parsed.events);
    EXPECT_EQ(recorder.records.size(), 3u);
    EXPECT_EQ(e.Rows(), 3);
    EXPECT_TRUE(set->IsReady());
    EXPECT_EQ(set->Columns(), 3);
    EXPECT_EQ(set->TerminalCount(), 2);
    EXPECT_EQ(column(2), (std::vector<double>{3, 6, 9}));
    EXPECT_EQ(set->GetLabel(0), "d0");
    EXPECT_EQ(set->GetLabel(2), "D.V.");
    EXPECT_FALSE(set->HasLabels());
}

TEST_F(InMemory, FillFromRowsTakesLabelsWithBlanks)
{
    // The label is written as two literals because a hexadecimal escape takes every hex digit that
    // follows; joined, the E of Employed would become part of the character code.
    set->FillRows({1.5, -2, 3e10, 4}, 2, {"Total\x05" "Employed", "GNP deflator"}, 2);
    EXPECT_TRUE(set->HasLabels());
    EXPECT_EQ(set->GetLabel(0), "Total Employed");
    EXPECT_EQ(set->GetLabel(1), "GNP deflator");
    EXPECT_EQ(set->DataSetType(), 2);
    EXPECT_EQ(column(0), (std::vector<double>{1.5, 3e10}));
}

TEST_F(InMemory, FillFromRowsRefusesWhatIsNoRecordOfNumbers)
{
    // The count of values must be a multiple of the columns, the columns must not be zero, and
    // labels, when given, must match the columns in number.
    EXPECT_EQ(errorOf([&] { set->FillRows({1, 2, 3}, 2, {}, 1); }), 41020);
    EXPECT_EQ(errorOf([&] { set->FillRows({1, 2}, 0, {}, 1); }), 41020);
    EXPECT_EQ(errorOf([&] { set->FillRows({1, 2, 3, 4}, 2, {"a"}, 1); }), 41013);
    recorder = {};
    try {
        // The bad value has index 5. With three columns that is row 5 / 3 + 1 = 2 and column 5 % 3
        // + 1 = 3, counted from 1 as in the message.
        set->FillRows({1, 2, 3, 4, 5, std::nan("")}, 3, {}, 1);
        FAIL() << "accepted";
    } catch (const qlm::Error& error) {
        EXPECT_EQ(error.number(), 41011);
        EXPECT_EQ(error.description(), "Row 2, column 3 holds no number.");
    }
    EXPECT_EQ(recorder.events.back(), "AfterDataLoad");
    EXPECT_FALSE(set->IsReady());
    EXPECT_EQ(errorOf([&] { set->Rows(); }), 41002);
    // Infinity is refused with the same number as NaN.
    EXPECT_EQ(errorOf([&] { set->FillRows({1, HUGE_VAL}, 2, {}, 1); }), 41011);
}

TEST_F(InMemory, FillFromRowsStopsWhenAHandlerCancels)
{
    // Cancelling at index 1 lets two record events through, 0 and 1, and the third record is never
    // announced.
    recorder.onRecord = [](TALInterfaces::IRecordParsedEventArgs& e) { e.setCancel(e.Current() == 1); };
    ParseEventArgs e;
    set->FillRows({1, 2, 3, 4, 5, 6}, 2, {}, 1, &e);
    EXPECT_EQ(recorder.records.size(), 2u);
    EXPECT_EQ(recorder.events.back(), "DataLoadCancelled");
    EXPECT_FALSE(set->IsReady());
    recorder = {};
    recorder.onBeforeLoad = [](TALInterfaces::IParseEventArgs& args) { args.setCancel(true); };
    ParseEventArgs again;
    set->FillRows({1, 2}, 2, {}, 1, &again);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"BeforeDataLoad 1x2"}));
    EXPECT_FALSE(set->IsReady());
}

TEST(InMemoryLarge, FilesReadInBlocksLoadAsTheirText)
{
    // Files of a few megabytes, read in several blocks (the defects past
    // the first, lines longer than a block), against ParseString on the
    // same text: the same rows bit for bit, labels, events, error and text.
    dstest::LocaleScope locale{dstest::english()};
    dstest::MessageCatcher messages;
    qlmtest::TempDir dir;
    for (const auto& c : dstest::largeFiles()) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text();
        qlmtest::writeFile(dir.file("large.csv"), text);
        // Each call builds its own set and recorder, so the two ways of loading share no state;
        // fromFile chooses between Parse and ParseString.
        auto load = [&](bool fromFile) {
            InMemorySet set;
            dstest::EventRecorder recorder;
            set.Subscribe(&recorder);
            std::string description;
            // ParseString works on a copy, so the text stays as written for the other load.
            std::string copy = text;
            const std::int32_t error = errorOf(
                [&] {
                    if (fromFile) {
                        set.Parse(dir.file("large.csv"), 2, c.labels, 1, 0);
                    } else {
                        ParseEventArgs e;
                        set.ParseString(copy, 2, c.labels, 1, 0, &e);
                    }
                },
                &description);
            std::vector<double> items;
            // Items and labels are read after a successful load alone, since the members throw on
            // a set that failed. For a file with a defect the error, its text and the events are
            // what is compared.
            if (error == 0)
                for (std::int32_t r = 0; r < set.Rows(); ++r)
                    for (std::int32_t j = 0; j < set.Columns(); ++j) items.push_back(set.GetItem(j, r));
            std::vector<std::string> labels;
            if (error == 0)
                for (std::int32_t j = 0; j < set.Columns(); ++j) labels.push_back(set.GetLabel(j));
            set.Unsubscribe(&recorder);
            return std::make_tuple(error, description, items, labels, recorder.records, recorder.events);
        };
        const auto fromFile = load(true);
        // The comparison is made inside EXPECT_TRUE, so a difference reports false rather than
        // printing the contents of files of several megabytes.
        EXPECT_TRUE(fromFile == load(false));
    }
}
