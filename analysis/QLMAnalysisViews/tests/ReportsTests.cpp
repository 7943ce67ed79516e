/*
 * Runs the report classes against a real ReportGrid and checks columns, texts, row colours and
 * what reaches the clipboard. A report is tied to a grid by Init, which sets up the columns, gets
 * its data through SetDataSourceVar or SetDataSourceDbl, and shows it at Refresh. Copying reads
 * the report's data and not the grid, so copied numbers can differ from the texts on screen. The
 * tables built at the top give their cells values that reveal which data column a grid column was
 * taken from.
 */
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/Reports.h"
#include "ViewsFixtures.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

using namespace QLMAnalysisViews;
using QLMAnalysis::DoubleGrid;
using QLMAnalysis::VariantGrid;
using viewstest::local;

namespace {

// The row colours come from the shared configuration, so it is installed before each test and
// removed afterwards. GoogleTest builds a new fixture for each test, which gives each one an
// unused grid.
class Reports : public ::testing::Test {
protected:
    void SetUp() override { SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings())); }
    void TearDown() override { SetConfiguration(nullptr); }

    // The clipboard belongs to the whole application and keeps its content between tests, so a
    // test that expects no copy must first put a known text there.
    static std::string clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }
    static void setClipboard(const char* text) { QGuiApplication::clipboard()->setText(QString::fromUtf8(text)); }

    static std::vector<std::string> captions(const ReportGrid& grid)
    {
        std::vector<std::string> out;
        for (const auto& column : grid.Columns()) out.push_back(column.caption);
        return out;
    }
    // The texts as the grid shows them, rounded and with percent signs; the stored values are
    // checked through copies instead.
    static std::vector<std::string> row(const ReportGrid& grid, int r)
    {
        std::vector<std::string> out;
        for (int c = 0; c < grid.columnCount(); ++c) out.push_back(grid.DisplayText(r, c));
        return out;
    }
    // One entry per record; an empty entry means that the row has no colour of its own.
    static std::vector<std::optional<std::uint32_t>> colours(const ReportGrid& grid)
    {
        std::vector<std::optional<std::uint32_t>> out;
        for (int r = 0; r < grid.RecordCount(); ++r) out.push_back(grid.BackColor(r));
        return out;
    }

    ReportGrid grid;
};

// Three buckets of a quantile table (rows 1 to 3, columns 0 to 12).
VariantGrid quantileTable()
{
    VariantGrid t(1, 3, 13);
    // Positive cases out of 8 per bucket. Column 7 holds their share in percent, 8 * 12.5 = 100,
    // then 50 and 12.5, and column 9 the rest up to 100.
    const double positives[] = {8, 4, 1};
    for (int b = 1; b <= 3; ++b) {
        const double pos = positives[b - 1];
        const double values[] = {static_cast<double>(b), 1.0 - 0.25 * b, 0.75 - 0.25 * b, pos, 8 - pos, 8, 8.0 * b,
                                 pos * 12.5, 0, 100 - pos * 12.5, 0, 0, 0};
        for (int c = 0; c < 13; ++c) t.at(b, c) = qlm::Variant(values[c]);
    }
    // The running sum of the positives: 8, 8 + 4 = 12, 12 + 1 = 13.
    t.at(1, 10) = qlm::Variant(8.0);
    t.at(2, 10) = qlm::Variant(12.0);
    t.at(3, 10) = qlm::Variant(13.0);
    return t;
}

// A gains table: row 0 zeros, then two buckets whose column c holds b * 100 + c.
VariantGrid gainsTable()
{
    VariantGrid t(0, 3, 14);
    for (int b = 0; b <= 2; ++b)
        for (int c = 0; c < 14; ++c) t.at(b, c) = qlm::Variant(b == 0 ? 0.0 : b * 100.0 + c);
    // One value with nine decimals, to show that the gains table rounds to eight.
    t.at(1, 5) = qlm::Variant(0.123456789);
    return t;
}

// Per-record ROC rows: record r (from 1) in row r - 1; column c holds a value of its own.
DoubleGrid rocResults(int rows)
{
    DoubleGrid t(0, rows, 16);
    for (int r = 0; r < rows; ++r) {
        // Column 0 is the record id, which the threshold is matched against.
        t.at(r, 0) = r + 1;
        t.at(r, 1) = r % 2;
        t.at(r, 2) = 1.0 - r * 0.125;
        for (int c = 3; c <= 6; ++c) t.at(r, c) = r + c;
        // Columns 7 to 11 hold 0.5, 0.25, 0.1666..., 0.125 and 0.1 in every row, so a shown value
        // tells its source column.
        for (int c = 7; c <= 11; ++c) t.at(r, c) = 0.5 / (c - 6);
        // Columns 12 to 15 drive colours and texts: 12 flags a failed record, 13 is the predicted
        // class, 14 is 1 for a match and 15 is the code of the type. Only record 1 starts as a
        // mismatch.
        t.at(r, 12) = 0;
        t.at(r, 13) = 1 - r % 2;
        t.at(r, 14) = r == 0 ? 0 : 1;
        t.at(r, 15) = r % 4;
    }
    return t;
}

// Per-record probabilities with the most likely classes given.
DoubleGrid probabilities(const std::vector<double>& classes)
{
    DoubleGrid t(0, static_cast<int>(classes.size()), 10);
    for (int r = 0; r < t.RowCount(); ++r) {
        t.at(r, 0) = r + 1;
        // The given class goes into both the target, column 1, and the most likely class, column
        // 7. Tests that need the two to disagree change single cells afterwards.
        t.at(r, 1) = classes[static_cast<std::size_t>(r)];
        t.at(r, 2) = 2.0 - r;
        t.at(r, 3) = 0.5;
        t.at(r, 4) = 1.5;
        t.at(r, 5) = 0.75;
        t.at(r, 6) = 0.25;
        t.at(r, 7) = classes[static_cast<std::size_t>(r)];
        // By default each record matches its target and none has failed.
        t.at(r, 8) = 1;
        t.at(r, 9) = 0;
    }
    return t;
}

}  // namespace

TEST_F(Reports, EightReportsInTabOrderTheFifthShowingTheGainsTable)
{
    auto reports = CreateReports();
    ASSERT_EQ(reports.size(), 8u);
    const std::int32_t indexes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 1 marks a report fed with a VariantGrid, 0 one fed with a DoubleGrid. Data of the other kind
    // is ignored, so a wrong entry would leave a report empty.
    const std::int32_t kinds[] = {1, 0, 0, 1, 1, 1, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(reports[i]->Index(), indexes[i]);
        EXPECT_EQ(reports[i]->ReportDataType(), kinds[i]);
    }
    // The fifth report has no data of its own: what it is given lands in the fourth, and clearing
    // the fourth empties both.
    reports[4]->SetDataSourceVar(gainsTable());
    EXPECT_TRUE(reports[3]->HasData());
    reports[4]->Init(&grid);
    reports[4]->Refresh();
    EXPECT_EQ(grid.RecordCount(), 2);
    EXPECT_EQ(captions(grid)[4], "Total Cases");
    reports[3]->ClearData();
    EXPECT_FALSE(reports[4]->HasData());

    // A delegated report without a target raises an error at Refresh instead of showing nothing.
    DelegatedReport unset;
    EXPECT_THROW(unset.Refresh(), qlm::Error);
}

TEST_F(Reports, QuantileTableColumnsTextsAndCopies)
{
    QuantileReport report;
    report.Init(&grid);
    EXPECT_EQ(captions(grid), (std::vector<std::string>{"Quantile", "Upper Boundary", "Lower Boundary",
                                                         "Positive Cases", "Negative Cases", "Total Cases",
                                                         "Positive Cases %", "Negative Cases %",
                                                         "Cumulative Positives", "Cumulative Positives %"}));
    EXPECT_EQ(grid.Columns()[0].width, 60);
    EXPECT_EQ(grid.Columns()[1].width, 100);
    // Entry i is the data column shown in grid column i. Data columns 6 and 8, the running case
    // count and a column of zeros, are left out, so the numbers drift apart from grid column 6 on.
    EXPECT_EQ(report.ColumnMap(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 7, 9, 10, 11}));

    report.Refresh();  // no data: the columns and no rows
    EXPECT_EQ(grid.RecordCount(), 0);
    EXPECT_EQ(grid.columnCount(), 10);

    report.SetDataSourceDbl(DoubleGrid(0, 2, 16));  // the other kind: ignored
    EXPECT_FALSE(report.HasData());
    report.SetDataSourceVar(quantileTable());
    report.Refresh();
    ASSERT_EQ(grid.RecordCount(), 3);
    // Column 7 already holds percent, so 100 is shown as 100.00% without being multiplied.
    EXPECT_EQ(row(grid, 0), (std::vector<std::string>{"1", local("0.75"), local("0.5"), "8", "0", "8",
                                                       local("100.00%"), local("0.00%"), "8", local("0.00%")}));
    EXPECT_EQ(row(grid, 2)[6], local("12.50%"));
    EXPECT_EQ(grid.BackColor(0), std::nullopt);

    // The whole-table text starts with the captions and carries 100 and 12.5 where the grid shows
    // 100.00% and 12.50%.
    EXPECT_EQ(*report.AllDataText(),
              "Quantile\tUpper Boundary\tLower Boundary\tPositive Cases\tNegative Cases\tTotal Cases\t"
              "Positive Cases %\tNegative Cases %\tCumulative Positives\tCumulative Positives %\r\n" +
                  local("1\t0.75\t0.5\t8\t0\t8\t100\t0\t8\t0\r\n2\t0.5\t0.25\t4\t4\t8\t50\t50\t12\t0\r\n"
                        "3\t0.25\t0\t1\t7\t8\t12.5\t87.5\t13\t0"));
    // The stored percentages, not the texts the grid shows.
    report.CopyColumns({6, 3});
    EXPECT_EQ(clipboard(), "Positive Cases %\r\n" + local("100\r\n50\r\n12.5"));
}

TEST_F(Reports, AQuantileCellThatIsNoNumberLeavesTheTableEmpty)
{
    QuantileReport report;
    report.Init(&grid);
    auto table = quantileTable();
    // One unreadable cell in the middle drops all three rows, not just its own, while the columns
    // stay. The log odds report treats the same text differently and shows it.
    table.at(2, 3) = qlm::Variant("#ERROR");
    report.SetDataSourceVar(table);
    report.Refresh();
    EXPECT_EQ(grid.columnCount(), 10);
    EXPECT_EQ(grid.RecordCount(), 0);
}

TEST_F(Reports, DoubleDataWithTooFewColumnsLeaveTheTableEmpty)
{
    // ROC rows that stop short of the columns the report shows.
    RocReport report;
    report.Init(&grid);
    const DoubleGrid full = rocResults(4);
    // Eight columns end at index 7, but this report shows data columns up to 11 and takes the
    // failure flag from 12.
    DoubleGrid narrow(0, 4, 8);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) narrow.at(r, c) = full.at(r, c);
    report.SetDataSourceDbl(narrow);
    report.Refresh();
    EXPECT_EQ(grid.columnCount(), 10);
    EXPECT_EQ(grid.RecordCount(), 0);
    // The whole rows show again.
    report.SetDataSourceDbl(full);
    report.Refresh();
    EXPECT_EQ(grid.RecordCount(), 4);
}

TEST_F(Reports, GainsTableSkipsRowZeroAndCopiesTotalCasesFromColumnTwelve)
{
    GainsReport report;
    report.Init(&grid);
    EXPECT_EQ(report.ColumnMap(), (std::vector<std::int32_t>{0, 1, 2, 4, 12, 5, 6, 7, 8, 10}));
    // The gains columns carry the data column as item index.
    EXPECT_EQ(grid.Columns()[4].itemIndex, 12);
    report.SetDataSourceVar(gainsTable());
    report.Refresh();
    ASSERT_EQ(grid.RecordCount(), 2);
    // The texts name their source: 112 is bucket 1, data column 12, and stands between 104 and the
    // rounded column 5. Data column 3 would be 103 and is not shown.
    EXPECT_EQ(row(grid, 0), (std::vector<std::string>{"100", "101", "102", "104", "112", local("0.12345679"), "106",
                                                       "107", "108", "110"}));
    report.CopyColumns({4});
    EXPECT_EQ(clipboard(), "Total Cases\r\n112\r\n212");
    // The first line holds the captions, so the first bucket begins two characters after the first
    // line break.
    const auto all = *report.AllDataText();
    EXPECT_EQ(all.substr(all.find("\r\n") + 2, 4), "100\t");  // bucket 1 first, never row 0
}

TEST_F(Reports, LogOddsShowsAndCopiesTheErrorText)
{
    LogOddsReport report;
    report.Init(&grid);
    VariantGrid table(1, 2, 11);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 11; ++c) table.at(r, c) = qlm::Variant(r * 10.0 + c);
    table.at(2, 9) = qlm::Variant("#ERROR");
    report.SetDataSourceVar(table);
    report.Refresh();
    ASSERT_EQ(grid.RecordCount(), 2);
    // The error text survives in the shown text, in the stored value and in the copy.
    EXPECT_EQ(grid.DisplayText(1, 9), "#ERROR");
    EXPECT_EQ(grid.Value(1, 9).toText(), "#ERROR");
    // Row 1 holds 10 + c, so column 6 is 16 and is shown as a percentage.
    EXPECT_EQ(grid.DisplayText(0, 6), local("16.00%"));
    report.CopyColumns({9});
    EXPECT_EQ(clipboard(), "Log Odds\r\n19\r\n#ERROR");
}

TEST_F(Reports, RocRowsThresholdColourWinsOverTheErrorColour)
{
    RocReport report;
    report.Init(&grid);
    auto data = rocResults(4);
    // The flag is in column 12; row 1 holds record 2, because rows count from 0 and ids from 1.
    data.at(1, 12) = 1;  // record 2 failed
    data.at(2, 12) = 1;  // record 3 failed and is the threshold
    report.SetDataSourceDbl(data);
    report.Refresh();
    // Before SetThresholdId no row is the threshold row.
    EXPECT_EQ(colours(grid), (std::vector<std::optional<std::uint32_t>>{std::nullopt, viewstest::kErrorColour,
                                                                         viewstest::kErrorColour, std::nullopt}));
    // The argument is a record id and not a row: id 3 is row 2. That record has also failed, so it
    // shows which colour wins once both apply.
    report.SetThresholdId(3);
    EXPECT_EQ(grid.BackColor(2), viewstest::kErrorColour);  // nothing changes before the next Refresh
    report.Refresh();
    EXPECT_EQ(colours(grid), (std::vector<std::optional<std::uint32_t>>{std::nullopt, viewstest::kErrorColour,
                                                                         viewstest::kThresholdColour, std::nullopt}));
    // This report rounds to 15 decimals, not to 8 as the gains table does. The last three texts
    // come from data columns 8, 9 and 11.
    EXPECT_EQ(row(grid, 0), (std::vector<std::string>{"1", "0", "1", "3", "4", "5", "6", local("0.25"),
                                                       local("0.166666666666667"), local("0.1")}));
    report.CopyColumns({7});
    EXPECT_EQ(clipboard(), "Sensitivity\r\n" + local("0.25\r\n0.25\r\n0.25\r\n0.25"));
    report.CopyColumns({8});
    // The caption with its line break takes 15 characters and the number 17, so 32 cover exactly
    // the first value.
    EXPECT_EQ(clipboard().substr(0, 32), "1-Specificity\r\n" + local("0.166666666666667"));
}

TEST_F(Reports, CutoffTypesMatchesAndWholeClasses)
{
    CutoffReport report;
    report.Init(&grid);
    // Data column 8 is shown before 7, so the two must not be put in rising order.
    EXPECT_EQ(report.ColumnMap(), (std::vector<std::int32_t>{0, 1, 2, 8, 7, 9, 10, 11, 13, 14, 15}));
    auto data = rocResults(5);
    data.at(4, 15) = 7;  // a code outside 0 to 3
    // The grid shows the predicted class as a whole number, and 0.5 rounds to the even 0. The copy
    // below still gives 0.5.
    data.at(3, 13) = 0.5;
    report.SetDataSourceDbl(data);
    report.SetThresholdId(1);
    report.Refresh();
    ASSERT_EQ(grid.RecordCount(), 5);
    EXPECT_EQ(grid.BackColor(0), viewstest::kThresholdColour);
    EXPECT_EQ(row(grid, 0)[9], "Wrong");
    EXPECT_EQ(row(grid, 1)[9], "OK");
    EXPECT_EQ(row(grid, 3)[8], "0");  // halves to even
    report.CopyColumns({10});
    // Codes 0 to 3 become names. The fifth record's code 7 has none, so its line is empty and the
    // text ends with a line break.
    EXPECT_EQ(clipboard(), "Type\r\nTrue Pos.\r\nTrue Neg.\r\nFalse Pos.\r\nFalse Neg.\r\n");
    report.CopyColumns({8});
    EXPECT_EQ(clipboard(), "Predicted Class\r\n1\r\n0\r\n1\r\n" + local("0.5") + "\r\n1");
    const auto all = *report.AllDataText();
    // Cuts out the second line, between the first and the second line break; the 2 skips the two
    // characters of the first.
    EXPECT_EQ(all.substr(all.find("\r\n") + 2, all.find("\r\n", all.find("\r\n") + 2) - all.find("\r\n") - 2),
              local("1\t0\t1\t0.25\t0.5\t0.166666666666667\t0.125\t0.1\t1\tWrong\t") + "True Pos.");
}

TEST_F(Reports, ClassSwitchMarksTheLastRowOfEachClassTheLastTwoRowsIncluded)
{
    struct Case {
        std::vector<double> classes;
        std::vector<bool> marked;
    };
    // A row is marked when the next row has another class. The last row has no next row and stays
    // unmarked, so {1, 0, 1} marks rows 0 and 1, and a table with a single class marks none.
    for (const Case& c : std::initializer_list<Case>{{{1, 1, 0, 0, 0}, {false, true, false, false, false}},
                                                     {{1, 1, 1, 1, 0}, {false, false, false, true, false}},
                                                     {{1, 1, 1}, {false, false, false}},
                                                     {{1, 0, 1}, {true, true, false}}}) {
        // The two reports must follow the same rule. Both use the one grid in turn, so Init has to
        // replace the columns left by the report before.
        for (int kind = 0; kind < 2; ++kind) {
            std::unique_ptr<TableReport> report;
            if (kind == 0) report = std::make_unique<LogisticFitReport>();
            else report = std::make_unique<ConfMatrixReport>();
            report->Init(&grid);
            report->SetDataSourceDbl(probabilities(c.classes));
            report->Refresh();
            ASSERT_EQ(grid.RecordCount(), static_cast<int>(c.classes.size()));
            for (int r = 0; r < grid.RecordCount(); ++r)
                EXPECT_EQ(grid.BackColor(r) == viewstest::kSwitchColour, c.marked[static_cast<std::size_t>(r)])
                    << "kind " << kind << " row " << r;
        }
    }
}

TEST_F(Reports, ConfusionMatrixTypesAndTheSwitchColourWinningOverTheThreshold)
{
    ConfMatrixReport report;
    report.Init(&grid);
    // 999 is no data column. The type shown there is worked out from the target in column 1 and
    // the match flag in column 8.
    EXPECT_EQ(report.ColumnMap(), (std::vector<std::int32_t>{0, 1, 2, 5, 6, 7, 8, 999}));
    // The type follows target and flag alone. Target 1 gives True Pos. on a match and False Neg.
    // otherwise; target 0 gives True Neg. on a match and False Pos. otherwise. Record 3 is
    // therefore a false positive although its most likely class is 0 as well.
    auto data = probabilities({1, 1, 0, 0});
    data.at(0, 9) = 1;   // record 1 failed
    data.at(2, 8) = 0;   // record 3: target 0, wrong
    data.at(3, 1) = 1;   // record 4: target 1, matched
    data.at(3, 8) = 0;   //            ... and then wrong
    report.SetDataSourceDbl(data);
    // Record 2 is both the threshold and the last row of class 1, which puts the two colours in
    // competition.
    report.SetOptimalModelThresholdId(2);
    report.Refresh();
    EXPECT_EQ(colours(grid), (std::vector<std::optional<std::uint32_t>>{viewstest::kErrorColour,
                                                                         viewstest::kSwitchColour, std::nullopt,
                                                                         std::nullopt}));
    EXPECT_EQ(row(grid, 0), (std::vector<std::string>{"1", "1", "2", local("0.75"), local("0.25"), "1", "OK",
                                                       "True Pos."}));
    EXPECT_EQ(row(grid, 2)[7], "False Pos.");
    EXPECT_EQ(row(grid, 3)[7], "False Neg.");
    report.CopyColumns({7});
    EXPECT_EQ(clipboard(), "Type\r\nTrue Pos.\r\nTrue Pos.\r\nFalse Pos.\r\nFalse Neg.");
    report.CopyColumns({3});
    EXPECT_EQ(clipboard(), "Probability[1]\r\n" + local("0.75\r\n0.75\r\n0.75\r\n0.75"));

    // The one combination not covered above: target 0 with a match.
    auto once = probabilities({0});
    once.at(0, 1) = 0;
    report.SetDataSourceDbl(once);
    report.Refresh();
    EXPECT_EQ(row(grid, 0)[7], "True Neg.");
}

TEST_F(Reports, AMissingColourItemShowsTheColumnsAndNoRows)
{
    auto settings = viewstest::colourSettings();
    // With one colour component gone the colour cannot be read. Refresh does not pass that error
    // on to its caller; it leaves the columns and shows no rows.
    settings.erase("LogisticRegression.Grid.RowColor.CalculationError.G");
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
    RocReport report;
    report.Init(&grid);
    report.SetDataSourceDbl(rocResults(3));
    report.Refresh();
    EXPECT_EQ(grid.columnCount(), 10);
    EXPECT_EQ(grid.RecordCount(), 0);
}

TEST_F(Reports, CopiesWithoutDataLeaveTheClipboardAlone)
{
    // A known text that any unwanted copy would overwrite.
    setClipboard("earlier");
    RocReport report;
    report.Init(&grid);
    report.CopyAllData();
    report.CopyColumns({0});
    report.CopyColumns({});
    EXPECT_EQ(clipboard(), "earlier");
    // There is no Refresh before the copies below: they work from the data as soon as it is set.
    report.SetDataSourceDbl(rocResults(2));
    report.CopyColumns({42});  // no such column
    EXPECT_EQ(clipboard(), "earlier");
    report.CopyColumns({0, 5});  // only the first element counts
    EXPECT_EQ(clipboard(), "Id\r\n1\r\n2");
}

TEST_F(Reports, DataChangedAfterRefreshShowsOnlyAtTheNextRefresh)
{
    LogisticFitReport report;
    report.Init(&grid);
    report.SetDataSourceDbl(probabilities({1, 0}));
    report.Refresh();
    // The grid still shows the two records of the last Refresh. Neither new data nor ClearData
    // reaches it by itself.
    report.SetDataSourceDbl(probabilities({1, 1, 1}));
    EXPECT_EQ(grid.RecordCount(), 2);
    report.ClearData();
    EXPECT_EQ(grid.RecordCount(), 2);
    report.Refresh();  // no data: the grid keeps what it shows
    EXPECT_EQ(grid.RecordCount(), 2);
}

TEST_F(Reports, OneHundredThousandRecordsAreReadOnDemand)
{
    LogisticFitReport report;
    report.Init(&grid);
    std::vector<double> classes(100000, 1.0);
    // Only the last record differs, so the class switch falls on row 99998, and text and colour
    // are both checked at the far end of the table.
    classes.back() = 0;
    report.SetDataSourceDbl(probabilities(classes));
    report.Refresh();
    ASSERT_EQ(grid.RecordCount(), 100000);
    EXPECT_EQ(grid.DisplayText(99999, 0), "100000");
    EXPECT_EQ(grid.BackColor(99998), viewstest::kSwitchColour);
}
