// The bar chart: geometry by column count, values, tooltip, state text.
#include "ChartFixtures.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/ColorConverter.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

using namespace qlmtCharts;
using qlmtest::errorNumber;

namespace {

// The colour that the pixel scans search for, after toQColor has turned it into Qt's form.
constexpr std::int32_t kBar = 0x804020;

// Puts a real chart window on the screen for each test and reads the result back from its pixels,
// so painting is tested together with the geometry.
class Bars : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        chart.resize(420, 160);
        chart.setBarColor(kBar);
        chart.show();
        // Painting and sizes are dependable only once the window is exposed; the assertion stops
        // the test here if that does not happen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Paints the whole chart first and drops that image, then returns the plot area alone, so the
    // coordinates used in runs start at the plot's own corner.
    QImage plot()
    {
        chart.grab();
        return chart.PlotArea()->grab().toImage();
    }
    // Runs of bar-coloured pixels along the row y: (start, length).
    std::vector<std::pair<int, int>> runs(int y)
    {
        const QImage img = plot();
        const QRgb bar = toQColor(kBar).rgb();
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < img.width(); ++x) {
            // The match is exact, so pixels of another shade, such as a blended edge, end a run.
            if (img.pixel(x, y) != bar) continue;
            // A run (3, 2) covers x 3 and 4; a hit at 5 makes it (3, 3), while a hit at 7 starts a
            // new one.
            if (!out.empty() && out.back().first + out.back().second == x)
                ++out.back().second;
            else
                out.push_back({x, 1});
        }
        return out;
    }
    BarChart chart;
};

}  // namespace

// Checks the drawing units on both sides of each change of layout: 20 to 21 columns, and 99 to
// 100.
TEST_F(Bars, GeometryByColumnCount)
{
    struct Case {
        std::int32_t columns;
        double scaleWidth, firstX, barWidth, gap;
        bool outlined;
    };
    // Up to 20 columns a bar takes 3 units and a gap of 1, with one more unit in front: 20 columns
    // give 20 * 4 + 1 = 81. From 21 on, bars of 1 unit touch each other, and from 100 on they lose
    // their outline.
    const Case cases[] = {
        {1, 5, 1, 3, 1, true},        {20, 81, 1, 3, 1, true},    {21, 21, 0, 1, 0, true},
        {99, 99, 0, 1, 0, true},      {100, 100, 0, 1, 0, false}, {2000, 2000, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        chart.Reset();
        chart.Init(c.columns, 10, ctMultiVerticalBars, kLongValues);
        const BarChart::BarGeometry g = chart.Geometry();
        EXPECT_EQ(g.scaleWidth, c.scaleWidth) << c.columns;
        EXPECT_EQ(g.firstX, c.firstX) << c.columns;
        EXPECT_EQ(g.barWidth, c.barWidth) << c.columns;
        EXPECT_EQ(g.gap, c.gap) << c.columns;
        EXPECT_EQ(g.outlined, c.outlined) << c.columns;
    }
}

TEST_F(Bars, TwentyColumnsDrawSeparateBarsOfTheirValues)
{
    chart.Init(20, 10, ctMultiVerticalBars, kLongValues);
    std::vector<std::int32_t> values(20, 10);
    // Half of the maximum of 10, so this bar ends at mid height while the others fill the plot.
    values[3] = 5;
    chart.SetLongData(values);
    chart.Redraw();
    // Rows count from the top: h - 3 crosses all the bars near their foot, and h / 4 lies above
    // the one of half height.
    const int h = chart.PlotRect().height();
    EXPECT_EQ(runs(h - 3).size(), 20u);       // near the bottom: every bar, apart
    EXPECT_EQ(runs(h / 4).size(), 19u);       // above half height: bar 3 is missing
}

// Three values for ten columns draw no bar at all, not even the three that are known.
TEST_F(Bars, ShortValueArraysDrawNothing)
{
    chart.Init(10, 10, ctMultiVerticalBars, kDoubleValues);
    chart.SetDoubleData({1, 2, 3});
    chart.Redraw();
    EXPECT_TRUE(runs(chart.PlotRect().height() - 2).empty());
}

// Clear wipes only the picture: the values stay, and the next paint (a
// resize or expose) draws the bars again without a Redraw, also after the
// run panel's Clear and Init of a new set-up.
TEST_F(Bars, ClearWipesThePictureUntilTheNextPaint)
{
    chart.Init(20, 10, ctMultiVerticalBars, kLongValues);
    chart.SetLongData(std::vector<std::int32_t>(20, 10));
    chart.Redraw();
    // Grabs a new image at each call, so it counts what a paint draws at that moment.
    const auto bottomRow = [&] { return static_cast<int>(runs(chart.PlotRect().height() - 3).size()); };
    ASSERT_EQ(bottomRow(), 20);
    chart.Clear();
    EXPECT_TRUE(chart.HasData());
    // Hiding and showing the window brings about an expose without any call to Redraw.
    chart.hide();
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    EXPECT_EQ(bottomRow(), 20) << "an expose after Clear";
    chart.Clear();
    // Init with the same set-up must keep the values, or the resize below would have nothing to
    // draw.
    chart.Init(20, 10, ctMultiVerticalBars, kLongValues);
    chart.resize(440, 160);
    QApplication::processEvents();
    EXPECT_EQ(bottomRow(), 20) << "a resize after Clear and Init";
}

// A maximum of 0 leaves the chart without columns. The horizontal type overrides what the caller
// passes: 7 columns become 1, and double values become long ones.
TEST_F(Bars, InitWithoutMaximumAndTheHorizontalBar)
{
    chart.Init(10, 0, ctMultiVerticalBars, kLongValues);
    EXPECT_EQ(chart.Columns(), 0);
    EXPECT_EQ(chart.MaxValue(), 0);

    chart.Init(7, 5000, ctSingleHorizontal, kDoubleValues);
    EXPECT_EQ(chart.Columns(), 1);
    EXPECT_EQ(chart.ValuesType(), kLongValues);
    chart.setDataPointName("Program size: ");
    chart.SetLongHValue(2500);
    const auto r = runs(chart.PlotRect().height() / 2);
    ASSERT_EQ(r.size(), 1u);
    // 2500 of 5000 is half the width; the 2 pixels allow for rounding and the edge.
    EXPECT_NEAR(r[0].second, chart.PlotRect().width() / 2.0, 2);
    EXPECT_EQ(chart.ToolTipAt({5, chart.PlotRect().height() / 2}), " Program size:  2500 ");

    BarChart fresh;
    // Setting the maximum alone makes no slot for a value, so storing one raises error 9.
    fresh.setMaxValue(10);
    EXPECT_EQ(errorNumber([&] { fresh.SetLongHValue(3); }), 9);
    // A horizontal chart keeps its single column whatever is asked for.
    chart.setColumns(5);
    EXPECT_EQ(chart.Columns(), 1);
}

// The tooltip depends on the height of the bar as well as on the column: the same x gives text
// near the foot and none above the top.
TEST_F(Bars, ToolTipOverABarOnly)
{
    chart.Init(5, 20, ctMultiVerticalBars, kDoubleValues);
    chart.setDataPointName("Fitness: ");
    chart.SetDoubleData({12.5, 20, 20, 20, 20});
    chart.Redraw();
    plot();
    const int w = chart.PlotRect().width(), h = chart.PlotRect().height();
    // Bar 0 spans x 1..4 of 21 units.
    EXPECT_EQ(chart.ToolTipAt({static_cast<int>(2.5 * w / 21), h - 3}), " Fitness: 12.5 ");
    EXPECT_EQ(chart.ToolTipAt({static_cast<int>(2.5 * w / 21), 2}), "");  // above the bar
    EXPECT_EQ(chart.ToolTipAt({static_cast<int>(0.5 * w / 21), h - 3}), "");  // the gap before it
}

// Compares the complete text, which fixes the order of the attributes, the number format and the
// explicit end tags.
TEST_F(Bars, StateTextRoundTrip)
{
    chart.setObjectName("chrtFitnesses");
    // 1000.5 is exact as a float but 0.1 is not, so the text must show the short 0.1 and not the
    // digits of the nearest float.
    chart.Init(6, 1000.5f, ctMultiVerticalBars, kDoubleValues, 0.1f);
    chart.setRoundedCorner(5);
    chart.SetDoubleData({931, 120.25, 0.5, 44, 1e-3, 999});
    const std::string text = chart.ToString();
    EXPECT_EQ(text,
              "<SimpleBarChart name='chrtFitnesses' type='0' valuestype='5' hmargins='0.1' corner='5'>"
              "<datapoints Columns='6' MaxValue='1000.5'><datapoint value='931'></datapoint>"
              "<datapoint value='120.25'></datapoint><datapoint value='0.5'></datapoint>"
              "<datapoint value='44'></datapoint><datapoint value='0.001'></datapoint>"
              "<datapoint value='999'></datapoint></datapoints></SimpleBarChart>");
    BarChart back;
    back.setObjectName("chrtFitnesses");
    back.FromString(text);
    EXPECT_EQ(back.MaxValue(), 1000.5f);  // read as a real, not rounded
    EXPECT_EQ(back.HMarginPercent(), 0.1f);
    EXPECT_EQ(back.RoundedCorner(), 5);
    EXPECT_EQ(back.DoubleValues(), chart.DoubleValues());
    EXPECT_EQ(back.ToString(), text);

    // Without values: the datapoints element is empty and the values stay.
    BarChart empty;
    // Init alone stores no values, so the text has its column count and maximum but no datapoint
    // elements.
    empty.Init(3, 10, ctMultiVerticalBars, kLongValues);
    const std::string none = empty.ToString();
    EXPECT_NE(none.find("<datapoints Columns='3' MaxValue='10'></datapoints>"), std::string::npos) << none;
    // Read into a chart that already holds six values, which must come through unchanged.
    back.FromString(none);
    EXPECT_EQ(back.DoubleValues(), chart.DoubleValues());
    EXPECT_TRUE(back.IsTypeOf(none));
}

// Damaged texts must never raise, neither when read nor when the chart is saved afterwards.
TEST_F(Bars, StateTextsFromAFileAreChecked)
{
    // A name with a quote cannot break the text.
    chart.setObjectName("it's");
    chart.Init(1, 10, ctSingleHorizontal, kLongValues);
    chart.SetLongHValue(4);
    BarChart back;
    back.FromString(chart.ToString());
    EXPECT_EQ(back.LongValues().at(0), 4);

    struct Case {
        const char* what;
        const char* text;
        std::int32_t columns;  // after
    };
    // A column count or maximum that is refused leaves the new chart at 0 columns. The bad value
    // comes later, when the 2 columns have already been taken, so they stay.
    const Case cases[] = {
        {"columns too many", "<SimpleBarChart type='0' valuestype='3'><datapoints Columns='2000000000' MaxValue='5'/></SimpleBarChart>", 0},
        {"negative columns", "<SimpleBarChart type='0' valuestype='3'><datapoints Columns='-5' MaxValue='5'/></SimpleBarChart>", 0},
        {"no maximum", "<SimpleBarChart type='0' valuestype='3'><datapoints Columns='5'/></SimpleBarChart>", 0},
        {"a bad value", "<SimpleBarChart type='0' valuestype='3'><datapoints Columns='2' MaxValue='5'><datapoint value='x'/></datapoints></SimpleBarChart>", 2},
        {"fine", "<SimpleBarChart type='0' valuestype='3'><datapoints Columns='2' MaxValue='5.5'><datapoint value='1'/><datapoint value='2'/></datapoints></SimpleBarChart>", 2},
    };
    for (const Case& c : cases) {
        BarChart b;
        EXPECT_EQ(errorNumber([&] { b.FromString(c.text); }), 0) << c.what;
        EXPECT_EQ(b.Columns(), c.columns) << c.what;
        // Saving must also work from a half-read state, where columns and values may not agree.
        EXPECT_EQ(errorNumber([&] { b.ToString(); }), 0) << c.what;
    }
    // Fewer values than columns (a damaged text): saved as they are, and
    // nothing is drawn from them.
    BarChart shorter;
    shorter.FromString("<SimpleBarChart type='0' valuestype='5'><datapoints Columns='4' MaxValue='9'>"
                       "<datapoint value='1.5'/><datapoint value='2'/></datapoints></SimpleBarChart>");
    EXPECT_EQ(shorter.DoubleValues().size(), 2u);
    const std::string saved = shorter.ToString();
    EXPECT_NE(saved.find("<datapoint value='1.5'></datapoint><datapoint value='2'></datapoint></datapoints>"),
              std::string::npos) << saved;
}

// Reset drops the columns and the values but keeps the look and the identity of the chart, here
// its bar colour and tag.
TEST_F(Bars, DataFieldAndReset)
{
    // The 7 is not kept: the field reads 100 afterwards.
    chart.setDataField(7);
    EXPECT_EQ(chart.DataField(), 100);
    chart.setTag("AllFitnessesChart");
    chart.Init(5, 10, ctMultiVerticalBars, kLongValues);
    chart.SetLongData({1, 2, 3, 4, 5});
    chart.Reset();
    EXPECT_EQ(chart.Columns(), 0);
    EXPECT_FALSE(chart.HasData());
    EXPECT_EQ(chart.BarColor(), kBar);
    EXPECT_EQ(chart.Tag(), "AllFitnessesChart");
}

// Takes one picture for each kind of layout and compares none of them here; the calls only have to
// run through.
TEST_F(Bars, ScreenshotsOfThePopulationCharts)
{
    chart.resize(420, 160);
    chart.setBackColor(0xF8F8F8);
    chart.setRoundedCorner(5);
    chart.Init(500, 1000, ctMultiVerticalBars, kDoubleValues);
    chart.setDataPointName("Fitness: ");
    chart.setBarColor(0x2060C0);
    // One value for each of the 500 columns, since a shorter array would draw nothing. At this
    // count the bars touch and have no outline.
    chart.SetDoubleData(charttest::populationFitness(500));
    chart.Redraw();
    qlmtest::screenshot(chart, "barchart-fitnesses");

    BarChart sizes;
    sizes.resize(420, 160);
    sizes.setRoundedCorner(5);
    // With 16 columns the bars stand apart, in 16 * 4 + 1 = 65 units.
    sizes.Init(16, 45, ctMultiVerticalBars, kLongValues);
    sizes.setBarColor(0x30A030);
    sizes.SetLongData(charttest::populationSizes(16));
    sizes.show();
    qlmtest::screenshot(sizes, "barchart-subprograms");

    BarChart total;
    total.resize(420, 40);
    total.setRoundedCorner(5);
    // The 3 has no effect for the horizontal type, which uses one column; 87 of 135 fills about 64
    // percent of the width.
    total.Init(3, 135, ctSingleHorizontal, kLongValues);
    total.setBarColor(0x0080FF);
    total.SetLongHValue(87);
    total.show();
    qlmtest::screenshot(total, "barchart-programsize");
    SUCCEED();
}
