/*
 * Checks the chart model on its own: a grid of cells with null flags, the error numbers for bad
 * positions and counts, labels and series settings, and the change signal. Each test builds fresh
 * charts and drives them through setters and through the references that the model hands out for
 * its grid, plot, series and axes. The update lock belongs to the class and not to one chart, so
 * the test that takes it also releases it with a null pointer before it ends.
 */
#include "ChartControl/ChartModel.h"

#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using ChartControl::ChartModel;
using qlmtest::errorNumber;

namespace {

// Both outputs start at -1, so a GetData that wrote nothing would show up instead of passing for
// the 0.0 and flag 1 of a null cell.
double cell(const ChartModel& chart, int row, int column, std::int16_t* null = nullptr)
{
    double v = -1;
    std::int16_t n = -1;
    chart.DataGrid().GetData(row, column, v, n);
    if (null) *null = n;
    return v;
}

}  // namespace

TEST(ChartModel, CellsAreOneBasedWithANullFlagAndNewCellsAreNull)
{
    ChartModel chart;
    chart.setColumnCount(3);
    chart.setRowCount(4);
    EXPECT_EQ(chart.DataGrid().ColumnCount(), 3);
    EXPECT_EQ(chart.DataGrid().RowCount(), 4);
    std::int16_t null = 0;
    EXPECT_EQ(cell(chart, 4, 3, &null), 0.0);
    EXPECT_EQ(null, 1);

    chart.DataGrid().SetData(1, 1, 2.5, 0);
    chart.DataGrid().SetData(4, 3, -7.25, 0);
    chart.DataGrid().SetData(2, 2, 9.0, 1);  // a null point keeps no value
    EXPECT_EQ(cell(chart, 1, 1, &null), 2.5);
    EXPECT_EQ(null, 0);
    EXPECT_EQ(cell(chart, 4, 3), -7.25);
    EXPECT_EQ(cell(chart, 2, 2, &null), 0.0);
    EXPECT_EQ(null, 1);

    // Growing keeps the cells; the added ones are null; shrinking drops them.
    chart.setRowCount(6);
    chart.setColumnCount(4);
    EXPECT_EQ(cell(chart, 4, 3), -7.25);
    EXPECT_EQ(cell(chart, 1, 1), 2.5);
    cell(chart, 6, 4, &null);
    EXPECT_EQ(null, 1);
    chart.setRowCount(1);
    EXPECT_EQ(cell(chart, 1, 1), 2.5);
    // Back at four rows, cell (4, 3) must be null again and not bring back the -7.25 it held
    // before the shrink.
    chart.setRowCount(4);
    cell(chart, 4, 3, &null);
    EXPECT_EQ(null, 1);
}

TEST(ChartModel, OutOfRangeCellsCountsAndTypesRaise)
{
    ChartModel chart;
    chart.setColumnCount(2);
    chart.setRowCount(2);
    double v = 0;
    std::int16_t n = 0;
    // The cases run in order on one chart. The "too many cells" case makes two calls that share
    // one expected error, so its row count may already have changed; only the column count is
    // compared afterwards.
    struct Case {
        const char* what;
        std::function<void()> call;
        int error;
    } cases[] = {
        {"row 0", [&] { chart.DataGrid().GetData(0, 1, v, n); }, 9},
        {"row 3", [&] { chart.DataGrid().SetData(3, 1, 1.0, 0); }, 9},
        {"column 3", [&] { chart.DataGrid().GetData(1, 3, v, n); }, 9},
        {"series 3", [&] { chart.Plot().SeriesCollection(3); }, 9},
        {"axis 3", [&] { chart.Plot().Axis(3); }, 9},
        {"negative rows", [&] { chart.setRowCount(-1); }, 380},
        {"32768 columns", [&] { chart.setColumnCount(32768); }, 380},
        {"too many cells", [&] { chart.setRowCount(32767); chart.setColumnCount(32767); }, 380},
        {"chart type 8", [&] { chart.setChartType(8); }, 380},
        {"column 0", [&] { chart.setColumn(0); }, 380},
    };
    for (const auto& c : cases) EXPECT_EQ(errorNumber(c.call), c.error) << c.what;
    EXPECT_EQ(chart.ColumnCount(), 2);  // the refused grid left the chart as it was
}

TEST(ChartModel, LabelsFollowTheCurrentColumnAndRowAndSurviveAShrink)
{
    ChartModel chart;
    chart.setColumnCount(3);
    chart.setRowCount(2);
    EXPECT_EQ(chart.columnLabelAt(2), "C2");
    chart.setColumn(2);
    chart.setColumnLabel("Target & model");
    chart.setRow(2);
    chart.setRowLabel("17");
    EXPECT_EQ(chart.ColumnLabel(), "Target & model");
    EXPECT_EQ(chart.rowLabelAt(2), "17");
    chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = true;
    chart.setColumnCount(1);
    // Column 2 was current when the chart shrank to one column, so the current column has to fall
    // back into range.
    EXPECT_EQ(chart.Column(), 1);
    chart.setColumnCount(3);
    EXPECT_EQ(chart.columnLabelAt(2), "Target & model");
    EXPECT_TRUE(chart.Plot().SeriesCollection(2).SeriesPosition.Hidden);
    EXPECT_EQ(chart.Plot().SeriesCount(), 3);
}

TEST(ChartModel, ChangesNotifyAndALockedChartNotifiesOnceOnRelease)
{
    ChartModel chart, other;
    QSignalSpy spy(&chart, &ChartModel::changed);
    chart.setColumnCount(1);
    chart.setRowCount(10);
    chart.setChartType(ChartControl::ChartType::Bar2D);
    // Writing a field through the axis reference must signal just as the three setters do, which
    // makes the fourth change.
    chart.Plot().Axis(ChartControl::AxisId::Y).Values.Auto = false;
    EXPECT_EQ(spy.count(), 4);

    spy.clear();
    ChartModel::LockWindowUpdate(&chart);
    for (int r = 1; r <= 10; ++r) chart.DataGrid().SetData(r, 1, r, 0);
    EXPECT_EQ(spy.count(), 0);
    // One window at a time: locking another releases the first.
    ChartModel::LockWindowUpdate(&other);
    // The ten writes made under the lock arrive as one signal when it moves to the other chart.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(ChartModel::lockedChart(), &other);
    ChartModel::LockWindowUpdate(nullptr);
    EXPECT_EQ(ChartModel::lockedChart(), nullptr);
    EXPECT_EQ(spy.count(), 1);
    const auto before = chart.revision();
    chart.DataGrid().SetData(1, 1, 5, 0);
    EXPECT_GT(chart.revision(), before);
}
