/*
 * Turns a chart's data into a Drawing: ticks, labels and legend in control coordinates, curves and
 * dots in the units of the chart's own scale, which plotTransform maps onto the plot rectangle.
 * The setters store a table and, for some charts, scaled copies or axis bounds. Draw then runs
 * LayOut, which must set the plot rectangle, and after it Paint, which sets the scale, the axes
 * and the curves. A Paint that meets unusable data sets invalid_ instead of throwing, and Draw
 * then drops the curves but keeps the axes. The axis labels are members and keep their texts from
 * one drawing to the next.
 */
#include "QLMAnalysisViews/ChartGeometry.h"

#include "qlm/Error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace QLMAnalysisViews::Charts {

namespace {

QString axisText(double value) { return QString::fromStdString(ChartsHelper::FormatAxisValue(value)); }

// A statistic of a legend: six decimals at most.
QString statText(double value) { return QString::fromStdString(Helper::FormatNumberTrimmed(value, 6)); }

// A chart reads these columns of every row: an array without rows or with
// fewer columns is not drawn at all.
template <class T>
void requireColumns(const QLMAnalysis::Grid<T>& data, std::int32_t columns)
{
    // The number of columns a caller passes is the highest fixed column index it reads plus one,
    // so 10 lets a chart read column 9. The calls stand inside the try blocks of the Paint
    // methods, whose handlers set invalid_.
    if (data.empty() || data.ColumnCount() < columns)
        qlm::raise(9, kSource, "Subscript out of range: the chart's data has too few rows or columns");
}

// A cell as a number: an empty cell is 0, a text that is no number raises 13.
double num(const qlm::Variant& v) { return v.toDouble(); }

// A text such as "12" still counts as a number here. Callers use this to skip a cell before num
// would raise on it.
bool isTextCell(const qlm::Variant& v) { return v.isText() && !v.isNumeric(); }

// The empty state of the charts that read the no-data marker: rows 0 to 10
// whose columns 1 to 4 hold the row + 10 and column 0 the marker.
QLMAnalysis::VariantGrid markedNeutral(std::int32_t columns)
{
    // Rows are numbered from 0. The caller must ask for at least 5 columns, because columns 1 to 4
    // are filled; row 3, for example, holds 13 in each of them.
    QLMAnalysis::VariantGrid neutral(0, 11, columns);
    for (int r = 0; r <= 10; ++r) {
        // The lift, slope and trend-line charts look for this value in column 0 of the first row
        // and then stop after the axes, without marking the drawing invalid.
        neutral.at(r, 0) = qlm::Variant(kNoDataMarker);
        for (int c = 1; c <= 4; ++c) neutral.at(r, c) = qlm::Variant(std::int32_t{r + 10});
    }
    return neutral;
}

// A legend's height for its rows.
double legendHeight(std::size_t rows, const Measure& m) { return static_cast<double>(rows) * (m.height + 5) + 10; }

// A user scale a plot can take: finite, with a width and a height.
bool usable(const QRectF& s)
{
    // The width and height are compared with zero rather than tested as positive, because an
    // upward value axis is written as a scale with a negative height.
    return std::isfinite(s.left()) && std::isfinite(s.top()) && std::isfinite(s.width()) &&
           std::isfinite(s.height()) && s.width() != 0 && s.height() != 0;
}

}  // namespace

// Maps scale units to control coordinates. With a scale of (0, 100, 100, -100.5) on a plot at (50,
// 20) of 200 by 201, sx is 2 and sy is -2, so the point (50, 0) lands at (150, 220) and (50, 100)
// at (150, 20).
QTransform Drawing::plotTransform() const
{
    // The identity is returned here, which also keeps a zero width or height out of the divisions
    // below.
    if (!usable(scale) || plot.isEmpty()) return {};
    const double sx = plot.width() / scale.width();
    const double sy = plot.height() / scale.height();
    return QTransform(sx, 0, 0, sy, plot.left() - scale.left() * sx, plot.top() - scale.top() * sy);
}

// ---- the frame shared by every chart

Drawing ChartGeometry::Draw(QSizeF control, const Measure& m)
{
    // Each call starts from a fresh Drawing, so lines and dots of an earlier drawing cannot
    // remain; only the label members carry over.
    Drawing d;
    d.control = control;
    d.back = back_;
    d.fore = fore_;
    d.frameColor = frame_;
    // Has to come first: the size check, the invalid-data box and every Paint work from the plot
    // rectangle set here.
    LayOut(d, m);
    // A control smaller than its margins has no plot: it draws nothing.
    if (!(d.plot.width() > 0) || !(d.plot.height() > 0)) {
        // What LayOut has already put into d is thrown away, and empty is set to false only past
        // this point.
        Drawing nothing;
        nothing.control = control;
        nothing.back = back_;
        nothing.fore = fore_;
        return nothing;
    }
    d.empty = false;
    d.vCaption = VerticalCaption();
    // A band across the middle of the plot, one text line plus 6 high. With a plot top of 20, a
    // plot height of 200 and a text height of 14 it starts at 110 and is 20 high.
    d.invalidBox = QRectF(d.plot.left(), d.plot.top() + d.plot.height() / 2 - (m.height + 6) / 2, d.plot.width(),
                          m.height + 6);
    // Reset for every drawing, so that Paint judges the current data and an earlier failure does
    // not stick.
    invalid_ = false;
    Paint(d, m);
    // Paint may have failed halfway through a curve. Clearing removes such a partial curve, while
    // the frame, the ticks and the labels stay because they are kept in other lists.
    if (invalid_) ClearPlot(d);
    // Copied only after Paint, which sets the texts and boxes. The members stay as they are for
    // the next drawing.
    d.xLabels = lblX_;
    d.yLabels = lblY_;
    d.invalidData = invalid_;
    return d;
}

void ChartGeometry::DrawFrame(Drawing& d) const
{
    // The frame lies one unit outside the plot on the left, top and bottom, while its right side
    // falls on the plot's right edge.
    const QRectF& p = d.plot;
    d.frames.push_back(QRectF(QPointF(p.left() - 1, p.top() - 1), QPointF(p.left() + p.width(), p.top() + p.height() + 1)));
}

// The coordinates are those of the control, not of the scale. They go to surfaceLines, which
// plotTransform is not meant for and which ClearPlot leaves alone.
void ChartGeometry::Tick(Drawing& d, double x1, double y1, double x2, double y2) const
{
    d.surfaceLines.push_back({QPointF(x1, y1), QPointF(x2, y2), frame_, 1, false});
}

void ChartGeometry::PlaceLabel(Text& label, double left, double top, const Measure& m)
{
    // An empty label still gets a box one unit wide.
    label.box = QRectF(left, top, std::max(1.0, m.width(label.text)), m.height);
    label.rightAligned = false;
}

void ChartGeometry::PlaceLeftLabel(Text& label, double left, double top, double plotLeft, const Measure& m)
{
    // The value labels of a vertical axis end beside its ticks.
    const double right = plotLeft - 7;
    const double width = std::max(1.0, m.width(label.text));
    // The wanted left position gives way when the text would not fit. With the plot at 75 the
    // right end is 68: a text 30 wide asked to start at 51 starts at 38 instead, while one 10 wide
    // keeps 51 and is aligned to the right in its box.
    const double l = std::min(left, right - width);
    label.box = QRectF(l, top, right - l, m.height);
    label.rightAligned = true;
}

// Replaces both label sets, so their texts are lost. Paint methods therefore call it only while no
// labels exist, and the cutoff and regression charts call it once in their constructors.
void ChartGeometry::CreateLabels(std::size_t xCount, std::size_t yCount)
{
    lblX_.assign(xCount, Text{});
    lblY_.assign(yCount, Text{});
}

void ChartGeometry::ClearPlot(Drawing& d) const
{
    d.plotLines.clear();
    d.plotDots.clear();
}

void ChartGeometry::LayOutRectangular(Drawing& d, const Measure& m, QRectF plot) const
{
    d.plot = plot;
    const double lh = m.height;
    // The caption sits on the bottom edge of the control whatever plot is passed, so the caller's
    // plot height must leave room for it and for the axis labels.
    d.hCaption.box = QRectF(plot.left(), d.control.height() - lh, plot.width(), lh);
    d.hCaption.centred = true;
    if (!VerticalCaption().isEmpty()) d.vCaptionBox = QRectF(10, plot.top(), 22, plot.height());
}

void ChartGeometry::LayOutSquare(Drawing& d, const Measure& m, QSizeF legend) const
{
    const double lh = m.height;
    // The height of the control alone sets the side. For a control of 600 by 400 and a text height
    // of 16 the side is 336, the margin (600 - 336 - 150) / 2 = 57, the plot starts at 109 and the
    // legend at 465. In a control narrower than the side plus 150 the margin turns negative.
    const double side = d.control.height() - lh - 48;
    const double margin = (d.control.width() - side - 150) / 2;
    d.plot = QRectF(margin + 22 + 30, 20, side, side);
    d.hCaption.box = QRectF(d.plot.left(), d.plot.top() + d.plot.height() + 30, d.plot.width(), lh);
    d.hCaption.centred = true;
    d.vCaptionBox = QRectF(margin, d.plot.top(), 22, d.plot.height());
    d.legend.box = QRectF(QPointF(d.plot.left() + d.plot.width() + 20, 57), legend);
}

void SeriesColors::SetColor(std::int32_t series, Rgb color)
{
    // Series count from 1 to 4 and index the array directly, so element 0 belongs to no series.
    // Other numbers are ignored here and read back as colour 0.
    if (series >= 1 && series <= 4) colors_[static_cast<std::size_t>(series)] = color;
}

Rgb SeriesColors::SeriesColor(std::int32_t series) const
{
    return series >= 1 && series <= 4 ? colors_[static_cast<std::size_t>(series)] : 0;
}

void ChartGeometry::LayOutUnderEquation(Drawing& d, const Measure& m, QRectF plot, const QString& equation) const
{
    LayOutRectangular(d, m, plot);
    // Two text lines ending 4 above the plot. With the plot at 38 and a text height of 14 the box
    // starts at 6; with a height of 20 the result would be -6 and is held at 0.
    d.equation = {QRectF(d.plot.left(), std::max(0.0, plot.top() - 2 * m.height - 4), d.plot.width(), 2 * m.height),
                  equation, false, true};
    d.hCaption.text = QStringLiteral("Model Output");
}

// ---- ROC

ROCChartGeometry::ROCChartGeometry() = default;

void ROCChartGeometry::SetAUC(double auc) { auc_ = statText(auc); }

void ROCChartGeometry::SetNeutralData()
{
    // Needs at least ten columns, since Paint checks for that many and would otherwise show the
    // empty state as invalid data.
    QLMAnalysis::DoubleGrid neutral(0, 11, 21);
    for (int i = 0; i <= 10; ++i) neutral.at(i, 0) = neutral.at(i, 1) = i / 10.0;
    SetDataSource(neutral);
}

void ROCChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    d.legend.entries = {{LegendEntry::Swatch::DottedLine, DiagonalColor, QStringLiteral("Random")},
                        {LegendEntry::Swatch::Line, ROCColor, QStringLiteral("ROC Curve")}};
    d.legend.stats = {{QStringLiteral("AUC:"), auc_}};
    // The row count given to legendHeight is entries plus statistics, here 2 + 1. It has to be
    // kept in step by hand when a legend row is added or removed.
    LayOutSquare(d, m, QSizeF(125, legendHeight(3, m)));
    d.hCaption.text = QStringLiteral("FP Rate (1-Specificity)");
}

void ROCChartGeometry::Paint(Drawing& d, const Measure& m)
{
    if (!LabelsCreated()) CreateLabels(11, 11);
    const double L = d.plot.left(), T = d.plot.top(), W = d.plot.width(), H = d.plot.height();
    const double tw = m.width(QStringLiteral("0.0")), th = m.height;
    // On this scale y grows downwards, unlike on the other charts. That is why the curve below
    // uses 1 - y and the diagonal runs from (0, 1) to (1, 0) to rise from bottom left to top
    // right.
    d.scale = QRectF(0, 0, 1, 1);
    DrawFrame(d);
    const double dy = H / 10;
    for (int i = 0; i <= 9; ++i) {
        const double y = T + H + 1 - dy * i;
        Tick(d, L, y, L - 5, y);
        lblY_[static_cast<std::size_t>(i)].text = axisText(i / 10.0);
        PlaceLeftLabel(lblY_[static_cast<std::size_t>(i)], L - 2 * tw, i == 0 ? T + H - th / 2 : y - th / 2, L, m);
    }
    Tick(d, L, T - 1, L - 5, T - 1);
    lblY_[10].text = axisText(1);
    PlaceLeftLabel(lblY_[10], L - 2 * tw, T - th / 2, L, m);
    const double dx = W / 10;
    for (int j = 1; j <= 9; ++j) {
        // Inner ticks are counted from the right edge, hence the 10 - j in the caption: j = 3
        // stands three steps from the right and reads 0.7. Labels 0 and 10 are the left and right
        // ends, so the array is not in left-to-right order.
        const double x = L + W + 1 - dx * j;
        Tick(d, x, T + H + 1, x, T + H + 5);
        lblX_[static_cast<std::size_t>(j)].text = axisText((10 - j) / 10.0);
        PlaceLabel(lblX_[static_cast<std::size_t>(j)], x - tw / 1.5, T + H + th, m);
    }
    Tick(d, L - 1, T + H, L - 1, T + H + 5);
    Tick(d, L + W, T + H, L + W, T + H + 5);
    lblX_[10].text = axisText(1);
    PlaceLabel(lblX_[10], L + W - tw / 1.5, T + H + th, m);
    lblX_[0].text = axisText(0);
    PlaceLabel(lblX_[0], L - tw / 1.5, T + H + th, m);

    try {
        d.plotLines.push_back({QPointF(0, 1), QPointF(1, 0), DiagonalColor, 1, true});
        requireColumns(data_, 10);
        // Each row is joined to the next one, so the loop stops before the last row and a table
        // with a single row gives no segment.
        for (std::int32_t r = data_.FirstRow(); r < data_.LastRow(); ++r) {
            const double x = data_.at(r, 9);
            // Written as a negation so that NaN is skipped along with values of -1 and less.
            if (!(x > -1)) continue;
            const double y = data_.at(r, 8);
            const double x2 = data_.at(r + 1, 9), y2 = data_.at(r + 1, 8);
            // The factors pull the curve slightly inside the plot so that it stays visible along
            // the edges: on a plot 200 wide, a rate of 1 is drawn at 199.
            d.plotLines.push_back(
                {QPointF(x * 0.995, (1 - y) * 0.997), QPointF(x2 * 0.995, (1 - y2) * 0.997), ROCColor, 1, false});
        }
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

// ---- logistic fit

LogisticFitChartGeometry::LogisticFitChartGeometry() = default;

void LogisticFitChartGeometry::SetDataSource(const QLMAnalysis::DoubleGrid& line)
{
    line_ = line;
    double unused = 0;
    // The scaled copy supplies the x values of the curve from column 2, while its y values come
    // from column 5 of line_. The bounds below are taken from the unscaled table because they
    // become the axis captions.
    ChartsHelper::NormalizeColumn(line_, lineScaled_, unused, 2);
    ChartsHelper::GetColumnBounds(line_, bounds_, 2, 5);
    // A new line discards the simulated points, so AddDataSource has to be called after this
    // method for the points to show.
    present_ = false;
}

void LogisticFitChartGeometry::AddDataSource(const QLMAnalysis::DoubleGrid& points)
{
    points_ = points;
    double unused = 0;
    // Of the points, column 1 gives x and is read from the scaled copy, column 0 gives y and
    // column 2 the simulated outcome; those two are read unscaled.
    ChartsHelper::NormalizeColumn(points_, pointsScaled_, unused, 1);
    present_ = true;
}

void LogisticFitChartGeometry::SetNeutralData()
{
    QLMAnalysis::DoubleGrid neutral(0, 21, 21);
    for (int r = 0; r <= 20; ++r) neutral.at(r, 0) = neutral.at(r, 1) = 10;
    SetDataSource(neutral);
}

void LogisticFitChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    const double legendWidth = 60;
    const double sw = d.control.width(), sh = d.control.height();
    // The right margin makes room for the legend. In a control 500 wide the plot runs from 75 to
    // 405 and the legend from 420 to 480.
    LayOutRectangular(d, m, QRectF(75, 30, sw - legendWidth - 110, sh - m.height - 60));
    // Both entries stay in the list, so the legend keeps its size; only their shown flag follows
    // the points and the switch.
    const bool shown = present_ && ShowDummyPoints;
    d.legend.entries = {{LegendEntry::Swatch::Box, OneColor, QStringLiteral("1's"), shown},
                        {LegendEntry::Swatch::Box, ZeroColor, QStringLiteral("0's"), shown}};
    d.legend.box = QRectF(sw - legendWidth - 20, d.plot.top() + d.plot.height() / 8, legendWidth, legendHeight(2, m));
    d.hCaption.text = QStringLiteral("Model Output");
}

void LogisticFitChartGeometry::Paint(Drawing& d, const Measure& m)
{
    // The probability axis runs from 0 to 1 on every drawing.
    d.scale = QRectF(0, 1, 1, -1);
    if (!LabelsCreated()) CreateLabels(5, 11);
    const double L = d.plot.left(), T = d.plot.top(), W = d.plot.width(), H = d.plot.height();
    const double tw = m.width(QStringLiteral("0.0")), th = m.height;
    const double sy = H / 10;
    DrawFrame(d);
    for (int i = 0; i <= 9; ++i) {
        const double y = T + H + 1 - sy * i;
        Tick(d, L, y, L - 5, y);
        auto& label = lblY_[static_cast<std::size_t>(i)];
        label.text = axisText(i * 0.1);
        PlaceLeftLabel(label, L - 2 * tw, i == 0 ? T + H - th / 2 : y - th / 2, L, m);
    }
    Tick(d, L, T - 1, L - 5, T - 1);
    lblY_[10].text = axisText(1);
    PlaceLeftLabel(lblY_[10], L - 2 * tw, T - th / 2, L, m);
    const double sx = W / 4;
    for (int j = 1; j <= 3; ++j) {
        const double x = L + W + 1 - sx * j;
        Tick(d, x, T + H + 1, x, T + H + 5);
        PlaceLabel(lblX_[static_cast<std::size_t>(j)], x - m.width(lblX_[static_cast<std::size_t>(j)].text) / 1.8,
                   T + H + th, m);
    }
    Tick(d, L - 1, T + H, L - 1, T + H + 5);
    Tick(d, L + W, T + H, L + W, T + H + 5);
    // The curve is drawn in scaled units, but the two end captions give the model's own values.
    // The three inner labels are placed without any text being set for them here.
    lblX_[0].text = axisText(bounds_.MinX);
    PlaceLabel(lblX_[0], L - m.width(lblX_[0].text) / 2, T + H + th, m);
    lblX_[4].text = axisText(bounds_.MaxX);
    PlaceLabel(lblX_[4], L + W - m.width(lblX_[4].text) / 2, T + H + th, m);

    try {
        requireColumns(line_, 6);
        // Column 2 is coded the other way round from the captions: 1 marks a simulated zero and
        // gets ZeroColor, 0 a simulated one and gets OneColor. The count of zeros further down
        // relies on the same coding.
        if (present_ && ShowDummyPoints) {
            requireColumns(points_, 3);
            // Every simulated point, the last one too: simulated zeros, then simulated ones.
            for (double outcome : {1.0, 0.0})
                for (std::int32_t r = points_.FirstRow(); r <= points_.LastRow(); ++r)
                    if (points_.at(r, 2) == outcome)
                        d.plotDots.push_back({QPointF(pointsScaled_.at(r, 1), points_.at(r, 0)),
                                              outcome == 1.0 ? ZeroColor : OneColor, 4});
        }
        for (std::int32_t r = line_.FirstRow(); r < line_.LastRow(); ++r)
            d.plotLines.push_back({QPointF(lineScaled_.at(r, 2), line_.at(r, 5)),
                                   QPointF(lineScaled_.at(r + 1, 2), line_.at(r + 1, 5)), LineColor, 4, false});
        // The share of simulated zeros, counted over every row.
        if (present_ && !points_.empty()) {
            requireColumns(points_, 3);
            std::int32_t zeros = 0;
            for (std::int32_t r = points_.FirstRow(); r <= points_.LastRow(); ++r) zeros += points_.at(r, 2) != 0;
            const double y = (T + H) * zeros / points_.RowCount();
            Tick(d, L + W, y, L + W + 5, y);
        }
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

// ---- gains

GainsChartGeometry::GainsChartGeometry() = default;

void GainsChartGeometry::SetStats(double auc, double grq)
{
    auc_ = statText(auc);
    grq_ = statText(grq);
}

void GainsChartGeometry::SetNeutralData()
{
    QLMAnalysis::VariantGrid neutral(0, 11, 21);
    for (int r = 0; r <= 10; ++r) neutral.at(r, 0) = neutral.at(r, 1) = qlm::Variant(r / 10.0);
    SetDataSource(neutral);
}

void GainsChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    d.legend.entries = {{LegendEntry::Swatch::Line, LiftColor, QStringLiteral("Lift Curve")},
                        {LegendEntry::Swatch::DottedLine, DiagonalColor, QStringLiteral("Random")},
                        {LegendEntry::Swatch::Line, OptimumColor, QStringLiteral("Ideal")}};
    d.legend.stats = {{QStringLiteral("AUC:"), auc_}, {QStringLiteral("GRQ:"), grq_}};
    LayOutSquare(d, m, QSizeF(125, legendHeight(5, m)));
    d.hCaption.text = QStringLiteral("% Overall Population");
}

void GainsChartGeometry::Paint(Drawing& d, const Measure& m)
{
    // The value axis runs from 100 at the top to -0.5 at the bottom. The extra half unit lifts a
    // curve at 0 just clear of the plot's lower edge.
    d.scale = QRectF(0, 100, 100, -100.5);
    if (!LabelsCreated()) CreateLabels(11, 11);
    const double L = d.plot.left(), T = d.plot.top(), W = d.plot.width(), H = d.plot.height();
    const double tw = m.width(QStringLiteral("0.0")), th = m.height;
    DrawFrame(d);
    const double sy = H / 10;
    for (int i = 0; i <= 9; ++i) {
        const double y = T + H + 1 - sy * i;
        Tick(d, L, y, L - 5, y);
        auto& label = lblY_[static_cast<std::size_t>(i)];
        label.text = QString::number(10 * i);
        PlaceLeftLabel(label, L - 2 * m.width(label.text), i == 0 ? T + H - th / 2 : y - th / 2, L, m);
    }
    Tick(d, L, T - 1, L - 5, T - 1);
    lblY_[10].text = QStringLiteral("100");
    PlaceLeftLabel(lblY_[10], L - m.width(lblY_[10].text) - 11, T - th / 2, L, m);
    const double sx = W / 10;
    for (int i = 1; i <= 9; ++i) {
        const double x = L + W + 1 - sx * i;
        Tick(d, x, T + H + 1, x, T + H + 5);
        lblX_[static_cast<std::size_t>(i)].text = QString::number(10 * (10 - i));
        PlaceLabel(lblX_[static_cast<std::size_t>(i)], x - tw / 1.5, T + H + th, m);
    }
    Tick(d, L - 1, T + H, L - 1, T + H + 5);
    Tick(d, L + W, T + H, L + W, T + H + 5);
    lblX_[10].text = QStringLiteral("100");
    PlaceLabel(lblX_[10], L + W - tw / 1.5, T + H + th, m);
    lblX_[0].text = QStringLiteral("0");
    PlaceLabel(lblX_[0], L - m.width(QStringLiteral("0")) / 1.5, T + H + th, m);

    try {
        d.plotLines.push_back({QPointF(0, 0), QPointF(100, 100), DiagonalColor, 1, true});
        requireColumns(data_, 14);
        const std::int32_t last = data_.LastRow();
        // Cells are read through num, so an empty one counts as 0 and a text that is no number
        // ends the drawing as invalid.
        auto at = [&](std::int32_t r, std::int32_t c) { return num(data_.at(r, c)); };
        for (std::int32_t r = data_.FirstRow(); r < last; ++r) {
            // A row whose column 0 is -1 or less, or NaN, gives neither a segment nor a dot.
            if (!(at(r, 0) > -1)) continue;
            // Columns 13 and 9 are plotted as they are, so both must be percentages from 0 to 100
            // to match the scale.
            d.plotLines.push_back({QPointF(at(r, 13), at(r, 9)), QPointF(at(r + 1, 13), at(r + 1, 9)), LiftColor, 1, false});
            d.plotDots.push_back({QPointF(at(r, 13), at(r, 9)), LiftColor, 4});
        }
        // The loop ends one row early because it draws segments, so the last row still needs its
        // dot.
        if (at(last, 0) > -1) d.plotDots.push_back({QPointF(at(last, 13), at(last, 9)), LiftColor, 4});
        // The ideal curve rises to 100 at the overall percentage of positive cases.
        // The percentage is a single-precision figure.
        const double p = static_cast<double>(static_cast<float>(100 * at(last, 8)));
        // Without positive cases there is no ideal curve, and the division below would fail to
        // give a usable slope.
        if (p != 0) {
            for (int k = 0; k <= 99; ++k) {
                // With a quarter of positive cases p is 25: the step k = 10 runs from 40 to 44,
                // and from k = 25 on both ends are capped at 100, which gives the flat part.
                const double y1 = std::min(100.0, k * 100.0 / p);
                const double y2 = std::min(100.0, (k + 1) * 100.0 / p);
                d.plotLines.push_back({QPointF(k, y1), QPointF(k + 1, y2), OptimumColor, 1, false});
            }
        }
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

// ---- lift

LiftChartGeometry::LiftChartGeometry() = default;

void LiftChartGeometry::SetStats(double abc, double rankingQuality)
{
    abc_ = statText(abc);
    lrq_ = statText(rankingQuality);
}

void LiftChartGeometry::SetDataSource(const QLMAnalysis::VariantGrid& values)
{
    data_ = values;
    try {
        constexpr double kFar = static_cast<double>(FLT_MAX);
        // Each minimum starts at the far positive end and each maximum at the far negative end, so
        // the first row replaces them all.
        ChartBounds b{kFar, -kFar, kFar, -kFar};
        for (std::int32_t r = data_.FirstRow(); r <= data_.LastRow(); ++r) {
            const double x = num(data_.at(r, 0));
            b.MinX = std::min(b.MinX, x);
            b.MaxX = std::max(b.MaxX, x);
            for (std::int32_t c : {1, 3, 4}) {
                const double y = num(data_.at(r, c));
                b.MinY = std::min(b.MinY, y);
                b.MaxY = std::max(b.MaxY, y);
            }
        }
        // The ideal lift is read from the first row only, as in Paint, and must fit under the top
        // of the axis as well.
        const double ideal = num(data_.at(data_.FirstRow(), 2));
        if (ideal > b.MaxY) b.MaxY = ideal;
        // Leaves a tenth of headroom: a highest lift of 3 gives an axis up to 3.3. The lower end
        // is then fixed at 0, whatever minimum the loop found.
        b.MaxY *= 1.1;
        b.MinY = 0;
        bounds_ = b;
    } catch (const std::exception&) {
        bounds_ = ChartBounds{};
        invalid_ = true;
    }
}

void LiftChartGeometry::SetNeutralData() { SetDataSource(markedNeutral(5)); }

void LiftChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    const double legendWidth = 110;
    const double sw = d.control.width(), sh = d.control.height();
    d.legend.entries = {{LegendEntry::Swatch::Line, colors_[4], QStringLiteral("Cum. Lift")},
                        {LegendEntry::Swatch::Line, colors_[3], QStringLiteral("Lift Curve")},
                        {LegendEntry::Swatch::DottedLine, colors_[1], QStringLiteral("Random")},
                        {LegendEntry::Swatch::DottedLine, colors_[2], QStringLiteral("Ideal")}};
    d.legend.stats = {{QStringLiteral("LRQ:"), lrq_}, {QStringLiteral("ABC:"), abc_}};
    d.legend.box = QRectF(sw - legendWidth, 57, legendWidth, legendHeight(6, m));
    LayOutRectangular(d, m, QRectF(75, 30, sw - legendWidth - 90, sh - m.height - 70));
    d.hCaption.text = QStringLiteral("% Overall Population");
}

void LiftChartGeometry::Paint(Drawing& d, const Measure& m)
{
    bool noData = false;
    // Scale and captions.
    try {
        noData = num(data_.at(data_.FirstRow(), 0)) == kNoDataMarker;
        // The neutral rows hold only filler, so the axes get a fixed range of 0 to 100 across and
        // 0 to 10 up instead of bounds taken from them.
        if (noData) bounds_ = ChartBounds{0, 100, 0, 10};
        // The bottom lies 0.3 % of the range below 0, for example at -0.03 when the top is 10. A
        // top of 0 leaves the scale without a height, which the check below turns into invalid
        // data.
        const QRectF scale(0, bounds_.MaxY, 100, -(bounds_.MaxY + 0.003 * bounds_.MaxY));
        if (!usable(scale)) qlm::raise(5, kSource, "Invalid procedure call: the lift chart has no height");
        d.scale = scale;
        if (LabelsCreated()) {
            // The horizontal labels run from right to left. With a largest x of 100, n = 3 writes
            // "30" to label 7, which is placed seven steps from the right edge.
            for (std::size_t n = 0; n < lblX_.size(); ++n)
                lblX_[lblX_.size() - 1 - n].text =
                    QString::number(std::llround(bounds_.MaxX / 10 * static_cast<double>(n)));
            if (lblX_.size() == 11) lblX_.back().text = QStringLiteral("0");
            // Only the two ends of the value axis are given texts; the labels between them stay
            // empty.
            lblY_.front().text = axisText(bounds_.MinY);
            lblY_.back().text = axisText(bounds_.MaxY);
        }
    } catch (const std::exception&) {
        // A plain scale stands in, so the axes can still be drawn around the invalid plot.
        d.scale = QRectF(0, 100, 100, -100);
        invalid_ = true;
    }
    // Axes: the labels are created here, so the very first drawing leaves them empty.
    if (!LabelsCreated()) CreateLabels(11, 11);
    DrawValueAxis(d, m);
    const double L = d.plot.left(), T = d.plot.top(), W = d.plot.width(), H = d.plot.height();
    const double tw = m.width(QStringLiteral("0.0")), th = m.height;
    const double sx = W / 10;
    for (int i = 1; i <= 9; ++i) {
        const double x = L + W + 1 - sx * i;
        Tick(d, x, T + H + 1, x, T + H + 5);
        PlaceLabel(lblX_[static_cast<std::size_t>(i)], x - tw / 1.5, T + H + th, m);
    }
    Tick(d, L - 1, T + H, L - 1, T + H + 5);
    Tick(d, L + W, T + H, L + W, T + H + 5);
    // Label 0 is the right end and label 10 the left, the reverse of the ROC and gains charts.
    PlaceLabel(lblX_[0], L + W - tw / 1.5, T + H + th, m);
    PlaceLabel(lblX_[10], L - m.width(QStringLiteral("0")) / 1.5, T + H + th, m);

    // The neutral state ends here with bare axes and is not reported as invalid.
    if (invalid_ || noData) return;
    try {
        requireColumns(data_, 5);
        auto c = [&](std::int32_t r, std::int32_t k) { return num(data_.at(r, k)); };
        const std::int32_t first = data_.FirstRow(), last = data_.LastRow();
        const double ideal = c(first, 2);
        for (std::int32_t r = first; r < last; ++r) {
            // The test covers only the two lift curves. The dots, the random line and the ideal
            // line of this row are added either way.
            if (c(r, 3) > -1) {
                d.plotLines.push_back({QPointF(c(r, 0), c(r, 3)), QPointF(c(r + 1, 0), c(r + 1, 3)), colors_[3], 1, false});
                d.plotLines.push_back({QPointF(c(r, 0), c(r, 4)), QPointF(c(r + 1, 0), c(r + 1, 4)), colors_[4], 1, false});
            }
            d.plotDots.push_back({QPointF(c(r, 0), c(r, 3)), colors_[3], 4});
            d.plotDots.push_back({QPointF(c(r, 0), c(r, 4)), colors_[4], 4});
            d.plotLines.push_back({QPointF(c(r, 0), c(r, 1)), QPointF(c(r + 1, 0), c(r + 1, 1)), colors_[1], 1, true});
            d.plotLines.push_back({QPointF(c(r, 0), ideal), QPointF(c(r + 1, 0), ideal), colors_[2], 1, true});
        }
        d.plotDots.push_back({QPointF(c(last, 0), c(last, 3)), colors_[3], 4});
        d.plotDots.push_back({QPointF(c(last, 0), c(last, 4)), colors_[4], 4});
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

// ---- the axes of the cutoff, slope and trend-line charts: ten steps up, five across

void ChartGeometry::DrawValueAxis(Drawing& d, const Measure& m)
{
    // Only places labels and ticks: eleven value labels must exist, and their texts should be set
    // beforehand because the boxes are sized from them.
    const double L = d.plot.left(), T = d.plot.top(), H = d.plot.height();
    const double tw = m.width(QStringLiteral("0.0")), th = m.height;
    DrawFrame(d);
    const double dy = H / 10;
    Tick(d, L, T + H + 1, L - 5, T + H + 1);
    PlaceLeftLabel(lblY_[0], L - 2 * tw, T + H - th / 2, L, m);
    for (int i = 1; i <= 9; ++i) {
        const double y = T + H - i * dy;
        Tick(d, L, y, L - 5, y);
        PlaceLeftLabel(lblY_[static_cast<std::size_t>(i)], L - 2 * tw, y - th / 2, L, m);
    }
    Tick(d, L, T - 1, L - 5, T - 1);
    PlaceLeftLabel(lblY_[10], L - 2 * tw, T - th / 2, L, m);
}

void ChartGeometry::DrawGridAxes(Drawing& d, const Measure& m)
{
    // Needs six horizontal labels, ordered from right to left: the first stands at the right end
    // and takes the maximum, the last at the left end and takes the minimum.
    DrawValueAxis(d, m);
    const double L = d.plot.left(), T = d.plot.top(), W = d.plot.width(), H = d.plot.height();
    const double th = m.height;
    const double dx = W / 5;
    for (int i = 1; i <= 4; ++i) {
        const double x = L + W + 1 - i * dx;
        Tick(d, x, T + H + 1, x, T + H + 5);
        auto& label = lblX_[static_cast<std::size_t>(i)];
        PlaceLabel(label, x - m.width(label.text) / 2, T + H + th, m);
    }
    Tick(d, L - 1, T + H, L - 1, T + H + 5);
    Tick(d, L + W, T + H, L + W, T + H + 5);
    PlaceLabel(lblX_.front(), L + W - m.width(lblX_.front().text) / 2, T + H + th, m);
    PlaceLabel(lblX_.back(), L - m.width(lblX_.back().text) / 2, T + H + th, m);
}

// ---- cutoff

CutoffChartGeometry::CutoffChartGeometry() { CreateLabels(6, 11); }

void CutoffChartGeometry::SetDataSource(const QLMAnalysis::DoubleGrid& values)
{
    data_ = values;
    // The drawing scales the model values anew each time; this only checks that it can.
    QLMAnalysis::DoubleGrid scaled;
    double unused = 0;
    ChartsHelper::NormalizeColumn(data_, scaled, unused, 0);
}

void CutoffChartGeometry::SetNeutralData()
{
    QLMAnalysis::DoubleGrid neutral(0, 11, 5);
    for (int r = 0; r <= 10; ++r)
        for (int c = 1; c <= 4; ++c) neutral.at(r, c) = r + 10;
    SetDataSource(neutral);
}

void CutoffChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    const double legendWidth = 115;  // the captions' width at the chart's font
    const double sw = d.control.width(), sh = d.control.height();
    d.legend.entries = {{LegendEntry::Swatch::Line, colors_[1], QStringLiteral("Sens (TPR)")},
                        {LegendEntry::Swatch::Line, colors_[2], QStringLiteral("Spec (TNR)")},
                        {LegendEntry::Swatch::Line, colors_[3], QStringLiteral("FPR (1-Spec)")},
                        {LegendEntry::Swatch::Line, colors_[4], QStringLiteral("FNR")}};
    d.legend.box = QRectF(sw - legendWidth, sh / 3 - 30, legendWidth, legendHeight(4, m));
    LayOutRectangular(d, m, QRectF(50, 30, sw - legendWidth - 70, sh - m.height - 50));
    d.hCaption.text = QStringLiteral("Model Output");
}

void CutoffChartGeometry::Paint(Drawing& d, const Measure& m)
{
    // Only the x bounds of this call are used. The curves are rates, so the value axis is set to 0
    // to 1 afterwards.
    if (ChartsHelper::GetColumnBounds(data_, bounds_, 0, 0)) {
        bounds_.MinY = 0;
        bounds_.MaxY = 1;
        // A table with one single model value gets an axis ten units wide, for example 0.4 to
        // 10.4, so that the two end captions differ.
        if (bounds_.MaxX == bounds_.MinX) bounds_.MaxX = bounds_.MinX + 10;
    }
    d.scale = QRectF(0, bounds_.MaxY, 1, -(bounds_.MaxY + 0.003));
    lblX_.back().text = axisText(bounds_.MinX);
    lblX_.front().text = axisText(bounds_.MaxX);
    for (std::size_t i = 0; i < lblY_.size(); ++i)
        lblY_[i].text = axisText(static_cast<double>(i) * bounds_.MaxY / 10);
    DrawGridAxes(d, m);
    try {
        requireColumns(data_, 5);
        // The optimum is kept in model units and scaled with the model values here.
        QLMAnalysis::DoubleGrid values;
        // A local copy is handed over because the helper rescales it in place. Passing optimum_
        // itself would scale it again on every drawing.
        double optimum = optimum_;
        ChartsHelper::NormalizeColumn(data_, values, optimum, 0);
        // The optimum is a vertical line over the whole rate range from 0 to 1.
        if (ShowOCP) d.plotLines.push_back({QPointF(optimum, 0), QPointF(optimum, 1), OCPColor, 1, false});
        for (std::int32_t r = values.FirstRow(); r < values.LastRow(); ++r)
            for (std::int32_t k = 1; k <= 4; ++k)
                d.plotLines.push_back({QPointF(values.at(r, 0), values.at(r, k)),
                                       QPointF(values.at(r + 1, 0), values.at(r + 1, k)),
                                       colors_[static_cast<std::size_t>(k)], 1, false});
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

// ---- log-odds slope and trend line

RegressionChartGeometry::RegressionChartGeometry() { CreateLabels(6, 11); }

void RegressionChartGeometry::SetDataSource(const QLMAnalysis::VariantGrid& values)
{
    data_ = values;
    QLMAnalysis::VariantGrid scaled;
    double unused = 0;
    ChartsHelper::NormalizeVariantColumn(data_, scaled, unused, xColumn());  // a table it cannot scale is refused
    ComputeBounds();
}

void RegressionChartGeometry::SetEquationValues(double slope, double intercept, double rSquare, bool inverted)
{
    equation_ = QString::fromStdString(ChartsHelper::EquationText(slope, intercept, rSquare));
    slope_ = slope;
    intercept_ = intercept;
    inverted_ = inverted;
    // The inverted flag can change which column supplies x, so the bounds are taken again. As
    // SetDataSource does the same, the two setters may be called in either order.
    ComputeBounds();
}

void RegressionChartGeometry::SetNeutralData() { SetDataSource(markedNeutral(21)); }

void SlopeChartGeometry::ComputeBounds()
{
    const std::int32_t kx = xColumn();
    try {
        const std::int32_t first = data_.FirstRow();
        ChartBounds b;
        // The first row's x must be a number: a text there raises and ends in the handler, whereas
        // a text in a later row is merely left out of the bounds.
        b.MinX = b.MaxX = num(data_.at(first, kx));
        // Starting from 0 keeps the zero level in view. Values between 1.2 and 2.5 give an axis
        // from 0 to 2.5.
        b.MinY = b.MaxY = 0;
        for (std::int32_t r = first; r <= data_.LastRow(); ++r) {
            const qlm::Variant& x = data_.at(r, kx);
            if (!isTextCell(x)) {
                b.MinX = std::min(b.MinX, num(x));
                b.MaxX = std::max(b.MaxX, num(x));
            }
            // Column 9 holds the dots and column 10 the line, and both must fit on the same value
            // axis.
            for (std::int32_t c : {9, 10}) {
                const qlm::Variant& y = data_.at(r, c);
                if (isTextCell(y)) continue;
                b.MinY = std::min(b.MinY, num(y));
                b.MaxY = std::max(b.MaxY, num(y));
            }
        }
        // The bounds are built in a local and stored only after every row was read, so a failure
        // halfway cannot leave a mixture of old and new values.
        bounds_ = b;
        boundsError_ = false;
    } catch (const std::exception&) {
        bounds_ = ChartBounds{};
        boundsError_ = true;
    }
}

void TrendlineChartGeometry::ComputeBounds()
{
    // The same column is passed for both directions because only the x bounds are used: the value
    // axis of this chart is fixed at 0 to 100.
    boundsError_ = !ChartsHelper::GetVariantColumnBounds(data_, bounds_, xColumn(), xColumn());
}

void SlopeChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    LayOutUnderEquation(d, m, QRectF(65, 38, d.control.width() - 100, d.control.height() - m.height - 70), equation_);
}

void SlopeChartGeometry::Paint(Drawing& d, const Measure& m)
{
    // The x column and its bounds follow the inverted flag as it is now.
    ComputeBounds();
    const std::int32_t kx = xColumn();
    double range = bounds_.MaxY - bounds_.MinY;
    // When all values are 0 there is no range, and a scale without height could not be mapped.
    if (range == 0) range = 100;
    // The slight excess keeps the outermost points inside the plot. Bounds of -1 and 3 give a
    // range of 4 and a height of -4.032, so the bottom lies at -1.032.
    d.scale = QRectF(0, bounds_.MaxY, 1.005, -1.008 * range);
    if (!usable(d.scale)) {
        d.scale = QRectF(0, 100, 1.005, -100);
        invalid_ = true;
    }
    lblX_.back().text = axisText(bounds_.MinX);
    lblX_.front().text = axisText(bounds_.MaxX);
    lblY_.back().text = axisText(bounds_.MaxY);
    lblY_.front().text = axisText(bounds_.MinY);
    DrawGridAxes(d, m);
    // Checked only after the axes are drawn, so that they remain visible. A failure to find bounds
    // is turned into the flag that Draw reads.
    if (invalid_ || boundsError_) {
        invalid_ = true;
        return;
    }
    try {
        if (num(data_.at(data_.FirstRow(), 0)) == kNoDataMarker) return;
        requireColumns(data_, 11);
        QLMAnalysis::VariantGrid scaled;
        double unused = 0;
        ChartsHelper::NormalizeVariantColumn(data_, scaled, unused, kx);
        // x comes from the scaled copy and y from the original table, as the scale covers 0 to 1
        // across but real log odds upwards. A text in column 10 makes the whole chart invalid,
        // while one in column 9 costs only its dot.
        for (std::int32_t r = data_.FirstRow(); r < data_.LastRow(); ++r)
            d.plotLines.push_back({QPointF(num(scaled.at(r, kx)), num(data_.at(r, 10))),
                                   QPointF(num(scaled.at(r + 1, kx)), num(data_.at(r + 1, 10))), SlopeColor, 1, false});
        // A bucket whose log odds could not be computed has no point.
        for (std::int32_t r = data_.FirstRow(); r <= data_.LastRow(); ++r) {
            const qlm::Variant& y = data_.at(r, 9);
            if (isTextCell(y)) continue;
            d.plotDots.push_back({QPointF(num(scaled.at(r, kx)), num(y)), LogOddsColor, 4});
        }
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

void TrendlineChartGeometry::LayOut(Drawing& d, const Measure& m)
{
    LayOutUnderEquation(d, m, QRectF(75, 38, d.control.width() - 120, d.control.height() - m.height - 70), equation_);
}

void TrendlineChartGeometry::Paint(Drawing& d, const Measure& m)
{
    // The x column and its bounds follow the inverted flag as it is now.
    const std::int32_t c = xColumn();
    ComputeBounds();
    d.scale = QRectF(0, 100, 1.005, -100.8);
    for (std::size_t i = 0; i < lblY_.size(); ++i) lblY_[i].text = QString::number(static_cast<int>(i) * 10);
    lblX_.back().text = axisText(bounds_.MinX);
    lblX_.front().text = axisText(bounds_.MaxX);
    DrawGridAxes(d, m);
    if (invalid_ || boundsError_) {
        invalid_ = true;
        return;
    }
    try {
        if (num(data_.at(data_.FirstRow(), 0)) == kNoDataMarker) return;
        requireColumns(data_, 8);
        // x is the distance from the smallest score as a share of this range: with bounds 2 and 6
        // a score of 3 stands at 0.25. A range of 0 is handled apart, as it would divide by zero.
        const double range = bounds_.MaxX - bounds_.MinX;
        // Buckets of one score stand in the middle of the plot.
        auto x = [&](std::int32_t r) { return range == 0 ? 0.5 : std::fabs(num(data_.at(r, c)) - bounds_.MinX) / range; };
        // The equation is applied to the unscaled score, because slope and intercept belong to
        // that column's units. The result is read on the fixed scale of 0 to 100.
        auto f = [&](std::int32_t r) { return slope_ * num(data_.at(r, c)) + intercept_; };
        const std::int32_t last = data_.LastRow();
        for (std::int32_t r = data_.FirstRow(); r < last; ++r) {
            d.plotLines.push_back({QPointF(x(r), f(r)), QPointF(x(r + 1), f(r + 1)), SlopeColor, 1, false});
            d.plotDots.push_back({QPointF(x(r), num(data_.at(r, 7))), TrendLineColor, 4});
        }
        // The last bucket starts no segment, so its dot is added after the loop.
        d.plotDots.push_back({QPointF(x(last), num(data_.at(last, 7))), TrendLineColor, 4});
    } catch (const std::exception&) {
        invalid_ = true;
    }
}

}  // namespace QLMAnalysisViews::Charts
