/*
 * Draws series of values as lines or markers against a main and an optional secondary axis, with
 * scale labels, a legend, tooltips and a saved state in XML. Refresh updates the labels at once
 * and spaces out its repaints; the plot's paint event then calls paintPlot, which draws into a
 * picture the plot keeps. Painting leaves its scale in lastScale_, and ToolTipAt uses that and the
 * picture's pixels to find the series under the mouse. seriesCount_ says how many slots of series_
 * are in use, and the legend labels share the slots' indices.
 */
#include "qlmtCharts/RTChart.h"

#include "Numbers.h"
#include "PicturePlot.h"
#include "Popup.h"
#include "Xml.h"
#include "qlmtCharts/ColorConverter.h"

#include "qlm/Error.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace qlmtCharts {

// Passes painting, tooltips and the popup on to the chart, which holds the axes and series. The
// plot is a child widget of the chart and is deleted with it, so the plain pointer stays valid for
// the plot's life.
class RTChart::Plot : public PicturePlot {
public:
    explicit Plot(RTChart* chart) : PicturePlot(chart), chart_(chart) {}

protected:
    void paintPicture(QPainter& p, const QSize& size) override { chart_->paintPlot(p, size); }
    std::string toolTipAt(QPoint pixel) override { return chart_->ToolTipAt(pixel); }
    void popupAt(const QPoint& globalPos) override { chart_->showPopup(globalPos); }

private:
    RTChart* chart_;
};

namespace {

constexpr int kTopMargin = 15;
// Taken off the widget's height: kTopMargin above the plot and the remaining 30 pixels below it,
// where the legend goes.
constexpr int kVerticalMargins = 45;
constexpr int kTopLabelLeft = 3;
constexpr int kRightLabelGap = 8;
constexpr int kTickLength = 5;
constexpr int kTickDivisions = 10;
// Shown at the top of the main scale while no main axis is set.
constexpr double kDefaultTop = 1000;
// The most characters a scale label shows itself; a longer number moves to the tooltip.
constexpr int kLongNumber = 4;
constexpr int kMarkerSize = 6;
// Beyond this many pixels from the picture's corner a point is far off it.
constexpr double kFarOff = 1e6;
constexpr int kLegendGap = 3;
constexpr std::int32_t kWhite = 0xFFFFFF;

QFont chartFont()
{
    QFont font("Tahoma");
    font.setPointSizeF(8.25);
    return font;
}

// A filled circle in the square box: every pixel whose centre lies within
// half the box's width of the box's centre, so a 6-pixel box gives a round
// marker of radius 3 that is as wide as it is high.
void fillDisc(QPainter& p, const QRect& box, const QColor& colour)
{
    const double r = box.width() / 2.0;
    for (int k = 0; k < box.height(); ++k) {
        const double dy = k + 0.5 - r;
        // The top row of a 6-pixel box has dy = -2.5 and half = 1.66, so it runs from ceil(0.84) =
        // 1 to floor(4.16) = 4, four pixels. The max keeps the root real for rows farther than r
        // from the centre.
        const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
        const int from = static_cast<int>(std::ceil(r - half - 0.5));
        const int to = static_cast<int>(std::floor(r + half - 0.5));
        if (to >= from) p.fillRect(QRect(box.left() + from, box.top() + k, to - from + 1, 1), colour);
    }
}

QLabel* makeLabel(QWidget* parent, const char* name, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setMargin(0);
    return label;
}

void setForeground(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

RTChart::RTChart(QWidget* parent) : ChartSurface(parent), backColor_(kWhite)
{
    setFont(chartFont());
    pic_ = new Plot(this);
    for (int i = 0; i < 2; ++i) {
        lblScale_[static_cast<std::size_t>(i)] = makeLabel(this, "lblScale", i == 0 ? Qt::AlignRight : Qt::AlignLeft);
        lblOrigin_[static_cast<std::size_t>(i)] = makeLabel(this, "lblOrigin", i == 0 ? Qt::AlignRight : Qt::AlignLeft);
    }
    // The second label of each pair belongs to the secondary axis and stays hidden until
    // updateLabels finds one.
    lblScale_[1]->hide();
    lblOrigin_[1]->hide();
    // One legend label exists from the start, so AddSeries finds a last label even for the first
    // series.
    lblLegend_.push_back(makeLabel(this, "lblLegend", Qt::AlignLeft));
    lblLegend_[0]->hide();
    ctxMain_ = makeCopyPrintMenu(this);
    frame_ = new QTimer(this);
    // Being single-shot, the timer is active just while a delayed repaint is pending, which is
    // what Refresh asks it.
    frame_->setSingleShot(true);
    connect(frame_, &QTimer::timeout, this, [this] { repaintNow(); });
    resize(400, 200);
    // Qt holds back the resize event of a widget not yet shown, so the first layout is made here.
    // It uses the plot, the labels and the legend, which must all exist by now.
    layoutChart();
}

RTChart::~RTChart() = default;

void RTChart::setBackColor(std::int32_t RHS)
{
    backColor_ = RHS;
    update();
    pic_->update();
}

// The axis is shared with the caller, not copied, so later changes to it show at the next Refresh.
// Setting it does not repaint. A null pointer removes the axis, and without a main axis paintPlot
// draws no series at all.
std::int32_t RTChart::SetMainYAxis(const AxisPtr& pAxis)
{
    axes_[0] = pAxis;
    return 0;
}

std::int32_t RTChart::SetSecondaryYAxis(const AxisPtr& pAxis)
{
    axes_[1] = pAxis;
    return 0;
}

// Puts the series in the next free slot and returns its index for the data methods.
// pDrawOnSecondaryAxis and pName apply just to a series created here for a null pointer; a series
// passed in keeps its own settings.
std::int32_t RTChart::AddSeries(const SeriesPtr& pSeries, bool pDrawOnSecondaryAxis, const std::string& pName)
{
    if (seriesCount_ >= kMaxSeries) qlm::raise(1111, "RTChart", "Too many series");
    const std::int32_t n = seriesCount_;
    SeriesPtr series = pSeries;
    if (!series) {
        series = std::make_shared<Series>();
        series->setDrawOnSecondaryAxis(pDrawOnSecondaryAxis);
        series->setName(pName);
    }
    series_[static_cast<std::size_t>(n)] = series;
    // Labels outlive Reset, so a new one is made just when no earlier series left one for this
    // index.
    if (n >= static_cast<std::int32_t>(lblLegend_.size())) lblLegend_.push_back(makeLabel(this, "lblLegend", Qt::AlignLeft));
    QLabel* last = lblLegend_.back();
    last->setText(QString::fromStdString(series->Name()));
    last->show();
    seriesCount_ = n + 1;
    ArrangeLegend();
    return n;
}

// Finds the series for the data methods, raising an error for an index out of range or an empty
// slot. The limit is kMaxSeries and not seriesCount_: Reset leaves the pointers in place, so a
// series from before it can still be reached here.
Series& RTChart::slot(std::int32_t index) const
{
    if (index < 0 || index >= kMaxSeries) qlm::raise(qlm::errc::SubscriptOutOfRange, "RTChart", "Subscript out of range");
    const SeriesPtr& s = series_[static_cast<std::size_t>(index)];
    if (!s) qlm::raise(91, "RTChart", "Object variable or With block variable not set");
    return *s;
}

// None of the three data methods repaints, so a caller can add many points and then call Refresh
// once.
void RTChart::SetSeriesData(std::int32_t pIndex, const std::vector<double>& pData) { slot(pIndex).SetData(pData); }
void RTChart::ClearSeriesData(std::int32_t pIndex) { slot(pIndex).ClearData(); }
void RTChart::AddPoint(std::int32_t pSeries, double pValue) { slot(pSeries).AddPoint(pValue); }

void RTChart::Refresh()
{
    // The labels follow the axes at once; the picture at the next frame.
    updateLabels();
    if (frame_->isActive()) return;  // a repaint is already on its way
    // Before the first paint the clock is not running and the full interval counts as elapsed, so
    // the first repaint is not delayed. Otherwise the timer waits for the rest: with an interval
    // of 40 and 15 elapsed, 25 milliseconds.
    const qint64 elapsed = sinceLastPaint_.isValid() ? sinceLastPaint_.elapsed() : kFrameMilliseconds;
    if (elapsed >= kFrameMilliseconds) {
        repaintNow();
        return;
    }
    frame_->start(static_cast<int>(kFrameMilliseconds - elapsed));
}

// Queues paint events and does not paint itself; Qt merges requests that arrive before the next
// one. The plot is a separate widget that paints itself opaquely, so it gets its own request.
void RTChart::repaintNow()
{
    update();
    pic_->update();
}

void RTChart::Clear()
{
    // Empties the picture, not the data: the paint that Refresh brings on draws the series again,
    // unless Reset has taken them out first.
    pic_->picture.fill(toQColor(backColor_));
    Refresh();
}

void RTChart::EditCopy() { CopyPicture(); }

// Clears the data while seriesCount_ still bounds the loop, then sets the count to 0. Series are
// shared, so a caller holding one sees it emptied too. The axes stay, and the old pointers remain
// in their slots until AddSeries replaces them.
void RTChart::Reset()
{
    for (std::int32_t i = 0; i < seriesCount_; ++i)
        if (series_[static_cast<std::size_t>(i)]) series_[static_cast<std::size_t>(i)]->ClearData();
    seriesCount_ = 0;
    Clear();
}

SeriesPtr RTChart::SeriesAt(std::int32_t index) const
{
    // Answers an index out of range with null, where slot would raise an error.
    return index >= 0 && index < kMaxSeries ? series_[static_cast<std::size_t>(index)] : nullptr;
}

AxisPtr RTChart::AxisAt(std::int32_t slot) const
{
    return slot >= 0 && slot < 2 ? axes_[static_cast<std::size_t>(slot)] : nullptr;
}

QLabel* RTChart::LegendLabel(int i) const
{
    return i >= 0 && i < static_cast<int>(lblLegend_.size()) ? lblLegend_[static_cast<std::size_t>(i)] : nullptr;
}

QRect RTChart::PlotRect() const { return pic_->geometry(); }
QWidget* RTChart::PlotArea() const { return pic_; }

void RTChart::hidePopup() { ctxMain_->hide(); }

void RTChart::showPopup(const QPoint& globalPos)
{
    if (ShowCopyPrint()) ctxMain_->popup(globalPos);
}

// ---- layout and painting --------------------------------------------------

void RTChart::resizeEvent(QResizeEvent*) { layoutChart(); }

void RTChart::layoutChart()
{
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance("00000");
    const int column = tw + 10;
    // Must come first, as the labels and the legend are placed by the plot's geometry. With five
    // digits 30 pixels wide, a 400 x 200 chart has columns of 40 and a plot of 320 x 155. The
    // minimum of 1 keeps the picture from being empty, which a painter could not draw on.
    pic_->setGeometry(column, kTopMargin, std::max(1, width() - 2 * column), std::max(1, height() - kVerticalMargins));
    updateLabels();
    repaintNow();
    ArrangeLegend();
}

void RTChart::SetMaxLabel(QLabel* label, double value, const QString& text)
{
    // The length is that of the plain number, not of the formatted text, and a decimal mark
    // counts: 1000 and 12.5 are shown, 10000 and 12.55 become Max.
    if (numbers::display(value).size() > kLongNumber) {
        label->setText("Max");
        label->setToolTip(text);
    } else {
        label->setText(text);
        label->setToolTip({});
    }
}

void RTChart::SetMinLabel(QLabel* label, double value, const QString& text)
{
    // A minus sign counts as well: -100 still fits, -1000 becomes Min.
    if (numbers::display(value).size() > kLongNumber) {
        label->setText("Min");
        label->setToolTip(text);
    } else {
        label->setText(text);
        label->setToolTip({});
    }
}

void RTChart::updateLabels()
{
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance("00000");
    const int th = fm.height();
    const QRect r = pic_->geometry();
    double mainTop = kDefaultTop, mainBottom = 0, secTop = kDefaultTop, secBottom = 0;
    QString mainText = "1000", secText = "1000";
    // A side without an axis keeps the defaults, so a chart with no axes is labelled 1000 and 0 on
    // the left.
    if (axes_[0] || axes_[1]) {
        if (axes_[0]) {
            mainTop = axes_[0]->Maximum();
            mainBottom = axes_[0]->Minimum();
            mainText = QString::fromStdString(axes_[0]->MaxValueFormatted());
        }
        if (axes_[1]) {
            secTop = axes_[1]->Maximum();
            secBottom = axes_[1]->Minimum();
            secText = QString::fromStdString(axes_[1]->MaxValueFormatted());
        }
    }
    for (int i = 0; i < 2; ++i) {
        lblScale_[static_cast<std::size_t>(i)]->resize(tw, th);
        lblOrigin_[static_cast<std::size_t>(i)]->resize(tw, th);
    }
    // Moving up by half the text height centres each label on the plot's top or bottom edge.
    lblScale_[0]->move(kTopLabelLeft, r.top() - th / 2);
    lblOrigin_[0]->move(kTopLabelLeft, r.top() + r.height() - th / 2);
    const bool secondary = static_cast<bool>(axes_[1]);
    lblScale_[1]->setVisible(secondary);
    lblOrigin_[1]->setVisible(secondary);
    if (secondary) {
        lblScale_[1]->move(r.left() + r.width() + kRightLabelGap, lblScale_[0]->y());
        lblOrigin_[1]->move(lblScale_[1]->x(), lblOrigin_[0]->y());
        SetMaxLabel(lblScale_[1], secTop, secText);
        SetMinLabel(lblOrigin_[1], secBottom, numbers::display(secBottom));
    }
    SetMaxLabel(lblScale_[0], mainTop, mainText);
    SetMinLabel(lblOrigin_[0], mainBottom, numbers::display(mainBottom));
}

void RTChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background goes first, as it would cover the border and ticks. The plot is a child
    // widget and paints over its own area afterwards.
    p.fillRect(rect(), toQColor(backColor_));
    DrawFrame(p);
    DrawFrameAndLabels(p);
}

void RTChart::DrawFrameAndLabels(QPainter& p)
{
    const QRect r = pic_->geometry();
    const int L = r.left(), T = r.top(), W = r.width(), H = r.height();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(toQColor(kGrayText), 1));
    p.setBrush(Qt::NoBrush);
    // The frame: left and top one pixel outside the plotting area, the right
    // edge just beside it, the bottom edge with one row between it and the area.
    p.drawLine(L - 1, T - 1, L + W, T - 1);
    p.drawLine(L - 1, T + H + 1, L + W, T + H + 1);
    p.drawLine(L - 1, T - 1, L - 1, T + H + 1);
    p.drawLine(L + W, T - 1, L + W, T + H + 1);
    // Eleven ticks a side, every tenth of the height from the bottom edge up.
    const double step = H / static_cast<double>(kTickDivisions);
    const auto ticks = [&](int y) {
        p.drawLine(L, y, L - kTickLength, y);
        p.drawLine(L + W, y, L + W + kTickLength, y);
    };
    // With T = 15 and H = 155 the step is 15.5, so the ticks start at 171 and go on to 156 and
    // 140. An eleventh step would end at 16, so the top tick is drawn separately on the frame's
    // edge at 14.
    for (int i = 0; i < kTickDivisions; ++i) ticks(static_cast<int>(std::lround(T + H + 1 - i * step)));
    ticks(T - 1);
}

// Sets the vertical part of the scale and leaves its width alone; without an axis it returns false
// and changes nothing. The height is minimum minus maximum, normally negative, which turns the
// picture so that larger values lie higher.
bool RTChart::scaleForAxis(int axisSlot, Scale& scale) const
{
    const AxisPtr& axis = axes_[static_cast<std::size_t>(axisSlot)];
    if (!axis) return false;
    scale.top = axis->Maximum();
    scale.height = axis->Minimum() - axis->Maximum();
    return true;
}

void RTChart::paintPlot(QPainter& p, const QSize& size)
{
    ++paints_;
    // Restarted by every paint whatever caused it, so Refresh measures from the last one that took
    // place.
    sinceLastPaint_.start();
    p.fillRect(QRect(QPoint(0, 0), size), toQColor(backColor_));
    // Set before the early return, so a tooltip does not work with the scale of an earlier
    // picture.
    lastScale_ = Scale{};
    scaleForAxis(0, lastScale_);
    if (!axes_[0] || seriesCount_ == 0) return;
    // Called even when the X axis is not shown, because it sets the width from which DrawSeries
    // gets its horizontal step.
    DrawXAxis(p, size);
    for (std::int32_t i = 0; i < seriesCount_; ++i) {
        const SeriesPtr& s = series_[static_cast<std::size_t>(i)];
        if (!s) continue;
        // A Bulk series without data is left out; other types go on to DrawSeries, which copes
        // with missing values.
        if (s->SetType() == Bulk && !s->DataReady()) continue;
        DrawSeries(p, size, i);
    }
}

void RTChart::DrawXAxis(QPainter& p, const QSize& size)
{
    const SeriesPtr& first = series_[0];
    const std::int32_t count = first ? first->Count() : 0;
    // The first series sets the width for all of them. Points lie on both edges, so 5 points make
    // 4 steps; one point or none counts as 1 step, which keeps xs from dividing by zero.
    lastScale_.width = count > 1 ? count - 1 : 1;
    // Equal minimum and maximum leave no vertical scale to divide by; the width above is already
    // set by then.
    if (!showXAxis_ || lastScale_.height == 0) return;
    const double xs = (size.width() - 1) / lastScale_.width;
    const double ys = (size.height() - 1) / lastScale_.height;
    const auto y = [&](double v) { return (v - lastScale_.top) * ys; };
    // Each tick reaches half a percent of the axis maximum to either side of zero: with a maximum
    // of 200, from -1 to 1.
    const double h = axes_[0]->Maximum() * 0.01 / 2;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 0));
    const std::int32_t ticks = numbers::roundEven(lastScale_.width);
    for (std::int32_t i = 1; i <= ticks; ++i) p.drawLine(QPointF(i * xs, y(-h)), QPointF(i * xs, y(h)));
    p.drawLine(QPointF(0, y(0)), QPointF(lastScale_.width * xs, y(0)));
}

void RTChart::DrawSeries(QPainter& p, const QSize& size, std::int32_t index)
{
    const Series& s = *series_[static_cast<std::size_t>(index)];
    // Takes over the width from DrawXAxis; the call below replaces top and height with those of
    // the series' own axis.
    Scale scale = lastScale_;
    if (!scaleForAxis(s.DrawOnSecondaryAxis() ? 1 : 0, scale)) return;  // no axis on that side
    lastScale_ = scale;
    if (scale.height == 0) return;
    // The size less one puts the last point in the last pixel column. With a range of 0 to 100 and
    // a plot 101 pixels high, ys is 100 / -100 = -1, so the value 75 lands at (75 - 100) * -1 = 25
    // pixels from the top.
    const double xs = (size.width() - 1) / scale.width;
    const double ys = (size.height() - 1) / scale.height;
    const QColor colour = toQColor(s.Colour());
    const std::vector<double>& values = s.Values();
    const bool ready = s.DataReady();
    // The values drawn: a series fed nothing yet reads 0 at every point; a
    // buffer shorter than asked ends the drawing at its end.
    const std::int32_t available = ready ? static_cast<std::int32_t>(values.size()) : std::numeric_limits<std::int32_t>::max();
    // A wrapped drip feed is drawn from its oldest point to its newest.
    const auto value = [&](std::int32_t j) { return ready ? values[static_cast<std::size_t>(s.SlotOf(j))] : 0.0; };
    const auto px = [&](std::int32_t j, double v) { return QPointF(j * xs, (v - scale.top) * ys); };
    p.setRenderHint(QPainter::Antialiasing, false);
    if (s.DataType() == NonContinuous) {
        // Without a pen a square is filled at just its own size; a pen would add an outline around
        // it.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const std::int32_t n = std::min(s.Count(), available);
        const double half = kMarkerSize / 2.0;
        for (std::int32_t j = 0; j < n; ++j) {
            const QPointF c = px(j, value(j));
            // A marker far off the picture (a value far beyond the scale) is
            // not drawn: its square would not fit the painter's whole pixels.
            if (!(std::abs(c.x()) < kFarOff && std::abs(c.y()) < kFarOff)) continue;
            if (s.Point() == ptRound)
                fillDisc(p, QRectF(c.x() - half, c.y() - half, kMarkerSize, kMarkerSize).toRect(), colour);
            else
                p.drawRect(QRectF(c.x() - half, c.y() - half, kMarkerSize, kMarkerSize));
        }
        p.setBrush(Qt::NoBrush);
        return;
    }
    // A Bulk or wrapped series is drawn over its whole Count(); a drip feed that has not wrapped
    // yet ends at LastPoint().
    const std::int32_t n = std::min(s.SetType() == Bulk || s.Wrapped() ? s.Count() : s.LastPoint(), available);
    if (n <= 0) return;
    // line_ is a member used again by every series, so the points of the one before must go first.
    line_.resize(0);
    // The first point is added once more below. That does not change the line, and it gives the
    // polyline two points even when the series has one.
    line_.append(px(0, value(0)));
    // For a picture 500 pixels wide, up to 1000 points are drawn in full; beyond that each column
    // adds at most four.
    if (n <= 2 * size.width()) {
        for (std::int32_t j = 0; j < n; ++j) line_.append(px(j, value(j)));
    } else {
        // More points than pixel columns: within one column the line covers
        // the points' range, so the first, lowest, highest and last point of
        // each column draw the same pixels as all of them.
        std::int32_t j = 0;
        while (j < n) {
            const auto column = static_cast<std::int64_t>(j * xs);
            std::int32_t low = j, high = j, k = j + 1;
            for (; k < n && static_cast<std::int64_t>(k * xs) == column; ++k) {
                // The strict comparisons keep the earliest of equal values.
                if (value(k) < value(low)) low = k;
                if (value(k) > value(high)) high = k;
            }
            // In the order they come, each at its own place.
            line_.append(px(j, value(j)));
            // The tests below keep a point from being added twice. A column with the values 5, 1,
            // 9, 4 adds all four points; one with 1, 5, 3 has its lowest point first and adds
            // three.
            const std::int32_t a = std::min(low, high), b = std::max(low, high);
            if (a != j) line_.append(px(a, value(a)));
            if (b != a && b != j) line_.append(px(b, value(b)));
            if (k - 1 != b && k - 1 != j) line_.append(px(k - 1, value(k - 1)));
            // k is the first point of the next column and at least j + 1, so the loop moves on
            // every time.
            j = k;
        }
    }
    // A pen of width 0 is cosmetic: one pixel wide whatever the painter's scale.
    p.setPen(QPen(colour, 0));
    p.drawPolyline(line_);
}

// Works in three passes: size the labels, since placing them needs their widths; place them
// across; then set their height and colour and show them. AddSeries makes no more than kMaxSeries
// labels, so a label's index is also a valid slot. The placing goes by the number of labels, not
// by seriesCount_.
void RTChart::ArrangeLegend()
{
    const QRect r = pic_->geometry();
    const int L = r.left(), T = r.top(), W = r.width(), H = r.height();
    const int n = static_cast<int>(lblLegend_.size());
    for (int i = 0; i < n; ++i) {
        QLabel* label = lblLegend_[static_cast<std::size_t>(i)];
        const SeriesPtr& s = series_[static_cast<std::size_t>(i)];
        if (!s) continue;
        label->setText(QString::fromStdString(s->Name()));
        label->adjustSize();
    }
    const auto widthOf = [&](int i) { return lblLegend_[static_cast<std::size_t>(i)]->width(); };
    // Two labels go to the ends of the plot, three to the ends and the middle.
    if (n == 2) {
        lblLegend_[0]->move(L, lblLegend_[0]->y());
        lblLegend_[1]->move(L + W - widthOf(1), lblLegend_[1]->y());
    } else if (n == 3) {
        lblLegend_[0]->move(L, lblLegend_[0]->y());
        lblLegend_[1]->move(L + W / 2 - widthOf(1) / 2, lblLegend_[1]->y());
        lblLegend_[2]->move(L + W - widthOf(2), lblLegend_[2]->y());
    } else {
        // Other counts are centred on equal divisions of the width: four labels over 320 pixels
        // have their centres at 64, 128, 192 and 256. k passes over labels without a series, so
        // these leave no gap.
        const double spacing = W / (n + 1.0);
        int k = 1;
        for (int i = 0; i < n; ++i) {
            if (!series_[static_cast<std::size_t>(i)]) continue;
            lblLegend_[static_cast<std::size_t>(i)]->move(static_cast<int>(L + k * spacing - widthOf(i) / 2.0),
                                                          lblLegend_[static_cast<std::size_t>(i)]->y());
            ++k;
        }
    }
    for (int i = 0; i < n; ++i) {
        QLabel* label = lblLegend_[static_cast<std::size_t>(i)];
        const SeriesPtr& s = series_[static_cast<std::size_t>(i)];
        if (!s) continue;
        label->move(label->x(), T + H + kLegendGap);
        setForeground(label, toQColor(s->Colour()));
        label->show();
    }
}

// ---- tooltip ----------------------------------------------------------------

std::string RTChart::ToolTipAt(QPoint picPixel)
{
    std::string text;
    // The text returned when the mouse is outside the picture or on a pixel of no series' colour.
    if (showRecordsOnToolTip_ && series_[0]) text = "Records 1 to " + std::to_string(series_[0]->Count());
    const QImage& picture = pic_->picture;
    if (!picture.valid(picPixel)) return text;
    // Series are recognised by exact colour, which works because they are drawn without
    // antialiasing. The alpha byte is masked off on both sides.
    const QRgb under = picture.pixel(picPixel) & 0xFFFFFF;
    // Reverses the horizontal step of DrawSeries: in a plot 101 pixels wide with 5 points, pixel
    // 50 gives 50 * 4 / 100 = 2, shown as Point 3.
    const double X = picPixel.x() * lastScale_.width / std::max(1, pic_->width() - 1);
    for (std::int32_t i = 0; i < seriesCount_; ++i) {
        const SeriesPtr& s = series_[static_cast<std::size_t>(i)];
        // When several series share a colour, the one with the lowest index is named.
        if (!s || (toQColor(s->Colour()).rgb() & 0xFFFFFF) != under) continue;
        // The value in the matched series' own scale.
        Scale scale = lastScale_;
        scaleForAxis(s->DrawOnSecondaryAxis() ? 1 : 0, scale);
        // Reverses the vertical scale, so the value comes from the mouse position and not from the
        // data: top 100, height -100 and pixel 25 of 101 give 75.
        const double Y = scale.top + picPixel.y() * scale.height / std::max(1, pic_->height() - 1);
        const QString value = s->DataType() == NonContinuous ? QString::number(numbers::roundEven(Y))
                                                             : numbers::displaySingle(static_cast<float>(Y));
        return s->Name() + ", Point " + std::to_string(static_cast<long long>(std::floor(X)) + 1) + " (" +
               value.toStdString() + ")";
    }
    return text;
}

// ---- state ------------------------------------------------------------------

std::string RTChart::ToString() const
{
    // A failure returns an empty string, which FromString ignores.
    try {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("rtchart");
        // Must stay the first attribute, because IsTypeOf looks for it at the start of the text.
        root.append_attribute("seriescount") = seriesCount_;
        pugi::xml_node axes = root.append_child("chartaxis");
        // Axes and series write themselves as text, which is parsed and copied in under the
        // parent. A fragment that is empty or does not parse is left out.
        const auto appendFragment = [](pugi::xml_node parent, const std::string& fragment) {
            if (fragment.empty()) return;
            pugi::xml_document part;
            if (xml::parse(part, fragment)) parent.append_copy(part.document_element());
        };
        for (const AxisPtr& axis : axes_)
            if (axis) appendFragment(axes, axis->ToString());
        pugi::xml_node series = root.append_child("dataseries");
        for (std::int32_t i = 0; i < seriesCount_; ++i)
            if (series_[static_cast<std::size_t>(i)]) appendFragment(series, series_[static_cast<std::size_t>(i)]->ToString());
        return xml::text(root);
    } catch (...) {
        return {};
    }
}

void RTChart::FromString(const std::string& value)
{
    // Text of another kind is turned away before Reset, so the chart keeps its content. Text that
    // passes but fails to parse leaves the chart without series.
    if (value.empty() || !IsTypeOf(value)) return;
    try {
        Reset();
        pugi::xml_document doc;
        if (!xml::parse(doc, value)) return;
        // The first axis element becomes the main axis and the node after it the secondary one.
        // Where the text has none, the axis set before stays.
        const pugi::xml_node firstAxis = doc.select_node("//rtchart/chartaxis/axis").node();
        if (firstAxis) {
            auto axis = std::make_shared<Axis>();
            axis->FromString(xml::text(firstAxis));
            axes_[0] = axis;
            if (const pugi::xml_node sibling = firstAxis.next_sibling()) {
                auto second = std::make_shared<Axis>();
                second->FromString(xml::text(sibling));
                axes_[1] = second;
            }
        }
        for (const pugi::xpath_node& node : doc.select_nodes("//rtchart/dataseries/series")) {
            auto series = std::make_shared<Series>();
            series->FromString(xml::text(node.node()));
            // The series has already restored its own name and side, so the last two arguments
            // have no effect. Slots fill from 0 in the order of the text.
            AddSeries(series, false, {});
        }
        Refresh();
    } catch (...) {
        // What was restored so far stays.
    }
}

// Compares characters and parses nothing, so the same XML with double quotes or another first
// attribute is not recognised.
bool RTChart::IsTypeOf(const std::string& value) const { return numbers::startsWith(value, "<rtchart seriescount='"); }

}  // namespace qlmtCharts
