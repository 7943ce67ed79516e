#pragma once
// The rules of the time-series results panel that need no window: how many
// points to predict, which grid rows feed the chart's three series (target,
// model fit, predictions or testing outputs) and what each view shows.
#include "TAL4BaseControl/SharedChartFunctions.h"

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace TAL4BaseControl::TimeSeriesResults
