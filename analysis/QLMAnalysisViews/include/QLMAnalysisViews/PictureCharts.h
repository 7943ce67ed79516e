#pragma once
// The seven picture charts of the analysis window as widgets. Each is its
// headless geometry (ChartGeometry.h: data, colours, options, what it draws)
// joined to PictureChart, the frame that paints the last Drawing, carries
// the rotated vertical caption and offers Copy and Print on a right click.
// A chart takes its colours from the configuration when it is made, then
// shows its empty state; new data shows at the next Refresh.

#include "QLMAnalysisViews/ChartGeometry.h"

#include <QWidget>

class QMenu;

namespace QLMAnalysisViews {

// One line of text turned a quarter to the left, reading upwards, centred
// on the control's height and starting at its left edge.
class VerticalLabel : public QWidget {
    Q_OBJECT
public:
    explicit VerticalLabel(QWidget* parent = nullptr);
    std::uint32_t BackColor() const { return back_; }
    void SetBackColor(std::uint32_t color) { back_ = color; }  // seen at the next drawing
    void SetText(const QString& text);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString text_ = QStringLiteral("Label");
    std::uint32_t back_ = 0xFFFFFF;
};

class PictureChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint BackColor READ chartBackColor WRITE setChartBackColor)
    Q_PROPERTY(uint ForeColor READ chartForeColor WRITE setChartForeColor)
public:
    // The geometry is the chart's own: the concrete chart's first base.
    PictureChart(Charts::ChartGeometry& geometry, QWidget* parent);
    ~PictureChart() override;

    // Lays out and redraws from the chart's data.
    void Refresh();
    // The empty state: neutral data, then Refresh.
    void Reset();

    // The last drawing, as painted.
    const Charts::Drawing& LastDrawing() const { return drawing_; }
    // The control's inner size in its own units (pixels, scale mode 3).
    double ScaleWidth() const { return width(); }
    double ScaleHeight() const { return height(); }
    static constexpr int ScaleMode() { return 3; }

    // The right-click menu: 0 "&Copy", 1 separator, 2 "&Print".
    QMenu* ContextMenu() const { return ctxMain_; }
    // What choosing menu item index does.
    void MenuChosen(int index);

    std::uint32_t chartBackColor() const { return geometry_.BackColor(); }
    void setChartBackColor(std::uint32_t color);
    std::uint32_t chartForeColor() const { return geometry_.ForeColor(); }
    void setChartForeColor(std::uint32_t color) { geometry_.SetForeColor(color); }

    // Paints a drawing into any painter (screen, image, printer).
    static void PaintDrawing(QPainter& painter, const Charts::Drawing& drawing);
    // The measure of the chart's font.
    Charts::Measure TextMeasure() const;

protected:
    // The order every chart follows when it is made: colours from the
    // configuration, frame colour from the foreground, then the caller's own
    // colours, the vertical caption and the empty state.
    void InitialiseFrame();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A chart whose tab comes forward is drawn anew, as the window lays the tab out.
    void showEvent(QShowEvent* event) override;
    // A new font is measured and drawn at once.
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Charts::ChartGeometry& geometry_;
    Charts::Drawing drawing_;
    VerticalLabel* vlLegend_ = nullptr;
    QMenu* ctxMain_ = nullptr;
};

class ROCChart : public Charts::ROCChartGeometry, public PictureChart {
public:
    explicit ROCChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class LogisticFitChart : public Charts::LogisticFitChartGeometry, public PictureChart {
public:
    explicit LogisticFitChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class GainsChart : public Charts::GainsChartGeometry, public PictureChart {
public:
    explicit GainsChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class LiftChart : public Charts::LiftChartGeometry, public PictureChart {
public:
    explicit LiftChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class CutoffChart : public Charts::CutoffChartGeometry, public PictureChart {
public:
    explicit CutoffChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class SlopeChart : public Charts::SlopeChartGeometry, public PictureChart {
public:
    explicit SlopeChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

class TrendlineChart : public Charts::TrendlineChartGeometry, public PictureChart {
public:
    explicit TrendlineChart(QWidget* parent = nullptr);
    using PictureChart::Refresh;
    using PictureChart::Reset;
};

}  // namespace QLMAnalysisViews
