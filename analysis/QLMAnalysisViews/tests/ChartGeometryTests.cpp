// The picture charts' geometry without a widget: where the curves, points,
// marks and labels of each chart land for small result tables, the helpers
// they share, and the faults their drawing must not have.

#include "QLMAnalysisViews/ChartGeometry.h"
#include "QLMAnalysisViews/ChartsHelper.h"
#include "ViewsFixtures.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>

#include <cmath>

using namespace QLMAnalysisViews;
using namespace QLMAnalysisViews::Charts;
using viewstest::local;

namespace {

// Six pixels a character, thirteen a line.
const Measure kMeasure{[](const QString& text) { return 6.0 * static_cast<double>(text.size()); }, 13};
// Large enough for margins, labels and plot, so a drawing on it is not the empty one of a control
// that is too small.
const QSizeF kControl(600, 320);

// Builds a result table whose rows count from first and whose columns count from 0. The width
// comes from the first row, so there must be at least one row and none may be longer than the
// first.
QLMAnalysis::DoubleGrid doubles(std::int32_t first, const std::vector<std::vector<double>>& rows)
{
    QLMAnalysis::DoubleGrid g(first, static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows.at(0).size()));
    // List row r lands in grid row first + r: with first = 1, the second list fills row 2.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            g.at(first + static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)) = rows[r][c];
    return g;
}

// A table with rows first to first + rows - 1 and its cells not yet filled: variants(1, 2, 2) has
// rows 1 and 2. Tests set just the cells they need, and the width alone decides whether a chart
// accepts it.
QLMAnalysis::VariantGrid variants(std::int32_t first, std::int32_t rows, std::int32_t columns)
{
    return QLMAnalysis::VariantGrid(first, rows, columns);
}

// Keeps the order of the labels, which matters below: in several charts element 0 of the x labels
// is the right end of the axis and the last element the left end.
std::vector<QString> texts(const std::vector<Text>& labels)
{
    std::vector<QString> out;
    for (const auto& l : labels) out.push_back(l.text);
    return out;
}

// Picks a curve out of the drawing by its colour, in drawing order. This works only while the
// colour a test assigns differs from those of the other lines in that chart.
std::vector<Line> linesOf(const Drawing& d, Rgb colour)
{
    std::vector<Line> out;
    for (const auto& l : d.plotLines)
        if (l.color == colour) out.push_back(l);
    return out;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Checks the number format, column bounds, scaling to 0..1 and chart colours that the geometries
// build on.
TEST(ChartsHelper, AxisValuesEquationsBoundsAndScaling)
{
    // One decimal is the rule, so 0.26 rounds to 0.3. 1234567.8 would need nine characters and
    // switches to the exponent form.
    EXPECT_EQ(ChartsHelper::FormatAxisValue(0.26), local("0.3"));
    EXPECT_EQ(ChartsHelper::FormatAxisValue(1234567.8), local("1.23E+06"));
    EXPECT_EQ(ChartsHelper::FormatAxisValue(-3.5), local("-3.5"));
    EXPECT_EQ(ChartsHelper::FormatAxisValue(123456.7), local("123456.7"));  // eight characters stay fixed
    // A negative intercept is put in brackets, so that the plus sign is not followed directly by a
    // minus.
    EXPECT_EQ(ChartsHelper::EquationText(2, -1, 0.5), local("y = 2x + (-1)\r\nRS = 0.5"));
    EXPECT_EQ(ChartsHelper::EquationText(2, 1, 0.5), local("y = 2x + 1\r\nRS = 0.5"));

    // A single row is enough for bounds; its minimum and maximum are then equal, which callers
    // must expect before dividing by the range.
    ChartBounds b;
    EXPECT_TRUE(ChartsHelper::GetColumnBounds(doubles(0, {{4, 7}}), b, 0, 1));
    EXPECT_EQ(b.MinX, 4);
    EXPECT_EQ(b.MaxX, 4);
    EXPECT_EQ(b.MinY, 7);
    EXPECT_EQ(b.MaxY, 7);
    // On failure the bounds do not keep the 4 and 7 of the call before: x falls back to 0 and 1.
    EXPECT_FALSE(ChartsHelper::GetColumnBounds(QLMAnalysis::DoubleGrid{}, b, 0, 1));
    EXPECT_EQ(b.MinX, 0);
    EXPECT_EQ(b.MaxX, 1);
    // One text cell among numbers makes the whole column fail, even though row 1 alone would have
    // given bounds.
    auto v = variants(1, 2, 2);
    v.at(1, 0) = qlm::Variant(1.0);
    v.at(2, 0) = qlm::Variant("#ERROR");
    EXPECT_FALSE(ChartsHelper::GetVariantColumnBounds(v, b, 0, 0));
    EXPECT_FALSE(ChartsHelper::GetColumnBounds(doubles(0, {{4, 7}}), b, 0, 5)) << "a column the array lacks";

    // Scaling is (v - min) / (max - min): with 2 and 4 as the ends, 3 becomes (3 - 2) / 2 = 0.5.
    // The value passed along is scaled in place by the same range, and the other column is copied
    // unchanged.
    QLMAnalysis::DoubleGrid scaled;
    double value = 3;
    ChartsHelper::NormalizeColumn(doubles(0, {{2, 9}, {4, 9}, {3, 9}}), scaled, value, 0);
    EXPECT_EQ(scaled.at(0, 0), 0);
    EXPECT_EQ(scaled.at(1, 0), 1);
    EXPECT_EQ(scaled.at(2, 0), 0.5);
    EXPECT_EQ(scaled.at(2, 1), 9);
    EXPECT_EQ(value, 0.5);
    // Here the range is 0 and cannot be divided by, so both the column and the value passed along
    // keep their numbers.
    value = 7;
    ChartsHelper::NormalizeColumn(doubles(0, {{5}, {5}}), scaled, value, 0);
    EXPECT_EQ(scaled.at(1, 0), 5) << "equal values stay unscaled";
    EXPECT_EQ(value, 7);
    // The variant form uses its third argument as output only: it receives the place of zero on
    // the scaled axis, (0 - (-1)) / (3 - (-1)) = 0.25. The 42 put in beforehand has no effect.
    QLMAnalysis::VariantGrid vs;
    double zero = 42;
    auto w = variants(1, 2, 1);
    w.at(1, 0) = qlm::Variant(-1.0);
    w.at(2, 0) = qlm::Variant(3.0);
    ChartsHelper::NormalizeVariantColumn(w, vs, zero, 0);
    EXPECT_EQ(zero, 0.25);
    EXPECT_EQ(vs.at(2, 0).toDouble(), 1);
    // A grid without rows raises an error instead of returning an empty result, unlike the bounds
    // functions, which return false.
    EXPECT_EQ(qlmtest::errorNumber([&] { ChartsHelper::NormalizeColumn(QLMAnalysis::DoubleGrid{}, scaled, value, 0); }), 9);

    // Without a configuration: white and black; with one, its two colours.
    QObject chart;  // any object with the two properties takes them
    // With no configuration set the helper must fall back to defaults rather than fail.
    SetConfiguration(nullptr);
    ChartsHelper::ApplyChartColors(chart);
    EXPECT_EQ(chart.property("BackColor").toUInt(), 0xFFFFFFu);
    EXPECT_EQ(chart.property("ForeColor").toUInt(), 0u);
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(std::map<std::string, std::string>{
        {"LogisticRegression.Charts.Background.R", "250"}, {"LogisticRegression.Charts.Background.G", "240"},
        {"LogisticRegression.Charts.Background.B", "230"}, {"LogisticRegression.Charts.Frame.R", "1"},
        {"LogisticRegression.Charts.Frame.G", "2"}, {"LogisticRegression.Charts.Frame.B", "3"}}));
    ChartsHelper::ApplyChartColors(chart);
    // Red is the lowest byte, green is multiplied by 256 and blue by 65536, so the colour reads
    // blue-green-red in hexadecimal. The frame colour goes to ForeColor.
    EXPECT_EQ(chart.property("BackColor").toUInt(), 250u + 240u * 256 + 230u * 65536);
    EXPECT_EQ(chart.property("ForeColor").toUInt(), 1u + 2u * 256 + 3u * 65536);
    // Cleared again because the configuration outlives this test.
    SetConfiguration(nullptr);
}

// Two separate outcomes: empty means that there is no room and nothing at all is drawn,
// invalidData that the axes are drawn but the table cannot be.
TEST(ChartFrame, ASmallControlDrawsNothingAndTooFewColumnsShowInvalidData)
{
    ROCChartGeometry roc;
    roc.SetNeutralData();
    // The size is the only reason for the empty drawing, since neutral data has been set and would
    // otherwise be drawn.
    const Drawing tiny = roc.Draw(QSizeF(60, 40), kMeasure);
    EXPECT_TRUE(tiny.empty);
    EXPECT_TRUE(tiny.plotLines.empty());
    EXPECT_TRUE(tiny.surfaceLines.empty());
    EXPECT_TRUE(roc.Draw(QSizeF(0, 0), kMeasure).empty);

    // Each chart given rows with too few columns: "Invalid Data", no curve, nothing read beyond the array.
    roc.SetDataSource(doubles(0, {{0, 0, 0}, {1, 1, 1}}));
    // These rows have three columns, while the true- and false-positive rates are read from
    // columns 8 and 9.
    Drawing d = roc.Draw(kControl, kMeasure);
    EXPECT_TRUE(d.invalidData);
    EXPECT_TRUE(d.plotLines.empty());
    EXPECT_EQ(d.yLabels.size(), 11u) << "the axes stay";

    GainsChartGeometry gains;
    // Ten columns are too few because the gains chart takes its x values from column 13.
    gains.SetDataSource(variants(0, 3, 10));
    EXPECT_TRUE(gains.Draw(kControl, kMeasure).invalidData);
    LiftChartGeometry lift;
    lift.SetDataSource(variants(0, 3, 3));
    EXPECT_TRUE(lift.Draw(kControl, kMeasure).invalidData);
    CutoffChartGeometry cutoff;
    cutoff.SetDataSource(doubles(0, {{1, 0.5}, {2, 0.5}}));
    EXPECT_TRUE(cutoff.Draw(kControl, kMeasure).invalidData);
    LogisticFitChartGeometry fit;
    // The probability would be in column 5, beyond the three given here.
    fit.SetDataSource(doubles(0, {{0, 0, 1}, {0, 0, 2}}));
    EXPECT_TRUE(fit.Draw(kControl, kMeasure).invalidData);
    TrendlineChartGeometry trend;
    // Every cell holds a number, so the refusal can come only from the missing columns and not
    // from an empty or text cell.
    auto t = variants(1, 2, 3);
    for (int r = 1; r <= 2; ++r)
        for (int c = 0; c < 3; ++c) t.at(r, c) = qlm::Variant(static_cast<double>(r));
    trend.SetDataSource(t);
    EXPECT_TRUE(trend.Draw(kControl, kMeasure).invalidData);
}

// Follows rates from the table through plot coordinates to pixels of the control, with a gap row
// in the middle.
TEST(ROCChartGeometry, RatesLandInsideThePlotAndRowsOfMinusOneLeaveGaps)
{
    ROCChartGeometry roc;
    roc.ROCColor = 0x0000FF;
    roc.DiagonalColor = 0x808080;
    // Builds a row of the ROC table with the true-positive rate in column 8 and the false-positive
    // rate in column 9; the other cells stay 0.
    auto row = [](double tpr, double fpr) {
        std::vector<double> r(16, 0.0);
        r[8] = tpr;
        r[9] = fpr;
        return r;
    };
    roc.SetDataSource(doubles(0, {row(0, 0), row(0, 1), row(0.5, -1), row(1, 0), row(1, 1)}));
    roc.SetAUC(0.75);
    const Drawing d = roc.Draw(kControl, kMeasure);
    ASSERT_FALSE(d.invalidData);
    // Five rows could give four segments. A row with a rate of -1 starts none, so row 2 drops out
    // and three remain.
    const auto curve = linesOf(d, 0x0000FF);
    // Rows 0 -> 1, 1 -> 2 (into the gap row), no segment from row 2, 3 -> 4.
    ASSERT_EQ(curve.size(), 3u);
    // Segments are stored in plot coordinates and toControl turns them into pixels. The scale is
    // slightly wider than the data, so a rate of 1 lands at 0.995 of the width and a true-positive
    // rate of 0 at 0.997 of the height, just inside the edges.
    const QPointF end = d.toControl(curve[0].to);  // a false-positive rate of 1, a true-positive rate of 0
    EXPECT_NEAR(end.x(), d.plot.left() + 0.995 * d.plot.width(), 1e-9);
    EXPECT_NEAR(end.y(), d.plot.top() + 0.997 * d.plot.height(), 1e-9);
    // The margin lies only on the right and at the bottom; at the left and top the curve touches
    // the plot's edge exactly.
    const QPointF top = d.toControl(curve[2].from);  // rates 0 and 1: the left and top edges
    EXPECT_NEAR(top.x(), d.plot.left(), 1e-9);
    EXPECT_NEAR(top.y(), d.plot.top(), 1e-9);
    EXPECT_EQ(linesOf(d, 0x808080).size(), 1u);
    EXPECT_TRUE(linesOf(d, 0x808080)[0].dotted);
    EXPECT_EQ(d.legend.stats.at(0).second, QStringLiteral("0") + QString::fromStdString(local(".75")));
    EXPECT_EQ(texts(d.yLabels).front(), q(local("0.0")));
    EXPECT_EQ(texts(d.yLabels).back(), q(local("1.0")));
    EXPECT_EQ(texts(d.xLabels)[3], q(local("0.7"))) << "element j reads (10 - j) / 10";

    // The plot is square and a second drawing makes no further labels.
    EXPECT_EQ(d.plot.width(), d.plot.height());
    EXPECT_EQ(roc.Draw(kControl, kMeasure).xLabels.size(), 11u);
    // One row: only the diagonal.
    roc.SetDataSource(doubles(0, {row(0.2, 0.1)}));
    // A segment needs two rows, so a single one adds no curve, yet it does not count as invalid
    // data.
    EXPECT_EQ(roc.Draw(kControl, kMeasure).plotLines.size(), 1u);
}

// The curve comes from SetDataSource and the simulated points from AddDataSource. The points are
// placed on the curve's x range, so the curve data has to come first, and new curve data discards
// them.
TEST(LogisticFitChartGeometry, EveryDummyPointIsDrawnTheShareCountsAllRowsAndTheAxisRunsFrom0To1)
{
    LogisticFitChartGeometry fit;
    fit.OneColor = 0x00FF00;
    fit.ZeroColor = 0x0000FF;
    fit.LineColor = 0xFF0000;
    // The curve: model output (column 2) and probability (column 5) between 0.2 and 0.8.
    fit.SetDataSource(doubles(0, {{1, 1, 4, 0, 0, 0.8, 0.2}, {2, 0, 2, 0, 0, 0.5, 0.5}, {3, 0, 0, 0, 0, 0.2, 0.8}}));
    Drawing d = fit.Draw(kControl, kMeasure);
    ASSERT_FALSE(d.invalidData);
    // A top of 1 with a height of -1 makes y grow upwards. The range is fixed at 0 to 1 and does
    // not shrink to the 0.2 to 0.8 found in the data.
    EXPECT_EQ(d.scale, QRectF(0, 1, 1, -1)) << "the first drawing after new data uses 0 to 1 too";
    EXPECT_EQ(texts(d.yLabels).back(), q(local("1.0")));
    EXPECT_EQ(texts(d.yLabels)[5], q(local("0.5")));
    // The labels show the raw model output, while the line ends below are scaled: 4 becomes 1 and
    // 0 stays 0. In this chart the x labels run from left to right.
    EXPECT_EQ(texts(d.xLabels).front(), q(local("0.0")));
    EXPECT_EQ(texts(d.xLabels).back(), q(local("4.0")));
    const auto curve = linesOf(d, 0xFF0000);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].from, QPointF(1, 0.8));
    EXPECT_EQ(curve[1].to, QPointF(0, 0.2));
    // Kept as a baseline, so that the share mark can later be recognised as exactly one extra line
    // on the surface.
    const std::size_t surfaceMarks = d.surfaceLines.size();

    // Four simulated points, the last a simulated one: all four are drawn.
    fit.ShowDummyPoints = true;
    // Each row holds probability, model output and a flag. The output is scaled by the curve's
    // range of 0 to 4, so the last row lands at x = 0, y = 0.3; its flag of 0 gives it OneColor.
    fit.AddDataSource(doubles(0, {{0.9, 4, 1}, {0.1, 3, 0}, {0.6, 1, 1}, {0.3, 0, 0}}));
    d = fit.Draw(kControl, kMeasure);
    ASSERT_EQ(d.plotDots.size(), 4u);
    EXPECT_EQ(d.plotDots.back().at, QPointF(0, 0.3));
    EXPECT_EQ(d.plotDots.back().color, 0x00FF00u);
    EXPECT_TRUE(d.legend.entries[0].visible);
    // The share mark: two of four rows are simulated zeros.
    ASSERT_EQ(d.surfaceLines.size(), surfaceMarks + 1);
    const Line mark = d.surfaceLines.back();
    // The mark divides the distance from the control's top to the plot's bottom edge, not just the
    // plot's height. Two of the four rows carry flag 1, which puts it at half that distance, on
    // the right edge of the plot.
    EXPECT_EQ(mark.from.y(), (d.plot.top() + d.plot.height()) * 2 / 4);
    EXPECT_EQ(mark.from.x(), d.plot.left() + d.plot.width());

    // Hidden points keep the curve and the mark; a single row is drawn and marked too.
    fit.ShowDummyPoints = false;
    // ShowDummyPoints affects only the dots and their legend entry; the mark depends on the data
    // being present.
    d = fit.Draw(kControl, kMeasure);
    EXPECT_TRUE(d.plotDots.empty());
    EXPECT_FALSE(d.legend.entries[0].visible);
    EXPECT_EQ(d.surfaceLines.size(), surfaceMarks + 1);
    fit.ShowDummyPoints = true;
    fit.AddDataSource(doubles(0, {{0.5, 2, 1}}));
    d = fit.Draw(kControl, kMeasure);
    EXPECT_EQ(d.plotDots.size(), 1u);
    // The only row carries flag 1, so the share is 1 / 1 and the mark sits at the plot's bottom
    // edge.
    EXPECT_EQ(d.surfaceLines.back().from.y(), d.plot.top() + d.plot.height());
    // An empty array is refused and leaves no mark.
    EXPECT_EQ(qlmtest::errorNumber([&] { fit.AddDataSource(QLMAnalysis::DoubleGrid{}); }), 9);
    d = fit.Draw(kControl, kMeasure);
    EXPECT_EQ(d.surfaceLines.size(), surfaceMarks);
    // New curve data hides the points until they come again.
    fit.SetDataSource(doubles(0, {{1, 1, 4, 0, 0, 0.8}, {2, 0, 2, 0, 0, 0.5}}));
    // The old points were scaled by the old curve's range and would stand in the wrong place over
    // the new one.
    EXPECT_FALSE(fit.PointsPresent());
    EXPECT_TRUE(fit.Draw(kControl, kMeasure).plotDots.empty());
}

// Checks the ideal curve at two overall rates, then the treatment of rows without a bucket number
// and of the empty state.
TEST(GainsChartGeometry, TheIdealCurveReachesAHundredAtTheOverallRate)
{
    GainsChartGeometry gains;
    gains.OptimumColor = 0x00FFFF;
    gains.LiftColor = 0x0000FF;
    // Three rows of 14 columns: column 0 is the bucket number, 13 the x value, 9 the y value, and
    // the last row's column 8 the overall rate. Row 0 is left unfilled and plots as the origin.
    auto table = [](double rate, double secondBucket) {
        auto t = variants(0, 3, 14);
        t.at(1, 0) = qlm::Variant(secondBucket);
        t.at(1, 13) = qlm::Variant(50.0);
        t.at(1, 9) = qlm::Variant(80.0);
        t.at(2, 0) = qlm::Variant(2.0);
        t.at(2, 13) = qlm::Variant(100.0);
        t.at(2, 9) = qlm::Variant(100.0);
        t.at(2, 8) = qlm::Variant(rate);
        return t;
    };
    gains.SetDataSource(table(0.3, 1));
    Drawing d = gains.Draw(kControl, kMeasure);
    ASSERT_FALSE(d.invalidData);
    const auto ideal = linesOf(d, 0x00FFFF);
    // The ideal curve consists of 100 segments, each one percent wide. At a rate of 0.3 it climbs
    // to x / 0.3, so the segment ending at 30 reaches 100 and those after it run flat.
    ASSERT_EQ(ideal.size(), 100u);
    EXPECT_EQ(ideal[0].from, QPointF(0, 0));
    EXPECT_NEAR(ideal[29].to.x(), 30, 1e-12);
    // The height comes from a division, so it is compared with a tolerance; from the next segment
    // on it is capped and exactly 100.
    EXPECT_NEAR(ideal[29].to.y(), 100, 1e-4);
    EXPECT_EQ(ideal[30].from.y(), 100);
    EXPECT_EQ(ideal[99].to, QPointF(100, 100));
    // The curve starts at the origin, with a dot on every row.
    const auto curve = linesOf(d, 0x0000FF);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].from, QPointF(0, 0));
    EXPECT_EQ(d.plotDots.size(), 3u);
    EXPECT_EQ(texts(d.xLabels), (std::vector<QString>{"0", "90", "80", "70", "60", "50", "40", "30", "20", "10", "100"}));
    EXPECT_EQ(texts(d.yLabels).back(), QStringLiteral("100"));

    // This rate falls between two whole percents: at 30 the curve stands at 30 / 0.305 = 98.36,
    // and at 31 it would pass 100 and is capped.
    gains.SetDataSource(table(0.305, 1));
    d = gains.Draw(kControl, kMeasure);
    const auto steep = linesOf(d, 0x00FFFF);
    EXPECT_NEAR(steep[30].from.y(), 98.36, 0.01);
    EXPECT_EQ(steep[30].to.y(), 100);

    // A row numbered -1 starts no segment and gets no dot; the segment into it stays.
    gains.SetDataSource(table(0.3, -1));
    d = gains.Draw(kControl, kMeasure);
    // Row 1 is marked -1, so only the segment from row 0 to row 1 is left of the two, and only
    // rows 0 and 2 have dots.
    EXPECT_EQ(linesOf(d, 0x0000FF).size(), 1u);
    EXPECT_EQ(d.plotDots.size(), 2u);
    // The empty state: one dot at the origin and no ideal curve.
    gains.SetNeutralData();
    d = gains.Draw(kControl, kMeasure);
    EXPECT_FALSE(d.invalidData);
    EXPECT_TRUE(linesOf(d, 0x00FFFF).empty());
    EXPECT_EQ(d.plotDots.back().at, QPointF(0, 0));
}

// Column 0 is the x value and the other columns are series, with -1 for no value. SetColor and
// SeriesColor take the column number of a series.
TEST(LiftChartGeometry, TheTopFollowsTheLargestLiftAndTheFirstDrawingHasNoNumbers)
{
    LiftChartGeometry lift;
    lift.SetColor(3, 0x0000FF);
    lift.SetColor(9, 0x123456);  // no such series: nothing is written
    EXPECT_EQ(lift.SeriesColor(9), 0u);
    auto t = variants(0, 3, 5);
    const double rows[3][5] = {{0, 1, 2.5, -1, -1}, {50, 1, 2.5, 3, 2}, {100, 1, 2.5, 1, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) t.at(r, c) = qlm::Variant(rows[r][c]);
    lift.SetDataSource(t);
    // The axis leaves a tenth of headroom above the largest lift, 3 * 1.1 = 3.3, and its lower end
    // stays at 0 although the table contains -1.
    EXPECT_NEAR(lift.Bounds().MaxY, 3.3, 1e-12);
    EXPECT_EQ(lift.Bounds().MinY, 0);
    Drawing d = lift.Draw(kControl, kMeasure);
    for (const auto& label : d.yLabels) EXPECT_TRUE(label.text.isEmpty()) << "the very first drawing";
    // The same geometry is drawn again without new data; from this drawing on the y labels carry
    // their numbers.
    d = lift.Draw(kControl, kMeasure);
    EXPECT_EQ(texts(d.yLabels).back(), q(local("3.3")));
    EXPECT_EQ(texts(d.yLabels).front(), q(local("0.0")));
    EXPECT_EQ(texts(d.xLabels).front(), QStringLiteral("100"));
    EXPECT_EQ(texts(d.xLabels).back(), QStringLiteral("0"));
    EXPECT_NEAR(d.scale.top(), 3.3, 1e-12);
    // Row 0 starts no lift segment; the first visible one starts at row 1.
    const auto curve = linesOf(d, 0x0000FF);
    // Three rows could give two segments; the one from row 0 drops out because series 3 is -1
    // there.
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].from, QPointF(50, 3));
    // The table without data: the neutral scale, no series.
    lift.SetNeutralData();
    // Neutral data replaces the old table and its range, so the top no longer follows the 3.3
    // above.
    d = lift.Draw(kControl, kMeasure);
    EXPECT_TRUE(d.plotLines.empty());
    EXPECT_EQ(texts(d.yLabels).back(), q(local("10.0")));
    EXPECT_EQ(texts(d.xLabels).front(), QStringLiteral("100"));
}

// Scaling the model values also has to scale the optimum, whichever of the two arrives first. Each
// pass of the loop uses a fresh chart, so nothing carries over from the other order.
TEST(CutoffChartGeometry, TheOptimumLandsInTheMiddleWhicheverCallComesFirst)
{
    // Column 0 is the model value and columns 1 to 4 are four curves. The optimum of 3 scales to
    // (3 - 2) / (4 - 2) = 0.5, the middle of the plot.
    auto table = doubles(0, {{2, 1, 0, 1, 0}, {3, 0.6, 0.5, 0.5, 0.4}, {4, 0, 1, 0, 1}});
    for (bool optimumFirst : {true, false}) {
        CutoffChartGeometry cutoff;
        cutoff.OCPColor = 0x00FFFF;
        cutoff.ShowOCP = true;
        if (optimumFirst) cutoff.SetOptimumModelValue(3);
        cutoff.SetDataSource(table);
        if (!optimumFirst) cutoff.SetOptimumModelValue(3);
        // If the optimum were scaled again, 0.5 would be taken for a raw value below 2 and the
        // line would leave the middle.
        cutoff.SetDataSource(table);  // a second hand-over does not scale it again
        const Drawing d = cutoff.Draw(kControl, kMeasure);
        ASSERT_FALSE(d.invalidData);
        const auto line = linesOf(d, 0x00FFFF);
        ASSERT_EQ(line.size(), 1u);
        EXPECT_NEAR(d.toControl(line[0].from).x(), d.plot.left() + d.plot.width() / 2, 1e-9) << optimumFirst;
        // The getter still answers the raw value that was set, not the scaled 0.5 used for
        // drawing.
        EXPECT_EQ(cutoff.OptimumModelValue(), 3);
        EXPECT_EQ(texts(d.xLabels).back(), q(local("2.0")));
        EXPECT_EQ(texts(d.xLabels).front(), q(local("4.0")));
        EXPECT_EQ(texts(d.yLabels)[1], q(local("0.1")));
        // Three rows give two segments for each of the four curves, plus the optimum's line.
        EXPECT_EQ(d.plotLines.size(), 1u + 2 * 4);
    }
    // Unchecking "Show OMT" removes the line; after Reset the x labels read 0.0 and 10.0.
    CutoffChartGeometry cutoff;
    cutoff.SetDataSource(table);
    // ShowOCP is left at its default here, so only the 2 * 4 curve segments are drawn.
    EXPECT_EQ(cutoff.Draw(kControl, kMeasure).plotLines.size(), 8u);
    cutoff.SetNeutralData();
    const Drawing empty = cutoff.Draw(kControl, kMeasure);
    EXPECT_EQ(texts(empty.xLabels).back(), q(local("0.0")));
    EXPECT_EQ(texts(empty.xLabels).front(), q(local("10.0")));
    // In the empty state only the two ends of the axis carry a text.
    EXPECT_EQ(texts(empty.xLabels)[2], QString());
}

// Log odds may be negative or missing and scores may run either way, so the axis, the points and
// the inverted flag are checked apart.
TEST(SlopeChartGeometry, NegativeValuesPutZeroOnTopAndAnErrorBucketOnlySkipsItsPoint)
{
    // Builds one row per given log odds, with rows counting from 1. High and low scores run in
    // opposite directions, so the side on which bucket 1 lands shows which score column was used.
    auto table = [](const std::vector<qlm::Variant>& logOdds) {
        auto t = variants(1, static_cast<std::int32_t>(logOdds.size()), 11);
        for (std::int32_t r = 1; r <= t.RowCount(); ++r) {
            t.at(r, 0) = qlm::Variant(static_cast<double>(r));
            t.at(r, 1) = qlm::Variant(static_cast<double>(10 * r));       // high scores 10, 20, 30
            t.at(r, 2) = qlm::Variant(static_cast<double>(100 - 10 * r));  // low scores 90, 80, 70
            t.at(r, 9) = logOdds[static_cast<std::size_t>(r - 1)];
            t.at(r, 10) = qlm::Variant(-1.0 * r);
        }
        return t;
    };
    SlopeChartGeometry slope;
    slope.LogOddsColor = 0x0000FF;
    slope.SetDataSource(table({qlm::Variant(-0.5), qlm::Variant(-2.0), qlm::Variant(-3.5)}));
    Drawing d = slope.Draw(kControl, kMeasure);
    ASSERT_FALSE(d.invalidData);
    // All values are negative, so the axis is stretched up to 0 instead of ending at the largest
    // value, -0.5.
    EXPECT_EQ(texts(d.yLabels).back(), q(local("0.0")));
    EXPECT_EQ(texts(d.yLabels).front(), q(local("-3.5")));
    EXPECT_EQ(d.plotDots.size(), 3u);
    EXPECT_EQ(d.plotLines.size(), 2u);

    slope.SetDataSource(table({qlm::Variant(-0.5), qlm::Variant("#ERROR"), qlm::Variant(-3.5)}));
    d = slope.Draw(kControl, kMeasure);
    EXPECT_FALSE(d.invalidData) << "one bucket without log odds does not blank the chart";
    ASSERT_EQ(d.plotDots.size(), 2u);
    // The second dot is now bucket 3: its high score of 30 is the top of 10 to 30 and scales to 1,
    // while y keeps its raw value.
    EXPECT_EQ(d.plotDots[1].at, QPointF(1, -3.5));
    // Still two lines, as with three valid buckets: the missing log odds cost a dot but no
    // segment.
    EXPECT_EQ(d.plotLines.size(), 2u);

    // Inverted before or after the data: the points stand over the low scores, 90 to the right.
    for (bool invertedFirst : {true, false}) {
        SlopeChartGeometry s;
        if (invertedFirst) s.SetEquationValues(2, -1, 0.5, true);
        s.SetDataSource(table({qlm::Variant(1.0), qlm::Variant(0.5), qlm::Variant(2.0)}));
        if (!invertedFirst) s.SetEquationValues(2, -1, 0.5, true);
        d = s.Draw(kControl, kMeasure);
        // The low scores run from 70 to 90, so bucket 1 with 90 scales to (90 - 70) / 20 = 1. Over
        // the high scores its 10 would have scaled to 0.
        EXPECT_EQ(d.plotDots[0].at.x(), 1) << invertedFirst;
        EXPECT_EQ(texts(d.xLabels).back(), q(local("70.0")));
        EXPECT_EQ(texts(d.xLabels).front(), q(local("90.0")));
        EXPECT_EQ(d.equation.text, q(local("y = 2x + (-1)\r\nRS = 0.5")));
    }
    // The empty state: 10.0 and 20.0 across, 0.0 up, nothing plotted, no "Invalid Data".
    slope.SetNeutralData();
    d = slope.Draw(kControl, kMeasure);
    EXPECT_FALSE(d.invalidData);
    EXPECT_TRUE(d.plotDots.empty());
    EXPECT_EQ(texts(d.xLabels).back(), q(local("10.0")));
    EXPECT_EQ(texts(d.xLabels).front(), q(local("20.0")));
    EXPECT_EQ(texts(d.yLabels).back(), q(local("0.0")));
}

// The x position depends on both the data and the inverted flag of the regression, so a change of
// either has to place the points anew.
TEST(TrendlineChartGeometry, ResetLabelsCallOrderAndEqualScores)
{
    TrendlineChartGeometry trend;
    trend.SetNeutralData();
    Drawing d = trend.Draw(kControl, kMeasure);
    EXPECT_FALSE(d.invalidData);
    EXPECT_TRUE(d.plotLines.empty());
    EXPECT_TRUE(d.plotDots.empty());
    EXPECT_EQ(texts(d.yLabels), (std::vector<QString>{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}));
    // There are only six x labels here, and in the empty state the four between the ends stay
    // blank.
    EXPECT_EQ(texts(d.xLabels),
              (std::vector<QString>{q(local("20.0")), "", "", "", "", q(local("10.0"))}));
    // y runs from 100 at the top down to -0.8, and x ends at 1.005. The small excess keeps points
    // at 0 percent and at the highest score inside the plot.
    EXPECT_EQ(d.scale, QRectF(0, 100, 1.005, -100.8));

    // Rows 1 and 2 are two buckets with the high score in column 1, the low score in column 2 and
    // the percentage in column 7. The low scores are fixed at 0 and 5, and only the high ones
    // vary.
    auto deciles = [](double high1, double high2) {
        auto t = variants(1, 2, 13);
        t.at(1, 0) = qlm::Variant(1.0);
        t.at(2, 0) = qlm::Variant(2.0);
        t.at(1, 1) = qlm::Variant(high1);
        t.at(2, 1) = qlm::Variant(high2);
        t.at(1, 2) = qlm::Variant(0.0);
        t.at(2, 2) = qlm::Variant(5.0);
        t.at(1, 7) = qlm::Variant(80.0);
        t.at(2, 7) = qlm::Variant(20.0);
        return t;
    };
    // The regression after the data: the x column still follows its inverted flag.
    trend.SetDataSource(deciles(9, 3));
    trend.SetEquationValues(-10, 70, 0.9, true);
    d = trend.Draw(kControl, kMeasure);
    ASSERT_EQ(d.plotDots.size(), 2u);
    // The flag selects the low scores, so bucket 1 with 0 stands at the left. Its high score of 9
    // against 3 would have put it at the right.
    EXPECT_EQ(d.plotDots[0].at, QPointF(0, 80));
    EXPECT_EQ(d.plotDots[1].at, QPointF(1, 20));
    // The equation is applied to the raw score of 5, not to the scaled 1, which would give 60;
    // only the x position is scaled afterwards.
    EXPECT_EQ(d.plotLines[0].to, QPointF(1, 20)) << "-10 * 5 + 70";
    EXPECT_EQ(texts(d.xLabels).front(), q(local("5.0")));
    // Buckets of one score stand in the middle, not at the raw score.
    trend.SetEquationValues(-10, 70, 0.9, false);
    // The flag is now false, so the high scores count. Both are 7, their range is 0 and cannot be
    // divided by, and 0.5 takes the place of the scaled value.
    trend.SetDataSource(deciles(7, 7));
    d = trend.Draw(kControl, kMeasure);
    ASSERT_EQ(d.plotDots.size(), 2u);
    EXPECT_EQ(d.plotDots[0].at.x(), 0.5);
    // With one score only, both ends of the axis read the same number.
    EXPECT_EQ(texts(d.xLabels).front(), texts(d.xLabels).back());
}

