// The time-series layout in memory and in the run file, and reset and undo.
#include "RunFileHelpers.h"

#include <gtest/gtest.h>

using namespace TAL4DataManager;
using dstest::errorOf;
using dstest::itemsOf;

namespace {

using Rows = std::vector<std::vector<double>>;

// Passes the three values as text, value first and property name second. The text must survive
// until FormatDataAs reads it: the tables below pass "x" and "2,5" here and expect the error only
// from the layout call.
void setShape(TALInterfaces::IDataSet& set, const std::string& t, const std::string& e, const std::string& d)
{
    set.SetProperty(t, "TestingSamples");
    set.SetProperty(e, "EmbeddingDimension");
    set.SetProperty(d, "DelayTime");
}

// x(i) = 10 i.
double x(int i) { return i * 10.0; }

// The locale is fixed for each test because the shape is given as text: under English "2.5" is a
// number and "2,5" is not, whatever the machine's own setting.
class MemoryLayout : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
};

}  // namespace

TEST_F(MemoryLayout, WorkedExamples)
{
    struct Case {
        int n;
        std::string t, e, d;
        Rows rows;
        std::vector<double> testing;
        std::vector<std::string> labels;
    };
    // A row holds e + 1 values spaced d apart, and the next row starts d later: with e = 2 and d =
    // 2, x(1), x(3), x(5) is followed by x(3), x(5), x(7). The row counts fit (n - t) / d - e made
    // whole: (10 - 2) / 1 - 3 = 5, while (10 - 1) / 2 - 2 = 2.5 gives 2. Values that fit no window
    // are dropped, such as x(0) and x(8) in that second case. With e = 0 the single column is
    // labelled "Time Series" instead of "D.V.".
    const std::vector<Case> table = {
        {10, "2", "3", "1",
         {{x(0), x(1), x(2), x(3)}, {x(1), x(2), x(3), x(4)}, {x(2), x(3), x(4), x(5)}, {x(3), x(4), x(5), x(6)},
          {x(4), x(5), x(6), x(7)}},
         {x(8), x(9)},
         {"d0", "d1", "d2", "D.V."}},
        {10, "1", "2", "2", {{x(1), x(3), x(5)}, {x(3), x(5), x(7)}}, {x(9)}, {"d0", "d1", "D.V."}},
        {7, "0", "1", "2", {{x(2), x(4)}, {x(4), x(6)}}, {}, {"d0", "D.V."}},
        {5, "1", "0", "1", {{x(0)}, {x(1)}, {x(2)}, {x(3)}}, {x(4)}, {"Time Series"}},
        // Halves round to even: 2.5 gives 2, 0.5 gives 0.
        {10, "2.5", "3", "1",
         {{x(0), x(1), x(2), x(3)}, {x(1), x(2), x(3), x(4)}, {x(2), x(3), x(4), x(5)}, {x(3), x(4), x(5), x(6)},
          {x(4), x(5), x(6), x(7)}},
         {x(8), x(9)},
         {"d0", "d1", "d2", "D.V."}},
        {7, "0.5", "1", "2", {{x(2), x(4)}, {x(4), x(6)}}, {}, {"d0", "D.V."}},
        // A decimal comma is no number under this locale.
        {10, "2,5", "3", "1", {}, {}, {}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.n);
        auto set = dstest::memorySet(dstest::seriesText(c.n));
        setShape(*set, c.t, c.e, c.d);
        // An empty rows entry marks a case that must raise 41009, so its empty testing and labels
        // lists are not compared.
        if (c.rows.empty()) {
            EXPECT_EQ(errorOf([&] { set->FormatDataAs(1); }), 41009);
            continue;
        }
        ASSERT_TRUE(set->FormatDataAs(1));
        EXPECT_EQ(itemsOf(*set), c.rows);
        std::vector<double> testing;
        // The testing samples are read as column 0 of the extra rows; the column comes first in
        // the call, then the row.
        for (std::int32_t r = 0; r < set->ExtraRows(); ++r) testing.push_back(set->GetExtraItem(0, r));
        EXPECT_EQ(testing, c.testing);
        EXPECT_EQ(set->ExtraExists(), !c.testing.empty());
        for (std::size_t i = 0; i < c.labels.size(); ++i) EXPECT_EQ(set->GetLabel(static_cast<std::int32_t>(i)), c.labels[i]);
    }
}

TEST_F(MemoryLayout, FailuresLeaveTheSetAsItWas)
{
    struct Case {
        int n;
        std::string t, e, d;
        std::int32_t error;  // 0: FormatDataAs answers false
    };
    // Refusal comes in two forms, an exception or a plain false, and callers have to handle both.
    // For n = 5 the count is (5 - 2) / 1 - 3 = 0, which answers false.
    const std::vector<Case> table = {
        {23, "1", "1", "2", 41009},  // k = 10, but the first window would start before the series
        {10, "2", "3", "0", 41009},  // a delay of 0
        {10, "x", "3", "1", 41009},  // no number
        {10, "2", "3", "-1", 0},     // k below 0
        {5, "2", "3", "1", 0},       // k = 0
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.n);
        auto set = dstest::memorySet(dstest::seriesText(c.n));
        setShape(*set, c.t, c.e, c.d);
        // Cleared after setShape, so the flag checked at the end can only come from what follows:
        // even a refused layout leaves the set dirty, though its items are unchanged.
        set->setIsDirty(false);
        const Rows before = itemsOf(*set);
        if (c.error) {
            EXPECT_EQ(errorOf([&] { set->FormatDataAs(1); }), c.error);
        } else {
            EXPECT_FALSE(set->FormatDataAs(1));
        }
        EXPECT_EQ(itemsOf(*set), before);
        EXPECT_FALSE(set->ExtraExists());
        EXPECT_TRUE(set->IsDirty());
    }
}

TEST_F(MemoryLayout, TwoColumnsKeepColumnZeroAndOtherLayoutsRemakeLabels)
{
    auto set = dstest::memorySet("1 100\n2 200\n3 300\n4 400\n5 500\n");
    setShape(*set, "1", "1", "1");
    ASSERT_TRUE(set->FormatDataAs(1));
    // Only column 0 feeds the windows. Of its five values the last is held back for testing,
    // leaving 4 / 1 - 1 = 3 rows, and none of the hundreds appears.
    EXPECT_EQ(itemsOf(*set), (Rows{{1, 2}, {2, 3}, {3, 4}}));
    EXPECT_EQ(set->ExtraColumns(), 2);
    EXPECT_EQ(set->GetExtraItem(0, 0), 5);

    auto labelled = std::make_shared<InMemorySet>();
    std::string text = "a b\n1 2\n";
    labelled->ParseString(text, 0, true, 1, 0);
    EXPECT_EQ(labelled->GetLabel(0), "a");
    // Layout 0 keeps no parsed names: "a" and "b" give way to the generated labels.
    EXPECT_TRUE(labelled->FormatDataAs(0));
    EXPECT_EQ(labelled->GetLabel(0), "d0");
    EXPECT_EQ(labelled->GetLabel(1), "D.V.");

    // SetData makes the time series of the kept testing samples.
    auto series = std::make_shared<InMemorySet>();
    series->SetData(set, 2);
    // The type becomes 5 although 2 was passed to SetData, and the one row is the sample held back
    // above, not a row of the layout.
    EXPECT_EQ(series->DataSetType(), 5);
    EXPECT_EQ(series->Rows(), 1);
    EXPECT_EQ(series->Columns(), 1);
    EXPECT_EQ(series->GetItem(0, 0), 5);
    EXPECT_EQ(series->GetLabel(0), "Time Series");
}

// ------------------------------------------------------------- run file

namespace {

class RunFileLayout : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    qlmtest::TempDir dir;
    // Declared after dir because its initializer needs the folder; members are destroyed in
    // reverse, so the fixture lets go of the connection before the folder object goes.
    std::shared_ptr<Vellumdb::IConnection> connection = dstest::openRunFile(dir.file("run.evx"));

    // Fills a run-file set from a one-column series of n values. Type 1 is stored in the table
    // TrainingSet, type 2 in TestingSet.
    std::shared_ptr<DataSetLite> seriesSet(int n, std::int32_t setType = 1)
    {
        auto set = dstest::runFileSet(connection, setType);
        set->SetData(dstest::memorySet(dstest::seriesText(n)), setType);
        return set;
    }
};

}  // namespace

TEST_F(RunFileLayout, BuildsTheRecordsAndKeepsTheTestingSamples)
{
    auto set = seriesSet(10);
    setShape(*set, "2", "3", "1");
    ASSERT_TRUE(set->FormatDataAs(1));
    const Rows expected = {{x(0), x(1), x(2), x(3)}, {x(1), x(2), x(3), x(4)}, {x(2), x(3), x(4), x(5)},
                           {x(3), x(4), x(5), x(6)}, {x(4), x(5), x(6), x(7)}};
    EXPECT_EQ(itemsOf(*set), expected);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), expected);
    // The held-back samples get a table of their own, one value to a row, and must also be
    // readable through the set's extra items.
    EXPECT_EQ(dstest::tableRows(*connection, "TimeSeriesTestingSet"), (Rows{{x(8)}, {x(9)}}));
    EXPECT_EQ(set->ExtraRows(), 2);
    EXPECT_EQ(set->GetExtraItem(0, 1), x(9));
    EXPECT_TRUE(connection->TableExists("TrainingSetBackup"));
}

TEST_F(RunFileLayout, CopiesValuesExactlyAndWorksOnTheSetsOwnTable)
{
    // The training table is filled first so that a layout of the testing set that wrote to the
    // wrong table would show up in the last check.
    auto training = seriesSet(4, 1);
    const Rows trainingRows = dstest::tableRows(*connection, "TrainingSet");
    auto testing = dstest::runFileSet(connection, 2);
    auto series = std::make_shared<InMemorySet>();
    // Values that need all 17 digits, and a very small one, are compared with ==, so any rounding
    // on the way through the tables fails the test.
    std::string text = "0.1\n0.33333333333333331\n1e-300\n2.7182818284590451\n";
    series->ParseString(text, -1, false, 2, 0);
    testing->SetData(series, 2);
    setShape(*testing, "0", "1", "1");
    ASSERT_TRUE(testing->FormatDataAs(1));
    EXPECT_EQ(dstest::tableRows(*connection, "TestingSet"),
              (Rows{{0.1, 0.33333333333333331}, {0.33333333333333331, 1e-300}, {1e-300, 2.7182818284590451}}));
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), trainingRows);
}

TEST_F(RunFileLayout, AFailingLayoutLeavesTheTablesAsTheyWere)
{
    struct Case {
        int n;
        std::string t, e, d;
    };
    // The second shape gives a count of 0, which the in-memory set answers with false; the
    // run-file set raises 41009 for it as for the others.
    const std::vector<Case> table = {{23, "1", "1", "2"}, {5, "2", "3", "1"}, {10, "1", "1", "0"}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.n);
        auto set = seriesSet(c.n);
        const Rows before = dstest::tableRows(*connection, "TrainingSet");
        setShape(*set, c.t, c.e, c.d);
        EXPECT_EQ(errorOf([&] { set->FormatDataAs(1); }), 41009);
        EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), before);
        EXPECT_EQ(itemsOf(*set), before);
        // The cases share one connection, so a samples table left by an earlier failure would be
        // caught here too.
        EXPECT_FALSE(connection->TableExists("TimeSeriesTestingSet"));
    }
}

TEST_F(RunFileLayout, ResetAndUndoRoundTrip)
{
    // Holds the raw series that a reset copies back into the training table; without a testing set
    // the reset is refused.
    auto testing = seriesSet(10, 2);
    auto training = seriesSet(10, 1);
    setShape(*training, "2", "3", "1");
    ASSERT_TRUE(training->FormatDataAs(1));
    const Rows layout = itemsOf(*training);

    // A reset puts the rows it replaces into the backup, which is what an undo later reads. The
    // backup holds one state only, so a second reset overwrites the layout with raw rows.
    ASSERT_TRUE(training->ResetTimeSeries());
    EXPECT_EQ(training->Columns(), 1);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), dstest::tableRows(*connection, "TestingSet"));
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSetBackup"), layout);
    // A second reset keeps the backup usable.
    ASSERT_TRUE(training->CopyTimeSeries());

    training->UndoReset();
    EXPECT_EQ(training->Columns(), 1);  // the backup held the first reset's rows
    ASSERT_TRUE(training->ResetTimeSeries());

    // From the layout again: reset, then undo restores the layout's shape.
    setShape(*training, "2", "3", "1");
    ASSERT_TRUE(training->FormatDataAs(1));
    ASSERT_TRUE(training->ResetTimeSeries());
    training->UndoCopy();
    EXPECT_EQ(itemsOf(*training), layout);
    EXPECT_EQ(dstest::tableRows(*connection, "TrainingSet"), layout);
    // Undo uses the backup up: its rows go back to the training table and none stay behind.
    EXPECT_TRUE(dstest::tableRows(*connection, "TrainingSetBackup").empty());

    // After ClearReset there is nothing to undo: the table stays.
    ASSERT_TRUE(training->ResetTimeSeries());
    training->ClearUndo();
    training->UndoReset();
    // One column and ten rows are the raw series; had the undo still worked, the layout's four
    // columns and five rows would be back.
    EXPECT_EQ(training->Columns(), 1);
    EXPECT_EQ(training->Rows(), 10);
}

TEST_F(RunFileLayout, ResetWithoutTestingSetChangesNothing)
{
    // No type 2 set is made here, so there is nothing to copy from. Both calls answer false
    // without raising, and neither puts rows in the backup.
    auto training = seriesSet(6, 1);
    const Rows before = itemsOf(*training);
    EXPECT_FALSE(training->ResetTimeSeries());
    EXPECT_FALSE(training->CopyTimeSeries());
    EXPECT_EQ(itemsOf(*training), before);
    EXPECT_TRUE(dstest::tableRows(*connection, "TrainingSetBackup").empty());
}
