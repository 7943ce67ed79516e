#pragma once
// The seven picture charts of the analysis window without a widget: each
// keeps its data, colours and options, lays itself out for a control size
// and returns what it draws — lines, dots and boxes on the control's surface
// (pixels) and on the plot (the plot's user scale), the tick labels, the
// captions, the legend and the "Invalid Data" box. The widget only paints a
// Drawing; tests read it.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysisViews/ChartsHelper.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace QLMAnalysisViews::Charts {

using Rgb = std::uint32_t;  // red in the low byte

struct Line {
    QPointF from;
    QPointF to;
    Rgb color = 0;
    double width = 1;
    bool dotted = false;
};

// A dot of the pen width, in pixels.
struct Dot {
    QPointF at;
    Rgb color = 0;
    double width = 4;
};

// A text item at its place in the control; alignment within its box.
struct Text {
    QRectF box;
    QString text;
    bool rightAligned = false;
    bool centred = false;
};

struct LegendEntry {
    enum class Swatch { Line, DottedLine, Box };
    Swatch swatch = Swatch::Line;
    Rgb color = 0;
    QString caption;
    bool visible = true;
};

struct Legend {
    QRectF box;  // empty: the chart has no legend box
    bool visible = true;
    std::vector<LegendEntry> entries;
    std::vector<std::pair<QString, QString>> stats;  // caption, value
};

struct Drawing {
    QSizeF control;
    bool empty = true;  // the control is smaller than its margins: nothing at all is drawn
    Rgb back = 0xFFFFFF;
    Rgb fore = 0;
    QRectF plot;   // the plot in control pixels
    QRectF scale;  // its user scale: left, top, width, height (a negative height makes y grow upwards)
    std::vector<Line> surfaceLines;
    std::vector<QRectF> frames;  // outlines on the surface in the frame colour
    Rgb frameColor = 0;
    std::vector<Line> plotLines;
    std::vector<Dot> plotDots;
    std::vector<Text> xLabels;  // by element: lblX(0), lblX(1), ...
    std::vector<Text> yLabels;
    Text hCaption;
    QRectF vCaptionBox;  // empty: no vertical caption
    QString vCaption;
    Text equation;  // empty text: none
    Legend legend;
    bool invalidData = false;
    QRectF invalidBox;

    // The plot's user scale onto its pixels.
    QTransform plotTransform() const;
    // A plot point in control pixels.
    QPointF toControl(const QPointF& user) const { return plotTransform().map(user); }
};

// How the control measures text (its font).
struct Measure {
    std::function<double(const QString&)> width;
    double height = 13;
};

// What every picture chart has: the frame and background colours, the
// invalid-data flag, the tick labels it created, the layout and the drawing
// pattern of Refresh.
class ChartGeometry {
public:
    virtual ~ChartGeometry() = default;

    Rgb BackColor() const { return back_; }
    void SetBackColor(Rgb color) { back_ = color; }
    Rgb ForeColor() const { return fore_; }
    void SetForeColor(Rgb color) { fore_ = color; }
    Rgb FrameColor() const { return frame_; }
    void SetFrameColor(Rgb color) { frame_ = color; }

    // Lays the chart out for the control's size and draws it (Refresh).
    Drawing Draw(QSizeF control, const Measure& measure);
    // The neutral data of the empty chart (Reset without the drawing).
    virtual void SetNeutralData() = 0;
    // The vertical caption ("" for none).
    virtual QString VerticalCaption() const = 0;

    bool InvalidData() const { return invalid_; }

protected:
    // The plot's place, the captions and the legend box for the control's size.
    virtual void LayOut(Drawing& d, const Measure& m) = 0;
    // The steps of Refresh after the layout; the surface is clear.
    virtual void Paint(Drawing& d, const Measure& m) = 0;

    // Common pieces.
    void DrawFrame(Drawing& d) const;
    // The frame, and the ticks and label places of a vertical axis of ten steps.
    void DrawValueAxis(Drawing& d, const Measure& m);
    // The same with five steps across.
    void DrawGridAxes(Drawing& d, const Measure& m);
    void Tick(Drawing& d, double x1, double y1, double x2, double y2) const;
    static void PlaceLabel(Text& label, double left, double top, const Measure& m);
    static void PlaceLeftLabel(Text& label, double left, double top, double plotLeft, const Measure& m);
    void CreateLabels(std::size_t xCount, std::size_t yCount);
    bool LabelsCreated() const { return !lblX_.empty(); }
    void ClearPlot(Drawing& d) const;
    void LayOutRectangular(Drawing& d, const Measure& m, QRectF plot) const;
    void LayOutSquare(Drawing& d, const Measure& m, QSizeF legend) const;
    // A rectangular plot with the regression's equation above it.
    void LayOutUnderEquation(Drawing& d, const Measure& m, QRectF plot, const QString& equation) const;

    Rgb back_ = 0xFFFFFF;
    Rgb fore_ = 0;
    Rgb frame_ = 0;
    bool invalid_ = false;
    std::vector<Text> lblX_;
    std::vector<Text> lblY_;
};

// The colours of series 1 to 4 of a chart; other numbers are ignored.
class SeriesColors {
public:
    void SetColor(std::int32_t series, Rgb color);
    Rgb SeriesColor(std::int32_t series) const;

protected:
    std::array<Rgb, 5> colors_{};
};

// The ROC curve: true-positive rate (column 8) against false-positive rate
// (column 9), the dotted diagonal, the AUC in the legend.
class ROCChartGeometry : public ChartGeometry {
public:
    ROCChartGeometry();
    Rgb ROCColor = 0;
    Rgb DiagonalColor = 0;
    Rgb LabelsColor = 0;
    void SetDataSource(const QLMAnalysis::DoubleGrid& values) { data_ = values; }
    void SetAUC(double auc);
    QString AUCText() const { return auc_; }
    void SetNeutralData() override;
    QString VerticalCaption() const override { return QStringLiteral("TP Rate (Sensitivity)"); }

protected:
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;

private:
    QLMAnalysis::DoubleGrid data_;
    QString auc_ = QStringLiteral("--");
};

// The fitted probability (column 5) over the scaled model output (column 2),
// with the simulated 0/1 points and the share mark of the simulated zeros.
class LogisticFitChartGeometry : public ChartGeometry {
public:
    LogisticFitChartGeometry();
    bool ShowDummyPoints = false;
    Rgb LineColor = 0;
    Rgb OneColor = 0;
    Rgb ZeroColor = 0;
    Rgb LabelsColor = 0;
    void SetDataSource(const QLMAnalysis::DoubleGrid& line);
    void AddDataSource(const QLMAnalysis::DoubleGrid& points);
    bool PointsPresent() const { return present_; }
    const ChartBounds& Bounds() const { return bounds_; }
    void SetNeutralData() override;
    QString VerticalCaption() const override { return QStringLiteral("Probability (1/0)"); }

protected:
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;

private:
    QLMAnalysis::DoubleGrid line_, lineScaled_, points_, pointsScaled_;
    bool present_ = false;
    ChartBounds bounds_;
};

// Cumulative gains (column 9) over the population share (column 13), the
// diagonal and the ideal curve that reaches 100 at the overall positive rate.
class GainsChartGeometry : public ChartGeometry {
public:
    GainsChartGeometry();
    Rgb OptimumColor = 0;
    Rgb LiftColor = 0;
    Rgb DiagonalColor = 0;
    Rgb LabelsColor = 0;
    void SetDataSource(const QLMAnalysis::VariantGrid& values) { data_ = values; }
    void SetStats(double auc, double grq);
    void SetNeutralData() override;
    QString VerticalCaption() const override { return QStringLiteral("% Positive Cases"); }

protected:
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;

private:
    QLMAnalysis::VariantGrid data_;
    QString auc_ = QStringLiteral("--"), grq_ = QStringLiteral("--");
};

// Lift and cumulative lift per bucket, the random and the ideal level; the
// vertical scale follows the data.
// Series 1 random, 2 ideal, 3 lift, 4 cumulative lift.
class LiftChartGeometry : public ChartGeometry, public SeriesColors {
public:
    LiftChartGeometry();
    Rgb DiagonalColor = 0xFF0000;
    void SetStats(double abc, double rankingQuality);
    void SetDataSource(const QLMAnalysis::VariantGrid& values);
    const ChartBounds& Bounds() const { return bounds_; }
    void SetNeutralData() override;
    QString VerticalCaption() const override { return QStringLiteral("Lift Factor"); }

protected:
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;

private:
    QLMAnalysis::VariantGrid data_;
    ChartBounds bounds_;
    QString abc_ = QStringLiteral("--"), lrq_ = QStringLiteral("--");
};

// The four rates over the scaled model value, and the line of the optimal
// cutoff's model value.
// Series 1 TPR, 2 TNR, 3 FPR, 4 FNR.
class CutoffChartGeometry : public ChartGeometry, public SeriesColors {
public:
    CutoffChartGeometry();
    bool ShowOCP = false;
    Rgb OCPColor = 0;
    void SetDataSource(const QLMAnalysis::DoubleGrid& values);
    // In model units; it is scaled with the model values whenever the chart draws.
    void SetOptimumModelValue(double value) { optimum_ = value; }
    double OptimumModelValue() const { return optimum_; }
    const ChartBounds& Bounds() const { return bounds_; }
    void SetNeutralData() override;
    QString VerticalCaption() const override { return {}; }

protected:
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;

private:
    QLMAnalysis::DoubleGrid data_;
    ChartBounds bounds_;
    double optimum_ = 0;
};

// What the log-odds and trend-line charts share: a table of quantile
// buckets over their scaled score, the weighted regression through them and
// its equation above the plot. The score column (the high score, or the low
// one when the regression is inverted) follows the inverted flag whenever
// the chart draws, so the order of the two calls does not matter.
class RegressionChartGeometry : public ChartGeometry {
public:
    RegressionChartGeometry();
    Rgb SlopeColor = 0;
    void SetDataSource(const QLMAnalysis::VariantGrid& values);
    void SetEquationValues(double slope, double intercept, double rSquare, bool inverted);
    QString Equation() const { return equation_; }
    bool Inverted() const { return inverted_; }
    const ChartBounds& Bounds() const { return bounds_; }
    void SetNeutralData() override;

protected:
    std::int32_t xColumn() const { return inverted_ ? 2 : 1; }
    // The bounds of the score column (and, for the log-odds chart, of the log odds).
    virtual void ComputeBounds() = 0;

    QLMAnalysis::VariantGrid data_;
    ChartBounds bounds_;
    bool boundsError_ = false;
    double slope_ = 0, intercept_ = 0;
    bool inverted_ = false;
    QString equation_ = QStringLiteral("y = ax + b");
};

// The buckets' log odds (column 9) as points and the weighted regression
// line (column 10) over the scaled score.
class SlopeChartGeometry : public RegressionChartGeometry {
public:
    Rgb LogOddsColor = 0;
    QString VerticalCaption() const override { return QStringLiteral("Log Odds"); }

protected:
    void ComputeBounds() override;
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;
};

// The buckets' percentage of positive cases (column 7) over their scaled
// score and the weighted regression line through them.
class TrendlineChartGeometry : public RegressionChartGeometry {
public:
    Rgb TrendLineColor = 0;
    QString VerticalCaption() const override { return QStringLiteral("% Positive Cases"); }

protected:
    void ComputeBounds() override;
    void LayOut(Drawing& d, const Measure& m) override;
    void Paint(Drawing& d, const Measure& m) override;
};

}  // namespace QLMAnalysisViews::Charts
