// The real-time line chart: registering axes and series, the tooltip and
// menu, drawing, its state text, and what a run panel's charts look like.
#include "ChartFixtures.h"
#include "qlmtCharts/ColorConverter.h"
#include "qlmtCharts/RTChart.h"

#include "qlm/Component.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>

using namespace qlmtCharts;
using qlmtest::errorNumber;

namespace {

constexpr std::int32_t kRed = 0x0000FF;
constexpr std::int32_t kBlue = 0xFF0000;
constexpr std::int32_t kGreen = 0x008000;

AxisPtr axis(double min, double max, bool secondary = false, const std::string& format = {})
{
    auto a = std::make_shared<Axis>();
    a->Init(min, max, secondary);
    a->setFormat(format);
    return a;
}

SeriesPtr series(const std::string& name, std::int32_t count, DataSettingType type, std::int32_t colour,
                 bool secondary = false)
{
    auto s = std::make_shared<Series>();
    s->Init(count, 0, 1, type, secondary);
    s->setName(name);
    s->setColour(colour);
    return s;
}

class Chart : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        chart.resize(800, 400);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Paints now and answers what a person sees.
    QImage picture() { return chart.grab().toImage(); }
    QImage plot()
    {
        picture();
        return chart.PlotArea()->grab().toImage();
    }
    // A pixel of the plotting area in this colour, searched along column x.
    QPoint pixelOf(std::int32_t colour, int x)
    {
        const QImage img = plot();
        const QRgb want = toQColor(colour).rgb();
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) == want) return {x, y};
        return {-1, -1};
    }
    RTChart chart;
};

}  // namespace

TEST_F(Chart, TwentyOneSeriesAndNoMore)
{
    for (int i = 0; i < RTChart::kMaxSeries; ++i) EXPECT_EQ(chart.AddSeries(), i);
    std::string description;
    EXPECT_EQ(errorNumber([&] { chart.AddSeries(); }, &description), 1111);
    EXPECT_EQ(description, "Too many series");
    EXPECT_EQ(chart.SeriesCount(), 21);

    const AxisPtr main = axis(0, 10);
    chart.SetMainYAxis(main);
    chart.Reset();
    EXPECT_EQ(chart.AddSeries(), 0);
    EXPECT_EQ(chart.AxisAt(0), main);
}

TEST_F(Chart, AddSeriesKeepsAGivenSeriesOwnSideAndName)
{
    const SeriesPtr s = series("own", 5, DripFeed, kRed);
    EXPECT_EQ(chart.AddSeries(s, true, "other"), 0);
    EXPECT_EQ(chart.SeriesAt(0), s);
    EXPECT_EQ(s->Name(), "own");
    EXPECT_FALSE(s->DrawOnSecondaryAxis());

    EXPECT_EQ(chart.AddSeries(nullptr, true, "made"), 1);
    EXPECT_EQ(chart.SeriesAt(1)->Name(), "made");
    EXPECT_TRUE(chart.SeriesAt(1)->DrawOnSecondaryAxis());
    // An empty series takes no points but takes data.
    EXPECT_EQ(errorNumber([&] { chart.AddPoint(1, 2); }), 9);
    chart.SetSeriesData(1, {1, 2});
    EXPECT_TRUE(chart.SeriesAt(1)->DataReady());
}

TEST_F(Chart, SlotErrors)
{
    struct Case {
        std::int32_t index;
        int error;
    };
    for (const Case c : {Case{-1, 9}, Case{21, 9}, Case{5, 91}}) {
        EXPECT_EQ(errorNumber([&] { chart.AddPoint(c.index, 1); }), c.error) << c.index;
        EXPECT_EQ(errorNumber([&] { chart.SetSeriesData(c.index, {1}); }), c.error) << c.index;
        EXPECT_EQ(errorNumber([&] { chart.ClearSeriesData(c.index); }), c.error) << c.index;
    }
    EXPECT_EQ(chart.SetMainYAxis(axis(0, 1)), 0);
    EXPECT_EQ(chart.SetSecondaryYAxis(axis(0, 1, true)), 0);
}

TEST_F(Chart, BindingPropertiesForTheParameterBinding)
{
    chart.setProperty("DataMember", "run_status");
    chart.setProperty("Tag", "RTData");
    chart.setProperty("DataField", 3);
    EXPECT_EQ(chart.property("DataField").toInt(), 100);
    EXPECT_EQ(chart.DataField(), 100);
    EXPECT_EQ(chart.DataMember(), "run_status");
    EXPECT_EQ(chart.Tag(), "RTData");
    chart.setDataField(7);
    EXPECT_EQ(chart.property("DataField").toInt(), 100);
    // The binding finds the state through the widget.
    QWidget* widget = &chart;
    EXPECT_NE(dynamic_cast<TALInterfaces::ISimpleSerializable*>(widget), nullptr);
}

TEST(ChartsByIdentifier, TheThreeControlsAndTheirHelpers)
{
    for (const char* id : {"qlmtCharts.RTChart", "qlmtCharts.BarChart", "qlmtCharts.BlockPanel"}) {
        const qlm::ObjectPtr object = qlm::createObject(id);
        const auto window = qlm::query<CoreInterfaces::IWindow>(object);
        ASSERT_TRUE(window) << id;
        ASSERT_TRUE(qlm::query<TALInterfaces::ISimpleSerializable>(object)) << id;
        QWidget* w = window->widget();
        w->setProperty("DataField", 3);
        EXPECT_EQ(w->property("DataField").toInt(), 100) << id;
        // A form adopts it; the form's deletion then owns it.
        auto* form = new QWidget;
        w->setParent(form);
        delete form;
    }
    EXPECT_TRUE(qlm::query<Axis>(qlm::createObject("qlmtCharts.Axis")));
    EXPECT_TRUE(qlm::query<Series>(qlm::createObject("qlmtCharts.Series")));
    EXPECT_TRUE(qlm::query<ColorConverter>(qlm::createObject("qlmtCharts.ColorConverter")));
}

TEST_F(Chart, LabelsOfTheAxes)
{
    picture();
    EXPECT_EQ(chart.ScaleLabel(0)->text(), "1000");
    EXPECT_EQ(chart.OriginLabel(0)->text(), "0");
    EXPECT_FALSE(chart.ScaleLabel(1)->isVisible());
    // Nothing is drawn inside the plotting area.
    const QImage empty = plot();
    const QRgb back = empty.pixel(0, 0);
    for (int y = 0; y < empty.height(); y += 7)
        for (int x = 0; x < empty.width(); x += 7) ASSERT_EQ(empty.pixel(x, y), back);

    chart.SetMainYAxis(axis(0, 12345.5));
    chart.SetSecondaryYAxis(axis(0, 100, true, "percent"));
    chart.Refresh();
    QApplication::processEvents();
    EXPECT_EQ(chart.ScaleLabel(0)->text(), "Max");
    EXPECT_EQ(chart.ScaleLabel(0)->toolTip(), "12345.5");
    EXPECT_EQ(chart.OriginLabel(0)->text(), "0");
    EXPECT_EQ(chart.OriginLabel(0)->toolTip(), "");
    EXPECT_TRUE(chart.ScaleLabel(1)->isVisible());
    EXPECT_EQ(chart.ScaleLabel(1)->text(), "100%");
    EXPECT_EQ(chart.OriginLabel(1)->text(), "0");
    EXPECT_GT(chart.ScaleLabel(1)->x(), chart.PlotRect().right());
}

TEST_F(Chart, LegendPositions)
{
    const QRect r = chart.PlotRect();
    chart.SetMainYAxis(axis(0, 1));
    chart.AddSeries(series("A", 5, DripFeed, kRed));
    chart.AddSeries(series("B", 5, DripFeed, kBlue));
    EXPECT_EQ(chart.LegendLabel(0)->x(), r.left());
    EXPECT_EQ(chart.LegendLabel(1)->x() + chart.LegendLabel(1)->width(), r.left() + r.width());
    EXPECT_EQ(chart.LegendLabel(0)->y(), r.top() + r.height() + 3);

    chart.AddSeries(series("Centre", 5, DripFeed, kGreen));
    const QLabel* centre = chart.LegendLabel(1);
    EXPECT_NEAR(centre->x() + centre->width() / 2.0, r.left() + r.width() / 2.0, 1.5);

    chart.AddSeries(series("D", 5, DripFeed, kGreen));
    for (int i = 0; i < 4; ++i) {
        const QLabel* l = chart.LegendLabel(i);
        EXPECT_NEAR(l->x() + l->width() / 2.0, r.left() + (i + 1) * r.width() / 5.0, 1.5) << i;
    }
    // The legend shows each series in its colour.
    EXPECT_EQ(chart.LegendLabel(0)->palette().color(QPalette::WindowText), toQColor(kRed));
}

TEST_F(Chart, RefreshesCoalesceIntoOnePaint)
{
    chart.SetMainYAxis(axis(0, 1000));
    const SeriesPtr s = series("best", 1000, DripFeed, kRed);
    chart.AddSeries(s);
    QApplication::processEvents();
    const std::int64_t before = chart.PaintCount();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        chart.AddPoint(0, i);
        chart.Refresh();
        QApplication::processEvents();
    }
    // Fifty reports, each pumping messages: at most one paint a frame, and
    // the last state is painted once the frame has passed.
    QTest::qWait(3 * RTChart::kFrameMilliseconds);
    const qint64 frames = clock.elapsed() / RTChart::kFrameMilliseconds;
    EXPECT_GE(chart.PaintCount(), before + 1);
    EXPECT_LE(chart.PaintCount(), before + frames + 2);
    const std::int64_t settled = chart.PaintCount();
    chart.AddPoint(0, 99);
    chart.Refresh();
    QTest::qWait(3 * RTChart::kFrameMilliseconds);
    EXPECT_EQ(chart.PaintCount(), settled + 1);
}

// A drip feed that went round shows its last Count points, oldest on the
// left: a run of a whole number of turns is not an empty frame, and one of
// a turn and a half is not half a line.
TEST_F(Chart, AWrappedDripFeedDrawsItsLastPointsInTheOrderTheyCame)
{
    chart.SetMainYAxis(axis(0, 10));
    const SeriesPtr s = series("s", 11, DripFeed, kRed);
    chart.AddSeries(s);
    const int right = chart.PlotRect().width() - 1;
    EXPECT_EQ(pixelOf(kRed, right / 2).x(), -1);  // nothing fed: nothing drawn
    for (int i = 0; i < 5; ++i) s->AddPoint(2);
    EXPECT_NE(pixelOf(kRed, right / 5).y(), -1);
    EXPECT_EQ(pixelOf(kRed, right - 2).y(), -1) << "not fed that far yet";
    for (int i = 0; i < 6; ++i) s->AddPoint(2);
    ASSERT_EQ(s->LastPoint(), 0);
    chart.Refresh();
    const int low = pixelOf(kRed, right / 2).y();
    EXPECT_NE(low, -1) << "a whole turn shows whole";
    EXPECT_EQ(pixelOf(kRed, right - 2).y(), low);
    // Six points more: the five oldest (2) on the left, the six newest (8) on the right.
    for (int i = 0; i < 6; ++i) s->AddPoint(8);
    chart.Refresh();
    EXPECT_EQ(pixelOf(kRed, right / 5).y(), low);
    const int high = pixelOf(kRed, right - 2).y();
    EXPECT_NE(high, -1);
    EXPECT_LT(high, low) << "the newest points, higher, on the right";
    // Stored and read back, it draws the same.
    RTChart back;
    back.resize(chart.size());
    back.show();
    back.FromString(chart.ToString());
    ASSERT_EQ(back.SeriesCount(), 1);
    EXPECT_EQ(back.SeriesAt(0)->LastPoint(), 6);
    EXPECT_EQ(back.PlotArea()->grab().toImage(), plot());
}

TEST_F(Chart, SeriesOnAMissingSecondaryAxisIsNotDrawn)
{
    chart.SetMainYAxis(axis(0, 1));
    const SeriesPtr main = series("main", 3, Bulk, kRed);
    const SeriesPtr sec = series("sec", 3, Bulk, kBlue, true);
    chart.AddSeries(main);
    chart.AddSeries(sec);
    chart.SetSeriesData(0, {0.5, 0.5, 0.5});
    chart.SetSeriesData(1, {0.25, 0.25, 0.25});
    EXPECT_NE(pixelOf(kRed, 10).y(), -1);
    EXPECT_EQ(pixelOf(kBlue, 10).y(), -1);
}

// The grey frame: left, top and right edges touch the plotting area, the
// bottom edge lies one row below it; eleven ticks a side, 5 pixels long,
// every tenth of the height counted from the bottom edge, and one at the top.
TEST_F(Chart, FrameAndTicksAroundThePlottingArea)
{
    const QImage img = picture();
    const QRect r = chart.PlotRect();
    const int L = r.left(), T = r.top(), W = r.width(), H = r.height();
    const QRgb grey = toQColor(kGrayText).rgb();
    const auto isGrey = [&](int x, int y) { return img.pixel(x, y) == grey; };
    for (int y = T - 1; y <= T + H + 1; ++y) {
        ASSERT_TRUE(isGrey(L - 1, y)) << "left edge at row " << y;
        ASSERT_TRUE(isGrey(L + W, y)) << "right edge at row " << y;
    }
    for (int x = L - 1; x <= L + W; ++x) {
        ASSERT_TRUE(isGrey(x, T - 1)) << "top edge at column " << x;
        ASSERT_TRUE(isGrey(x, T + H + 1)) << "bottom edge at column " << x;
    }
    for (int x = L; x < L + W; ++x)
        ASSERT_FALSE(isGrey(x, T + H)) << "the row between the area and the bottom edge, column " << x;
    std::vector<int> tickRows;
    for (int i = 0; i < 10; ++i) tickRows.push_back(static_cast<int>(std::lround(T + H + 1 - i * H / 10.0)));
    tickRows.push_back(T - 1);
    for (const int y : tickRows) {
        for (int d = 1; d <= 5; ++d) {
            EXPECT_TRUE(isGrey(L - d, y)) << "left tick at row " << y << ", " << d << " out";
            EXPECT_TRUE(isGrey(L + W + d, y)) << "right tick at row " << y << ", " << d << " out";
        }
        EXPECT_FALSE(isGrey(L - 6, y)) << "a tick is 5 pixels long";
    }
    // Between two ticks the edge has nothing beside it.
    const int between = (tickRows[0] + tickRows[1]) / 2;
    EXPECT_FALSE(isGrey(L - 3, between));
    EXPECT_FALSE(isGrey(L + W + 3, between));
}

// With ShowXAxis the X axis is a black line at the main axis's value 0 across
// the first series' points, with a tick at every index from 1 on; the scale
// spans Count - 1 indexes (1 for a single point). Without it nothing is drawn.
TEST_F(Chart, TheXAxisWhenShown)
{
    struct Case {
        std::int32_t count;
        bool shown;
    };
    for (const Case c : {Case{1, true}, Case{11, true}, Case{101, true}, Case{11, false}}) {
        SCOPED_TRACE(testing::Message() << "Count " << c.count << (c.shown ? ", shown" : ", hidden"));
        RTChart x;
        x.resize(800, 400);
        x.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&x));
        x.setShowXAxis(c.shown);
        x.SetMainYAxis(axis(-10, 100));
        x.AddSeries(series("unfed", c.count, Bulk, kRed));  // not ready: only the axis shows
        x.grab();
        const QImage img = x.PlotArea()->grab().toImage();
        const QRgb black = qRgb(0, 0, 0);
        const int right = img.width() - 1;
        const int y0 = static_cast<int>(std::lround((0 - 100) * (img.height() - 1) / -110.0));
        const auto blackNear = [&](int px, int py) {
            for (int dx = -1; dx <= 1; ++dx)
                if (px + dx >= 0 && px + dx <= right && img.pixel(px + dx, py) == black) return true;
            return false;
        };
        int blackInLine = 0, redAnywhere = 0;
        for (int px = 0; px <= right; ++px) {
            blackInLine += img.pixel(px, y0) == black || img.pixel(px, y0 - 1) == black ||
                           img.pixel(px, y0 + 1) == black;
            for (int py = 0; py < img.height(); ++py) redAnywhere += img.pixel(px, py) == toQColor(kRed).rgb();
        }
        EXPECT_EQ(redAnywhere, 0) << "a bulk series without data is not drawn";
        if (!c.shown) {
            EXPECT_EQ(blackInLine, 0);
            continue;
        }
        EXPECT_EQ(blackInLine, right + 1) << "the line runs the whole width";
        // Ticks reach about 1.6 pixels above and below the line at each index.
        const int width = c.count > 1 ? c.count - 1 : 1;
        const double xs = right / static_cast<double>(width);
        for (int i = 1; i <= width; ++i) {
            const int px = static_cast<int>(std::lround(i * xs));
            EXPECT_TRUE(blackNear(px, y0 - 2) || blackNear(px, y0 + 2)) << "tick " << i;
        }
        if (width > 1) {
            const int px = static_cast<int>(std::lround(0.5 * xs));
            EXPECT_FALSE(blackNear(px, y0 - 2) || blackNear(px, y0 + 2)) << "no tick between indexes";
        }
    }
}

// Square markers are 6 by 6 pixels, round ones circles of radius 3; with
// Count 101 the point 100 lies on the right edge and point 50 in the middle.
TEST_F(Chart, MarkersAndTheLastPointOnTheRightEdge)
{
    chart.SetMainYAxis(axis(0, 1));
    const SeriesPtr square = series("square", 101, Bulk, kRed);
    const SeriesPtr round = series("round", 101, Bulk, kBlue);
    square->setDataType(NonContinuous);
    round->setDataType(NonContinuous);
    round->setPoint(ptRound);
    chart.AddSeries(square);
    chart.AddSeries(round);
    // Points 50 and 100 high up, the others on the bottom edge, out of the way.
    std::vector<double> high(101, 0), low(101, 0);
    high[50] = high[100] = 0.75;
    low[50] = 0.25;
    chart.SetSeriesData(0, high);
    chart.SetSeriesData(1, low);
    const QImage img = plot();
    const int right = img.width() - 1;
    const auto box = [&](std::int32_t colour, int x0, int x1) {
        QRect b;
        int n = 0;
        for (int y = 0; y < img.height() - 10; ++y)
            for (int x = std::max(0, x0); x <= std::min(right, x1); ++x)
                if (img.pixel(x, y) == toQColor(colour).rgb()) {
                    b |= QRect(x, y, 1, 1);
                    ++n;
                }
        return std::pair{b, n};
    };
    const int mid = static_cast<int>(std::lround(50 * right / 100.0));
    const auto [sq, sqPixels] = box(kRed, mid - 8, mid + 8);
    EXPECT_EQ(sq.size(), QSize(6, 6));
    EXPECT_EQ(sqPixels, 36) << "a filled square";
    const auto [ci, ciPixels] = box(kBlue, mid - 8, mid + 8);
    EXPECT_EQ(ci.size(), QSize(6, 6));
    EXPECT_EQ(ciPixels, 32) << "a circle: the corners left out";
    EXPECT_NE(img.pixel(ci.topLeft()), toQColor(kBlue).rgb());
    EXPECT_EQ(std::abs(sq.center().x() - ci.center().x()), 0) << "both centred on the same index";
    // The last point: only the left part of its marker shows, at the right edge.
    const auto [last, lastPixels] = box(kRed, right - 8, right);
    EXPECT_EQ(last.right(), right);
    EXPECT_GE(last.width(), 3);
    EXPECT_LE(last.width(), 4);
    EXPECT_EQ(last.height(), 6);
    EXPECT_EQ(lastPixels, last.width() * 6);
}

// Markers of values far beyond the scale (a restored state's, say) lie far
// off the picture: they are left out, and the others are drawn (the painter
// takes whole pixels, which such a marker's square would not fit).
TEST_F(Chart, MarkersFarBeyondTheScaleAreLeftOut)
{
    chart.SetMainYAxis(axis(0, 1));
    for (const PointType point : {ptRound, ptSquare}) {
        const SeriesPtr markers = series("far", 3, Bulk, kBlue);
        markers->setDataType(NonContinuous);
        markers->setPoint(point);
        chart.AddSeries(markers);
        chart.SetSeriesData(chart.SeriesCount() - 1, {-1e300, 0.5, 1e17});
    }
    const QImage img = plot();
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) blue += img.pixel(x, y) == toQColor(kBlue).rgb();
    EXPECT_GT(blue, 0) << "the marker of 0.5";
}

// A bulk series given fewer values than its Count is drawn up to its last
// value; one not given any is not drawn.
TEST_F(Chart, ABulkSeriesShortOrNotReady)
{
    chart.SetMainYAxis(axis(0, 1));
    const SeriesPtr shortOne = series("short", 11, Bulk, kRed);
    const SeriesPtr unfed = series("unfed", 11, Bulk, kBlue);
    chart.AddSeries(shortOne);
    chart.AddSeries(unfed);
    chart.SetSeriesData(0, {0.5, 0.5, 0.5, 0.5, 0.5});
    ASSERT_FALSE(unfed->DataReady());
    const int right = chart.PlotRect().width() - 1;
    EXPECT_NE(pixelOf(kRed, right * 2 / 10).y(), -1);
    EXPECT_NE(pixelOf(kRed, right * 4 / 10 - 1).y(), -1) << "up to the fifth value";
    EXPECT_EQ(pixelOf(kRed, right * 6 / 10).y(), -1) << "and no further";
    for (int x = 0; x <= right; x += 5) ASSERT_EQ(pixelOf(kBlue, x).y(), -1) << x;
}

TEST_F(Chart, ToolTipsNameTheSeriesAndUseItsOwnAxis)
{
    chart.setShowRecordsOnToolTip(true);
    chart.SetMainYAxis(axis(0, 1000));
    chart.SetSecondaryYAxis(axis(0, 1, true));
    // The secondary series comes first, so the last series drawn is on the
    // main axis: its value must still be read on the secondary scale.
    const SeriesPtr rsq = series("R-square", 200, Bulk, kBlue, true);
    const SeriesPtr fit = series("Target", 200, Bulk, kRed);
    chart.AddSeries(rsq);
    chart.AddSeries(fit);
    chart.SetSeriesData(0, std::vector<double>(200, 0.5));
    chart.SetSeriesData(1, std::vector<double>(200, 250));

    const QPoint away(3, 3);
    EXPECT_EQ(chart.ToolTipAt(away), "Records 1 to 200");

    const int x = chart.PlotRect().width() / 2;
    const QPoint onR = pixelOf(kBlue, x);
    ASSERT_NE(onR.y(), -1);
    const std::string tip = chart.ToolTipAt(onR);
    const double pointsPerPixel = 199.0 / (chart.PlotRect().width() - 1);
    const std::string point = std::to_string(static_cast<int>(std::floor(x * pointsPerPixel)) + 1);
    ASSERT_EQ(tip.rfind("R-square, Point " + point + " (", 0), 0u) << tip;
    EXPECT_NEAR(std::stod(tip.substr(tip.find('(') + 1)), 0.5, 0.01) << tip;

    const QPoint onT = pixelOf(kRed, x);
    const std::string t = chart.ToolTipAt(onT);
    ASSERT_EQ(t.rfind("Target, Point " + point + " (", 0), 0u) << t;
    EXPECT_NEAR(std::stod(t.substr(t.find('(') + 1)), 250, 5) << t;

    // Markers show the value as a whole number.
    fit->setDataType(NonContinuous);
    chart.Refresh();
    const QPoint onMarker = pixelOf(kRed, 0);
    ASSERT_NE(onMarker.y(), -1);
    const std::string m = chart.ToolTipAt(onMarker);
    EXPECT_EQ(m.rfind("Target, Point 1 (", 0), 0u) << m;
    EXPECT_EQ(m.back(), ')');
    EXPECT_EQ(m.find('.'), std::string::npos) << m;

    chart.setShowRecordsOnToolTip(false);
    EXPECT_EQ(chart.ToolTipAt(away), "");
}

TEST_F(Chart, ThePopupMenuFollowsTheRightButtonAndShowCopyPrint)
{
    QWidget* pic = chart.PlotArea();
    const QPoint at(20, 20);
    QTest::mousePress(pic, Qt::LeftButton, {}, at);
    QTest::mouseRelease(pic, Qt::LeftButton, {}, at);
    EXPECT_FALSE(chart.PopupMenu()->isVisible());
    chart.setShowCopyPrint(false);
    QTest::mousePress(pic, Qt::RightButton, {}, at);
    QTest::mouseRelease(pic, Qt::RightButton, {}, at);
    EXPECT_FALSE(chart.PopupMenu()->isVisible());
    chart.setShowCopyPrint(true);
    QTest::mousePress(pic, Qt::RightButton, {}, at);
    EXPECT_TRUE(chart.PopupMenu()->isVisible());
    const QList<QAction*> actions = chart.PopupMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Copy");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Print");
    chart.PopupMenu()->hide();
}

TEST_F(Chart, StateTextWritesOnlySeriesWithData)
{
    chart.SetMainYAxis(axis(0, 1));
    chart.AddSeries(series("empty", 3, DripFeed, kRed));
    const SeriesPtr fed = series("fed", 3, DripFeed, kBlue);
    chart.AddSeries(fed);
    fed->AddPoint(0.5);
    const std::string text = chart.ToString();
    EXPECT_TRUE(chart.IsTypeOf(text)) << text;
    EXPECT_EQ(text.rfind("<rtchart seriescount='2'><chartaxis><axis ", 0), 0u) << text;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    EXPECT_EQ(doc.select_nodes("//series").size(), 1u);

    RTChart other;
    other.FromString(text);
    EXPECT_EQ(other.SeriesCount(), 1);
    EXPECT_EQ(other.SeriesAt(0)->Name(), "fed");
}

TEST_F(Chart, StateTextRoundTrip)
{
    const auto e = charttest::evolution(300);
    chart.SetMainYAxis(axis(0, 1000));
    chart.SetSecondaryYAxis(axis(0, 1, true));
    chart.AddSeries(series("Best 'fitness' <1>", 500, DripFeed, kRed));
    chart.AddSeries(series("R-square", 500, DripFeed, kBlue, true));
    for (int g = 0; g < 300; ++g) {
        chart.AddPoint(0, e.best[static_cast<std::size_t>(g)]);
        chart.AddPoint(1, e.rsquare[static_cast<std::size_t>(g)]);
    }
    const std::string text = chart.ToString();

    RTChart back;
    back.resize(800, 400);
    back.FromString(text);
    ASSERT_EQ(back.SeriesCount(), 2);
    EXPECT_EQ(back.AxisAt(0)->Maximum(), 1000);
    EXPECT_TRUE(back.AxisAt(1)->IsSecondaryAxis());
    EXPECT_EQ(back.SeriesAt(0)->Name(), "Best 'fitness' <1>");
    ASSERT_EQ(back.SeriesAt(0)->Values().size(), 500u);
    for (std::size_t i = 0; i < 500; ++i)  // stored with 15 significant digits
        EXPECT_NEAR(back.SeriesAt(0)->Values()[i], chart.SeriesAt(0)->Values()[i], 1e-11) << i;
    EXPECT_EQ(back.SeriesAt(1)->LastPoint(), 300);
    EXPECT_EQ(back.LegendLabel(1)->text(), "R-square");
    EXPECT_EQ(back.ToString(), text);
}

TEST_F(Chart, RestoringDamagedOrForeignTexts)
{
    chart.SetMainYAxis(axis(0, 5));
    chart.AddSeries(series("kept", 3, DripFeed, kRed));
    chart.FromString("<other seriescount='1'/>");
    EXPECT_EQ(chart.SeriesCount(), 1);  // not ours: untouched
    chart.FromString("<rtchart seriescount='1'><chartaxis>");
    EXPECT_EQ(chart.SeriesCount(), 0);  // ours but broken: reset
    EXPECT_EQ(chart.AxisAt(0)->Maximum(), 5);

    // Only a secondary axis: it comes back in the main slot.
    RTChart secondaryOnly;
    secondaryOnly.SetSecondaryYAxis(axis(0, 100, true));
    const std::string text = secondaryOnly.ToString();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    EXPECT_EQ(doc.select_nodes("//axis").size(), 1u);
    RTChart restored;
    restored.FromString(text);
    ASSERT_TRUE(restored.AxisAt(0));
    EXPECT_EQ(restored.AxisAt(0)->Maximum(), 100);
    EXPECT_FALSE(restored.AxisAt(1));

    // More than 21 series: the first 21, no error.
    std::string many = "<rtchart seriescount='30'><chartaxis></chartaxis><dataseries>";
    for (int i = 0; i < 30; ++i)
        many += "<series name='s" + std::to_string(i) +
                "' min='0' max='1' settype='0' drawsec='0' point='0' colour='0' count='1' datatype='0' "
                "lastpoint='0'>1</series>";
    many += "</dataseries></rtchart>";
    RTChart full;
    EXPECT_EQ(errorNumber([&] { full.FromString(many); }), 0);
    EXPECT_EQ(full.SeriesCount(), 21);
}

// What the run panel shows: the fitness dynamics, the program sizes and the
// curve fitting of a function-finding run, and the curve fitting of a
// classification run.
TEST_F(Chart, ScreenshotsOfTheRunPanelsCharts)
{
    const auto e = charttest::evolution(400);
    chart.setBackColor(0xF4F0F0);
    chart.SetMainYAxis(axis(0, 1000));
    auto sec = axis(0, 1, true);
    sec->setName("secRsquare");
    chart.SetSecondaryYAxis(sec);
    const int best = chart.AddSeries(series("Best Fitness", 500, DripFeed, 0x0000C0));
    const int avg = chart.AddSeries(series("Avg Fitness", 500, DripFeed, 0x00A000));
    const int rsq = chart.AddSeries(series("R-square", 500, DripFeed, 0xC00000, true));
    for (std::size_t g = 0; g < e.best.size(); ++g) {
        chart.AddPoint(best, e.best[g]);
        chart.AddPoint(avg, e.average[g]);
        chart.AddPoint(rsq, e.rsquare[g]);
        chart.Refresh();
    }
    qlmtest::screenshot(chart, "rtchart-dynamics");

    RTChart sizes;
    sizes.resize(800, 300);
    sizes.setBackColor(0xF0F4F0);
    sizes.SetMainYAxis(axis(0, 90));
    sizes.AddSeries(series("Avg Size", 500, DripFeed, 0x008080));
    sizes.AddSeries(series("Best Size", 500, DripFeed, 0x800080));
    for (std::size_t g = 0; g < e.best.size(); ++g) {
        sizes.AddPoint(0, e.averageSize[g]);
        sizes.AddPoint(1, e.bestSize[g]);
    }
    sizes.show();
    qlmtest::screenshot(sizes, "rtchart-sizes");

    // Curve fitting: the diabetes progression (first 150 samples) and a model.
    const auto set = charttest::diabetes();
    std::vector<double> target, model;
    for (int i = 0; i < 150; ++i) {
        const double t = set ? set->GetItem(10, i) : 150 + 80 * std::sin(i / 9.0);
        target.push_back(t);
        model.push_back(t * 0.8 + 30 + 20 * std::sin(i / 5.0));
    }
    RTChart curve;
    curve.resize(800, 300);
    curve.setShowRecordsOnToolTip(true);
    curve.SetMainYAxis(axis(0, 380));
    auto t = series("Target", 150, Bulk, 0x0000FF);
    auto m = series("Model", 150, Bulk, 0xC06000);
    m->setPoint(ptRound);
    curve.AddSeries(t);
    curve.AddSeries(m);
    curve.SetSeriesData(0, target);
    curve.SetSeriesData(1, model);
    curve.show();
    qlmtest::screenshot(curve, "rtchart-curvefitting");

    // Classification: both series as markers on a fixed range.
    RTChart classes;
    classes.resize(800, 300);
    classes.SetMainYAxis(axis(-0.5, 1.5));
    auto ct = series("Target", 60, Bulk, 0x0000FF);
    auto cm = series("Model", 60, Bulk, 0x00A000);
    ct->setDataType(NonContinuous);
    cm->setDataType(NonContinuous);
    cm->setPoint(ptRound);
    classes.AddSeries(ct);
    classes.AddSeries(cm);
    std::vector<double> ctv, cmv;
    for (int i = 0; i < 60; ++i) {
        ctv.push_back((i * 7) % 3 == 0 ? 1 : 0);
        cmv.push_back(i % 11 == 0 ? 1 - ctv.back() : ctv.back());
    }
    classes.SetSeriesData(0, ctv);
    classes.SetSeriesData(1, cmv);
    classes.show();
    qlmtest::screenshot(classes, "rtchart-classification");

    // The X axis at the value 0 of a range from -1 to 1, ticked at every point.
    RTChart wave;
    wave.resize(800, 300);
    wave.setShowXAxis(true);
    wave.SetMainYAxis(axis(-1, 1));
    wave.AddSeries(series("Sine", 41, Bulk, 0x0000C0));
    std::vector<double> sine;
    for (int i = 0; i < 41; ++i) sine.push_back(0.8 * std::sin(i / 40.0 * 6.2832));
    wave.SetSeriesData(0, sine);
    wave.show();
    qlmtest::screenshot(wave, "rtchart-xaxis");
    SUCCEED();
}

// A line of many more points than the plotting area has pixel columns looks
// as the polyline through all of them: in every pixel column it covers the
// same range, give or take the rasteriser's steps on steep stretches.
TEST_F(Chart, ALongLineDrawsEveryColumnsRange)
{
    constexpr int n = 10000;
    chart.SetMainYAxis(axis(0, 1000));
    const SeriesPtr s = series("best", n, DripFeed, kRed);
    chart.AddSeries(s);
    // n - 1 points, so that the buffer has not wrapped and all are drawn.
    std::vector<double> v;
    for (int g = 0; g < n - 1; ++g) {
        v.push_back(500 + 400 * std::sin(g / 150.0) * std::cos(g / 37.0));
        s->AddPoint(v.back());
    }
    const QImage img = plot();

    QImage reference(img.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        QPolygonF all;
        const double xs = (img.width() - 1) / double(n - 1), ys = -(img.height() - 1) / 1000.0;
        all.append(QPointF(0, (v[0] - 1000) * ys));
        for (int j = 0; j < n - 1; ++j) all.append(QPointF(j * xs, (v[static_cast<std::size_t>(j)] - 1000) * ys));
        p.setPen(QPen(toQColor(kRed), 0));
        p.drawPolyline(all);
    }
    const QRgb red = toQColor(kRed).rgb();
    int compared = 0, apart = 0;
    for (int x = 0; x < img.width() - 2; ++x) {
        int lo1 = -1, hi1 = -1, lo2 = -1, hi2 = -1;
        for (int y = 0; y < img.height(); ++y) {
            if (img.pixel(x, y) == red) {
                if (lo1 < 0) lo1 = y;
                hi1 = y;
            }
            if (reference.pixel(x, y) == red) {
                if (lo2 < 0) lo2 = y;
                hi2 = y;
            }
        }
        if (lo2 < 0) continue;
        ++compared;
        ASSERT_GE(lo1, 0) << "column " << x;
        const int off = std::max(std::abs(lo1 - lo2), std::abs(hi1 - hi2));
        EXPECT_LE(off, 8) << "column " << x;
        if (off > 1) ++apart;
    }
    EXPECT_GT(compared, img.width() / 2);
    EXPECT_LT(apart, compared / 10);
    qlmtest::screenshot(chart, "rtchart-10000-points");
}
