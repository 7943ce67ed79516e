#pragma once
// The rules of the time-series results panel that need no window: how many
// points to predict, which grid rows feed the chart's three series (target,
// model fit, predictions or testing outputs) and what each view shows.
#include "TAL4BaseControl/shared/SharedChartFunctions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TAL4BaseControl::TimeSeriesResults {

// The predictions box: an empty or non-numeric text is repaired to "1" (the
// box is given the repaired text); with held-out testing samples (testSamples
// at least 1) there is nothing to predict and the answer is 0.
std::int32_t Predictions(std::string& boxText, std::int32_t testSamples);

// Line and area types (3 "Line", 5 "Area", 2 "3D Line", 4 "3D Area") start
// the continuation at the last fitted point so the two lines join.
bool JoinsContinuation(std::int32_t chartType);

// The three series over N fitted rows and K rows after them.
std::array<ChartSeriesRange, 3> SeriesRanges(std::int32_t n, std::int32_t k, std::int32_t chartType,
                                             bool predictionMode);

enum class StatsPart { None, Fitted, Testing };

struct View {
    std::array<bool, 3> visible{};
    StatsPart stats = StatsPart::None;
    RowRange range;
};
// The view table: 0 All, 1 Target, 2 Model, 3 Prediction (Testing); any
// other index shows nothing. The ranges' Visible flags are set to match.
View ApplyView(std::int32_t viewIndex, bool predictionMode, std::int32_t n, std::int32_t k,
               std::array<ChartSeriesRange, 3>& ranges);

// One row of the panel as numbers: the grid shows these, the statistics are
// computed from them (never from the grid's text, whose digits and decimal
// separator are the user's).
struct SeriesRow {
    double target = 0;
    bool hasTarget = false;  // a predicted point beyond the data has none
    double output = 0;
    bool isError = false;     // the model could not compute this output
    bool outOfRange = false;  // outside the selection range (an outlier)
};

// What a part of the series (rows first to first + count - 1, 0-based) holds.
struct PartCounts {
    std::int32_t calculationErrors = 0;
    std::int32_t outliers = 0;  // counted from the out-of-range flags
};
PartCounts CountPart(const std::vector<SeriesRow>& rows, std::int32_t first, std::int32_t count);

// The engine's error measures of a part (R-square 2, MSE 16, RMSE 17, MAE 18,
// RAE 19, RSE 20, RRSE 21, correlation 22 of a 23-value array). None when the
// part has a calculation error: measures over stand-in zeros would be made up.
// Raises when the part runs past the rows.
std::optional<std::vector<double>> ErrorMeasures(const std::vector<SeriesRow>& rows, std::int32_t first,
                                                 std::int32_t count);

// Fitness ids 0 to 3 and their parsimony variants 34 to 37 show "Outliers:"
// in place of "Fitness:".
bool ShowsOutliers(std::int32_t fitnessFunctionId);

}  // namespace TAL4BaseControl::TimeSeriesResults
