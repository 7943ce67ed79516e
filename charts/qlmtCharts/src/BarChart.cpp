/*
 * Draws either one horizontal bar or a row of vertical bars on a child widget, answers tooltips
 * from the pixels drawn, and saves itself as XML. Init fixes the scale, the column count and the
 * chart type; after it the Set methods supply values and mark data as present. SetDoubleData and
 * SetLongData do not repaint, so a Redraw has to follow them, while SetLongHValue does so itself.
 * Painting and hit testing share Geometry, which keeps the tooltip on the bar that was drawn.
 * FromString feeds a saved chart through Init and then restores the values.
 */
#include "qlmtCharts/BarChart.h"

#include "Numbers.h"
#include "PicturePlot.h"
#include "Popup.h"
#include "Xml.h"
#include "qlmtCharts/ColorConverter.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qlmtCharts {

// chart_ points back to the creator and owns nothing.
class BarChart::Plot : public PicturePlot {
public:
    explicit Plot(BarChart* chart) : PicturePlot(chart), chart_(chart) {}

protected:
    void paintPicture(QPainter& p, const QSize& size) override { chart_->paintPlot(p, size); }
    std::string toolTipAt(QPoint pixel) override { return chart_->ToolTipAt(pixel); }
    void popupAt(const QPoint& globalPos) override { chart_->showPopup(globalPos); }

private:
    BarChart* chart_;
};

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kNarrowColumns = 20;    // up to here bars are 3 wide, 1 apart
constexpr std::int32_t kOutlinedColumns = 100;  // below this bars get a separating outline

// Floats in the fixed stored form, as short as a single needs.
std::string storedSingle(float value) { return qlm::number::toText(static_cast<double>(value), 7); }

}  // namespace

BarChart::BarChart(QWidget* parent) : ChartSurface(parent), backColor_(kWhite)
{
    pic_ = new Plot(this);
    ctxMain_ = makeCopyPrintMenu(this);
    resize(300, 150);
    // A widget not yet shown gets its resize event later, so the plot area is placed here by hand;
    // pic_ must exist by then.
    layoutChart();
}

BarChart::~BarChart() = default;

// Zero is ignored and keeps the old count. Every type but the multi-bar one is held to one column,
// so chartType_ must be set before this is called, as Init does.
void BarChart::setColumns(std::int32_t RHS)
{
    if (RHS == 0) return;
    columns_ = chartType_ != ctMultiVerticalBars ? 1 : RHS;
}

void BarChart::setBackColor(std::int32_t RHS)
{
    backColor_ = RHS;
    update();
    pic_->update();
}

// A zero maximum returns before anything changes, since painting divides by it.
void BarChart::Init(std::int32_t pColumns, float pMaxValue, std::int32_t pChartType, std::int32_t pValuesType,
                    float pHMarginPercent)
{
    if (pMaxValue == 0) return;
    hMarginPercent_ = pHMarginPercent;
    maxValue_ = pMaxValue;
    chartType_ = pChartType;
    setColumns(pColumns);
    if (pChartType == ctSingleHorizontal) {
        valuesType_ = kLongValues;
        // SetLongHValue writes into slot 0 and raises when there is none, so the slots are made
        // here; an earlier value is reset to 0.
        longValues_.assign(2, 0);
        hasLongValues_ = true;
        columns_ = 1;
    } else {
        valuesType_ = pValuesType;
    }
    layoutChart();
}

// The number of values is not checked against columns_; paintPlot draws no bars while there are
// fewer values than columns.
void BarChart::SetDoubleData(const std::vector<double>& values)
{
    valuesType_ = kDoubleValues;
    doubleValues_.assign(values.begin(), values.end());
    hasData_ = 1;
}

void BarChart::SetLongData(const std::vector<std::int32_t>& values)
{
    valuesType_ = kLongValues;
    longValues_.assign(values.begin(), values.end());
    hasLongValues_ = true;
    hasData_ = 1;
}

void BarChart::Redraw()
{
    cleared_ = false;
    update();
    pic_->update();
}

void BarChart::SetLongHValue(std::int32_t Value)
{
    if (maxValue_ == 0) return;
    if (!hasLongValues_ || longValues_.empty())
        qlm::raise(qlm::errc::SubscriptOutOfRange, "BarChart", "Subscript out of range");
    longValues_[0] = Value;
    hasData_ = 1;
    Redraw();
}

void BarChart::Clear()
{
    // Wipes the picture now; values and settings stay, so the next paint
    // (an expose, a resize, Init's layout or Redraw) draws the bars again.
    cleared_ = true;
    // repaint() paints before it returns, so paintPlot still sees cleared_ set. update() would
    // just queue a paint, which would run after the flag is lowered and draw the bars.
    pic_->repaint();
    cleared_ = false;
}

// Puts the chart back to a state that paints no bars until Init gives a maximum and a column count
// again. Colours and the rounded corner stay as they are.
void BarChart::Reset()
{
    Clear();
    doubleValues_.clear();
    longValues_.clear();
    hasLongValues_ = false;
    valuesType_ = 0;
    columns_ = 0;
    maxValue_ = 0;
    chartType_ = 0;
    dataPointName_.clear();
    hMarginPercent_ = 0;
    hasData_ = 0;
    update();
}

QRect BarChart::PlotRect() const { return pic_->geometry(); }
QWidget* BarChart::PlotArea() const { return pic_; }
void BarChart::hidePopup() { ctxMain_->hide(); }

void BarChart::showPopup(const QPoint& globalPos)
{
    if (ShowCopyPrint()) ctxMain_->popup(globalPos);
}

void BarChart::resizeEvent(QResizeEvent*) { layoutChart(); }

void BarChart::layoutChart()
{
    const int r = std::max(0, roundedCorner_);
    const int W = width(), H = height();
    // With a margin the plotting area is centred: the right margin mirrors
    // the left one.
    if (hMarginPercent_ > 0) {
        // The margin is a fraction of the width, not a number out of 100: with width 300, margin
        // 0.1 and corner 5, left is 35 and the plot is 230 wide.
        const int left = static_cast<int>(W * static_cast<double>(hMarginPercent_)) + r;
        pic_->setGeometry(left, r, std::max(1, W - 2 * left), std::max(1, H - 2 * r));
    } else {
        pic_->setGeometry(r, r, std::max(1, W - 2 * r), std::max(1, H - 2 * r));
    }
    if (hasData_ == 1) Redraw();
}

// Up to 20 columns the scale is 4 units a bar plus 1, which leaves a unit of space at both ends: 5
// columns make 21 units, with bars at 1 to 4, 5 to 8 and so on to 17 to 20. Above that each bar is
// one unit wide and touches the next.
BarChart::BarGeometry BarChart::Geometry() const
{
    if (columns_ <= kNarrowColumns) return {4.0 * columns_ + 1, 1, 3, 1, columns_ < kOutlinedColumns};
    return {static_cast<double>(columns_), 0, 1, 0, columns_ < kOutlinedColumns};
}

void BarChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(backColor_));
    p.setRenderHint(QPainter::Antialiasing, roundedCorner_ > 0);
    p.setPen(QPen(toQColor(kGrayText), 1));
    p.setBrush(toQColor(backColor_));
    const double r = std::max(0, roundedCorner_);
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), r, r);
    if (maxValue_ != 0 && columns_ != 0 && chartType_ == ctMultiVerticalBars && roundedCorner_ > 0) {
        p.setRenderHint(QPainter::Antialiasing, false);
        const QRect g = pic_->geometry();
        // The line lies on the first pixel row below the plot, because anything drawn inside
        // pic_'s rectangle is hidden by that child.
        p.drawLine(g.left(), g.bottom() + 1, g.right(), g.bottom() + 1);
    }
}

void BarChart::paintPlot(QPainter& p, const QSize& size)
{
    p.fillRect(QRect(QPoint(0, 0), size), toQColor(backColor_));
    if (cleared_ || maxValue_ == 0 || columns_ == 0) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor bar = toQColor(barColor_);
    const double W = size.width(), H = size.height();
    if (chartType_ != ctMultiVerticalBars) {
        if (longValues_.empty()) return;
        // Scale: x 0 .. MaxValue, y 1.2 at the top down to 0.
        const double x2 = longValues_[0] / static_cast<double>(maxValue_) * W;
        const auto y = [&](double v) { return (1.2 - v) / 1.2 * H; };
        // On a plot of 200 by 120 pixels with a maximum of 120, a value of 30 gives a bar 50 wide
        // that reaches from 10 down to 100.
        p.fillRect(QRectF(QPointF(0, y(1.1)), QPointF(x2, y(0.2))), bar);
        return;
    }
    const std::size_t needed = static_cast<std::size_t>(columns_);
    if (valuesType_ == kDoubleValues && doubleValues_.size() < needed) return;
    if (valuesType_ == kLongValues && longValues_.size() < needed) return;
    const BarGeometry g = Geometry();
    const double xs = W / g.scaleWidth;
    const double ys = H / static_cast<double>(maxValue_);
    const QPen outline(toQColor(kButtonFace), 1);
    double x = g.firstX;
    for (std::int32_t i = 0; i < columns_; ++i) {
        const double x2 = x + g.barWidth;
        if (valuesType_ == kDoubleValues || valuesType_ == kLongValues) {
            const float v = valuesType_ == kDoubleValues ? static_cast<float>(doubleValues_[static_cast<std::size_t>(i)])
                                                         : static_cast<float>(longValues_[static_cast<std::size_t>(i)]);
            // Both sides are rounded to whole pixels, so bars without a gap share the same edge
            // and no background shows between them. Bars grow up from the bottom: with 100 pixels
            // and a maximum of 50, a value of 20 has its top at 60.
            const QRectF box(QPointF(std::round(x * xs), std::round(H - static_cast<double>(v) * ys)),
                             QPointF(std::round(x2 * xs), H));
            p.fillRect(box, bar);
            if (g.outlined) {
                p.setPen(outline);
                p.setBrush(Qt::NoBrush);
                // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle;
                // the cut of 1 keeps the outline on the bar.
                p.drawRect(box.adjusted(0, 0, -1, -1));
            }
        }
        x = x2 + g.gap;
    }
}

// Decides whether the pointer is on a bar by comparing the drawn pixel with the bar colour, then
// works out which bar from the x position. Pixels of another colour give no tooltip, and the alpha
// byte is masked off before the comparison.
std::string BarChart::ToolTipAt(QPoint picPixel)
{
    try {
        const QImage& picture = pic_->picture;
        if (!picture.valid(picPixel)) return {};
        if ((picture.pixel(picPixel) & 0xFFFFFF) != (toQColor(barColor_).rgb() & 0xFFFFFF)) return {};
        const auto pad = [](const std::string& s) { return " " + s + " "; };
        if (chartType_ != ctMultiVerticalBars) {
            if (longValues_.empty()) return {};
            return " " + dataPointName_ + " " + std::to_string(longValues_[0]) + " ";
        }
        const BarGeometry g = Geometry();
        const double X = picPixel.x() * g.scaleWidth / std::max(1, pic_->width());
        // With gaps, each bar owns an equal share of the width, a little over 4 units, which holds
        // the whole bar: with 5 columns in 21 units, X 10 gives 10 * 5 / 21 = 2.38, the third bar.
        // Without gaps one unit is one bar, so X is the index already.
        const float at = columns_ <= kNarrowColumns
                             ? static_cast<float>(X) * static_cast<float>(columns_) / static_cast<float>(g.scaleWidth)
                             : static_cast<float>(X);
        const auto index = static_cast<std::int64_t>(std::floor(at));
        if (index < 0) return {};
        const auto i = static_cast<std::size_t>(index);
        if (valuesType_ == kDoubleValues && i < doubleValues_.size())
            return pad(dataPointName_ + numbers::display(doubleValues_[i]).toStdString());
        if (valuesType_ == kLongValues && i < longValues_.size())
            return pad(dataPointName_ + std::to_string(longValues_[i]));
    } catch (...) {
    }
    return {};
}

// ---- state ------------------------------------------------------------------

std::string BarChart::ToString() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("SimpleBarChart");
    root.append_attribute("name") = objectName().toStdString().c_str();
    root.append_attribute("type") = chartType_;
    root.append_attribute("valuestype") = valuesType_;
    root.append_attribute("hmargins") = storedSingle(hMarginPercent_).c_str();
    root.append_attribute("corner") = roundedCorner_;
    pugi::xml_node points = root.append_child("datapoints");
    points.append_attribute("Columns") = columns_;
    points.append_attribute("MaxValue") = storedSingle(maxValue_).c_str();
    // The values it holds, up to Columns: a chart restored from a damaged
    // text with fewer values than columns still saves (a failure here would
    // stop the whole run from being saved).
    if (hasData_ == 1) {
        // For the single horizontal bar columns_ is 1, so just the first of its two slots is
        // written, the one FromString hands to SetLongHValue.
        for (std::int32_t i = 0; i < columns_; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (valuesType_ == kDoubleValues && at < doubleValues_.size())
                points.append_child("datapoint").append_attribute("value") = numbers::toStored(doubleValues_[at]).c_str();
            else if (valuesType_ == kLongValues && at < longValues_.size())
                points.append_child("datapoint").append_attribute("value") = longValues_[at];
        }
    }
    return xml::text(root);
}

// Fields are set as they are read. A bad value stops the read and wipes the picture, but what was
// set before it stays; text that does not parse or has no SimpleBarChart element changes nothing.
void BarChart::FromString(const std::string& value)
{
    pugi::xml_document doc;
    if (!xml::parse(doc, value)) return;
    const pugi::xml_node root = doc.select_node("//SimpleBarChart").node();
    if (!root) return;
    const auto fail = [this] { Clear(); };
    const auto integer = [](const pugi::xml_attribute& a) { return numbers::toInteger(a.value()); };
    // Type, corner and margin are read before Init, because its column rule and its layout depend
    // on them.
    if (const auto a = root.attribute("type")) {
        const auto v = integer(a);
        if (!v) return fail();
        chartType_ = *v;
    }
    if (const auto a = root.attribute("valuestype")) {
        const auto v = integer(a);
        if (!v) return fail();
        valuesType_ = *v;
    }
    if (const auto a = root.attribute("corner")) {
        const auto v = integer(a);
        if (!v) return fail();
        roundedCorner_ = *v;
    }
    if (const auto a = root.attribute("hmargins")) {
        const auto v = numbers::fromStored(a.value());
        if (!v) return fail();
        hMarginPercent_ = static_cast<float>(*v);
    }
    const pugi::xml_node points = root.child("datapoints");
    if (!points) return;
    const auto columns = integer(points.attribute("Columns"));
    const auto maxValue = numbers::fromStored(points.attribute("MaxValue").value());
    if (!points.attribute("Columns") || !points.attribute("MaxValue") || !columns || !maxValue) return fail();
    if (*columns < 0 || *columns > kMaxStoredColumns || !std::isfinite(*maxValue)) return fail();
    Init(*columns, static_cast<float>(*maxValue), chartType_, valuesType_, hMarginPercent_);

    std::size_t n = 0;
    for (pugi::xml_node node = points.child("datapoint"); node; node = node.next_sibling("datapoint"))
        if (++n > static_cast<std::size_t>(kMaxStoredColumns)) return fail();
    if (n == 0) return;
    const auto first = [](const pugi::xml_node& node) { return node.first_attribute(); };
    if (chartType_ != ctMultiVerticalBars) {
        const auto v = integer(first(points.child("datapoint")));
        if (!v) return fail();
        try {
            // Init makes slots just for the single horizontal type; for another type this call can
            // raise, and that is treated like a bad value.
            SetLongHValue(*v);
        } catch (const qlm::Error&) {
            return fail();
        }
        return;
    }
    if (valuesType_ == kLongValues) {
        std::vector<std::int32_t> values;
        values.reserve(n);
        for (pugi::xml_node node = points.child("datapoint"); node; node = node.next_sibling("datapoint")) {
            const auto v = integer(first(node));
            if (!v) return fail();
            values.push_back(*v);
        }
        // The list is moved in after the last value has parsed, so a bad one leaves the old values
        // whole.
        longValues_ = std::move(values);
        hasLongValues_ = true;
    } else if (valuesType_ == kDoubleValues) {
        std::vector<double> values;
        values.reserve(n);
        for (pugi::xml_node node = points.child("datapoint"); node; node = node.next_sibling("datapoint")) {
            const auto v = numbers::fromStored(first(node).value());
            if (!v) return fail();
            values.push_back(*v);
        }
        doubleValues_ = std::move(values);
    } else {
        return;
    }
    hasData_ = 1;
    Redraw();
}

bool BarChart::IsTypeOf(const std::string& value) const { return numbers::startsWith(value, "<SimpleBarChart "); }

}  // namespace qlmtCharts
