/*
 * Holds the chart's state as row-major cell, null-flag, label and series arrays, plus the settings
 * of axes, walls and legend. DataGrid and Plot keep no data of their own; they are views that
 * reach into the ChartModel that owns them. Changes to the grid's size go through resize(), and
 * other writes store their value first and then call touch(), which counts the change and emits
 * changed() or defers it while the chart is locked. Non-const accessors to appearance parts call
 * touch() before the caller has written through the returned reference, so a listener should
 * schedule its reading, not do it inside the signal.
 */
#include "ChartControl/ChartModel.h"

#include "qlm/Error.h"

#include <algorithm>
#include <string>

namespace ChartControl {

namespace {

constexpr std::int32_t kInvalidPropertyValue = 380;
const char* const kSource = "ChartControl";

// The one locked chart of the process, not owned; null when no chart is locked.
ChartModel* g_locked = nullptr;

[[noreturn]] void invalidValue(const char* what)
{
    qlm::raise(kInvalidPropertyValue, kSource, std::string("Invalid property value: ") + what);
}

[[noreturn]] void outOfRange(const char* what)
{
    qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, std::string("Subscript out of range: ") + what);
}

}  // namespace

Label& Axis::Labels(int index)
{
    // LabelItems is a public vector, so the bound is taken from its current size at each call.
    if (index < 1 || index > LabelCount()) outOfRange("axis label");
    return LabelItems[static_cast<std::size_t>(index - 1)];
}

// ---- DataGrid

int DataGrid::ColumnCount() const { return chart_.ColumnCount(); }
void DataGrid::setColumnCount(int count) { chart_.setColumnCount(count); }
int DataGrid::RowCount() const { return chart_.RowCount(); }
void DataGrid::setRowCount(int count) { chart_.setRowCount(count); }

void DataGrid::GetData(int row, int column, double& value, std::int16_t& nullFlag) const
{
    chart_.checkCell(row, column, "GetData");
    const std::size_t i = chart_.cellIndex(row, column);
    nullFlag = chart_.nulls_[i] ? 1 : 0;
    // The flag decides, not the stored number, so a null point reads as 0 and can be told from a
    // real 0 only by nullFlag.
    value = chart_.nulls_[i] ? 0.0 : chart_.values_[i];
}

void DataGrid::SetData(int row, int column, double value, std::int16_t nullFlag)
{
    chart_.checkCell(row, column, "SetData");
    const std::size_t i = chart_.cellIndex(row, column);
    chart_.nulls_[i] = nullFlag != 0;
    // The value passed with a non-zero flag is dropped, which keeps the stored number of a null
    // point at 0.
    chart_.values_[i] = nullFlag != 0 ? 0.0 : value;
    chart_.touch();
}

void DataGrid::Clear()
{
    std::fill(chart_.values_.begin(), chart_.values_.end(), 0.0);
    std::fill(chart_.nulls_.begin(), chart_.nulls_.end(), std::uint8_t{1});
    chart_.touch();
}

// ---- Plot

int Plot::SeriesCount() const { return chart_.ColumnCount(); }

Series& Plot::SeriesCollection(int index)
{
    // Checked against the column count, not the size of series_, which can be longer after the
    // grid has shrunk.
    if (index < 1 || index > chart_.columns_) outOfRange("series");
    chart_.touch();
    return chart_.series_[static_cast<std::size_t>(index - 1)];
}

const Series& Plot::SeriesCollection(int index) const
{
    if (index < 1 || index > chart_.columns_) outOfRange("series");
    return chart_.series_[static_cast<std::size_t>(index - 1)];
}

ChartControl::Axis& Plot::Axis(int axisId)
{
    // The axis numbers 0 to 2 index axes_ directly, so this check also guards the array bound.
    if (axisId < AxisId::X || axisId > AxisId::Y2) outOfRange("axis");
    chart_.touch();
    return chart_.axes_[axisId];
}

const ChartControl::Axis& Plot::Axis(int axisId) const
{
    if (axisId < AxisId::X || axisId > AxisId::Y2) outOfRange("axis");
    return chart_.axes_[axisId];
}

ChartControl::Backdrop& Plot::Backdrop()
{
    chart_.touch();
    return chart_.plotBackdrop_;
}
const ChartControl::Backdrop& Plot::Backdrop() const { return chart_.plotBackdrop_; }
ChartControl::Wall& Plot::Wall()
{
    chart_.touch();
    return chart_.wall_;
}
const ChartControl::Wall& Plot::Wall() const { return chart_.wall_; }
bool Plot::UniformAxis() const { return chart_.uniformAxis_; }
void Plot::setUniformAxis(bool value)
{
    chart_.uniformAxis_ = value;
    chart_.touch();
}

// ---- ChartModel

ChartModel::ChartModel(QObject* parent) : QObject(parent)
{
    // The chart's own default look: white backdrops, grey wall, black axes.
    backdrop_.FillColor.Set(255, 255, 255);
    plotBackdrop_.FillColor.Set(255, 255, 255);
    wall_.WallPen.Color.Set(160, 160, 160);
    for (auto& axis : axes_) axis.AxisPen.Color.Set(0, 0, 0);
    // The secondary Y axis starts hidden; the other two start visible.
    axes_[AxisId::Y2].Scale.Hide = true;
}

ChartModel::~ChartModel()
{
    // Without this, the next LockWindowUpdate would read the flag of a destroyed chart.
    if (g_locked == this) g_locked = nullptr;
}

std::size_t ChartModel::cellIndex(int row, int column) const
{
    // Row-major and from 1: with 4 columns, row 2 column 3 gives 1 * 4 + 2 = 6. Nothing is checked
    // here, so callers pass a cell inside the grid.
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column - 1);
}

void ChartModel::checkCell(int row, int column, const char* source) const
{
    if (row < 1 || row > rows_ || column < 1 || column > columns_) outOfRange(source);
}

bool ChartModel::isNull(int row, int column) const { return nulls_[cellIndex(row, column)] != 0; }
double ChartModel::value(int row, int column) const { return values_[cellIndex(row, column)]; }

void ChartModel::resize(int rows, int columns)
{
    if (rows < 0 || rows > kMaxCount) invalidValue("RowCount");
    if (columns < 0 || columns > kMaxCount) invalidValue("ColumnCount");
    // Each count may be valid while the grid is not: 32767 rows fit with 128 columns (4194176
    // cells) but not with 129 (4226943). The checks come before any change, so a refused size
    // leaves the chart as it was.
    if (std::int64_t{rows} * columns > kMaxCells) invalidValue("too many cells");
    // An unchanged size returns without a notification.
    if (rows == rows_ && columns == columns_) return;
    const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    std::vector<double> values(cells, 0.0);
    std::vector<std::uint8_t> nulls(cells, 1);
    const int keepRows = std::min(rows, rows_), keepColumns = std::min(columns, columns_);
    // Cells are copied one by one because an index depends on the column count: going from 3
    // columns to 2, row 2 column 1 moves from index 3 to index 2.
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepColumns; ++c) {
            const std::size_t from = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
                                     static_cast<std::size_t>(c);
            const std::size_t to = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                                   static_cast<std::size_t>(c);
            values[to] = values_[from];
            nulls[to] = nulls_[from];
        }
    values_.swap(values);
    nulls_.swap(nulls);
    // Labels and series keep their settings across a shrink and regrow.
    if (static_cast<int>(columnLabels_.size()) < columns) {
        // Only the added tail gets default names (C1, C2 and so on), so labels already set
        // survive, including those of columns hidden by an earlier shrink.
        const auto old = columnLabels_.size();
        columnLabels_.resize(static_cast<std::size_t>(columns));
        for (std::size_t i = old; i < columnLabels_.size(); ++i)
            columnLabels_[i] = QStringLiteral("C%1").arg(i + 1);
    }
    if (static_cast<int>(rowLabels_.size()) < rows) {
        const auto old = rowLabels_.size();
        rowLabels_.resize(static_cast<std::size_t>(rows));
        for (std::size_t i = old; i < rowLabels_.size(); ++i) rowLabels_[i] = QStringLiteral("R%1").arg(i + 1);
    }
    if (static_cast<int>(series_.size()) < columns) series_.resize(static_cast<std::size_t>(columns));
    rows_ = rows;
    columns_ = columns;
    // The upper bound is at least 1 because std::clamp needs low <= high. In an empty grid the
    // current column is therefore 1 although no such column exists, which the label members catch
    // with their own range checks.
    column_ = std::clamp(column_, 1, std::max(1, columns_));
    row_ = std::clamp(row_, 1, std::max(1, rows_));
    touch();
}

void ChartModel::setColumnCount(int count) { resize(rows_, count); }
void ChartModel::setRowCount(int count) { resize(count, columns_); }

void ChartModel::setColumn(int column)
{
    // Moving the current column changes nothing that is drawn, so there is no touch().
    if (column < 1 || column > columns_) invalidValue("Column");
    column_ = column;
}

void ChartModel::setRow(int row)
{
    if (row < 1 || row > rows_) invalidValue("Row");
    row_ = row;
}

QString ChartModel::ColumnLabel() const { return columnLabelAt(column_); }
QString ChartModel::RowLabel() const { return rowLabelAt(row_); }

QString ChartModel::columnLabelAt(int column) const
{
    if (column < 1 || column > columns_) outOfRange("ColumnLabel");
    return columnLabels_[static_cast<std::size_t>(column - 1)];
}

QString ChartModel::rowLabelAt(int row) const
{
    if (row < 1 || row > rows_) outOfRange("RowLabel");
    return rowLabels_[static_cast<std::size_t>(row - 1)];
}

void ChartModel::setColumnLabel(const QString& label)
{
    if (column_ < 1 || column_ > columns_) outOfRange("ColumnLabel");
    columnLabels_[static_cast<std::size_t>(column_ - 1)] = label;
    touch();
}

void ChartModel::setRowLabel(const QString& label)
{
    if (row_ < 1 || row_ > rows_) outOfRange("RowLabel");
    rowLabels_[static_cast<std::size_t>(row_ - 1)] = label;
    touch();
}

void ChartModel::setChartType(int type)
{
    if (type < ChartType::Bar3D || type > ChartType::Step2D) invalidValue("chartType");
    chartType_ = type;
    touch();
}

void ChartModel::setSeriesType(int type)
{
    seriesType_ = type;
    touch();
}

void ChartModel::setShowLegend(bool show)
{
    showLegend_ = show;
    touch();
}

void ChartModel::setLegendLocation(ChartControl::LegendLocation location)
{
    legendLocation_ = location;
    touch();
}

void ChartModel::setLegendFontName(const QString& family)
{
    legendFont_ = family;
    touch();
}

void ChartModel::setToolTipText(const QString& text)
{
    toolTip_ = text;
    touch();
}

Backdrop& ChartModel::Backdrop()
{
    touch();
    return backdrop_;
}

void ChartModel::touch()
{
    // Counted even while locked, so a reader comparing revisions sees changes whose signal is
    // still held back.
    ++revision_;
    if (g_locked == this) {
        changedWhileLocked_ = true;
        return;
    }
    emit changed();
}

void ChartModel::LockWindowUpdate(ChartModel* chart)
{
    ChartModel* previous = g_locked;
    // Replaced before the signal below, so that a handler changing the released chart gets its own
    // notification and is not held back.
    g_locked = chart;
    // Locking the same chart again keeps its pending change for the real release. However many
    // changes were held back, one signal is sent.
    if (previous && previous != chart && previous->changedWhileLocked_) {
        previous->changedWhileLocked_ = false;
        emit previous->changed();
    }
}

ChartModel* ChartModel::lockedChart() { return g_locked; }

}  // namespace ChartControl
