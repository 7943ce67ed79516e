#pragma once
// The chart functions the results views, the time-series view and the data
// panel share, over the data chart's model (ChartControl::ChartModel) and a
// grid (a QTableWidget read through Grid, ClipBoardHelpers.h): row and column
// limits from the configuration, filling a chart from grid rows or from a
// data set, Y scales, the chart-type list, series styles and the appearance
// a configuration key prefix gives a chart.
//
// Configuration keys are read from the library's configuration (its
// appSettings) without defaults: a missing key raises 5. Flags are true only
// for the text "1"; decimals use "." whatever the user's locale.
//
// Arrays of columns are lists whose positions count from 1: their upper
// bound is their size. The series records of FillChartFromGridSeries fill the
// chart columns 1, 2, ... in their order.
//
// Scales: a margin widens a scale outward on both sides, for negative values
// too; a fill with no rows leaves the scale alone; a series that is one
// constant value (negative or positive) gets a scale from half to one and a
// half times the value, lowest first.

#include "qlm/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QTableWidget;

namespace ChartControl {
class ChartModel;
struct Series;
}  // namespace ChartControl

namespace TALInterfaces {
class IDataSet;
}

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

struct ChartSeriesRange {
    std::int32_t SeriesId = 0;
    std::int32_t GridColumn = 0;
    std::int32_t FirstRow = 0;  // grid rows, both inclusive
    std::int32_t LastRow = 0;
    bool Visible = false;  // a series that is not visible gets null points only
};

// A pair of grid rows; both 0 means no range.
struct RowRange {
    std::int32_t First = 0;
    std::int32_t Last = 0;
};

namespace SharedChartFunctions {

// The appSettings text of the category's key; 249 (500, 500) for category
// 10000; an empty value for any other category.
qlm::Variant GetResultsChartMaxRows(std::int32_t category);
qlm::Variant GetDataGridMaxRows(std::int32_t category);
qlm::Variant GetDataGridMaxColumns(std::int32_t category);
// "Data.Charts." chart ".MaxRows." suffix as a whole number (13 when it is
// none); 50 for category 10000; 0 for any other.
std::int32_t GetDataChartMaxRows(std::int32_t category, std::int32_t chartNumber);

// Grid rows into chart columns; catches every error (the fill stops there,
// firstRow and lastRow keep their values).
void FillChartFromGridColumns(const QTableWidget& grid, ChartControl::ChartModel& chart,
                              const std::vector<std::int32_t>& gridColumns,
                              const std::vector<std::int32_t>& chartColumns, std::int32_t maxRows,
                              std::int32_t& firstRow, std::int32_t& lastRow, std::int32_t trailingRows);
// One chart column per record, each chart row labelled with its grid row;
// writes the tooltip from the caption ("<START>" and "<END>" become the
// first and last row). Errors reach the
// caller; the paint lock is released on every way out.
void FillChartFromGridSeries(const QTableWidget& grid, ChartControl::ChartModel& chart,
                             const std::vector<ChartSeriesRange>& series, const RowRange& range, std::int32_t maxRows,
                             const std::string& caption);
bool IsRowInSeriesRange(const ChartSeriesRange& record, std::int32_t row, std::int32_t seriesId);

// Data-set fills (column 1-based, startRow 1-based, rows of any count);
// they catch every error.
void SetChartData(TALInterfaces::IDataSet& dataSet, ChartControl::ChartModel& chart, std::int32_t column,
                  std::int32_t maxRows, std::int32_t startRow, std::int32_t rowCount, std::int32_t& firstRow,
                  std::int32_t& lastRow, double scaleMargin);
void SetUniformAxisChartData(TALInterfaces::IDataSet& dataSet, ChartControl::ChartModel& chart, std::int32_t column,
                             std::int32_t maxRows, std::int32_t startRow, std::int32_t rowCount,
                             std::int32_t& firstRow, std::int32_t& lastRow);
// dataColumns are 0-based data-set columns.
void SetXYChartData(TALInterfaces::IDataSet& dataSet, ChartControl::ChartModel& chart,
                    const std::vector<std::int32_t>& dataColumns, const std::vector<std::int32_t>& chartColumns,
                    std::int32_t maxRows, std::int32_t startRow, std::int32_t rowCount, std::int32_t& firstRow,
                    std::int32_t& lastRow, double scaleMargin);

void SetResultsYAxisScale(const TAL4objs::Run& run, ChartControl::ChartModel& chart);
void SetResultsYAxisScale(std::int32_t category, ChartControl::ChartModel& chart);
void FitYAxisToData(ChartControl::ChartModel& chart);

// ---- appearance

void FillChartTypeList(QComboBox& combo);
void ApplyResultsChartStyle(const TAL4objs::Run& run, ChartControl::ChartModel& chart);
void ApplyResultsChartStyle(std::int32_t category, ChartControl::ChartModel& chart);
// Markers only (no line), or a line without markers. The markers of the
// markers-only form are 10 pixels (the control's 150 twips).
void SetSeriesLineStyle(ChartControl::Series& series, bool markersOnly, std::int32_t markerStyle);
void ApplyChartSettings(const std::string& prefix, ChartControl::ChartModel& chart);
void ApplyChartColours(const std::string& prefix, ChartControl::ChartModel& chart);

}  // namespace SharedChartFunctions
}  // namespace TAL4BaseControl
