/*
 * Draws a chart from a ChartModel and answers which part of it lies under a mouse position.
 * Painting, image export, hit testing and the axis range query each begin with a fresh call to
 * layout, which turns the model's current values and settings into rectangles, axis ranges and
 * per-column indices for one target rectangle. No geometry is kept between calls, so a change in
 * the model needs nothing more than a repaint. pointPlace then maps a row and column to pixels for
 * both render and hitTest, which keeps clicks and tooltips in line with the picture. Rows, columns
 * and series are numbered from 1.
 */
#include "ChartControl/DataChart.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ChartControl {

namespace {

constexpr int kDepthStep = 12;  // pixels each series of a 3D line, area or step form sits behind the one before
constexpr int kBarDepth = 6;    // the depth of a 3D bar's top and side faces

bool is3D(int type)
{
    return type == ChartType::Bar3D || type == ChartType::Line3D || type == ChartType::Area3D ||
           type == ChartType::Step3D;
}

// Lets the drawing code branch on one shape for each 2D and 3D pair. The depth itself is tracked
// apart from it, in Layout's depth and bars3D, so the flat type alone doesn't tell whether the
// chart is 3D.
int flatType(int type)
{
    switch (type) {
    case ChartType::Bar3D: return ChartType::Bar2D;
    case ChartType::Line3D: return ChartType::Line2D;
    case ChartType::Area3D: return ChartType::Area2D;
    case ChartType::Step3D: return ChartType::Step2D;
    default: return type;
    }
}

QColor colourOf(const VtColor& c, const QColor& automatic)
{
    return c.Automatic ? automatic : QColor(c.Red, c.Green, c.Blue);
}

Qt::PenStyle penStyleOf(int style)
{
    switch (style) {
    case PenStyle::Null: return Qt::NoPen;
    case PenStyle::Dashed: return Qt::DashLine;
    case PenStyle::Dotted: return Qt::DotLine;
    default: return Qt::SolidLine;
    }
}

// Widths below 1 are raised to 1. The flat cap ends a line exactly at its last point, where a
// square or round cap would run past it by half the pen width.
QPen penOf(const Pen& pen, const QColor& automatic)
{
    QPen p(colourOf(pen.Color, automatic));
    p.setWidthF(std::max(1.0, static_cast<double>(pen.Width)));
    p.setStyle(penStyleOf(pen.Style));
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// The decimals a label format shows, or -1 for the general form (as many
// as the value needs).
int formatDecimals(const QString& format)
{
    if (format == QStringLiteral("0%")) return 0;
    // Matches formats such as "0.0" and "0,0", where the middle character is the decimal
    // separator. "000" is refused because its middle is a digit. axisLabelText repeats this test,
    // and the two must accept the same formats, or the step would be chosen for other decimals
    // than the label shows.
    if (format.size() == 3 && format[0] == QLatin1Char('0') && format[2] == QLatin1Char('0') && !format[1].isDigit())
        return 1;
    return -1;
}

// A step of 1, 2, 2.5 or 5 times a power of ten that gives about `ticks`
// intervals. With `decimals` shown (0 or more) the step is a multiple of
// 10^-decimals, so that every tick's label states the value it stands at
// (2.5 times a power of ten below 1 would be rounded by a one-decimal label).
double niceStep(double span, int ticks, int decimals = -1)
{
    // Written as a negation so that a NaN span is caught along with zero and negative ones.
    if (!(span > 0) || !std::isfinite(span)) return 1.0;
    const double raw = span / ticks;
    const double unit = decimals >= 0 ? std::pow(10.0, -decimals) : 0.0;
    // The label can't show a step finer than its unit. With whole numbers, a span of 3 over 5
    // ticks gives a raw step of 0.6, and the result is 1. Without a fixed number of decimals the
    // unit is 0 and this test doesn't apply.
    if (raw <= unit) return unit;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the first candidate that is at least the raw step, so there are about as many
    // intervals as asked for, or fewer. A span of 1.2 over 5 ticks gives raw 0.24 and power 0.1:
    // 0.1 and 0.2 are too small and 0.25 is returned. With one decimal shown, 0.25 is 2.5 units
    // and is skipped, so the result is 0.5.
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = m * power;
        if (unit > 0 && std::fabs(step / unit - std::round(step / unit)) > 1e-9) continue;
        if (raw <= step) return step;
    }
    return 10 * power;
}

// The defaults give an axis without any values a scale from 0 to 1.
struct Range {
    double minimum = 0;
    double maximum = 1;
    double span() const { return maximum - minimum; }
};

}  // namespace

// Returns the multiples of a nice step that lie within the range, ends included. A range of 0 to 1
// with 5 ticks has step 0.2 and yields six values, 0 to 1. An empty, reversed or non-finite range
// yields none.
std::vector<double> axisTicks(double minimum, double maximum, int ticks, const QString& format)
{
    std::vector<double> values;
    const double span = maximum - minimum;
    if (!(span > 0) || !std::isfinite(span)) return values;
    const double step = niceStep(span, ticks, formatDecimals(format));
    // Each tick counted from zero in whole steps, so that no sum of steps
    // drifts off the value (0.1 added thrice is not 0.3).
    for (double k = std::ceil(minimum / step - 1e-9);; ++k) {
        double t = k * step;
        if (t > maximum + step * 1e-9) break;
        // Also turns negative zero into plain zero. For a minimum of 0 the tolerance makes the
        // first count ceil(-1e-9), which is -0.0.
        if (std::fabs(t) < step * 1e-9) t = 0.0;
        values.push_back(t);
    }
    return values;
}

// Formats a value for an axis in one of three ways. "0%" rounds to a whole number and appends the
// sign without multiplying by 100, so 45.4 becomes "45%". "0,0" writes 2.5 as "2,5". For other
// formats the text follows the default locale with up to six significant digits.
QString axisLabelText(double v, const QString& format)
{
    if (format == QStringLiteral("0%")) return QString::number(std::llround(v)) + QLatin1Char('%');
    // "0", a decimal separator, "0": one decimal, written with that separator.
    if (format.size() == 3 && format[0] == QLatin1Char('0') && format[2] == QLatin1Char('0') && !format[1].isDigit()) {
        QString text = QString::number(v, 'f', 1);
        // A small negative value such as -0.04 rounds to "-0.0", so the sign is dropped.
        if (text == QStringLiteral("-0.0")) text = QStringLiteral("0.0");
        // QString::number writes a point whatever the locale, so replacing the point is enough to
        // get the format's own separator.
        return text.replace(QLatin1Char('.'), format[1]);
    }
    if (v == 0) return QStringLiteral("0");
    return QLocale().toString(v, 'g', 6);
}

// Series numbers start at 1 and the ten colours repeat, so series 11 gets the colour of series 1.
// The second modulo keeps the index in range for numbers below 1, because % in C++ can give a
// negative result: series 0 gives -1, then 9.
QColor seriesColour(int series)
{
    static const QColor palette[] = {
        QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),  QColor(255, 127, 14),
        QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(127, 127, 127),
        QColor(188, 189, 34), QColor(23, 190, 207),
    };
    const int n = static_cast<int>(std::size(palette));
    return palette[((series - 1) % n + n) % n];
}

// The geometry of one chart in one rectangle, filled by layout and only read afterwards. depth and
// bars3D are not both set: depth shifts whole series backwards, while bars3D leaves the bars side
// by side and adds faces to them.
struct DataChart::Layout {
    QRect whole;
    QRect plot;       // the front plane of the plot
    QRect legend;     // empty without a legend
    std::vector<std::pair<int, QRect>> legendEntries;
    Range y[3];       // by axis id; [0] is the X range of an XY chart
    bool secondary = false;
    bool xy = false;
    // Comes from chartType, while xy comes from SeriesType, so an XY chart may still carry Bar2D
    // or Area2D here. Code that branches on the type therefore checks xy as well.
    int type = ChartType::Line2D;  // the flat form drawn
    bool depth = false;
    bool bars3D = false;
    int visibleSeries = 0;
    std::vector<int> depthOrder;  // visible series, 0-based depth index by column
    std::vector<int> barIndex;    // visible series' index among the bars

    // The shift of a series from the front plane, to the right and upwards. The third visible
    // series has depth index 2 and moves by (24, -24). Without depth the shift is zero, so callers
    // can add it unconditionally.
    QPointF offset(int column) const
    {
        if (!depth) return {};
        const int d = depthOrder[static_cast<std::size_t>(column - 1)];
        return {static_cast<double>(d * kDepthStep), static_cast<double>(-d * kDepthStep)};
    }
};

// The model is a QObject child of the widget and is destroyed with it. Its changed signal is tied
// to update(), which schedules a repaint instead of painting at once, so several changes in a row
// can end in one paint.
DataChart::DataChart(QWidget* parent) : QWidget(parent), model_(new ChartModel(this))
{
    connect(model_, &ChartModel::changed, this, qOverload<>(&QWidget::update));
    setMouseTracking(true);
    setMinimumSize(120, 80);
}

DataChart::~DataChart() = default;

std::pair<double, double> DataChart::yRange(int axisId) const
{
    const Layout l = layout(rect().isEmpty() ? QRect(0, 0, 400, 300) : rect());
    const int a = axisId == AxisId::Y2 ? AxisId::Y2 : AxisId::Y;
    return {l.y[a].minimum, l.y[a].maximum};
}

// Works in a fixed order: the visible series are counted first, then the scales are found, then
// room is taken off each side for labels, legend and depth, and what is left becomes the plot. The
// legend's height and the depth room both need the count of visible series.
DataChart::Layout DataChart::layout(const QRect& rect) const
{
    const ChartModel& m = *model_;
    Layout l;
    l.whole = rect;
    l.xy = m.SeriesType() == ChartType::XY;
    l.type = flatType(m.chartType());
    // 3D bars stand side by side with faces of their own; the other 3D forms
    // put each series behind the one before.
    l.bars3D = m.chartType() == ChartType::Bar3D && !l.xy;
    l.depth = is3D(m.chartType()) && !l.xy && !l.bars3D;
    const int columns = m.ColumnCount();
    l.depthOrder.assign(static_cast<std::size_t>(std::max(0, columns)), 0);
    l.barIndex.assign(static_cast<std::size_t>(std::max(0, columns)), 0);
    for (int c = 1; c <= columns; ++c) {
        const Series& s = m.Plot().SeriesCollection(c);
        // Hidden columns use up no index, so the remaining bars and depth planes close up. If
        // column 2 of 3 is hidden, column 3 gets index 1. Column 1 of an XY chart supplies the X
        // values and is not a series of its own.
        if (s.SeriesPosition.Hidden || (l.xy && c == 1)) continue;
        l.barIndex[static_cast<std::size_t>(c - 1)] = l.visibleSeries;
        l.depthOrder[static_cast<std::size_t>(c - 1)] = l.visibleSeries;
        ++l.visibleSeries;
        if (s.SecondaryAxis) l.secondary = true;
    }

    // Scales: fixed, or from the visible values of the series on each axis.
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // Starting with the limits crossed means that an axis without values still has lo above
        // hi, which the scale code below tests for.
        lo[a] = std::numeric_limits<double>::max();
        hi[a] = std::numeric_limits<double>::lowest();
    }
    for (int c = 1; c <= columns; ++c) {
        const Series& s = m.Plot().SeriesCollection(c);
        const bool isX = l.xy && c == 1;
        // The X column of an XY chart is measured even when hidden, because the other columns are
        // placed by its values.
        if (s.SeriesPosition.Hidden && !isX) continue;
        const int a = isX ? AxisId::X : (s.SecondaryAxis ? AxisId::Y2 : AxisId::Y);
        for (int r = 1; r <= m.RowCount(); ++r) {
            if (m.isNull(r, c)) continue;
            const double v = m.value(r, c);
            lo[a] = std::min(lo[a], v);
            hi[a] = std::max(hi[a], v);
        }
    }
    // Bars and areas are filled from a baseline, so their automatic scale has to include zero.
    const bool fromZero = !l.xy && (l.type == ChartType::Bar2D || l.type == ChartType::Area2D);
    for (int a = 0; a < 3; ++a) {
        const ValueScale& scale = m.Plot().Axis(a).Values;
        Range r;
        if (!scale.Auto && (a != AxisId::X || l.xy)) {
            r.minimum = scale.Minimum;
            r.maximum = scale.Maximum;
        } else if (lo[a] <= hi[a]) {
            double mn = lo[a], mx = hi[a];
            if (fromZero && a != AxisId::X) {
                mn = std::min(mn, 0.0);
                mx = std::max(mx, 0.0);
            }
            // A single distinct value has no span to divide by, so it is widened by half its size
            // each way: 10 becomes 5 to 15, and 0 becomes -1 to 1.
            if (mn == mx) {
                mn -= mn == 0 ? 1 : std::fabs(mn) * 0.5;
                mx += mx == 0 ? 1 : std::fabs(mx) * 0.5;
            }
            // Rounds both ends outwards to whole steps. Bars with values from 3 to 47 start at 0;
            // a span of 47 over 5 ticks gives raw 9.4 and step 10, so the axis runs from 0 to 50.
            const double step = niceStep(mx - mn, 5, formatDecimals(m.Plot().Axis(a).LabelFormat));
            r.minimum = std::floor(mn / step) * step;
            r.maximum = std::ceil(mx / step) * step;
        }
        // A fixed scale may be empty or reversed, and placing a point divides by the span. A fixed
        // 5 to 5 is drawn as 5 to 6.
        if (!(r.maximum > r.minimum)) r.maximum = r.minimum + 1;
        l.y[a] = r;
    }

    // Room: value labels left (and right for a secondary axis), row labels
    // below, the legend at the right or along the bottom.
    const QFontMetrics fm(font());
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("-0.000000")) + 6;
    int left = m.Plot().Axis(AxisId::Y).Scale.Hide ? 8 : labelWidth;
    int right = (l.secondary && !m.Plot().Axis(AxisId::Y2).Scale.Hide) ? labelWidth : 12;
    // The value labels are centred on their ticks, so the topmost one can rise half a text height
    // above the plot.
    const int top = 10 + fm.height() / 2;
    int bottom = m.Plot().Axis(AxisId::X).Scale.Hide ? 8 : fm.height() + 12;
    if (!m.Plot().Axis(AxisId::X).Title.isEmpty()) bottom += fm.height() + 4;
    if (m.ShowLegend() && columns > 0) {
        const QFontMetrics lfm(legendFont());
        const int rowHeight = lfm.height() + 4;
        // Must leave out the same columns as the count of visible series above, because the height
        // of the right-hand legend is computed from that count.
        const auto shown = [&](int c) { return !m.Plot().SeriesCollection(c).SeriesPosition.Hidden && !(l.xy && c == 1); };
        if (m.LegendLocation() == LegendLocation::BottomLeft) {
            // One row under the axis labels, from the left edge.
            const int h = rowHeight + 8;
            const int maxRight = rect.right() - 6;
            int x = rect.left() + 10;
            const int y = rect.bottom() - h - 2 + 4;
            for (int c = 1; c <= columns; ++c) {
                if (!shown(c)) continue;
                // 24 pixels hold the colour swatch and its gap, and 10 separate this entry from
                // the next. The last entry that fits is narrowed to the space left; once no room
                // for text remains, it and the columns after it are left out.
                const int w = std::min(24 + lfm.horizontalAdvance(m.columnLabelAt(c)) + 10, std::max(0, maxRight - 4 - x));
                if (w <= 24) break;
                l.legendEntries.emplace_back(c, QRect(x, y, w, rowHeight));
                x += w;
            }
            l.legend = QRect(rect.left() + 6, rect.bottom() - h - 2, x - rect.left() - 6 + 4, h);
            bottom += h + 4;
        } else {
            int widest = 0;
            for (int c = 1; c <= columns; ++c)
                if (shown(c)) widest = std::max(widest, lfm.horizontalAdvance(m.columnLabelAt(c)));
            // The 34 pixels are the two 4 pixel margins, 24 for the swatch and 2 spare. A widest
            // label of 60 gives a box of 94, entries of 86 and 62 for the text. Beyond a third of
            // the chart's width the box stops growing and render shortens the labels.
            const int w = std::min(widest + 34, rect.width() / 3);
            const int h = l.visibleSeries * rowHeight + 8;
            l.legend = QRect(rect.right() - w - 6, rect.top() + std::max(top, (rect.height() - h) / 2), w, h);
            int y = l.legend.top() + 4;
            for (int c = 1; c <= columns; ++c) {
                if (!shown(c)) continue;
                l.legendEntries.emplace_back(c, QRect(l.legend.left() + 4, y, l.legend.width() - 8, rowHeight));
                y += rowHeight;
            }
            right += w + 6;
        }
    }
    // The back planes reach up and to the right of the front plane, so the plot is moved down and
    // made both narrower and lower by this amount. Three visible series in depth need 24 pixels.
    // render computes the same value for its back plane, and the two must agree.
    const int depthRoom = l.depth ? std::max(0, l.visibleSeries - 1) * kDepthStep : (l.bars3D ? kBarDepth : 0);
    l.plot = QRect(rect.left() + left, rect.top() + top + depthRoom, rect.width() - left - right - depthRoom,
                   rect.height() - top - bottom - depthRoom);
    // Keeps the plot's size positive in a very small rectangle, even if it then reaches past the
    // edge.
    if (l.plot.width() < 10) l.plot.setWidth(10);
    if (l.plot.height() < 10) l.plot.setHeight(10);
    return l;
}

namespace {

// Pixel rows grow downwards, so larger values give smaller results. For a plot with bottom 119 and
// height 100 and a range of 0 to 10, the value 5 lands at 69. Values outside the range are not
// clamped here and land outside the plot.
double toY(const QRect& plot, const Range& r, double v)
{
    return plot.bottom() - (v - r.minimum) / r.span() * plot.height();
}

}  // namespace

// Where a point sits: its centre, and for bars the bar's rectangle.
static bool pointPlace(const ChartModel& m, const DataChart::Layout& l, int column, int row, QPointF& centre,
                       QRectF& bar)
{
    // A false result means that the point has no place: render breaks the line there and hitTest
    // passes over it. Callers skip hidden columns themselves, since those keep index 0 and would
    // land on the first visible series.
    if (m.isNull(row, column)) return false;
    const Series& s = m.Plot().SeriesCollection(column);
    const Range& yr = l.y[s.SecondaryAxis ? AxisId::Y2 : AxisId::Y];
    const double v = m.value(row, column);
    const QPointF off = l.offset(column);
    const int rows = std::max(1, m.RowCount());
    if (l.xy) {
        if (m.isNull(row, 1)) return false;
        const Range& xr = l.y[AxisId::X];
        centre = QPointF(l.plot.left() + (m.value(row, 1) - xr.minimum) / xr.span() * l.plot.width(),
                         toY(l.plot, yr, v));
        // A null rectangle marks a point without a bar, and hitTest then goes by the distance to
        // the centre. The series shift is left out in this branch because an XY chart has no
        // depth.
        bar = QRectF();
        return true;
    }
    const double slot = static_cast<double>(l.plot.width()) / rows;
    const double slotLeft = l.plot.left() + (row - 1) * slot;
    if (l.type == ChartType::Bar2D) {
        const int bars = std::max(1, l.visibleSeries);
        const int index = l.barIndex[static_cast<std::size_t>(column - 1)];
        // A tenth of the slot stays free on each side, and 3D bars also give up room for the side
        // face. With a slot of 100 and two flat series each bar is 40 wide, so the second covers
        // 50 to 90 within the slot.
        const double inner = slot * 0.8 - (l.bars3D ? kBarDepth : 0);
        const double w = inner / bars;
        const double x = slotLeft + slot * 0.1 + index * w;
        // Bars grow from zero, or from the nearest end of the scale when zero lies outside it: on
        // a scale of 5 to 15 they start at 5. The min and max below keep the rectangle upright for
        // negative values, which hang down from the base.
        const double base = toY(l.plot, yr, std::clamp(0.0, yr.minimum, yr.maximum));
        const double y = toY(l.plot, yr, v);
        bar = QRectF(QPointF(x, std::min(y, base)), QPointF(x + w, std::max(y, base))).translated(off);
        // For a bar the centre is the middle of its value end, not of its area.
        centre = QPointF(x + w / 2, y) + off;
        return true;
    }
    centre = QPointF(slotLeft + slot / 2, toY(l.plot, yr, v)) + off;
    bar = QRectF();
    return true;
}

static void drawMarker(QPainter& p, const QPointF& c, const Marker& marker, const QColor& automatic)
{
    const double s = std::max(2.0, static_cast<double>(marker.Size));
    const double h = s / 2;
    QPen pen = penOf(marker.MarkerPen, automatic);
    const QColor fill = colourOf(marker.FillColor, automatic);
    // Relies on the order of the MarkerStyle values: each style from FilledCircle upwards counts
    // as filled.
    const bool filled = marker.Style >= MarkerStyle::FilledCircle;
    // An outline marker with a null pen would leave nothing to see, so it is drawn in the fill
    // colour instead.
    p.setPen(pen.style() == Qt::NoPen && !filled ? QPen(fill) : pen);
    p.setBrush(filled ? QBrush(fill) : Qt::NoBrush);
    switch (marker.Style) {
    case MarkerStyle::Dash: p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y())); break;
    case MarkerStyle::Plus:
        p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
        break;
    case MarkerStyle::X:
    case MarkerStyle::Star:
        p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
        p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
        if (marker.Style == MarkerStyle::Star) p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
        break;
    case MarkerStyle::Circle:
    case MarkerStyle::FilledCircle: p.drawEllipse(c, h, h); break;
    case MarkerStyle::Square:
    case MarkerStyle::FilledSquare: p.drawRect(QRectF(c.x() - h, c.y() - h, s, s)); break;
    case MarkerStyle::Diamond:
    case MarkerStyle::FilledDiamond: {
        const QPointF pts[] = {{c.x(), c.y() - h}, {c.x() + h, c.y()}, {c.x(), c.y() + h}, {c.x() - h, c.y()}};
        p.drawPolygon(pts, 4);
        break;
    }
    case MarkerStyle::UpTriangle:
    case MarkerStyle::FilledUpTriangle: {
        const QPointF pts[] = {{c.x(), c.y() - h}, {c.x() + h, c.y() + h}, {c.x() - h, c.y() + h}};
        p.drawPolygon(pts, 3);
        break;
    }
    case MarkerStyle::DownTriangle:
    case MarkerStyle::FilledDownTriangle: {
        const QPointF pts[] = {{c.x() - h, c.y() - h}, {c.x() + h, c.y() - h}, {c.x(), c.y() + h}};
        p.drawPolygon(pts, 3);
        break;
    }
    default: break;  // no marker
    }
}

// Paints from back to front: background, walls, grid and axes, series, then the legend on top. It
// also serves painters that don't belong to the widget, so it works only within the given
// rectangle and restores the painter's state at the end.
void DataChart::render(QPainter& p, const QRect& rect) const
{
    const ChartModel& m = *model_;
    const Layout l = layout(rect);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(rect);
    p.fillRect(rect, colourOf(m.Backdrop().FillColor, Qt::white));

    const double backDepth = l.depth ? std::max(0, l.visibleSeries - 1) * kDepthStep : (l.bars3D ? kBarDepth : 0);
    const QPointF back(backDepth, -backDepth);
    const QColor wallColour = colourOf(m.Plot().Wall().WallPen.Color, QColor(160, 160, 160));
    const QColor plotFill = colourOf(m.Plot().Backdrop().FillColor, Qt::white);
    // The wall: the back plane (and, in the 3D forms, its floor and side edges).
    const QRectF backPlane = QRectF(l.plot).translated(back);
    p.setPen(QPen(wallColour, 1));
    p.setBrush(plotFill);
    if (l.depth || l.bars3D) {
        const QPointF floor[] = {l.plot.bottomLeft(), l.plot.bottomRight(), backPlane.bottomRight(),
                                 backPlane.bottomLeft()};
        p.drawPolygon(floor, 4);
        const QPointF side[] = {l.plot.bottomLeft(), l.plot.topLeft(), backPlane.topLeft(), backPlane.bottomLeft()};
        p.drawPolygon(side, 4);
    }
    p.drawRect(backPlane);

    // Grid lines and value labels of the Y axes.
    const QFontMetrics fm(font());
    const auto labelColour = [&](int axis) {
        const Axis& a = m.Plot().Axis(axis);
        return colourOf(a.LabelItems.empty() ? VtColor{} : a.LabelItems.front().FontColor, Qt::black);
    };
    for (int axis : {AxisId::Y, AxisId::Y2}) {
        if (axis == AxisId::Y2 && !l.secondary) continue;
        const Axis& a = m.Plot().Axis(axis);
        const Range& r = l.y[axis];
        // Asks for about one tick per 40 pixels of height, so a taller chart may get a finer step
        // than the one layout rounded the range with.
        for (const double t : axisTicks(r.minimum, r.maximum, std::max(2, l.plot.height() / 40), a.LabelFormat)) {
            const double y = toY(l.plot, r, t);
            // Only the primary axis draws grid lines; a second set at other heights would cross
            // it. The lines lie on the back plane and are therefore shifted by back, while the
            // labels stay level with the front plane.
            if (axis == AxisId::Y) {
                p.setPen(QPen(wallColour.lighter(130), 1, Qt::DotLine));
                p.drawLine(QPointF(backPlane.left(), y + back.y()), QPointF(backPlane.right(), y + back.y()));
            }
            if (a.Scale.Hide) continue;
            p.setPen(labelColour(axis));
            const QString text = axisLabelText(t, a.LabelFormat);
            if (axis == AxisId::Y)
                p.drawText(QRectF(rect.left(), y - fm.height() / 2.0, l.plot.left() - rect.left() - 5, fm.height()),
                           Qt::AlignRight | Qt::AlignVCenter, text);
            else
                p.drawText(QRectF(l.plot.right() + back.x() + 5, y - fm.height() / 2.0, 200, fm.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        if (!a.Scale.Hide) {
            p.setPen(penOf(a.AxisPen, Qt::black));
            const double x = axis == AxisId::Y ? l.plot.left() : l.plot.right() + back.x();
            p.drawLine(QPointF(x, l.plot.top()), QPointF(x, l.plot.bottom()));
        }
    }

    // X axis: the baseline and the row labels (or X values of an XY chart), thinned so they do not overlap.
    const Axis& xAxis = m.Plot().Axis(AxisId::X);
    if (!xAxis.Scale.Hide) {
        p.setPen(penOf(xAxis.AxisPen, Qt::black));
        p.drawLine(l.plot.bottomLeft(), l.plot.bottomRight());
        p.setPen(labelColour(AxisId::X));
        const double labelTop = l.plot.bottom() + 4;
        if (l.xy) {
            const Range& r = l.y[AxisId::X];
            const double step = niceStep(r.span(), std::max(2, l.plot.width() / 70));
            for (double t = std::ceil(r.minimum / step - 1e-9) * step; t <= r.maximum + step * 1e-9; t += step) {
                const double x = l.plot.left() + (t - r.minimum) / r.span() * l.plot.width();
                p.drawText(QRectF(x - 40, labelTop, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, axisLabelText(t, QString()));
            }
        } else if (m.RowCount() > 0) {
            if (!xAxis.Title.isEmpty())
                p.drawText(QRectF(l.plot.left(), labelTop + fm.height() + 4, l.plot.width(), fm.height()),
                           Qt::AlignHCenter | Qt::AlignTop, xAxis.Title);
            const int rows = m.RowCount();
            const double slot = static_cast<double>(l.plot.width()) / rows;
            int widest = 1;
            // Measures a sample of the labels, about twenty or more in a long table, so that a
            // table with many rows doesn't need each of them measured on every paint.
            for (int r = 1; r <= rows; r += std::max(1, rows / 20)) widest = std::max(widest, fm.horizontalAdvance(m.rowLabelAt(r)));
            // The number of rows from one label to the next. With 100 rows on 500 pixels a slot is
            // 5 wide; a widest label of 42 plus a gap of 8 needs 50, so every tenth row is
            // labelled.
            const int every = std::max(1, static_cast<int>(std::ceil((widest + 8) / std::max(1.0, slot))));
            for (int r = 1; r <= rows; r += every) {
                const double x = l.plot.left() + (r - 0.5) * slot;
                p.drawText(QRectF(x - 60, labelTop, 120, fm.height()), Qt::AlignHCenter | Qt::AlignTop, m.rowLabelAt(r));
            }
        }
    }

    // The series, back to front.
    std::vector<int> order;
    for (int c = 1; c <= m.ColumnCount(); ++c)
        if (!m.Plot().SeriesCollection(c).SeriesPosition.Hidden && !(l.xy && c == 1)) order.push_back(c);
    // A stable sort leaves series with equal DrawingOrder in column order.
    std::stable_sort(order.begin(), order.end(), [&m](int a, int b) {
        return m.Plot().SeriesCollection(a).DrawingOrder < m.Plot().SeriesCollection(b).DrawingOrder;
    });
    // Column 1 stands at the front in the depth forms, so it must be painted last. Three columns
    // of equal DrawingOrder are painted 3, 2, 1.
    if (l.depth) std::reverse(order.begin(), order.end());
    // Cuts off values that lie outside a fixed scale, with 8 pixels to spare so that markers and
    // thick lines at the edge aren't sliced.
    p.setClipRect(QRectF(l.plot).united(backPlane).adjusted(-8, -8, 8, 8));
    for (int c : order) {
        const Series& s = m.Plot().SeriesCollection(c);
        const QColor colour = colourOf(s.SeriesPen.Color, seriesColour(c));
        QPen pen = penOf(s.SeriesPen, seriesColour(c));
        const bool line = s.ShowLine && s.SeriesPen.Style != PenStyle::Null;
        const Range& yr = l.y[s.SecondaryAxis ? AxisId::Y2 : AxisId::Y];
        const QPointF off = l.offset(c);
        // Includes the series' own vertical shift, because the points in the runs are already
        // shifted and an area must close on the floor of its own plane.
        const double base = toY(l.plot, yr, std::clamp(0.0, yr.minimum, yr.maximum)) + off.y();
        const double slot = static_cast<double>(l.plot.width()) / std::max(1, m.RowCount());

        // Runs of points without null points between them.
        std::vector<std::vector<QPointF>> runs(1);
        for (int r = 1; r <= m.RowCount(); ++r) {
            QPointF centre;
            QRectF bar;
            if (!pointPlace(m, l, c, r, centre, bar)) {
                // Several nulls in a row open just one new run. The values 1, null, null, 2 give
                // two runs of one point. A null at the end leaves an empty run, which the drawing
                // loop below skips.
                if (!runs.back().empty()) runs.emplace_back();
                continue;
            }
            if (l.type == ChartType::Bar2D && !l.xy) {
                QColor fill = colour;
                p.setPen(line ? QPen(colour.darker(130), 1) : Qt::NoPen);
                p.setBrush(fill);
                p.drawRect(bar);
                if (l.bars3D) {  // a top and a side face give the bar its depth
                    const double d = kBarDepth;
                    const QPointF top[] = {bar.topLeft(), bar.topRight(), bar.topRight() + QPointF(d, -d),
                                           bar.topLeft() + QPointF(d, -d)};
                    p.setBrush(fill.lighter(125));
                    p.drawPolygon(top, 4);
                    const QPointF side[] = {bar.topRight(), bar.bottomRight(), bar.bottomRight() + QPointF(d, -d),
                                            bar.topRight() + QPointF(d, -d)};
                    p.setBrush(fill.darker(125));
                    p.drawPolygon(side, 4);
                }
                // Bars are finished here and never enter the runs, so the line and marker code
                // below has nothing to do for them.
                continue;
            }
            runs.back().push_back(centre);
        }
        if (l.type != ChartType::Bar2D || l.xy) {
            for (const auto& run : runs) {
                if (run.empty()) continue;
                QPolygonF poly;
                if (l.type == ChartType::Step2D && !l.xy) {
                    for (const QPointF& pt : run) {
                        // Each point becomes a level piece as wide as its slot. The end of one
                        // piece and the start of the next share the same x, so joining them draws
                        // the riser. Even a lone point gives two vertices and stays visible, while
                        // in a plain line it needs a marker to be seen.
                        poly << QPointF(pt.x() - slot / 2, pt.y()) << QPointF(pt.x() + slot / 2, pt.y());
                    }
                } else {
                    for (const QPointF& pt : run) poly << pt;
                }
                if (l.type == ChartType::Area2D && !l.xy) {
                    QPolygonF area = poly;
                    area << QPointF(poly.back().x(), base) << QPointF(poly.front().x(), base);
                    QColor fill = colour;
                    fill.setAlpha(l.depth ? 210 : 170);
                    p.setPen(Qt::NoPen);
                    p.setBrush(fill);
                    p.drawPolygon(area);
                }
                if (l.depth && l.type != ChartType::Area2D && poly.size() > 1) {
                    // A 3D line or step is a ribbon: the line and its copy a little further back.
                    const QPointF d(kDepthStep * 0.6, -kDepthStep * 0.6);
                    QColor band = colour.lighter(140);
                    band.setAlpha(200);
                    p.setPen(Qt::NoPen);
                    p.setBrush(band);
                    for (int i = 0; i + 1 < poly.size(); ++i) {
                        const QPointF quad[] = {poly[i], poly[i + 1], poly[i + 1] + d, poly[i] + d};
                        p.drawPolygon(quad, 4);
                    }
                }
                if (line) {
                    p.setPen(pen);
                    p.setBrush(Qt::NoBrush);
                    if (poly.size() > 1) p.drawPolyline(poly);
                }
            }
        }
        const bool markers = s.Markers.Show || (l.xy && s.Markers.Auto) ||
                             (!line && l.type != ChartType::Bar2D && s.Points.PointMarker.Visible);
        if (markers && (l.type != ChartType::Bar2D || l.xy)) {
            // A copy, so that the substitute styles below don't reach the model. An XY series with
            // automatic markers gets filled circles unless markers are switched on outright;
            // switched on without a style, they become filled squares.
            Marker marker = s.Points.PointMarker;
            if (l.xy && s.Markers.Auto && !s.Markers.Show) marker.Style = MarkerStyle::FilledCircle;
            if (marker.Style == MarkerStyle::Null && s.Markers.Show) marker.Style = MarkerStyle::FilledSquare;
            for (const auto& run : runs)
                for (const QPointF& pt : run) drawMarker(p, pt, marker, colour);
        }
    }
    // The legend lies outside the plot, so the narrower clip used for the series has to be lifted
    // first.
    p.setClipRect(rect);

    // Legend.
    if (!l.legend.isEmpty()) {
        p.setPen(QPen(wallColour, 1));
        p.setBrush(colourOf(m.Backdrop().FillColor, Qt::white));
        p.drawRect(l.legend);
        for (const auto& [c, r] : l.legendEntries) {
            const Series& s = m.Plot().SeriesCollection(c);
            const QColor colour = colourOf(s.SeriesPen.Color, seriesColour(c));
            p.fillRect(QRect(r.left(), r.center().y() - 4, 18, 8), colour);
            p.setPen(labelColour(AxisId::Y));
            p.setFont(legendFont());
            p.drawText(r.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(legendFont()).elidedText(m.columnLabelAt(c), Qt::ElideRight, r.width() - 24));
        }
    }
    p.restore();
}

// Takes the widget's font and replaces only the family, when the model names one. layout measures
// the legend with this font and render draws with it, so the entries fit their text.
QFont DataChart::legendFont() const
{
    QFont f = font();
    if (!model_->LegendFontName().isEmpty()) f.setFamily(model_->LegendFontName());
    return f;
}

QImage DataChart::renderImage(QSize size) const
{
    // An empty size stands for the widget's current size. That may be empty too, so the image is
    // made at least 1 by 1 pixel: a QPainter can't paint on a null image.
    if (size.isEmpty()) size = this->size();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    // A painter on an image doesn't take over the widget's font, yet layout measures the labels
    // with it, so it has to be set here.
    p.setFont(font());
    render(p, image.rect());
    return image;
}

// Tests from the most specific part to the least: legend entry, legend box, data point, plot, axis
// strip, then backdrop. Series and point are 0 where they don't apply. A position outside the
// widget returns a default HitInfo.
HitInfo DataChart::hitTest(const QPoint& position) const
{
    const ChartModel& m = *model_;
    const Layout l = layout(rect());
    HitInfo hit;
    if (!l.whole.contains(position)) return hit;
    for (const auto& [c, r] : l.legendEntries)
        if (r.contains(position)) return {ChartPart::Legend, c, 0};
    if (l.legend.contains(position)) return {ChartPart::Legend, 0, 0};
    // The nearest point within reach; bars by their rectangle. Front series first.
    double best = std::numeric_limits<double>::max();
    for (int c = 1; c <= m.ColumnCount(); ++c) {
        const Series& s = m.Plot().SeriesCollection(c);
        if (s.SeriesPosition.Hidden || (l.xy && c == 1)) continue;
        // A point can be hit at up to 5 pixels from its centre, or further when its marker is
        // large: a marker of size 10 gives 10 / 2 + 2 = 7.
        const double reach = std::max(5.0, static_cast<double>(s.Points.PointMarker.Size) / 2 + 2);
        for (int r = 1; r <= m.RowCount(); ++r) {
            QPointF centre;
            QRectF bar;
            if (!pointPlace(m, l, c, r, centre, bar)) continue;
            if (!bar.isNull()) {
                // The first bar that contains the position wins at once, with no search for a
                // nearer one. The extra pixel on each side lets a bar of zero height be hit as
                // well.
                if (bar.adjusted(-1, -1, 1, 1).contains(position)) return {ChartPart::Point, c, r};
                continue;
            }
            const double d = std::hypot(centre.x() - position.x(), centre.y() - position.y());
            if (d <= reach && d < best) {
                best = d;
                hit = {ChartPart::Point, c, r};
            }
        }
    }
    // Points come before the plot area because a marker at the edge, or a series set back in
    // depth, can lie outside the front plane.
    if (hit.part == ChartPart::Point) return hit;
    if (l.plot.contains(position)) return {ChartPart::Plot, 0, 0};
    const bool besideY = position.x() < l.plot.left() && position.y() >= l.plot.top() && position.y() <= l.plot.bottom();
    const bool belowX = position.y() > l.plot.bottom() && position.x() >= l.plot.left() && position.x() <= l.plot.right();
    if (besideY || belowX) return {ChartPart::Axis, 0, 0};
    return {ChartPart::Backdrop, 0, 0};
}

void DataChart::EditCopy()
{
    const QImage image = renderImage(size());
    if (!image.isNull()) QGuiApplication::clipboard()->setImage(image);
}

void DataChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}

// A left press on a data point announces its series and row before the event goes on to QWidget,
// which receives it whether or not a point was hit.
void DataChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const HitInfo hit = hitTest(event->position().toPoint());
        if (hit.part == ChartPart::Point) emit pointSelected(hit.series, hit.point);
    }
    QWidget::mousePressEvent(event);
}

// Tooltips arrive as events of their own, and their text is worked out from the position each
// time. Over a point it states the column label, row label and value; elsewhere the model's
// general text is used.
bool DataChart::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const HitInfo hit = hitTest(help->pos());
        QString text;
        if (hit.part == ChartPart::Point) {
            // The form of arg with three strings fills all the places in one pass, so a "%1"
            // inside a label is not replaced again. The value is shown with up to ten significant
            // digits, more than the six of a general axis label.
            text = QStringLiteral("%1, %2: %3")
                       .arg(model_->columnLabelAt(hit.series), model_->rowLabelAt(hit.point),
                            QLocale().toString(model_->value(hit.point, hit.series), 'g', 10));
        } else {
            text = model_->ToolTipText();
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

}  // namespace ChartControl
