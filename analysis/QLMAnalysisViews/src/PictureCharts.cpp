/*
 * Draws the analysis charts as widgets and offers a copy and print menu on them. Each chart class
 * is both a PictureChart and the geometry it displays: Refresh asks the geometry for a Drawing
 * that fits the current size and font and stores it, and paintEvent only paints that stored
 * result. A change to data, colours or size therefore becomes visible through Refresh. The
 * vertical caption is a child label placed by Refresh, not part of PaintDrawing. Derived
 * constructors run InitialiseFrame, set their colours and finish with Reset.
 */
#include "QLMAnalysisViews/PictureCharts.h"

#include "QLMAnalysisViews/ClipboardHelpers.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace QLMAnalysisViews {

namespace {

// The lowest byte is red, as packed by colourOf, so 0xFF0000 is pure blue here.
QColor rgb(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont tahoma(const QFont& base)
{
    QFont font = base;
    font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

void drawText(QPainter& p, const Charts::Text& t)
{
    // An empty box means that the text is not to be shown. Otherwise the box only positions it:
    // the text is not clipped and may run over the edge. Centring takes precedence over right
    // alignment.
    if (t.text.isEmpty() || t.box.isEmpty()) return;
    int flags = Qt::AlignTop | Qt::TextDontClip;
    flags |= t.centred ? Qt::AlignHCenter : (t.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    QString text = t.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.drawText(t.box, flags, text);
}

}  // namespace

// ---- vertical label

VerticalLabel::VerticalLabel(QWidget* parent) : QWidget(parent) { setFont(tahoma(font())); }

void VerticalLabel::SetText(const QString& text)
{
    text_ = text;
    update();
}

void VerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), rgb(back_));
    if (text_.isEmpty()) return;
    // Measured in the label's own font, drawn a cell of 13 pixels high.
    QFont measureFont(QStringLiteral("Arial"));
    measureFont.setPointSizeF(8.25);
    const double w = QFontMetricsF(measureFont).horizontalAdvance(text_);
    QFont drawn(font().family());
    drawn.setPixelSize(13);
    p.setFont(drawn);
    p.setPen(Qt::black);
    // The origin moves below the middle by half the text width, and the rotation by -90 degrees
    // then makes the text run upwards from there. With a height of 200 and a width of 60 it starts
    // at y 130 and ends near 70, so it is centred.
    p.translate(0, height() / 2.0 + w / 2);
    p.rotate(-90);
    // The extra 40 pixels allow for the drawn font being wider than the one measured.
    p.drawText(QRectF(0, 0, std::max(w, 1.0) + 40, 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text_);
}

// A press on the caption opens no menu.
void VerticalLabel::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- the frame

PictureChart::PictureChart(Charts::ChartGeometry& geometry, QWidget* parent) : QWidget(parent), geometry_(geometry)
{
    // The body makes no call on geometry_, which is another part of the derived object still under
    // construction. The derived constructors bring it into use through InitialiseFrame and Reset.
    setFont(tahoma(font()));
    setMinimumSize(120, 90);
    vlLegend_ = new VerticalLabel(this);
    vlLegend_->setObjectName(QStringLiteral("vlLegend"));
    vlLegend_->hide();
    ctxMain_ = new QMenu(this);
    ctxMain_->setObjectName(QStringLiteral("ctxMain"));
    QAction* copy = ctxMain_->addAction(QStringLiteral("&Copy"));
    ctxMain_->addSeparator();
    QAction* print = ctxMain_->addAction(QStringLiteral("&Print"));
    // The numbers follow the positions in the menu, where the separator takes 1; MenuChosen relies
    // on 0 for copying.
    connect(copy, &QAction::triggered, this, [this] { MenuChosen(0); });
    connect(print, &QAction::triggered, this, [this] { MenuChosen(2); });
}

PictureChart::~PictureChart() = default;

void PictureChart::InitialiseFrame()
{
    ChartsHelper::ApplyChartColors(*this);
    // The fore colour is copied once, after the chart colours have been applied. Changing the fore
    // colour later does not move the frame colour with it.
    geometry_.SetFrameColor(geometry_.ForeColor());
}

// Keeps the caption label's background equal to the chart's. The chart itself shows the new colour
// after the next Refresh, because painting uses the stored drawing.
void PictureChart::setChartBackColor(std::uint32_t color)
{
    geometry_.SetBackColor(color);
    vlLegend_->SetBackColor(color);
}

Charts::Measure PictureChart::TextMeasure() const
{
    const QFontMetricsF metrics(font());
    // The metrics are captured by value, so the returned function stays valid after this method
    // ends.
    return {[metrics](const QString& text) { return metrics.horizontalAdvance(text); }, metrics.height()};
}

// The only place where drawing_ is rebuilt. Call it after changing the geometry's data or colours;
// update() alone would repaint the old drawing.
void PictureChart::Refresh()
{
    drawing_ = geometry_.Draw(QSizeF(width(), height()), TextMeasure());
    vlLegend_->SetBackColor(geometry_.BackColor());
    vlLegend_->SetText(geometry_.VerticalCaption());
    if (!drawing_.empty && !drawing_.vCaptionBox.isEmpty()) {
        vlLegend_->setGeometry(drawing_.vCaptionBox.toAlignedRect());
        vlLegend_->show();
    } else {
        vlLegend_->hide();
    }
    update();
}

void PictureChart::Reset()
{
    geometry_.SetNeutralData();
    Refresh();
}

// The layout is computed for an exact size, so each resize needs a new drawing and not just a
// repaint.
void PictureChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Refresh();
}

void PictureChart::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}

void PictureChart::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && vlLegend_) Refresh();  // not while the frame is being made
}

void PictureChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintDrawing(p, drawing_);
}

// Paints from the Drawing alone, in layers where later ones cover earlier ones: background, frames
// and surface lines, plot, texts, legend, then the invalid data box. The painter's state is saved
// and restored on both ways out. An empty drawing gets only its background.
void PictureChart::PaintDrawing(QPainter& p, const Charts::Drawing& d)
{
    p.save();
    p.fillRect(QRectF(QPointF(0, 0), d.control), rgb(d.back));
    if (d.empty) {
        p.restore();
        return;
    }
    auto penOf = [](const Charts::Line& line) {
        QPen pen(rgb(line.color));
        pen.setWidthF(line.width);
        // A cosmetic pen keeps its width in pixels. Otherwise the plot's user scale would stretch
        // the lines, and differently in each direction.
        pen.setCosmetic(true);
        pen.setStyle(line.dotted ? Qt::DotLine : Qt::SolidLine);
        // A thick curve of many short segments joins without gaps.
        pen.setCapStyle(line.width > 1 ? Qt::RoundCap : Qt::FlatCap);
        return pen;
    };
    // The control's surface: frame, ticks and marks.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(d.frameColor), 1));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height. Shrinking by
    // 1 keeps a frame 100 wide within pixels 0 to 99.
    for (const QRectF& frame : d.frames) p.drawRect(frame.adjusted(0, 0, -1, -1));
    for (const auto& line : d.surfaceLines) {
        p.setPen(penOf(line));
        p.drawLine(line.from, line.to);
    }
    // The plot under its user scale.
    p.save();
    // The clip has to be set before the transform, since the plot rectangle is in control
    // coordinates and not in the user scale.
    p.setClipRect(d.plot);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QTransform toPlot = d.plotTransform();
    p.setTransform(toPlot, true);
    for (const auto& line : d.plotLines) {
        p.setPen(penOf(line));
        p.drawLine(line.from, line.to);
    }
    // Dots are drawn without the user scale, which would squash them into ovals. Only the centre
    // is mapped through toPlot; the width is a diameter in pixels, so 6 gives a radius of 3.
    p.resetTransform();
    p.setPen(Qt::NoPen);
    for (const auto& dot : d.plotDots) {
        p.setBrush(rgb(dot.color));
        p.drawEllipse(toPlot.map(dot.at), dot.width / 2, dot.width / 2);
    }
    // Drops the clip and the smoothing, which would otherwise cut off labels outside the plot.
    p.restore();

    // Labels and captions.
    p.setPen(rgb(d.fore));
    for (const auto& label : d.xLabels) drawText(p, label);
    for (const auto& label : d.yLabels) drawText(p, label);
    drawText(p, d.hCaption);
    drawText(p, d.equation);

    // The legend.
    if (!d.legend.box.isEmpty() && d.legend.visible) {
        const QFontMetricsF fm(p.font());
        // Five pixels are added to the font height: a font 13 high gives rows of 18.
        const double rowHeight = fm.height() + 5;
        double y = d.legend.box.top() + 5;
        const double left = d.legend.box.left() + 4;
        for (const auto& entry : d.legend.entries) {
            const double mid = y + rowHeight / 2;
            // An invisible entry loses only its swatch; its caption is still written and its row
            // still counted, so the other entries do not move.
            if (entry.visible) {
                if (entry.swatch == Charts::LegendEntry::Swatch::Box) {
                    p.setPen(QPen(rgb(d.frameColor), 1));
                    p.setBrush(rgb(entry.color));
                    p.drawRect(QRectF(left, mid - 5, 10, 10));
                    p.setBrush(Qt::NoBrush);
                } else {
                    QPen pen(rgb(entry.color), 2);
                    pen.setStyle(entry.swatch == Charts::LegendEntry::Swatch::DottedLine ? Qt::DotLine : Qt::SolidLine);
                    p.setPen(pen);
                    p.drawLine(QPointF(left, mid), QPointF(left + 22, mid));
                }
            }
            p.setPen(rgb(d.fore));
            // The caption starts 28 right of the left edge, leaving 6 after a 22 pixel line. With
            // the legend's inner margin of 4 that makes 32, the amount taken off the width so that
            // the text box ends at the legend's edge.
            p.drawText(QRectF(left + 28, y, d.legend.box.width() - 32, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       entry.caption);
            y += rowHeight;
        }
        // The figures continue below the entries in the same row height, with 40 pixels for the
        // caption and the rest of the width for the value.
        for (const auto& [caption, value] : d.legend.stats) {
            p.setPen(rgb(d.fore));
            p.drawText(QRectF(left, y, 40, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, caption);
            p.drawText(QRectF(left + 40, y, d.legend.box.width() - 44, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       value);
            y += rowHeight;
        }
    }
    // Painted last so that the filled box covers whatever lies beneath it.
    if (d.invalidData) {
        p.setPen(QPen(rgb(d.frameColor), 1));
        p.setBrush(rgb(d.back));
        p.drawRect(d.invalidBox);
        p.setPen(rgb(d.fore));
        p.drawText(d.invalidBox, Qt::AlignCenter, QStringLiteral("Invalid Data"));
    }
    p.restore();
}

// Only the right button opens the menu; other buttons keep the widget's default handling. A right
// press on a label is accepted without a menu, so it does not travel on to the parent. The label
// boxes come from the last Refresh.
void PictureChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Tick labels and the caption under the plot open no menu.
    const QPointF at = event->position();
    auto onText = [&](const Charts::Text& t) { return !t.text.isEmpty() && t.box.contains(at); };
    bool text = onText(drawing_.hCaption);
    for (const auto& label : drawing_.xLabels) text = text || onText(label);
    for (const auto& label : drawing_.yLabels) text = text || onText(label);
    event->accept();
    if (!text) ctxMain_->popup(event->globalPosition().toPoint());
}

void PictureChart::MenuChosen(int index)
{
    // The menu is gone from the screen before the picture is taken.
    ctxMain_->hide();
    // Hiding takes full effect only once pending events have run, so they are handled here, before
    // the capture. Other waiting events run at this point too.
    QApplication::processEvents();
    if (index == 0) {
        ClipboardHelpers::CopyPicture(*this);
    } else {
        // The result is not needed, as PrintPicture reports its own failures.
        ClipboardHelpers::PrintPicture(*this, this);
        Refresh();
    }
}

// ---- the seven charts

namespace {

// Gives 0 when no configuration is set; with settings present, a missing key raises an error and
// the chart's constructor fails.
std::uint32_t colour(const char* key) { return ChartsHelper::GetConfigColor(key); }

}  // namespace

ROCChart::ROCChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    LabelsColor = 0;
    DiagonalColor = colour("LogisticRegression.ROC.Chart.Diagonal");
    ROCColor = colour("LogisticRegression.ROC.Chart.ROC");
    // Reset comes last because it draws with neutral data, and the drawing should pick up the
    // colours set above. The other charts keep the same order.
    Reset();
}

LogisticFitChart::LogisticFitChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    OneColor = colour("LogisticRegression.LogisticFit.Chart.One");
    ZeroColor = colour("LogisticRegression.LogisticFit.Chart.Zero");
    LineColor = colour("LogisticRegression.LogisticFit.Chart.Line");
    LabelsColor = 0;
    Reset();
}

GainsChart::GainsChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    DiagonalColor = colour("LogisticRegression.Gains.Chart.Diagonal");
    LiftColor = colour("LogisticRegression.Gains.Chart.Lift");
    OptimumColor = colour("LogisticRegression.Gains.Chart.Optimum");
    LabelsColor = 0;
    Reset();
}

LiftChart::LiftChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    // The numbers select the curve: 1 random, 2 ideal, 3 lift, 4 cumulative lift.
    SetColor(1, colour("LogisticRegression.Lift.Chart.Random"));
    SetColor(2, colour("LogisticRegression.Lift.Chart.Ideal"));
    SetColor(3, colour("LogisticRegression.Lift.Chart.Lift"));
    SetColor(4, colour("LogisticRegression.Lift.Chart.CumLift"));
    // Blue, because red is the lowest byte.
    DiagonalColor = 0xFF0000;
    Reset();
}

CutoffChart::CutoffChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    OCPColor = colour("LogisticRegression.Cutoff.Chart.OCP");
    // The curve numbers run 4 to 1 here: 1 is TPR, 2 TNR, 3 FPR and 4 FNR.
    SetColor(4, colour("LogisticRegression.Cutoff.Chart.FNR"));
    SetColor(3, colour("LogisticRegression.Cutoff.Chart.FPR"));
    SetColor(2, colour("LogisticRegression.Cutoff.Chart.TNR"));
    SetColor(1, colour("LogisticRegression.Cutoff.Chart.TPR"));
    Reset();
}

SlopeChart::SlopeChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    SlopeColor = colour("LogisticRegression.LogOdds.Chart.Slope");
    LogOddsColor = colour("LogisticRegression.LogOdds.Chart.LogOdds");
    Reset();
}

TrendlineChart::TrendlineChart(QWidget* parent) : PictureChart(*this, parent)
{
    InitialiseFrame();
    SlopeColor = colour("LogisticRegression.TrendLine.Chart.Slope");
    TrendLineColor = colour("LogisticRegression.TrendLine.Chart.TrendLine");
    Reset();
}

}  // namespace QLMAnalysisViews
