/*
 * Fills a chart model from a grid or a data set, fits its Y axis and applies colours, pens and
 * markers read from the application settings. A fill first picks a window of rows no longer than
 * the given maximum, sets the chart's row count, copies the values and marks cells without a
 * number as null. Most fills hand the window back through firstRow and lastRow, so that the caller
 * can tell which rows are on show. Painting is locked while a fill runs. The styling functions
 * work on a chart whose type and series are already in place.
 */
#include "TAL4BaseControl/shared/SharedChartFunctions.h"

#include "ChartControl/ChartModel.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4Utilities/LocalShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QComboBox>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAL4BaseControl::SharedChartFunctions {

namespace {

using ChartControl::ChartModel;
const char* const kSource = "TAL4BaseControl.SharedChartFunctions";
// Stands for no category at all, and makes the limit functions return their built-in defaults
// without reading a setting.
constexpr std::int32_t kNoCategory = 10000;

// Holds the chart's paint lock for a scope.
class PaintLock {
public:
    explicit PaintLock(ChartModel& chart) { ChartModel::LockWindowUpdate(&chart); }
    // Unlocking in the destructor covers every way out of a fill, exceptions included.
    ~PaintLock() { ChartModel::LockWindowUpdate(nullptr); }
    // A copy would release the lock when it is destroyed, while the first object still needs it.
    PaintLock(const PaintLock&) = delete;
    PaintLock& operator=(const PaintLock&) = delete;
};

std::string setting(const std::string& key) { return Library::appSetting(key, kSource); }

// Just the text "1" switches a flag on; any other text, "true" included, reads as off.
bool flag(const std::string& key) { return setting(key) == "1"; }

// A colour component: a 16-bit whole number the chart takes from 0 to 255.
int component(const std::string& key) { return Library::appSettingColour(key, kSource); }

std::int32_t whole(const std::string& key) { return qlm::Variant(setting(key)).toInt32(); }

double decimal(const std::string& key) { return TAL4Utilities::LocalShared().ConvertToDouble(setting(key)); }

// These endings are part of the stored setting keys. An unknown category gives a null pointer,
// which callers must test before adding it to a string.
const char* suffixOf(std::int32_t category)
{
    switch (category) {
    case 0: return "FF";
    case 1: return "CL";
    case 2: return "TS";
    case 3: return "LS";
    default: return nullptr;
    }
}

// Has three outcomes: the given default for kNoCategory, an empty variant for an unknown category,
// and otherwise the setting's text, not yet converted. Category 2 with "Data.Grid.MaxRows." reads
// the key "Data.Grid.MaxRows.TS".
qlm::Variant limit(const std::string& key, std::int32_t category, std::int32_t unknown)
{
    if (category == kNoCategory) return unknown;
    const char* suffix = suffixOf(category);
    if (!suffix) return qlm::Variant();
    return setting(key + suffix);
}

// The last argument marks the cell as null, so the 0.0 is a mere filler. FitYAxisToData tests that
// mark and skips such cells.
void setNull(ChartModel& chart, int row, int column) { chart.DataGrid().SetData(row, column, 0.0, 1); }

// The top visible row of a grid, counted with its fixed rows.
int topRow(const QTableWidget& grid)
{
    // Qt answers -1 when no row lies at that height, as in an empty table; the first row is then
    // assumed. With 1 fixed row and row 4 at the top the result is 5.
    const int first = grid.rowAt(0);
    return Grid::FixedRows(grid) + (first < 0 ? 0 : first);
}

// Both ends are included, and a window whose last lies below its first holds no rows.
struct Window {
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The rows of a grid to chart, with the chart's row count set for them.
Window gridWindow(const QTableWidget& grid, ChartModel& chart, std::int32_t maxRows, std::int32_t trailingRows)
{
    // The row total includes the fixed rows, and so do the window's row numbers.
    const std::int32_t rows = Grid::Rows(grid), fixed = Grid::FixedRows(grid), top = topRow(grid);
    Window w;
    if (rows > maxRows) {
        chart.setRowCount(maxRows);
        w.first = top;
        // With 101 rows, 1 fixed row, a maximum of 50 and row 10 on top, the window is 10 to 59,
        // which is 50 rows.
        w.last = top + maxRows - fixed;
        // Scrolled near the end the window gets shorter: with row 80 on top, 129 is cut to 101 - 1
        // - 0 = 100. The chart still has 50 rows, so the caller must set the unused ones to null.
        if (w.last >= rows) w.last = rows - fixed - trailingRows;
    } else {
        // Everything fits, so the scroll position is ignored. A grid of 21 rows with 1 fixed row
        // and no trailing rows gives 20 chart rows and the window 1 to 20.
        chart.setRowCount(rows - fixed - trailingRows);
        w.first = fixed;
        w.last = chart.RowCount();
    }
    return w;
}

// The rows of a data set to chart (1-based), with the chart's row count set.
Window dataWindow(ChartModel& chart, std::int32_t maxRows, std::int32_t startRow, std::int32_t rowCount,
                  bool lastFromChart)
{
    // The start row counts when the data exceed the maximum; otherwise the window begins at row 1.
    // With lastFromChart the end is read back from the chart, so it follows the row count the
    // chart really has.
    Window w;
    if (rowCount > maxRows) {
        chart.setRowCount(maxRows);
        w.first = startRow;
        // Added in 64 bits so that a large start row cannot overflow before the minimum is taken.
        // For 1000 rows, a maximum of 250 and a start at 900, 1149 is cut to 1000.
        w.last = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{startRow} + maxRows - 1, rowCount));
    } else {
        chart.setRowCount(rowCount);
        w.first = 1;
        w.last = lastFromChart ? chart.RowCount() : rowCount;
    }
    return w;
}

// The Y scale from the running extremes, widened by the margin on both
// sides. Nothing is read when the window held no rows.
void scaleFromExtremes(ChartModel& chart, double maximum, double minimum, double margin)
{
    // The extremes start out crossed over, so a minimum above the maximum means that no value was
    // seen.
    if (minimum > maximum) return;
    auto& scale = chart.Plot().Axis(ChartControl::AxisId::Y).Values;
    scale.Auto = false;
    // The absolute value makes the margin widen the scale for negative numbers too: with a margin
    // of 0.1, a maximum of -10 becomes -9 and a minimum of -20 becomes -22.
    scale.Maximum = maximum + std::fabs(maximum) * margin;
    scale.Minimum = minimum - std::fabs(minimum) * margin;
}

// Leaves value untouched when the text is no number, so callers must test the answer before using
// it.
bool numericCell(const std::string& text, double& value)
{
    const auto number = TAL4UtilitiesUI::parseUserNumber(text);
    if (!number) return false;
    value = *number;
    return true;
}

}  // namespace

// ---- limits

qlm::Variant GetResultsChartMaxRows(std::int32_t category)
{
    return limit("Results.Charts.MaxRows.", category, 249);
}

qlm::Variant GetDataGridMaxRows(std::int32_t category) { return limit("Data.Grid.MaxRows.", category, 500); }

qlm::Variant GetDataGridMaxColumns(std::int32_t category) { return limit("Data.Grid.MaxColumns.", category, 500); }

// Returns a number, unlike the other limits, and gives 0 for an unknown category. The key also
// carries the chart number: chart 2 in category 0 reads "Data.Charts.2.MaxRows.FF". Text that is
// no number raises a type mismatch.
std::int32_t GetDataChartMaxRows(std::int32_t category, std::int32_t chartNumber)
{
    if (category == kNoCategory) return 50;
    const char* suffix = suffixOf(category);
    if (!suffix) return 0;
    const std::string text = setting("Data.Charts." + std::to_string(chartNumber) + ".MaxRows." + suffix);
    qlm::Variant value(text);
    if (!value.isNumeric()) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: " + qlm::outsideText(text));
    const double number = value.toDouble();
    // Fractions such as 12.5 are refused here, before the conversion to a whole number could hide
    // them.
    if (number != std::floor(number)) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: " + text);
    return value.toInt32();
}

// ---- fills

void FillChartFromGridColumns(const QTableWidget& grid, ChartModel& chart, const std::vector<std::int32_t>& gridColumns,
                              const std::vector<std::int32_t>& chartColumns, std::int32_t maxRows,
                              std::int32_t& firstRow, std::int32_t& lastRow, std::int32_t trailingRows)
{
    // The two column lists are read in pairs: entry i of chartColumns receives entry i of
    // gridColumns. After an error firstRow and lastRow keep the values the caller passed in,
    // because they are set last.
    try {
        PaintLock lock(chart);
        chart.setRowCount(0);
        chart.setColumnCount(static_cast<int>(gridColumns.size()));
        const Window w = gridWindow(grid, chart, maxRows, trailingRows);
        for (std::size_t i = 0; i < chartColumns.size(); ++i) {
            const int column = chartColumns[i];
            // Uses at() so that a grid column list shorter than the chart column list raises an
            // error, which ends the fill, instead of reading past its end.
            const int gridColumn = gridColumns.at(i);
            int k = 1;
            for (std::int32_t r = w.first; r <= w.last; ++r, ++k) {
                double value = 0;
                // Empty or non-numeric cells become null, so the chart shows no value there
                // instead of a false 0.
                if (numericCell(Grid::TextMatrix(grid, r, gridColumn), value))
                    chart.DataGrid().SetData(k, column, value, 0);
                else
                    setNull(chart, k, column);
            }
            // A window cut short at the end of the grid leaves chart rows over; set to null, they
            // cannot show values from an earlier fill.
            for (; k <= chart.RowCount(); ++k) setNull(chart, k, column);
        }
        firstRow = w.first;
        lastRow = w.last;
    } catch (const std::exception&) {
        // the chart keeps what was written so far
    }
}

// Both ends of the range are included. A hidden series matches no row, so its cells are filled
// with nulls.
bool IsRowInSeriesRange(const ChartSeriesRange& record, std::int32_t row, std::int32_t seriesId)
{
    return record.SeriesId == seriesId && record.FirstRow <= row && row <= record.LastRow && record.Visible;
}

void FillChartFromGridSeries(const QTableWidget& grid, ChartModel& chart, const std::vector<ChartSeriesRange>& series,
                             const RowRange& range, std::int32_t maxRows, const std::string& caption)
{
    // Errors are not caught in this fill and reach the caller, though the lock is still released
    // on the way out.
    PaintLock lock(chart);
    const std::int32_t rows = Grid::Rows(grid), fixed = Grid::FixedRows(grid), top = topRow(grid);
    std::int32_t first = 0, last = 0;
    // A range of 0 to 0 means that none was given, and the whole grid is then considered.
    if (range.First != 0 || range.Last != 0) {
        // Both ends count, so 11 to 30 is 20 rows.
        const std::int32_t n = range.Last - range.First + 1;
        if (n <= maxRows) {
            chart.setRowCount(n);
            first = range.First;
            last = range.Last;
        } else {
            chart.setRowCount(maxRows);
            // A range longer than the maximum follows the grid's scroll position instead of
            // starting at its own first row. Rows on screen that lie outside a series' range are
            // nulled by the range test below.
            first = top;
            last = top + maxRows - 1;
        }
    } else if (rows > maxRows) {
        chart.setRowCount(maxRows);
        first = top;
        last = top + maxRows - 1;
    } else {
        chart.setRowCount(rows - 1);
        first = fixed;
        last = rows - 1;
    }
    // Row numbers start at 0, so rows - 1 is the last one that exists; this covers a window
    // scrolled near the end as well as a range that reaches too far.
    if (last >= rows) last = rows - 1;

    int k = 1;
    for (std::int32_t r = first; r <= last && k <= chart.RowCount(); ++r, ++k) {
        // The chart's rows are named by the grid rows they show.
        chart.setRow(k);
        chart.setRowLabel(QString::number(r));
        for (std::size_t i = 0; i < series.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            double value = 0;
            // A cell needs both a number and a row inside the visible range of its series. The
            // record's own id is passed, so here the id test holds by itself.
            if (numericCell(Grid::TextMatrix(grid, r, series[i].GridColumn), value) &&
                IsRowInSeriesRange(series[i], r, series[i].SeriesId))
                chart.DataGrid().SetData(k, column, value, 0);
            else
                setNull(chart, k, column);
        }
    }

    const int type = chart.chartType();
    // A single row gives a line or an area nothing to connect, so its points are shown as markers.
    const bool markers = first == last && (type == ChartControl::ChartType::Line3D ||
                                           type == ChartControl::ChartType::Line2D ||
                                           type == ChartControl::ChartType::Area2D);
    // Written in both directions, so that markers set for a single row are switched off again once
    // more rows are shown.
    for (std::size_t i = 0; i < series.size(); ++i)
        chart.Plot().SeriesCollection(static_cast<int>(i) + 1).Markers.Show = markers;

    // An empty caption leaves the present tooltip alone. Otherwise the START and END placeholders
    // are replaced by the grid rows of the window, after it has been cut to the grid.
    if (!caption.empty()) {
        QString tip = QString::fromStdString(caption);
        tip.replace(QStringLiteral("<START>"), QString::number(first));
        tip.replace(QStringLiteral("<END>"), QString::number(last));
        chart.setToolTipText(tip);
    }
}

// Fills chart column 1 with one data column. Both the column and the start row count from 1 here
// and are lowered by one for GetItem. The chart's column count is left as the caller set it.
void SetChartData(TALInterfaces::IDataSet& dataSet, ChartModel& chart, std::int32_t column, std::int32_t maxRows,
                  std::int32_t startRow, std::int32_t rowCount, std::int32_t& firstRow, std::int32_t& lastRow,
                  double scaleMargin)
{
    try {
        PaintLock lock(chart);
        const Window w = dataWindow(chart, maxRows, startRow, rowCount, false);
        const std::int32_t c = column - 1;
        // Start values are crossed over so that the first value read replaces both. With no rows
        // they stay crossed, which scaleFromExtremes recognises.
        double maximum = std::numeric_limits<double>::lowest(), minimum = std::numeric_limits<double>::max();
        int k = 1;
        for (std::int32_t r = w.first; r <= w.last; ++r, ++k) {
            const double v = dataSet.GetItem(c, r - 1);
            maximum = std::max(maximum, v);
            minimum = std::min(minimum, v);
            chart.DataGrid().SetData(k, 1, v, 0);
        }
        for (; k <= chart.RowCount(); ++k) setNull(chart, k, 1);
        firstRow = w.first;
        lastRow = w.last;
        // A margin of 0 or less leaves the Y scale as it was.
        if (scaleMargin > 0) scaleFromExtremes(chart, maximum, minimum, scaleMargin);
    } catch (const std::exception&) {
        // the chart keeps what was written so far
    }
}

void SetUniformAxisChartData(TALInterfaces::IDataSet& dataSet, ChartModel& chart, std::int32_t column,
                             std::int32_t maxRows, std::int32_t startRow, std::int32_t rowCount,
                             std::int32_t& firstRow, std::int32_t& lastRow)
{
    try {
        PaintLock lock(chart);
        chart.setColumnCount(2);
        // Lets the two axes use different units, since the two columns plotted against each other
        // may differ widely in size.
        chart.Plot().setUniformAxis(false);
        const Window w = dataWindow(chart, maxRows, startRow, rowCount, false);
        // The chosen column, counted from 1, supplies the X values and the last column of the data
        // set the Y values.
        const std::int32_t x = column - 1, y = dataSet.Columns() - 1;
        int k = 1;
        for (std::int32_t r = w.first; r <= w.last; ++r, ++k) {
            chart.DataGrid().SetData(k, 1, dataSet.GetItem(x, r - 1), 0);
            chart.DataGrid().SetData(k, 2, dataSet.GetItem(y, r - 1), 0);
        }
        for (; k <= chart.RowCount(); ++k) {
            setNull(chart, k, 1);
            setNull(chart, k, 2);
        }
        firstRow = w.first;
        lastRow = w.last;
    } catch (const std::exception&) {
        // the chart keeps what was written so far
    }
}

// The data columns count from 0 here and go to GetItem unchanged, unlike the single column of the
// two fills above; the start row still counts from 1.
void SetXYChartData(TALInterfaces::IDataSet& dataSet, ChartModel& chart, const std::vector<std::int32_t>& dataColumns,
                    const std::vector<std::int32_t>& chartColumns, std::int32_t maxRows, std::int32_t startRow,
                    std::int32_t rowCount, std::int32_t& firstRow, std::int32_t& lastRow, double scaleMargin)
{
    try {
        PaintLock lock(chart);
        chart.setRowCount(0);
        chart.setColumnCount(static_cast<int>(dataColumns.size()));
        const Window w = dataWindow(chart, maxRows, startRow, rowCount, true);
        // Declared outside the column loop, so that the scale covers all the columns drawn and not
        // just the last one.
        double maximum = std::numeric_limits<double>::lowest(), minimum = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i < chartColumns.size(); ++i) {
            const int column = chartColumns[i];
            // Raises when there are fewer data columns than chart columns; the handler below then
            // ends the fill with the earlier columns in place.
            const std::int32_t dataColumn = dataColumns.at(i);
            int k = 1;
            for (std::int32_t r = w.first; r <= w.last; ++r, ++k) {
                const double v = dataSet.GetItem(dataColumn, r - 1);
                maximum = std::max(maximum, v);
                minimum = std::min(minimum, v);
                chart.DataGrid().SetData(k, column, v, 0);
            }
            for (; k <= chart.RowCount(); ++k) setNull(chart, k, column);
        }
        firstRow = w.first;
        lastRow = w.last;
        if (scaleMargin > 0) scaleFromExtremes(chart, maximum, minimum, scaleMargin);
    } catch (const std::exception&) {
        // the chart keeps what was written so far
    }
}

void SetResultsYAxisScale(const TAL4objs::Run& run, ChartModel& chart)
{
    SetResultsYAxisScale(run.ProblemCategory(), chart);
}

// Other categories get a fixed scale from -2 to 3 whatever the values are. FF and TS runs are
// fitted to the data, so call this after the chart has been filled.
void SetResultsYAxisScale(std::int32_t category, ChartModel& chart)
{
    auto& scale = chart.Plot().Axis(ChartControl::AxisId::Y).Values;
    scale.Auto = false;
    if (!RunHelper::IsFFOrTSCategory(category)) {
        scale.Maximum = 3;
        scale.Minimum = -2;
        return;
    }
    FitYAxisToData(chart);
}

void FitYAxisToData(ChartModel& chart)
{
    double maximum = -1e17, minimum = 1e17;
    for (int c = 1; c <= chart.ColumnCount(); ++c) {
        // Hidden series are left out, so that values nobody sees do not stretch the axis.
        if (chart.Plot().SeriesCollection(c).SeriesPosition.Hidden) continue;
        for (int r = 1; r <= chart.RowCount(); ++r) {
            double v = 0;
            std::int16_t null = 0;
            chart.DataGrid().GetData(r, c, v, null);
            if (null) continue;
            maximum = std::max(maximum, v);
            minimum = std::min(minimum, v);
        }
    }
    // With nothing to show both ends become 0, and the steps below then give a scale from -0.1 to
    // 0.
    if (minimum == 1e17) minimum = 0;
    if (maximum == -1e17) maximum = 0;
    // Equal ends would give an axis without height. A constant 4 is spread to 2 and 6; a constant
    // -4 gives -6 and -2, which is why the two are sorted afterwards.
    if (maximum == minimum) {
        // Half and one and a half times the value, the lower one first.
        const double a = maximum * 1.5, b = minimum * 0.5;
        maximum = std::max(a, b);
        minimum = std::min(a, b);
    }
    const double margin = std::fabs(maximum - minimum) * 0.01;
    auto& scale = chart.Plot().Axis(ChartControl::AxisId::Y).Values;
    scale.Auto = false;
    scale.Maximum = maximum + margin;
    // A minimum of exactly 0 is lowered by a fixed 0.1 instead of the margin, so a line at 0 stays
    // clear of the edge. Values from 0 to 50 give a scale from -0.1 to 50.5.
    scale.Minimum = minimum == 0 ? -0.1 : minimum - margin;
}

// ---- appearance

void FillChartTypeList(QComboBox& combo)
{
    // The list order is not the order of the codes, so the type must be read from the item's data
    // and not from its index.
    static const std::pair<const char*, int> types[] = {
        {"Line", 3}, {"Area", 5}, {"Bar", 1}, {"Step", 7}, {"3D Line", 2}, {"3D Area", 4}, {"3D Bar", 0}, {"3D Step", 6},
    };
    // Emptied first, so that a second call does not add the types twice.
    combo.clear();
    for (const auto& [text, code] : types) combo.addItem(QString::fromLatin1(text), code);
}

// Switches between points without a line and a line without points, setting the pen and the
// markers both times so that the earlier state leaves no trace. The marker style has no effect
// when a line is drawn.
void SetSeriesLineStyle(ChartControl::Series& series, bool markersOnly, std::int32_t markerStyle)
{
    if (markersOnly) {
        series.SeriesPen.Style = ChartControl::PenStyle::Null;
        series.Markers.Auto = false;
        series.Markers.Show = true;
        // Index -1 addresses the points of the series as a whole instead of a single one.
        auto& marker = series.DataPoints(-1).PointMarker;
        marker.Visible = true;
        marker.Size = 10.0f;
        marker.Style = markerStyle;
    } else {
        series.Markers.Auto = true;
        series.Markers.Show = false;
        series.SeriesPen.Style = ChartControl::PenStyle::Solid;
    }
}

void ApplyResultsChartStyle(const TAL4objs::Run& run, ChartModel& chart)
{
    ApplyResultsChartStyle(run.ProblemCategory(), chart);
}

// Reads the chart type and the number of series, so both must be set before this is called. A
// second series is styled when there are exactly two.
void ApplyResultsChartStyle(std::int32_t category, ChartModel& chart)
{
    auto& plot = chart.Plot();
    const bool twoSeries = plot.SeriesCount() == 2;
    if (RunHelper::IsFFOrTSCategory(category)) {
        plot.Axis(ChartControl::AxisId::Y2).Scale.Hide = false;
        SetSeriesLineStyle(plot.SeriesCollection(1), false, ChartControl::MarkerStyle::Null);
        if (twoSeries) SetSeriesLineStyle(plot.SeriesCollection(2), false, ChartControl::MarkerStyle::Null);
        return;
    }
    plot.Axis(ChartControl::AxisId::Y).Scale.Hide = false;
    plot.Axis(ChartControl::AxisId::Y2).Scale.Hide = true;
    // For these categories a 2D line chart shows separate points, with a diamond for the first
    // series and a square for the second to tell them apart. Other chart types keep their lines.
    const bool line = chart.chartType() == ChartControl::ChartType::Line2D;
    SetSeriesLineStyle(plot.SeriesCollection(1), line, ChartControl::MarkerStyle::FilledDiamond);
    if (twoSeries) SetSeriesLineStyle(plot.SeriesCollection(2), line, ChartControl::MarkerStyle::FilledSquare);
}

// Reads each property from a key that starts with the prefix. An invalid marker or pen style
// raises error 380, and what was applied before that point stays on the chart.
void ApplyChartSettings(const std::string& prefix, ChartModel& chart)
{
    {
        auto& fill = chart.Backdrop().FillColor;
        fill.Set(component(prefix + ".Background.R"), component(prefix + ".Background.G"),
                 component(prefix + ".Background.B"));
    }
    {
        auto& fill = chart.Plot().Backdrop().FillColor;
        fill.Set(component(prefix + ".Background.R"), component(prefix + ".Background.G"),
                 component(prefix + ".Background.B"));
    }
    auto& y = chart.Plot().Axis(ChartControl::AxisId::Y);
    y.Scale.Hide = flag(prefix + ".VtChAxisIdY.AxisScale.Hide");
    y.Values.Auto = flag(prefix + ".VtChAxisIdY.ValueScale.Auto");
    // The fixed limits are read when automatic scaling is off, so a prefix that scales
    // automatically does not need those keys.
    if (!y.Values.Auto) {
        y.Values.Maximum = decimal(prefix + ".VtChAxisIdY.ValueScale.Maximum");
        y.Values.Minimum = decimal(prefix + ".VtChAxisIdY.ValueScale.Minimum");
    }
    auto& x = chart.Plot().Axis(ChartControl::AxisId::X);
    x.Scale.Hide = flag(prefix + ".VtChAxisIdX.AxisScale.Hide");
    x.Values.Auto = true;
    // Set ahead of the loop, whose last step asks for the series type again to decide whether to
    // go on.
    chart.setSeriesType(whole(prefix + ".SeriesType"));

    for (int i = 1; i <= chart.Plot().SeriesCount(); ++i) {
        const std::string p = prefix + ".Series." + std::to_string(i);
        auto& series = chart.Plot().SeriesCollection(i);
        series.ShowLine = flag(p + ".ShowLine");
        const bool show = flag(p + ".SeriesMarker.Show");
        series.Markers.Auto = false;
        series.Markers.Show = show;
        auto& marker = series.DataPoints(-1).PointMarker;
        marker.Visible = show;
        marker.Size = static_cast<float>(decimal(p + ".Marker.Size"));
        const std::int32_t markerStyle = whole(p + ".Marker.Style");
        // Checked before it is assigned, because whole() accepts any integer and the style must
        // lie between Dash and Null.
        if (markerStyle < ChartControl::MarkerStyle::Dash || markerStyle > ChartControl::MarkerStyle::Null)
            qlm::raise(380, kSource, "Invalid property value: " + p + ".Marker.Style");
        marker.Style = markerStyle;
        auto& pen = series.SeriesPen;
        pen.Color.Automatic = false;
        pen.Color.Red = component(p + ".Pen.VtColor.Red");
        pen.Color.Green = component(p + ".Pen.VtColor.Green");
        pen.Color.Blue = component(p + ".Pen.VtColor.Blue");
        const std::int32_t penStyle = whole(p + ".Pen.Style");
        if (penStyle < ChartControl::PenStyle::Null || penStyle > ChartControl::PenStyle::Dotted)
            qlm::raise(380, kSource, "Invalid property value: " + p + ".Pen.Style");
        pen.Style = penStyle;
        pen.Width = static_cast<float>(decimal(p + ".Pen.Width"));
        series.SeriesPosition.Hidden = flag(p + ".Position.Hidden");
        // Every point's marker in the series' own pen.
        marker.FillColor = pen.Color;
        marker.FillColor.Automatic = false;
        // Copies the pen as it stands, so this has to come after the colour, style and width have
        // been set.
        marker.MarkerPen = pen;
        // An XY chart takes its look from the first series' keys alone; keys for further series
        // are not read.
        if (chart.SeriesType() == ChartControl::ChartType::XY) break;
    }
    ApplyChartColours(prefix, chart);
}

// Works without the other settings, so colours can be applied again on their own. Automatic
// colouring is switched off for each item along with setting its own colour.
void ApplyChartColours(const std::string& prefix, ChartModel& chart)
{
    auto& wall = chart.Plot().Wall().WallPen.Color;
    wall.Automatic = false;
    wall.Red = component(prefix + ".Wall.R");
    wall.Green = component(prefix + ".Wall.G");
    wall.Blue = component(prefix + ".Wall.B");
    // Both axes read the same keys, so they cannot be given different colours through the
    // settings.
    for (int axis : {ChartControl::AxisId::X, ChartControl::AxisId::Y}) {
        auto& colour = chart.Plot().Axis(axis).AxisPen.Color;
        colour.Automatic = false;
        colour.Red = component(prefix + ".Axis.R");
        colour.Green = component(prefix + ".Axis.G");
        colour.Blue = component(prefix + ".Axis.B");
    }
    for (int axis : {ChartControl::AxisId::X, ChartControl::AxisId::Y}) {
        auto& a = chart.Plot().Axis(axis);
        // Labels count from 1, and an axis without labels is passed over. Labels added later are
        // not coloured until this runs again.
        for (int i = 1; i <= a.LabelCount(); ++i) {
            auto& colour = a.Labels(i).FontColor;
            colour.Automatic = false;
            colour.Red = component(prefix + ".Labels.R");
            colour.Green = component(prefix + ".Labels.G");
            colour.Blue = component(prefix + ".Labels.B");
        }
    }
}

}  // namespace TAL4BaseControl::SharedChartFunctions
