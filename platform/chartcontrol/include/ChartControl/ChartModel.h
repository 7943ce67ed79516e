#pragma once
// The data chart's model: a grid of rows x columns of doubles with a null flag
// per cell, where each column is one series, with column and row labels, the
// appearance of the plot (series pens and markers, axes, backdrop, wall) and
// the chart type. Rows, columns, series, axis labels and data points count
// from 1, as the panels address them.
//
// Every change through a member, and every non-const access to an appearance
// part (Plot(), Backdrop(), a series, an axis), emits changed() at once; the
// drawing widget answers with update(), so any number of changes in one turn
// of the event loop costs one paint. LockWindowUpdate holds the notifications
// of one chart back while it is filled and sends one when it is released.
//
// New cells that a larger RowCount or ColumnCount adds are null points; a
// smaller count drops the cells beyond it; the other cells keep their values.
// Counts run from 0 to 32767 and a chart holds at most kMaxCells cells (a
// count outside or a grid beyond raises 380 "Invalid property value").

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace ChartControl {

// The chart-type codes of the chart control.
namespace ChartType {
inline constexpr int Bar3D = 0;
inline constexpr int Bar2D = 1;
inline constexpr int Line3D = 2;
inline constexpr int Line2D = 3;
inline constexpr int Area3D = 4;
inline constexpr int Area2D = 5;
inline constexpr int Step3D = 6;
inline constexpr int Step2D = 7;
inline constexpr int XY = 11;  // a series type, not a chart type: XY scatter
}  // namespace ChartType

// Axis numbers.
namespace AxisId {
inline constexpr int X = 0;
inline constexpr int Y = 1;
inline constexpr int Y2 = 2;
}  // namespace AxisId

// Pen styles 0 (no line) and 1 (solid); marker styles of the control.
namespace PenStyle {
inline constexpr int Null = 0;
inline constexpr int Solid = 1;
inline constexpr int Dashed = 2;
inline constexpr int Dotted = 3;
}  // namespace PenStyle
// Where the legend goes: at the right, centred vertically (the default), or
// in one row along the bottom, from the left.
enum class LegendLocation { Right, BottomLeft };

namespace MarkerStyle {
inline constexpr int Dash = 0;
inline constexpr int Plus = 1;
inline constexpr int X = 2;
inline constexpr int Star = 3;
inline constexpr int Circle = 4;
inline constexpr int Square = 5;
inline constexpr int Diamond = 6;
inline constexpr int UpTriangle = 7;
inline constexpr int DownTriangle = 8;
inline constexpr int FilledCircle = 9;
inline constexpr int FilledSquare = 10;
inline constexpr int FilledDiamond = 11;
inline constexpr int FilledUpTriangle = 12;
inline constexpr int FilledDownTriangle = 13;
inline constexpr int Null = 15;  // no marker
}  // namespace MarkerStyle

inline constexpr std::int64_t kMaxCells = std::int64_t{1} << 22;
inline constexpr int kMaxCount = 32767;

// A colour; Automatic means the chart picks it (a series' default colour).
struct VtColor {
    bool Automatic = true;
    int Red = 0;
    int Green = 0;
    int Blue = 0;
    void Set(int red, int green, int blue)
    {
        Automatic = false;
        Red = red;
        Green = green;
        Blue = blue;
    }
};

struct Pen {
    int Style = PenStyle::Solid;
    float Width = 1.0f;  // in pixels
    VtColor Color;       // VtColor of the control
};

struct Marker {
    bool Visible = false;
    float Size = 6.0f;  // in pixels
    int Style = MarkerStyle::FilledSquare;
    VtColor FillColor;
    Pen MarkerPen;      // Pen of the control's marker
};

struct DataPoint {
    Marker PointMarker;  // Marker of the control's data point
};

struct SeriesMarker {
    bool Auto = true;
    bool Show = false;
};

struct Position {
    bool Hidden = false;
};

// One series. Its data points are addressed all at once: every index (the
// control's -1 "all points" among them) gives the one DataPoint the series
// draws its markers with.
struct Series {
    bool ShowLine = true;
    bool SecondaryAxis = false;  // drawn against the secondary Y axis
    SeriesMarker Markers;        // SeriesMarker of the control
    Pen SeriesPen;               // Pen of the control
    Position SeriesPosition;     // Position of the control
    DataPoint Points;            // DataPoints(-1) of the control
    int DrawingOrder = 0;        // lower orders are drawn first, behind the higher ones
    DataPoint& DataPoints(int /*index*/) { return Points; }
};

struct ValueScale {
    bool Auto = true;
    double Maximum = 100.0;
    double Minimum = 0.0;
};

struct AxisScale {
    bool Hide = false;
};

struct Label {
    VtColor FontColor;  // VtFont.VtColor of the control
};

struct Axis {
    AxisScale Scale;      // AxisScale of the control
    ValueScale Values;    // ValueScale of the control
    Pen AxisPen;          // Pen of the control
    std::vector<Label> LabelItems{Label{}};  // Labels, 1 .. LabelCount
    // The number format of the axis's value labels: empty for the general
    // form, "0%" for a whole number followed by a percent sign (the values
    // being percentages already), "0" + separator + "0" for one decimal
    // (axisLabelText, DataChart.h).
    QString LabelFormat;
    // The axis title (drawn for the category axis, under its labels).
    QString Title;
    int LabelCount() const { return static_cast<int>(LabelItems.size()); }
    Label& Labels(int index);  // 1-based; raises 9 outside
};

struct Backdrop {
    VtColor FillColor;  // Fill.Brush.FillColor of the control
};

struct Wall {
    Pen WallPen;  // Pen of the control
};

class ChartModel;

// The data grid: the chart's cells by row and column.
class DataGrid {
public:
    explicit DataGrid(ChartModel& chart) : chart_(chart) {}
    int ColumnCount() const;
    void setColumnCount(int count);
    int RowCount() const;
    void setRowCount(int count);
    // The value and the null flag (non-zero for a null point) of a cell; a
    // null point reads as value 0. Rows and columns outside raise 9.
    void GetData(int row, int column, double& value, std::int16_t& nullFlag) const;
    // Writes a cell; a non-zero null flag makes it a null point (value 0).
    void SetData(int row, int column, double value, std::int16_t nullFlag);
    // Every cell a null point, the counts kept.
    void Clear();

private:
    ChartModel& chart_;
};

// The plot: series, axes, wall and backdrop.
class Plot {
public:
    explicit Plot(ChartModel& chart) : chart_(chart) {}
    int SeriesCount() const;
    // Series 1 .. ColumnCount; raises 9 outside.
    Series& SeriesCollection(int index);
    const Series& SeriesCollection(int index) const;
    ChartControl::Axis& Axis(int axisId);  // 0 X, 1 Y, 2 secondary Y; raises 9 otherwise
    const ChartControl::Axis& Axis(int axisId) const;
    ChartControl::Backdrop& Backdrop();
    const ChartControl::Backdrop& Backdrop() const;
    ChartControl::Wall& Wall();
    const ChartControl::Wall& Wall() const;
    bool UniformAxis() const;
    void setUniformAxis(bool value);

private:
    ChartModel& chart_;
};

class ChartModel : public QObject {
    Q_OBJECT
public:
    explicit ChartModel(QObject* parent = nullptr);
    ~ChartModel() override;

    int ColumnCount() const { return columns_; }
    void setColumnCount(int count);
    int RowCount() const { return rows_; }
    void setRowCount(int count);
    // The current column and row (1-based) that ColumnLabel and RowLabel
    // address; set to a number outside 1 .. count raises 380.
    int Column() const { return column_; }
    void setColumn(int column);
    int Row() const { return row_; }
    void setRow(int row);
    QString ColumnLabel() const;
    void setColumnLabel(const QString& label);
    QString RowLabel() const;
    void setRowLabel(const QString& label);
    // Labels by number, without moving the current column or row.
    QString columnLabelAt(int column) const;
    QString rowLabelAt(int row) const;

    int chartType() const { return chartType_; }
    void setChartType(int type);  // 0 .. 7; raises 380 otherwise
    // 11 draws the first column as X against the others; any other value the
    // chart type's own form.
    int SeriesType() const { return seriesType_; }
    void setSeriesType(int type);

    bool ShowLegend() const { return showLegend_; }
    void setShowLegend(bool show);
    ChartControl::LegendLocation LegendLocation() const { return legendLocation_; }
    void setLegendLocation(ChartControl::LegendLocation location);
    // The legend's font family; empty draws it in the chart's own font.
    QString LegendFontName() const { return legendFont_; }
    void setLegendFontName(const QString& family);
    QString ToolTipText() const { return toolTip_; }
    void setToolTipText(const QString& text);

    ChartControl::DataGrid& DataGrid() { return grid_; }
    const ChartControl::DataGrid& DataGrid() const { return grid_; }
    ChartControl::Plot& Plot() { return plot_; }
    const ChartControl::Plot& Plot() const { return plot_; }
    // The backdrop of the whole chart (the plot has one of its own).
    ChartControl::Backdrop& Backdrop();
    const ChartControl::Backdrop& Backdrop() const { return backdrop_; }

    // Direct cell access without the 1-based checks' error texts.
    bool isNull(int row, int column) const;
    double value(int row, int column) const;

    // Counts every change; a reader compares it to tell that something moved.
    std::uint64_t revision() const { return revision_; }

    // Holds the notifications of one chart back (the process holds at most
    // one such lock: locking another chart releases the first); nullptr
    // releases the lock, and the chart that was locked notifies once when it
    // had changed meanwhile.
    static void LockWindowUpdate(ChartModel* chart);
    static ChartModel* lockedChart();

    // Called by every mutation; public so the parts can reach it.
    void touch();

signals:
    void changed();

private:
    friend class ChartControl::DataGrid;
    friend class ChartControl::Plot;
    std::size_t cellIndex(int row, int column) const;
    void resize(int rows, int columns);
    void checkCell(int row, int column, const char* source) const;

    int rows_ = 0;
    int columns_ = 0;
    int column_ = 1;
    int row_ = 1;
    int chartType_ = ChartType::Line2D;
    int seriesType_ = 0;
    bool showLegend_ = false;
    ChartControl::LegendLocation legendLocation_ = ChartControl::LegendLocation::Right;
    QString legendFont_;
    bool uniformAxis_ = true;
    bool changedWhileLocked_ = false;
    QString toolTip_;
    std::vector<double> values_;      // row-major, rows_ x columns_
    std::vector<std::uint8_t> nulls_;
    std::vector<QString> columnLabels_;
    std::vector<QString> rowLabels_;
    std::vector<Series> series_;
    ChartControl::Axis axes_[3];
    ChartControl::Backdrop backdrop_;
    ChartControl::Backdrop plotBackdrop_;
    ChartControl::Wall wall_;
    ChartControl::DataGrid grid_{*this};
    ChartControl::Plot plot_{*this};
    std::uint64_t revision_ = 0;
};

}  // namespace ChartControl
