#pragma once
// The helpers the analysis charts share: colours from the configuration, the
// bounds and the 0..1 scaling of a column of a result array, the regression
// equation text and the tick-label text of a number.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysisViews/Helper.h"

#include <cstdint>
#include <string>

class QObject;

namespace QLMAnalysisViews {

// The smallest and largest x and y of a chart's data.
struct ChartBounds {
    double MinX = 0;
    double MaxX = 1;
    double MinY = 0;
    double MaxY = 1;
};

// A result array's no-data marker (column 0 of its first row).
inline constexpr double kNoDataMarker = -9999999999.0;

namespace ChartsHelper {

// The chart's "BackColor" and "ForeColor" (Qt properties, so any analysis
// chart takes them) from "LogisticRegression.Charts.Background" and
// ".Frame"; white and black when the library holds no configuration.
void ApplyChartColors(QObject& chart);

// The bounds of column xColumn (MinX, MaxX) and yColumn (MinY, MaxY) over
// every row. An empty array, a column it lacks or (in the Variant twin) a
// cell that is no number gives the unit bounds 0, 1, 0, 1 and false.
bool GetColumnBounds(const QLMAnalysis::DoubleGrid& data, ChartBounds& bounds, std::int32_t xColumn,
                     std::int32_t yColumn);
bool GetVariantColumnBounds(const QLMAnalysis::VariantGrid& data, ChartBounds& bounds, std::int32_t xColumn,
                            std::int32_t yColumn);

// result := data with column scaled to 0..1 (|v - min| / (max - min)); value
// is scaled the same way. A column of equal values is copied unscaled and
// value stays. An empty array or a missing column raises 9.
void NormalizeColumn(const QLMAnalysis::DoubleGrid& data, QLMAnalysis::DoubleGrid& result, double& value,
                     std::int32_t column);
// The same over Variants; zeroPosition receives |min| / (max - min), the
// scaled place of zero (unchanged for a column of equal values). A cell that
// is no number raises 13.
void NormalizeVariantColumn(const QLMAnalysis::VariantGrid& data, QLMAnalysis::VariantGrid& result,
                            double& zeroPosition, std::int32_t column);

// "y = 2x + (-1)" CR LF "RS = 0.5", the numbers as FormatNumber8 writes them.
std::string EquationText(double slope, double intercept, double rSquare);

// One decimal in the user's locale without grouping (0.26 -> "0.3"); a text
// longer than 8 characters becomes the scientific form "1.23E+06".
std::string FormatAxisValue(double value);

}  // namespace ChartsHelper

}  // namespace QLMAnalysisViews
