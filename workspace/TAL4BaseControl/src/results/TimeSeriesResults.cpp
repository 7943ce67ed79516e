/*
 * Works out what a time series result shows: how many predictions to make, which rows each of
 * three chart series covers, which series a view makes visible, and the counts and error measures
 * for a part of the rows. SeriesRanges comes before ApplyView, which sets visibility in those
 * ranges and may take its row limits from the third. The functions keep no state between calls;
 * the statistics themselves come from the engine's CalculateStats export.
 */
#include "TAL4BaseControl/results/TimeSeriesResults.h"

#include "TAL4BaseControl/engine/EngineAccess.h"

#include "TAL3FF.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/Error.h"

#include <cmath>

namespace TAL4BaseControl::TimeSeriesResults {

// Returns 0 when there are testing samples, and otherwise a count from 0 to 9999. Empty or
// unreadable text is replaced by "1" in the caller's string as well.
std::int32_t Predictions(std::string& boxText, std::int32_t testSamples)
{
    if (testSamples >= 1) return 0;
    const auto value = TAL4UtilitiesUI::DisplayNumbers::ParseDisplayNumber(boxText);
    if (boxText.empty() || !value || !std::isfinite(*value)) {
        boxText = "1";
        return 1;
    }
    // The box takes at most four digits; a whole number is what it means.
    const double rounded = std::nearbyint(*value);
    // Both limits are applied before the cast, because converting a double that does not fit the
    // integer type is undefined.
    if (rounded < 0) return 0;
    if (rounded > 9999) return 9999;
    return static_cast<std::int32_t>(rounded);
}

bool JoinsContinuation(std::int32_t chartType)
{
    return chartType == 3 || chartType == 5 || chartType == 2 || chartType == 4;
}

// With n = 100 and k = 5, the first series covers rows 1 to 105, or 1 to 100 in prediction mode,
// the second 1 to 100, and the third ends at 105.
std::array<ChartSeriesRange, 3> SeriesRanges(std::int32_t n, std::int32_t k, std::int32_t chartType,
                                             bool predictionMode)
{
    std::array<ChartSeriesRange, 3> r{};
    r[0] = {1, 1, 1, predictionMode ? n : n + k, false};
    r[1] = {2, 2, 1, n, false};
    // A joining chart type starts the third series on row n, so its line connects to the second.
    // With k = 1 it is the single row n + 1 whatever the type.
    const std::int32_t first = k == 1 ? n + 1 : (JoinsContinuation(chartType) ? n : n + 1);
    r[2] = {3, 2, first, n + k, false};
    return r;
}

View ApplyView(std::int32_t viewIndex, bool predictionMode, std::int32_t n, std::int32_t,
               std::array<ChartSeriesRange, 3>& ranges)
{
    View v;
    switch (viewIndex) {
    case 0:
        v.visible = {true, true, true};
        v.stats = StatsPart::Fitted;
        break;
    case 1:
        v.visible = {true, false, false};
        v.stats = StatsPart::Fitted;
        if (predictionMode) v.range = {1, n + 1};
        break;
    case 2:
        v.visible = {false, true, true};
        v.stats = StatsPart::Fitted;
        break;
    case 3:
        v.visible = {!predictionMode, false, true};
        v.stats = predictionMode ? StatsPart::Fitted : StatsPart::Testing;
        // Follows the third series, so the view starts at n or n + 1 just as the series does.
        v.range = {ranges[2].FirstRow, ranges[2].LastRow};
        break;
    default: break;
    }
    for (std::size_t i = 0; i < 3; ++i) ranges[i].Visible = v.visible[i];
    return v;
}

namespace {
void checkPart(const std::vector<SeriesRow>& rows, std::int32_t first, std::int32_t count)
{
    // The signs are tested first, as a negative would become a huge unsigned number; the sum is
    // then made in size_t, where it cannot overflow an int.
    if (first < 0 || count < 0 || static_cast<std::size_t>(first) + static_cast<std::size_t>(count) > rows.size())
        qlm::raise(qlm::errc::SubscriptOutOfRange, "ctlTimeSeriesRes", "Subscript out of range");
}
}  // namespace

PartCounts CountPart(const std::vector<SeriesRow>& rows, std::int32_t first, std::int32_t count)
{
    checkPart(rows, first, count);
    PartCounts c;
    for (std::int32_t i = first; i < first + count; ++i) {
        const SeriesRow& row = rows[static_cast<std::size_t>(i)];
        // An error row counts only as an error, even when it is also marked out of range.
        if (row.isError) ++c.calculationErrors;
        else if (row.outOfRange) ++c.outliers;
    }
    return c;
}

// Gives no value for an empty part, a part with any calculation error, or a non-zero return from
// the engine; a bad part raises instead.
std::optional<std::vector<double>> ErrorMeasures(const std::vector<SeriesRow>& rows, std::int32_t first,
                                                 std::int32_t count)
{
    checkPart(rows, first, count);
    if (count < 1 || CountPart(rows, first, count).calculationErrors > 0) return std::nullopt;
    std::vector<double> targets, outputs;
    for (std::int32_t i = first; i < first + count; ++i) {
        const SeriesRow& row = rows[static_cast<std::size_t>(i)];
        // A row without a target enters as 0, which keeps both arrays at count elements for the
        // engine call.
        targets.push_back(row.hasTarget ? row.target : 0.0);
        outputs.push_back(row.output);
    }
    std::vector<double> statistics(23, 0.0);
    const auto calculate = Engines::plainExport<decltype(&::CalculateStats)>("CalculateStats", "ctlTimeSeriesRes");
    if (calculate(count, targets.data(), outputs.data(), statistics.data()) != 0) return std::nullopt;
    return statistics;
}

// The two id ranges are the same four functions: BaseFitnessFunction maps 34 to 37 onto 0 to 3.
bool ShowsOutliers(std::int32_t id) { return (id >= 0 && id <= 3) || (id >= 34 && id <= 37); }

}  // namespace TAL4BaseControl::TimeSeriesResults
