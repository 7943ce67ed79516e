// The data chart widget: every chart type over a real data set (saved as
// screenshots to look at), null points, hidden series, the hit test, the
// point-selected signal and the copy to the clipboard.
#include "ChartControl/DataChart.h"

#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ChartControl;

namespace {

// Where this file can't be opened, iris() returns no rows and the tests that need it skip
// themselves.
const char* const kIris = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv";

// The iris measurements: 150 rows of sepal length, sepal width, petal length,
// petal width and the class.
std::vector<std::vector<double>> iris()
{
    std::vector<std::vector<double>> rows;
    QFile file(QString::fromLatin1(kIris));
    if (!file.open(QIODevice::ReadOnly)) return rows;
    file.readLine();  // the counts and class names
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        // Lines with fewer than five fields, such as a blank last line, are dropped, so callers
        // may index columns 0 to 4 of each row without a check.
        if (fields.size() < 5) continue;
        std::vector<double> row;
        for (const auto& f : fields) row.push_back(f.toDouble());
        rows.push_back(row);
    }
    return rows;
}

// Columns of the data set into the chart, one series each, rows from `first`
// taking every `step`-th.
void chartColumns(ChartModel& chart, const std::vector<std::vector<double>>& data, const std::vector<int>& columns,
                  const QStringList& labels, int rows, int first = 0, int step = 1)
{
    // The counts come first because a current column or row has to lie inside the grid before its
    // label can be set. The helper leaves the last column and row current.
    chart.setColumnCount(static_cast<int>(columns.size()));
    chart.setRowCount(rows);
    for (int c = 1; c <= chart.ColumnCount(); ++c) {
        chart.setColumn(c);
        chart.setColumnLabel(labels[c - 1]);
    }
    // Chart row r reads data row first + (r - 1) * step, counted from 0, and is labelled with that
    // number plus 1. With first 0 and step 10, row 2 reads data[10] and is labelled "11". Nothing
    // checks the index, so the data must reach first + (rows - 1) * step.
    for (int r = 1; r <= rows; ++r) {
        chart.setRow(r);
        chart.setRowLabel(QString::number(first + (r - 1) * step + 1));
        for (int c = 1; c <= chart.ColumnCount(); ++c)
            chart.DataGrid().SetData(r, c, data[static_cast<std::size_t>(first + (r - 1) * step)]
                                               [static_cast<std::size_t>(columns[static_cast<std::size_t>(c - 1)])],
                                     0);
    }
}

// Looks down one pixel column, where x must lie inside the image. The three channel differences
// are added and must stay below the tolerance: (210, 110, 60) against (200, 100, 50) gives 30,
// which matches at 40 but not at 30.
bool hasColour(const QImage& image, int x, const QColor& colour, int tolerance = 40)
{
    for (int y = 0; y < image.height(); ++y) {
        const QColor p = image.pixelColor(x, y);
        if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                std::abs(p.blue() - colour.blue()) <
            tolerance)
            return true;
    }
    return false;
}

}  // namespace

TEST(DataChart, EveryChartTypeOverTheIrisMeasurements)
{
    const auto data = iris();
    if (data.empty()) GTEST_SKIP() << "python3-sklearn's data files are not installed";
    ASSERT_EQ(data.size(), 150u);
    struct Case {
        int type;
        const char* name;
        int rows;
    } cases[] = {
        {ChartType::Line2D, "line", 150}, {ChartType::Area2D, "area", 50},  {ChartType::Bar2D, "bar", 15},
        {ChartType::Step2D, "step", 30},  {ChartType::Line3D, "line3d", 50}, {ChartType::Area3D, "area3d", 50},
        {ChartType::Bar3D, "bar3d", 15},  {ChartType::Step3D, "step3d", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataChart chart;
        chart.resize(720, 360);
        ChartModel& m = chart.Chart();
        // Spreads the chosen rows over the whole data set: 15 rows give a step of 10, so the last
        // one reads data[140].
        const int step = 150 / c.rows;
        chartColumns(m, data, {0, 2, 3}, {"Sepal length", "Petal length", "Petal width"}, c.rows, 0, step);
        m.setChartType(c.type);
        m.setShowLegend(true);
        m.DataGrid().SetData(c.rows / 2, 2, 0, 1);  // one null point: a gap
        chart.show();
        const auto path = qlmtest::screenshot(chart, std::string("datachart-") + c.name);
        EXPECT_TRUE(std::filesystem::exists(path));
        // Each series draws in its own colour.
        const QImage image = chart.renderImage();
        for (int s = 1; s <= 3; ++s) {
            bool found = false;
            // Tries every second pixel column and stops at the first match, so a series passes if
            // its colour shows anywhere, the legend included.
            for (int x = 0; x < image.width() && !found; x += 2) found = hasColour(image, x, seriesColour(s), 30);
            EXPECT_TRUE(found) << "series " << s;
        }
    }
}

TEST(DataChart, ScatterSecondaryAxisMarkersAndColours)
{
    const auto data = iris();
    if (data.empty()) GTEST_SKIP() << "python3-sklearn's data files are not installed";
    {
        DataChart chart;
        chart.resize(560, 420);
        ChartModel& m = chart.Chart();
        chartColumns(m, data, {0, 2, 3}, {"Sepal length", "Petal length", "Petal width"}, 150);
        m.setSeriesType(ChartType::XY);
        m.setShowLegend(true);
        // Taken by reference so that the writes below reach the model's own series and not a copy.
        auto& petalLength = m.Plot().SeriesCollection(2);
        petalLength.ShowLine = false;
        petalLength.Markers = {false, true};
        petalLength.Points.PointMarker = {true, 7, MarkerStyle::FilledDiamond, {}, {}};
        // The colours are set after the brace assignment, which replaces the whole marker and
        // would reset them.
        petalLength.Points.PointMarker.FillColor.Set(214, 39, 40);
        petalLength.Points.PointMarker.MarkerPen.Color.Set(120, 20, 20);
        auto& petalWidth = m.Plot().SeriesCollection(3);
        petalWidth.ShowLine = false;
        petalWidth.Markers = {false, true};
        petalWidth.Points.PointMarker = {true, 6, MarkerStyle::Circle, {}, {}};
        // This chart is only saved as a picture to look at; no pixel of it is checked.
        qlmtest::screenshot(chart, "datachart-xy");
    }
    {
        // Diabetes-like scales on two axes: petal width (0.1 .. 2.5) on the secondary axis.
        DataChart chart;
        chart.resize(640, 320);
        ChartModel& m = chart.Chart();
        // 75 rows at step 2 read data[0] to data[148], which is every other measurement.
        chartColumns(m, data, {0, 3}, {"Sepal length (left)", "Petal width (right)"}, 75, 0, 2);
        m.Plot().SeriesCollection(2).SecondaryAxis = true;
        m.Plot().Axis(AxisId::Y2).Scale.Hide = false;
        // The maximum comes before the minimum here, while yRange returns the pair with the
        // minimum first: {false, 8, 4} reads back as (4.0, 8.0).
        m.Plot().Axis(AxisId::Y).Values = {false, 8, 4};
        m.Backdrop().FillColor.Set(240, 244, 248);
        m.Plot().Backdrop().FillColor.Set(255, 255, 240);
        m.Plot().Wall().WallPen.Color.Set(90, 90, 140);
        m.Plot().Axis(AxisId::X).Labels(1).FontColor.Set(0, 0, 160);
        m.Plot().SeriesCollection(1).SeriesPen = {PenStyle::Solid, 2.5f, {}};
        // Set after the pen as a whole, whose empty last member would otherwise put the default
        // colour back.
        m.Plot().SeriesCollection(1).SeriesPen.Color.Set(0, 128, 0);
        m.Plot().SeriesCollection(1).Markers = {false, true};
        m.Plot().SeriesCollection(1).Points.PointMarker = {true, 6, MarkerStyle::FilledSquare, {}, {}};
        m.setShowLegend(true);
        qlmtest::screenshot(chart, "datachart-secondary-axis");
        EXPECT_EQ(chart.yRange(AxisId::Y), std::make_pair(4.0, 8.0));  // the fixed scale
        // The secondary scale is left automatic, so the check asks only that it encloses the data,
        // not where it ends.
        const auto y2 = chart.yRange(AxisId::Y2);
        EXPECT_LE(y2.first, 0.1);
        EXPECT_GE(y2.second, 2.5);
        const QImage image = chart.renderImage();
        // Pixel (2, 2) lies in the margin outside the plot, so it shows the chart's backdrop and
        // not the plot's (255, 255, 240).
        EXPECT_EQ(image.pixelColor(2, 2), QColor(240, 244, 248));
    }
}

namespace {

// The centre of a row's point of a series, found through the hit test.
QPoint pointOf(const DataChart& chart, int series, int row)
{
    // Scans columns from the left on a grid of two pixels, so the first hit lies at or next to the
    // left edge of the point's area.
    for (int x = 0; x < chart.width(); x += 2)
        for (int y = 0; y < chart.height(); y += 2) {
            const HitInfo hit = chart.hitTest({x, y});
            if (hit.part == ChartPart::Point && hit.series == series && hit.point == row) {
                // From that hit it walks right one pixel at a time at the same height and returns
                // the middle: from 40 to 51 gives x = 45.
                int right = x;
                while (right + 1 < chart.width() && chart.hitTest({right + 1, y}).point == row) ++right;
                return {(x + right) / 2, y};
            }
        }
    // A default QPoint is (0, 0), for which isNull() is true; callers take that as "no such
    // point".
    return {};
}

}  // namespace

TEST(DataChart, NullPointsAndHiddenSeriesDrawNothing)
{
    DataChart chart;
    chart.resize(500, 300);
    ChartModel& m = chart.Chart();
    m.setColumnCount(2);
    m.setRowCount(5);
    for (int r = 1; r <= 5; ++r) {
        m.DataGrid().SetData(r, 1, 2, r == 3 ? 1 : 0);  // a flat series with a gap at row 3
        // The second series falls from 5 to 1, so it would show at other heights than the flat one
        // if hiding it failed.
        m.DataGrid().SetData(r, 2, 6 - r, 0);
    }
    m.Plot().SeriesCollection(2).SeriesPosition.Hidden = true;
    m.Plot().SeriesCollection(1).SeriesPen.Width = 3;
    // A fixed scale from 0 to 4 puts the flat series, at value 2, halfway up the plot for each
    // chart type.
    m.Plot().Axis(AxisId::Y).Values = {false, 4, 0};
    for (int type : {ChartType::Line2D, ChartType::Bar2D, ChartType::Area2D, ChartType::Step2D}) {
        SCOPED_TRACE(type);
        m.setChartType(type);
        const QImage image = chart.renderImage();
        // Rows 2 and 4 are the neighbours of the gap; both must be found, as their midpoint is
        // where row 3 would be drawn.
        const QPoint two = pointOf(chart, 1, 2), four = pointOf(chart, 1, 4);
        ASSERT_FALSE(two.isNull());
        ASSERT_FALSE(four.isNull());
        EXPECT_TRUE(pointOf(chart, 1, 3).isNull());
        // Sampled three pixels to the left of row 2's centre, on the side of row 1, which has a
        // value; to the right lies the gap.
        EXPECT_TRUE(hasColour(image, two.x() - 3, seriesColour(1), 60));
        EXPECT_FALSE(hasColour(image, (two.x() + four.x()) / 2, seriesColour(1), 60)) << "row 3 draws nothing";
        // ASSERT ends the test at the first bad column instead of reporting each one. At tolerance
        // 20 a pixel must be closer to the hidden series' colour to count than in the checks
        // above.
        for (int x = 0; x < image.width(); x += 3) ASSERT_FALSE(hasColour(image, x, seriesColour(2), 20)) << x;
        EXPECT_TRUE(pointOf(chart, 2, 1).isNull());
    }
    EXPECT_EQ(chart.hitTest({1, 1}).part, ChartPart::Backdrop);
    // The middle of the widget is about where row 3 would stand, so the hit there is the bare plot
    // and not a point.
    EXPECT_EQ(chart.hitTest({250, 150}).part, ChartPart::Plot);
}

TEST(DataChart, ClickingAPointSignalsItAndEditCopyPutsThePicture)
{
    DataChart chart;
    chart.resize(400, 300);
    ChartModel& m = chart.Chart();
    m.setColumnCount(1);
    m.setRowCount(4);
    // The values 1, 4, 9 and 16 all differ, so the tooltip text further down can only come from
    // the right row.
    for (int r = 1; r <= 4; ++r) m.DataGrid().SetData(r, 1, r * r, 0);
    m.Plot().SeriesCollection(1).Markers = {false, true};
    chart.show();
    // The window has to be on screen before mouse events are sent to it; this returns false if
    // that takes too long.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QSignalSpy spy(&chart, &DataChart::pointSelected);
    // Find row 4's point, the highest one.
    QPoint where;
    // The break leaves only the inner loop; the outer one ends because where is no longer null.
    for (int x = 0; x < 400 && where.isNull(); ++x)
        for (int y = 0; y < 300; ++y) {
            const HitInfo hit = chart.hitTest({x, y});
            if (hit.part == ChartPart::Point && hit.point == 4) {
                where = {x, y};
                break;
            }
        }
    ASSERT_FALSE(where.isNull());
    // The scan stops on the left edge of the point's area, so the click goes two pixels further
    // in, right and down.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, where + QPoint(2, 2));
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the series first and then the row, both counted from 1.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 4);
    // A click in the margin hits no point, so the count stays at the one signal from before.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(spy.count(), 1);

    // Hovering: the point's series, row and value; elsewhere the chart's own tooltip.
    m.setColumn(1);
    m.setColumnLabel("Squares");
    m.setToolTipText("Rows 1 to 4");
    const auto hover = [&](QPoint at) {
        // Sending the event directly skips the hover delay. sendEvent returns after delivery, so
        // the event can live on the stack and the tooltip text can be read at once.
        QHelpEvent help(QEvent::ToolTip, at, chart.mapToGlobal(at));
        QApplication::sendEvent(&chart, &help);
        return QToolTip::text();
    };
    // "Squares" is the column's label, "R4" the default label of a row that was given none, and 16
    // the value of row 4.
    EXPECT_EQ(hover(where + QPoint(1, 1)), "Squares, R4: 16");
    EXPECT_EQ(hover(QPoint(3, 3)), "Rows 1 to 4");

    // Emptied first, so that a picture already on the clipboard can't pass for the copy.
    QGuiApplication::clipboard()->clear();
    chart.EditCopy();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), chart.size());
}

TEST(DataChart, EmptyAndDegenerateChartsDrawWithoutFailing)
{
    // Only the last case fills in data, and only for its first series; in the others that have
    // cells, they stay null as created.
    struct Case {
        const char* name;
        int columns, rows, type, seriesType;
        bool fixedInverted;
    } cases[] = {
        {"nothing", 0, 0, ChartType::Line2D, 0, false},
        {"columns without rows", 3, 0, ChartType::Bar3D, 0, false},
        {"one null cell", 1, 1, ChartType::Area3D, 0, false},
        {"xy of one column", 1, 4, ChartType::Line2D, ChartType::XY, false},
        {"a fixed scale upside down", 2, 5, ChartType::Step2D, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataChart chart;
        chart.resize(300, 200);
        ChartModel& m = chart.Chart();
        m.setColumnCount(c.columns);
        m.setRowCount(c.rows);
        m.setChartType(c.type);
        m.setSeriesType(c.seriesType);
        m.setShowLegend(true);
        if (c.fixedInverted) {
            for (int r = 1; r <= c.rows; ++r) m.DataGrid().SetData(r, 1, r, 0);
            // Maximum -5 and minimum 5 turn the scale upside down, so the drawing has to cope with
            // a negative span.
            m.Plot().Axis(AxisId::Y).Values = {false, -5, 5};
        }
        const QImage image = chart.renderImage();
        EXPECT_EQ(image.size(), QSize(300, 200));
        // Series 0 means that the hit belongs to no series.
        EXPECT_EQ(chart.hitTest({150, 100}).series, 0);
        // An image of 3 by 2 pixels leaves no room for margins, labels and legend, and its size
        // differs from the widget's.
        const QImage tiny = chart.renderImage(QSize(3, 2));
        EXPECT_EQ(tiny.size(), QSize(3, 2));
    }
}

TEST(DataChart, LabelFormatsWriteTheValueLabels)
{
    struct Case {
        double value;
        const char* format;
        const char* text;
    };
    // The format's own decimal sign is the one written, so 0.5 under "0,0" gives "0,5". The
    // percent form appends the sign without multiplying: 37.4 gives "37%". A value that rounds to
    // zero loses its minus, as -0.04 does, and an empty format takes the general form.
    const Case cases[] = {
        {37.4, "0%", "37%"},   {0.5, "0.0", "0.5"},  {0.5, "0,0", "0,5"},    {1, "0,0", "1,0"},
        {-0.2, "0,0", "-0,2"}, {0, "0.0", "0.0"},    {-0.04, "0.0", "0.0"},  {1.26, "0.0", "1.3"},
        {0, "", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axisLabelText(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.text))
            << c.value << " " << c.format;
}

// Every labelled gridline states the value it stands at: under a format
// of one decimal no step of 0.25 (labelled 0.3 for 0.25) and no step finer
// than 0.1 (0.05, 0.06 and 0.07 all labelled 0.1); the general form keeps
// its finer steps.
TEST(DataChart, AxisTicksAreLabelledWithTheValuesTheyStandAt)
{
    struct Case {
        double minimum, maximum;
        int ticks;
    };
    const Case cases[] = {{-0.2, 1.2, 5}, {-0.2, 1.2, 6}, {0, 1, 4}, {0.04, 0.08, 5}, {0.05, 0.07, 3},
                          {-3.3, 7.1, 9}, {5, 30, 5},    {0, 1, 10}, {-0.2, 1.2, 12}};
    for (const char* format : {"0.0", "0,0", "0%"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(c.minimum) + ".." + std::to_string(c.maximum) +
                         " in " + std::to_string(c.ticks));
            // The tick count is a wish and not a promise: 0 to 1 in 4 gives five ticks in the
            // general form but three under "0.0".
            const auto ticks = axisTicks(c.minimum, c.maximum, c.ticks, QString::fromLatin1(format));
            for (double t : ticks) {
                // The small margin allows for rounding error in ticks built from a step.
                EXPECT_GE(t, c.minimum - 1e-9);
                EXPECT_LE(t, c.maximum + 1e-9);
                QString text = axisLabelText(t, QString::fromLatin1(format));
                text.remove(QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char('.'));
                // Compares the label with the tick itself, so a tick at 0.25 labelled "0.3" fails
                // here.
                EXPECT_DOUBLE_EQ(text.toDouble(), t) << text.toStdString();
            }
            // No two neighbours may share a label. Starting at 1 also covers a scale with no tick
            // or a single one.
            for (std::size_t i = 1; i < ticks.size(); ++i)
                EXPECT_NE(axisLabelText(ticks[i], QString::fromLatin1(format)),
                          axisLabelText(ticks[i - 1], QString::fromLatin1(format)));
        }
    }
    // The general form: quarter steps where they fit.
    EXPECT_EQ(axisTicks(0, 1, 4, QString()), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // One decimal can't state 0.25, so the step widens to 0.5.
    EXPECT_EQ(axisTicks(0, 1, 4, QStringLiteral("0.0")), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(axisTicks(-0.2, 1.2, 6, QStringLiteral("0.0")), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(axisTicks(-0.2, 1.2, 12, QStringLiteral("0.0")).size(), 8u);  // -0.2 to 1.2 by 0.2
}

TEST(DataChart, APercentLabelFormatAndACategoryTitleTakeTheirRoom)
{
    DataChart chart;
    chart.resize(400, 260);
    auto& m = chart.Chart();
    m.setChartType(ChartType::Bar2D);
    m.setRowCount(3);
    m.setColumnCount(1);
    for (int r = 1; r <= 3; ++r) m.DataGrid().SetData(r, 1, 30.0 * r, 0);
    // The lowest row of the widget's middle column that still belongs to the plot.
    auto plotBottom = [&] {
        // Searches upwards from the bottom edge. A point counts as plot too, because the middle
        // column runs through the bar of row 2, which may reach the baseline.
        for (int y = chart.height() - 1; y > 0; --y) {
            const auto part = chart.hitTest(QPoint(chart.width() / 2, y)).part;
            if (part == ChartPart::Plot || part == ChartPart::Point) return y;
        }
        return -1;
    };
    const int without = plotBottom();
    const QImage plain = chart.renderImage();
    m.Plot().Axis(AxisId::X).Title = QStringLiteral("Buckets");
    // Pixel rows count downwards, so a smaller number means that the plot ends higher up to make
    // room for the title.
    EXPECT_LT(plotBottom(), without) << "the title has a line of its own under the labels";
    // The title goes before the format changes, so that the percent sign is the only difference
    // from the plain picture and the plot's bottom can return to where it was.
    m.Plot().Axis(AxisId::X).Title.clear();
    m.Plot().Axis(AxisId::Y).LabelFormat = QStringLiteral("0%");
    EXPECT_NE(chart.renderImage(), plain) << "the value labels carry a percent sign";
    EXPECT_EQ(plotBottom(), without);
}

// A legend placed bottom-left lies in one row under the plot, from the left
// edge, and leaves the right side to the plot; its entries are measured and
// drawn in the legend's own font family.
TEST(DataChart, ALegendAtTheBottomLeftInItsOwnFont)
{
    DataChart chart;
    chart.resize(600, 300);
    ChartModel& m = chart.Chart();
    m.setColumnCount(3);
    m.setRowCount(5);
    const char* const labels[] = {"Target", "Model", "Prediction"};
    for (int c = 1; c <= 3; ++c) {
        m.setColumn(c);
        m.setColumnLabel(QString::fromLatin1(labels[c - 1]));
        for (int r = 1; r <= 5; ++r) m.DataGrid().SetData(r, c, r * c, 0);
    }
    m.setShowLegend(true);
    // Returns the first and last pixel column of the legend at height y, or -1 for both where the
    // legend isn't met.
    const auto legendSpan = [&](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < chart.width(); ++x)
            if (chart.hitTest({x, y}).part == ChartPart::Legend) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    // At the right, centred vertically, by default.
    EXPECT_EQ(chart.hitTest({chart.width() - 30, chart.height() / 2}).part, ChartPart::Legend);
    m.setLegendLocation(LegendLocation::BottomLeft);
    // The same spot as before now belongs to the plot, which has taken over the room at the right.
    EXPECT_EQ(chart.hitTest({chart.width() - 30, chart.height() / 2}).part, ChartPart::Plot);
    int row = -1;
    // Climbs from the bottom edge at x = 20 until the entry of series 1 is hit. If none is found
    // in the lower half, row stays -1 and the assertion below, which wants more than 240, ends the
    // test.
    for (int y = chart.height() - 1; y > chart.height() / 2 && row < 0; --y)
        if (chart.hitTest({20, y}).series == 1) row = y;
    ASSERT_GT(row, chart.height() * 4 / 5) << "the legend at the bottom";
    const auto series = [&](int x) { return chart.hitTest({x, row}).series; };
    const auto [left, right] = legendSpan(row);
    EXPECT_LT(left, 12) << "from the left edge";
    EXPECT_LT(right, chart.width() / 2) << "not across the whole width";
    // A gap between entries reports series 0 and leaves last alone, so an entry with a hole in it
    // counts once: 1, 1, 0, 1, 2 counts two entries.
    int seen = 0, last = 0;
    for (int x = left; x <= right; ++x)
        if (series(x) != 0 && series(x) != last) {
            last = series(x);
            EXPECT_EQ(last, ++seen) << "entries left to right in column order";
        }
    EXPECT_EQ(seen, 3);
    // A wider family gives a wider legend.
    m.setLegendFontName(QStringLiteral("DejaVu Sans Mono"));
    // Takes the chart font's point size, so that only the family differs in the comparison.
    const QFont mono(QStringLiteral("DejaVu Sans Mono"), chart.font().pointSize());
    // If both families measured the same, for instance because one is replaced by the other, the
    // legend's width would prove nothing.
    ASSERT_NE(QFontMetrics(mono).horizontalAdvance("Prediction"), QFontMetrics(chart.font()).horizontalAdvance("Prediction"));
    const int wider = legendSpan(row).second;
    // Which family is wider depends on the default font, so the check compares directions: the
    // legend grows exactly when the three labels together measure wider in the new family.
    EXPECT_EQ(wider > right, QFontMetrics(mono).horizontalAdvance("TargetModelPrediction") >
                                 QFontMetrics(chart.font()).horizontalAdvance("TargetModelPrediction"));
    EXPECT_NE(wider, right);
    chart.show();
    qlmtest::screenshot(chart, "datachart-legend-bottom-left");
}
