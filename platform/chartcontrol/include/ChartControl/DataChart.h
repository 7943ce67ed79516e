#pragma once
// The data chart: a widget that draws its ChartModel with QPainter in one of
// the eight chart types (bar, line, area and step, each flat or in the 3D
// form, which is drawn flat with a small depth offset behind each series),
// or as an XY scatter when the series type is 11 (column 1 the X values).
//
// What it draws: the backdrop, the plot's backdrop and wall, the axes with
// their value scales (automatic from the visible data, or the fixed
// Maximum/Minimum) and labels, the column labels in the legend, every
// series that is not hidden with its pen and its markers, a secondary Y
// axis for series marked SecondaryAxis. Null points draw nothing: a line
// breaks there, a bar is left out. Hovering a point shows its series label,
// row label and value as a tooltip (or the model's ToolTipText when set);
// a click on a point emits pointSelected.
//
// Printing and capture take the picture through render()/renderImage().

#include "ChartControl/ChartModel.h"

#include <QImage>
#include <QWidget>

#include <vector>

namespace ChartControl {

// What a point of the widget hits.
enum class ChartPart {
    None = 0,
    Backdrop = 1,
    Plot = 2,
    Point = 3,
    Legend = 4,
    Axis = 5,
};

struct HitInfo {
    ChartPart part = ChartPart::None;
    int series = 0;  // 1-based series (column) for Point and Legend, else 0
    int point = 0;   // 1-based row for Point, else 0
};

class DataChart : public QWidget {
    Q_OBJECT
public:
    explicit DataChart(QWidget* parent = nullptr);
    ~DataChart() override;

    ChartModel& Chart() { return *model_; }
    const ChartModel& Chart() const { return *model_; }

    // Draws the chart into the rectangle of any painter (screen, image,
    // printer).
    void render(QPainter& painter, const QRect& rect) const;
    // The chart at the given size (the widget's own size when empty).
    QImage renderImage(QSize size = {}) const;

    HitInfo hitTest(const QPoint& position) const;

    // The effective Y scale (automatic or fixed) of axis 1 or 2, as drawn.
    std::pair<double, double> yRange(int axisId) const;

    // Where the parts go in a rectangle (the drawing's own geometry).
    struct Layout;

public slots:
    // The chart's picture at its pixel size onto the clipboard.
    void EditCopy();

signals:
    void pointSelected(int series, int point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    Layout layout(const QRect& rect) const;
    // The chart's font in the legend's family.
    QFont legendFont() const;
    ChartModel* model_;
};

// The default colour of series n (1-based) when its pen colour is automatic.
QColor seriesColour(int series);

// The text of a value label under an axis's LabelFormat: "0%" a whole number
// and a percent sign; "0", a separator, "0" one decimal written with that
// separator ("0,0" gives "0,5"); anything else the general form.
QString axisLabelText(double value, const QString& format);

// The values of the labelled gridlines of a value axis from minimum to
// maximum: about `ticks` intervals of 1, 2, 2.5 or 5 times a power of ten,
// each a whole number of steps from zero. A format with a fixed number of
// decimals takes only steps that many decimals write exactly, so each
// label states the value its gridline stands at.
std::vector<double> axisTicks(double minimum, double maximum, int ticks, const QString& format);

}  // namespace ChartControl
