// The shared chart functions: limits by category, the row windows of grids
// and data sets, null points, scales and the appearance from configuration.
#include "TAL4BaseControl/shared/SharedChartFunctions.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TestSettings.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/KeyedCollection.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>

using namespace TAL4BaseControl;
using ChartControl::ChartModel;
using qlmtest::errorNumber;
namespace scf = TAL4BaseControl::SharedChartFunctions;

namespace {

using tal4test::Settings;
using tal4test::UsingSettings;

std::shared_ptr<TALInterfaces::IDataSet> dataSet(std::string text)
{
    auto set = qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
    EXPECT_TRUE(set);
    set->ParseString(text, TALInterfaces::sepSpace, false, 1, 0);
    return set;
}

// A set of `rows` rows: column 0 the row index (0-based), column 1 ten times it.
std::shared_ptr<TALInterfaces::IDataSet> countingSet(int rows)
{
    std::string text;
    for (int r = 0; r < rows; ++r) text += std::to_string(r) + " " + std::to_string(r * 10) + "\n";
    return dataSet(text);
}

// A grid of `rows` data rows under a header row; column 0 holds the texts given
// (cycled), column 1 the row number.
std::unique_ptr<QTableWidget> grid(int rows, const std::vector<std::string>& texts = {"1.5"})
{
    auto g = std::make_unique<QTableWidget>(rows, 2);
    g->verticalHeader()->hide();
    for (int r = 0; r < rows; ++r) {
        g->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(texts[static_cast<std::size_t>(r) % texts.size()])));
        g->setItem(r, 1, new QTableWidgetItem(QString::number(r + 1)));
    }
    return g;
}

bool isNull(const ChartModel& chart, int row, int column) { return chart.isNull(row, column); }

std::pair<double, double> yScale(const ChartModel& chart)
{
    const auto& s = chart.Plot().Axis(ChartControl::AxisId::Y).Values;
    return {s.Minimum, s.Maximum};
}

}  // namespace

TEST(SharedChartLimits, ByCategory)
{
    UsingSettings use(std::make_shared<Settings>(std::map<std::string, std::string>{
        {"Results.Charts.MaxRows.FF", "300"},
        {"Results.Charts.MaxRows.LS", "64"},
        {"Data.Grid.MaxRows.CL", "1000"},
        {"Data.Grid.MaxColumns.TS", "40"},
        {"Data.Charts.0.MaxRows.FF", "120"},
        {"Data.Charts.1.MaxRows.TS", "80"},
        {"Data.Charts.1.MaxRows.CL", "8.5"},
    }));
    EXPECT_EQ(scf::GetResultsChartMaxRows(0).toText(), "300");
    EXPECT_EQ(scf::GetResultsChartMaxRows(3).toText(), "64");
    EXPECT_EQ(scf::GetResultsChartMaxRows(10000).toInt32(), 249);
    EXPECT_TRUE(scf::GetResultsChartMaxRows(7).isEmpty());
    EXPECT_EQ(scf::GetDataGridMaxRows(1).toText(), "1000");
    EXPECT_EQ(scf::GetDataGridMaxRows(10000).toInt32(), 500);
    EXPECT_EQ(scf::GetDataGridMaxRows(7).toInt32(), 0);
    EXPECT_EQ(scf::GetDataGridMaxColumns(2).toText(), "40");
    EXPECT_EQ(scf::GetDataGridMaxColumns(10000).toInt32(), 500);
    EXPECT_EQ(scf::GetDataChartMaxRows(0, 0), 120);
    EXPECT_EQ(scf::GetDataChartMaxRows(2, 1), 80);
    EXPECT_EQ(scf::GetDataChartMaxRows(10000, 0), 50);
    EXPECT_EQ(scf::GetDataChartMaxRows(7, 0), 0);
    // A missing key is an error; so is a limit that is no whole number.
    EXPECT_EQ(errorNumber([] { scf::GetResultsChartMaxRows(1); }), 5);
    EXPECT_EQ(errorNumber([] { scf::GetDataChartMaxRows(3, 0); }), 5);
    EXPECT_EQ(errorNumber([] { scf::GetDataChartMaxRows(1, 1); }), 13);
}

TEST(SharedChartLimits, TheShippedConfigurationHoldsEveryKeyThePanelsAsk)
{
    UsingSettings use(Settings::fromFile(tal4test::appConfigPath()));
    for (int category = 0; category <= 3; ++category) {
        SCOPED_TRACE(category);
        EXPECT_GT(scf::GetResultsChartMaxRows(category).toInt32(), 0);
        EXPECT_GT(scf::GetDataGridMaxRows(category).toInt32(), 0);
        EXPECT_GT(scf::GetDataGridMaxColumns(category).toInt32(), 0);
        for (int chartNumber : {0, 1}) {
            EXPECT_GT(scf::GetDataChartMaxRows(category, chartNumber), 0);
            ChartModel chart;
            chart.setColumnCount(2);
            EXPECT_EQ(errorNumber([&] {
                          scf::ApplyChartSettings("Data." + std::to_string(category) + ".Chart." +
                                                      std::to_string(chartNumber),
                                                  chart);
                      }),
                      0);
        }
        ChartModel results;
        results.setColumnCount(2);
        EXPECT_EQ(errorNumber([&] { scf::ApplyChartColours("Results." + std::to_string(category) + ".Chart", results); }),
                  0);
    }
}

TEST(SharedChartGridFill, RowWindowsAndNullPoints)
{
    struct Case {
        const char* name;
        int dataRows;         // grid rows under the header
        int maxRows;
        int trailingRows;
        int top;              // first visible data row (0-based table row)
        int chartRows, first, last;
    } cases[] = {
        {"fits", 10, 50, 0, 0, 10, 1, 10},
        {"fits, two trailing rows", 10, 50, 2, 0, 8, 1, 8},
        {"window from the top row", 100, 20, 0, 0, 20, 1, 20},
        {"window past the end", 100, 20, 1, 90, 20, 91, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = grid(c.dataRows, {qlmtest::local("2.5"), "", "-", "4"});  // as the grid shows it
        if (c.top > 0) {
            g->resize(200, 200);
            g->show();
            g->verticalScrollBar()->setValue(c.top);
            ASSERT_EQ(g->rowAt(0), c.top) << "the grid could not be scrolled";
        }
        ChartModel chart;
        std::int32_t first = -7, last = -7;
        scf::FillChartFromGridColumns(*g, chart, {0, 1}, {1, 2}, c.maxRows, first, last, c.trailingRows);
        EXPECT_EQ(chart.RowCount(), c.chartRows);
        EXPECT_EQ(chart.ColumnCount(), 2);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        const int charted = c.last - c.first + 1;
        for (int k = 1; k <= chart.RowCount(); ++k) {
            const int gridRow = c.first + k - 1;
            if (k > charted) {
                EXPECT_TRUE(isNull(chart, k, 1) && isNull(chart, k, 2)) << k;
                continue;
            }
            // Column 0 cycles 2.5, empty, a dash, 4: the texts that are no number are null points.
            const int phase = (gridRow - 1) % 4;
            EXPECT_EQ(isNull(chart, k, 1), phase == 1 || phase == 2) << k;
            if (phase == 0) {
                EXPECT_EQ(chart.value(k, 1), 2.5);
            }
            EXPECT_EQ(chart.value(k, 2), gridRow) << k;
        }
    }

    // A failure inside (a grid column that is not there) keeps the rows as they were.
    auto g = grid(5);
    ChartModel chart;
    std::int32_t first = -7, last = -7;
    scf::FillChartFromGridColumns(*g, chart, {9}, {1}, 50, first, last, 0);
    EXPECT_EQ(first, -7);
    EXPECT_EQ(last, -7);
    EXPECT_EQ(ChartModel::lockedChart(), nullptr);
}

TEST(SharedChartGridFill, SeriesRangesMarkersAndCaption)
{
    auto g = grid(60, {"3"});
    ChartModel chart;
    chart.setColumnCount(3);
    std::vector<ChartSeriesRange> series{{1, 0, 1, 60, true}, {2, 1, 20, 40, true}, {3, 1, 1, 60, false}};
    scf::FillChartFromGridSeries(*g, chart, series, {12, 60}, 100, "Rows <START> to <END>");
    EXPECT_EQ(chart.ToolTipText(), "Rows 12 to 60");
    EXPECT_EQ(chart.RowCount(), 49);
    EXPECT_EQ(chart.value(1, 1), 3);
    EXPECT_TRUE(isNull(chart, 1, 2));          // row 12 is before series 2's first row
    EXPECT_EQ(chart.value(20 - 11, 2), 20);    // grid row 20
    EXPECT_TRUE(isNull(chart, 41 - 11, 2));    // grid row 41 is past its last
    for (int k = 1; k <= chart.RowCount(); ++k) EXPECT_TRUE(isNull(chart, k, 3)) << "a hidden record";
    EXPECT_FALSE(chart.Plot().SeriesCollection(1).Markers.Show);

    // One row: markers on line, 3D line and area charts, not on a 3D area chart.
    struct Case {
        int type;
        bool markers;
    } cases[] = {{3, true}, {2, true}, {5, true}, {4, false}, {1, false}};
    for (const auto& c : cases) {
        chart.setChartType(c.type);
        scf::FillChartFromGridSeries(*g, chart, series, {30, 30}, 100, "");
        EXPECT_EQ(chart.RowCount(), 1);
        EXPECT_EQ(chart.Plot().SeriesCollection(1).Markers.Show, c.markers) << c.type;
        EXPECT_EQ(chart.Plot().SeriesCollection(3).Markers.Show, c.markers) << c.type;
    }
    EXPECT_EQ(chart.ToolTipText(), "Rows 12 to 60");  // an empty caption leaves the tooltip

    // An error reaches the caller, with the paint lock released.
    std::vector<ChartSeriesRange> broken{{1, 99, 1, 60, true}};
    EXPECT_EQ(errorNumber([&] { scf::FillChartFromGridSeries(*g, chart, broken, {}, 100, ""); }), 9);
    EXPECT_EQ(ChartModel::lockedChart(), nullptr);

    EXPECT_TRUE(scf::IsRowInSeriesRange({2, 0, 5, 9, true}, 5, 2));
    EXPECT_FALSE(scf::IsRowInSeriesRange({2, 0, 5, 9, true}, 10, 2));
    EXPECT_FALSE(scf::IsRowInSeriesRange({2, 0, 5, 9, true}, 7, 1));
    EXPECT_FALSE(scf::IsRowInSeriesRange({2, 0, 5, 9, false}, 7, 2));
}

TEST(SharedChartDataFill, WindowsAndScales)
{
    auto set = countingSet(1000);
    ChartModel chart;
    chart.setColumnCount(1);
    std::int32_t first = 0, last = 0;
    scf::SetChartData(*set, chart, 1, 250, 900, 1000, first, last, 0);
    EXPECT_EQ(first, 900);
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(chart.RowCount(), 250);
    EXPECT_EQ(chart.value(1, 1), 899);
    EXPECT_EQ(chart.value(101, 1), 999);
    EXPECT_TRUE(isNull(chart, 102, 1));
    EXPECT_TRUE(isNull(chart, 250, 1));
    EXPECT_TRUE(chart.Plot().Axis(1).Values.Auto) << "no margin leaves the scale alone";

    struct Case {
        const char* values;
        double margin;
        double minimum, maximum;
    } cases[] = {
        {"2 0\n10 0\n6 0\n", 0.1, 1.8, 11},
        {"-10 0\n-2 0\n", 0.1, -11, -1.8},  // widened outward below zero too
        {"-4 0\n8 0\n", 0.5, -6, 12},
    };
    for (const auto& c : cases) {
        auto s = dataSet(c.values);
        ChartModel one;
        one.setColumnCount(1);
        scf::SetChartData(*s, one, 1, 250, 1, s->Rows(), first, last, c.margin);
        EXPECT_FALSE(one.Plot().Axis(1).Values.Auto);
        EXPECT_DOUBLE_EQ(yScale(one).first, c.minimum) << c.values;
        EXPECT_DOUBLE_EQ(yScale(one).second, c.maximum) << c.values;
    }

    // An empty window leaves the scale alone.
    ChartModel empty;
    empty.setColumnCount(1);
    scf::SetChartData(*set, empty, 1, 250, 1, 0, first, last, 0.1);
    EXPECT_TRUE(empty.Plot().Axis(1).Values.Auto);
    EXPECT_EQ(empty.RowCount(), 0);

    // Data-set rows beyond 16 bits.
    auto large = countingSet(70000);
    ChartModel far;
    far.setColumnCount(1);
    scf::SetChartData(*large, far, 2, 100, 65000, 70000, first, last, 0);
    EXPECT_EQ(first, 65000);
    EXPECT_EQ(last, 65099);
    EXPECT_EQ(far.value(100, 1), 650980);
}

TEST(SharedChartDataFill, UniformAxisAndXYForms)
{
    auto set = dataSet("1 2 3\n4 5 6\n7 8 9\n");
    ChartModel chart;
    std::int32_t first = 0, last = 0;
    scf::SetUniformAxisChartData(*set, chart, 2, 10, 1, 3, first, last);
    EXPECT_EQ(chart.ColumnCount(), 2);
    EXPECT_FALSE(chart.Plot().UniformAxis());
    EXPECT_EQ(chart.value(2, 1), 5);
    EXPECT_EQ(chart.value(2, 2), 6);  // the set's last column
    EXPECT_EQ(last, 3);

    ChartModel xy;
    scf::SetXYChartData(*set, xy, {0, 2}, {1, 2}, 2, 2, 3, first, last, 0.5);
    EXPECT_EQ(xy.ColumnCount(), 2);
    EXPECT_EQ(xy.RowCount(), 2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(xy.value(1, 1), 4);
    EXPECT_EQ(xy.value(2, 2), 9);
    EXPECT_DOUBLE_EQ(yScale(xy).first, 2);     // 4 less half of it
    EXPECT_DOUBLE_EQ(yScale(xy).second, 13.5);  // 9 and half of it
}

TEST(SharedChartScale, FitYAxisToData)
{
    struct Case {
        const char* name;
        std::vector<double> values;  // NaN: a null point
        bool hideSecond;
        double minimum, maximum;
    } cases[] = {
        {"constant 4", {4, 4, 4}, false, 1.96, 6.04},
        {"constant -4 is not inverted", {-4, -4}, false, -6.04, -1.96},
        {"all null", {qQNaN(), qQNaN()}, false, -0.1, 0},
        {"from zero", {0, 10}, false, -0.1, 10.1},
        {"a hidden series counts not", {1, 3}, true, 0.98, 3.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChartModel chart;
        chart.setColumnCount(2);
        chart.setRowCount(static_cast<int>(c.values.size()));
        for (int r = 1; r <= chart.RowCount(); ++r) {
            const double v = c.values[static_cast<std::size_t>(r - 1)];
            chart.DataGrid().SetData(r, 1, std::isnan(v) ? 0 : v, std::isnan(v) ? 1 : 0);
            chart.DataGrid().SetData(r, 2, 1000, c.hideSecond ? 0 : 1);
        }
        chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = c.hideSecond;
        scf::FitYAxisToData(chart);
        EXPECT_FALSE(chart.Plot().Axis(1).Values.Auto);
        EXPECT_NEAR(yScale(chart).first, c.minimum, 1e-12);
        EXPECT_NEAR(yScale(chart).second, c.maximum, 1e-12);
    }
    ChartModel classification;
    classification.setColumnCount(1);
    classification.setRowCount(1);
    classification.DataGrid().SetData(1, 1, 40, 0);
    scf::SetResultsYAxisScale(1, classification);
    EXPECT_EQ(yScale(classification), std::make_pair(-2.0, 3.0));
    scf::SetResultsYAxisScale(0, classification);
    EXPECT_NEAR(yScale(classification).second, 60.4, 1e-12);  // 40 x 1.5 and a margin of 0.4
}

TEST(SharedChartAppearance, ChartTypeListAndResultsStyle)
{
    QComboBox combo;
    combo.addItems({"old", "older"});
    scf::FillChartTypeList(combo);
    ASSERT_EQ(combo.count(), 8);
    const char* texts[] = {"Line", "Area", "Bar", "Step", "3D Line", "3D Area", "3D Bar", "3D Step"};
    const int codes[] = {3, 5, 1, 7, 2, 4, 0, 6};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(combo.itemText(i), texts[i]);
        EXPECT_EQ(combo.itemData(i).toInt(), codes[i]);
    }

    struct Case {
        int category, chartType;
        bool markersOnly;
        int style1, style2;
    } cases[] = {
        {1, 3, true, 11, 10},  // classification on a line chart: diamonds and squares
        {3, 3, true, 11, 10},
        {1, 5, false, 0, 0},
        {0, 3, false, 0, 0},
    };
    for (const auto& c : cases) {
        ChartModel chart;
        chart.setColumnCount(2);
        chart.setChartType(c.chartType);
        scf::ApplyResultsChartStyle(c.category, chart);
        for (int s : {1, 2}) {
            const auto& series = chart.Plot().SeriesCollection(s);
            EXPECT_EQ(series.SeriesPen.Style, c.markersOnly ? 0 : 1) << c.category << " " << c.chartType;
            EXPECT_EQ(series.Markers.Show, c.markersOnly);
            if (c.markersOnly) {
                EXPECT_EQ(series.Points.PointMarker.Style, s == 1 ? c.style1 : c.style2);
                EXPECT_TRUE(series.Points.PointMarker.Visible);
            }
        }
        EXPECT_EQ(chart.Plot().Axis(2).Scale.Hide, !(c.category == 0 || c.category == 2));
    }
}

namespace {

// The keys of one chart prefix with one series.
std::map<std::string, std::string> chartKeys(const std::string& p, int seriesCount)
{
    std::map<std::string, std::string> k{
        {p + ".Background.R", "10"}, {p + ".Background.G", "20"}, {p + ".Background.B", "30"},
        {p + ".VtChAxisIdY.AxisScale.Hide", "0"}, {p + ".VtChAxisIdY.ValueScale.Auto", "0"},
        {p + ".VtChAxisIdY.ValueScale.Maximum", "12.5"}, {p + ".VtChAxisIdY.ValueScale.Minimum", "-0.5"},
        {p + ".VtChAxisIdX.AxisScale.Hide", "1"}, {p + ".SeriesType", "0"},
        {p + ".Wall.R", "1"}, {p + ".Wall.G", "2"}, {p + ".Wall.B", "3"},
        {p + ".Axis.R", "4"}, {p + ".Axis.G", "5"}, {p + ".Axis.B", "6"},
        {p + ".Labels.R", "7"}, {p + ".Labels.G", "8"}, {p + ".Labels.B", "9"},
    };
    for (int i = 1; i <= seriesCount; ++i) {
        const std::string s = p + ".Series." + std::to_string(i);
        k[s + ".ShowLine"] = "1";
        k[s + ".SeriesMarker.Show"] = "1";
        k[s + ".Marker.Size"] = "4.5";
        k[s + ".Marker.Style"] = "9";
        k[s + ".Pen.VtColor.Red"] = "255";
        k[s + ".Pen.VtColor.Green"] = "0";
        k[s + ".Pen.VtColor.Blue"] = "0";
        k[s + ".Pen.Style"] = "1";
        k[s + ".Pen.Width"] = "1.5";
        k[s + ".Position.Hidden"] = "0";
    }
    return k;
}

}  // namespace

TEST(SharedChartAppearance, ApplyChartSettingsReadsEveryKeyInOrder)
{
    auto settings = std::make_shared<Settings>(chartKeys("P", 2));
    UsingSettings use(settings);
    ChartModel chart;
    chart.setColumnCount(2);
    scf::ApplyChartSettings("P", chart);
    EXPECT_EQ(chart.Backdrop().FillColor.Green, 20);
    EXPECT_FALSE(chart.Plot().Backdrop().FillColor.Automatic);
    EXPECT_EQ(chart.Plot().Backdrop().FillColor.Blue, 30);
    EXPECT_EQ(yScale(chart), std::make_pair(-0.5, 12.5));
    EXPECT_TRUE(chart.Plot().Axis(0).Scale.Hide);
    EXPECT_TRUE(chart.Plot().Axis(0).Values.Auto);
    const auto& s = chart.Plot().SeriesCollection(2);
    EXPECT_FLOAT_EQ(s.SeriesPen.Width, 1.5f);
    EXPECT_FLOAT_EQ(s.Points.PointMarker.Size, 4.5f);
    EXPECT_EQ(s.Points.PointMarker.Style, 9);
    // Markers take the series pen: a red pen draws red markers with a red outline.
    EXPECT_EQ(s.Points.PointMarker.FillColor.Red, 255);
    EXPECT_FALSE(s.Points.PointMarker.FillColor.Automatic);
    EXPECT_EQ(s.Points.PointMarker.MarkerPen.Color.Red, 255);
    EXPECT_FLOAT_EQ(s.Points.PointMarker.MarkerPen.Width, 1.5f);
    EXPECT_EQ(chart.Plot().Wall().WallPen.Color.Blue, 3);
    EXPECT_EQ(chart.Plot().Axis(1).AxisPen.Color.Green, 5);
    EXPECT_EQ(chart.Plot().Axis(0).Labels(1).FontColor.Red, 7);

    // Only "1" is true.
    for (const char* text : {"true", "yes", " 1", "1 ", "2"}) {
        settings->set("P.Series.1.Position.Hidden", text);
        scf::ApplyChartSettings("P", chart);
        EXPECT_FALSE(chart.Plot().SeriesCollection(1).SeriesPosition.Hidden) << text;
    }
    settings->set("P.Series.1.Position.Hidden", "1");
    scf::ApplyChartSettings("P", chart);
    EXPECT_TRUE(chart.Plot().SeriesCollection(1).SeriesPosition.Hidden);

    // An automatic Y scale reads no bounds (they may be absent).
    settings->set("P.VtChAxisIdY.ValueScale.Auto", "1");
    settings->erase("P.VtChAxisIdY.ValueScale.Maximum");
    settings->erase("P.VtChAxisIdY.ValueScale.Minimum");
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("P", chart); }), 0);

    // An XY chart styles series 1 only: series 2's keys may be absent.
    settings->set("P.SeriesType", "11");
    for (const char* key : {".ShowLine", ".Pen.Width", ".Position.Hidden"}) settings->erase(std::string("P.Series.2") + key);
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("P", chart); }), 0);
    settings->set("P.SeriesType", "0");
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("P", chart); }), 5);

    // What was set before a failing key stays set.
    auto broken = chartKeys("Q", 1);
    broken["Q.Series.1.Pen.Width"] = "1,5";
    broken.erase("Q.Wall.R");
    settings = std::make_shared<Settings>(broken);
    UsingSettings useBroken(settings);
    ChartModel other;
    other.setColumnCount(1);
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("Q", other); }), 13);
    EXPECT_EQ(other.Plot().SeriesCollection(1).SeriesPen.Color.Red, 255);
    settings->set("Q.Series.1.Pen.Width", "2");
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("Q", other); }), 5);  // the wall key
    settings->set("Q.Background.R", "256");
    EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("Q", other); }), 380);
}

TEST(SharedChartAppearance, TheDataPanelsChartFromTheShippedSettings)
{
    // The data panel's first chart of a classification run over iris, as the
    // panel sets it up, copied to the clipboard as the Copy command does.
    const char* iris = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv";
    if (!std::filesystem::exists(iris)) GTEST_SKIP() << "python3-sklearn's data files are not installed";
    std::string text;
    {
        std::ifstream in(iris);
        std::string line;
        std::getline(in, line);  // counts and class names
        while (std::getline(in, line)) {
            for (char& ch : line)
                if (ch == ',') ch = ' ';
            text += line + "\n";
        }
    }
    auto set = dataSet(text);
    ASSERT_EQ(set->Rows(), 150);
    UsingSettings use(Settings::fromFile(tal4test::appConfigPath()));
    ChartControl::DataChart chart;
    chart.resize(640, 320);
    chart.Chart().setColumnCount(2);
    scf::ApplyChartSettings("Data.1.Chart.1", chart.Chart());
    std::int32_t first = 0, last = 0;
    scf::SetUniformAxisChartData(*set, chart.Chart(), 3, scf::GetDataChartMaxRows(1, 1), 1, set->Rows(), first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 100);
    EXPECT_EQ(chart.Chart().value(1, 2), 0);  // the class of the first flower
    chart.show();
    qlmtest::screenshot(chart, "datachart-data-panel-classification");

    QGuiApplication::clipboard()->clear();
    ClipBoardHelpers::CopyChart(chart);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), chart.size());
}

TEST(SharedChartAppearance, ApplyChartSettingsStopsAtAMissingKeyWithWhatCameBeforeSet)
{
    // The keys are read in order: whatever a missing key stops shows how far it got.
    struct Case {
        const char* missing;
        bool yMaximum;     // the Y maximum was set
        bool seriesType;   // the series type was set
        bool firstPen;     // series 1's pen colour
        bool firstWidth;   // series 1's pen width
        bool firstMarkerPen;  // series 1's markers took its pen
        bool wall;
    } cases[] = {
        {".VtChAxisIdY.ValueScale.Minimum", true, false, false, false, false, false},
        {".VtChAxisIdY.ValueScale.Auto", false, false, false, false, false, false},
        {".SeriesType", true, false, false, false, false, false},
        {".Series.1.Pen.Style", true, true, true, false, false, false},
        {".Series.2.ShowLine", true, true, true, true, true, false},
        {".Wall.G", true, true, true, true, true, false},
        {".Labels.B", true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        auto keys = chartKeys("K", 2);
        keys["K.SeriesType"] = "7";
        keys.erase(std::string("K") + c.missing);
        UsingSettings use(std::make_shared<Settings>(keys));
        ChartModel chart;
        chart.setColumnCount(2);
        EXPECT_EQ(errorNumber([&] { scf::ApplyChartSettings("K", chart); }), 5);
        const auto& s1 = chart.Plot().SeriesCollection(1);
        EXPECT_EQ(chart.Plot().Axis(1).Values.Maximum == 12.5, c.yMaximum);
        EXPECT_EQ(chart.SeriesType() == 7, c.seriesType);
        EXPECT_EQ(s1.SeriesPen.Color.Red == 255, c.firstPen);
        EXPECT_EQ(s1.SeriesPen.Width == 1.5f, c.firstWidth);
        EXPECT_EQ(s1.Points.PointMarker.MarkerPen.Color.Red == 255, c.firstMarkerPen);
        EXPECT_EQ(chart.Plot().Wall().WallPen.Color.Blue == 3, c.wall);
    }
}

#include "TAL4BaseControl/shared/ControlHelpers.h"

TEST(SharedChartBinding, ADataChartIsBoundAndSwitchedLikeTheOtherCharts)
{
    // The results chart keeps its state under a train_/test_ key; switching
    // the set rewrites the third part of its tag as for an "MSChart".
    QWidget panel;
    auto* chart = new ChartControl::DataChart(&panel);
    chart->setProperty("Tag", "results_status;8;train_Chart");
    DataBindingHelpers::BindControls("test", panel);
    EXPECT_EQ(chart->property("Tag").toString(), "results_status;8;test_Chart");
}
