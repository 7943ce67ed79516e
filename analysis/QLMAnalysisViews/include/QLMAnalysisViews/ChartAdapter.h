#pragma once
// How many points an analysis chart receives: a result array longer than a
// chart's cap is thinned to the cap plus one rows, every step-th row from the
// first, the rest padded with the last row, so the first and last points
// always stay. The drawing members hand each result to its chart and
// redraw it.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysisViews/PictureCharts.h"
#include "QLMAnalysisViews/StreamingCharts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QLMAnalysisViews::ChartAdapter {

// The point caps the window gives each chart.
inline constexpr std::int32_t kROCPoints = 50;
inline constexpr std::int32_t kCutoffPoints = 500;
inline constexpr std::int32_t kLogisticFitPoints = 200;
inline constexpr std::int32_t kSlopePoints = 200;
inline constexpr std::int32_t kGainsPoints = 5000;
inline constexpr std::int32_t kLiftPoints = 50;

// source thinned to count + 1 rows (count below 1 counts as 1).
template <class T>
QLMAnalysis::Grid<T> ReduceRows(std::int32_t count, const QLMAnalysis::Grid<T>& source)
{
    count = std::max(count, 1);
    const std::int32_t first = source.FirstRow();
    const std::int32_t last = source.LastRow();
    const auto step = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(std::ceil(static_cast<double>(last - first) / count)));
    QLMAnalysis::Grid<T> result(first, count + 1, source.ColumnCount());
    std::int32_t k = first;
    auto copyRow = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t c = 0; c < source.ColumnCount(); ++c) result.at(to, c) = source.at(from, c);
    };
    for (std::int32_t i = first; i <= last && k <= first + count; i += step) copyRow(i, k++);
    for (; k <= first + count; ++k) copyRow(last, k);
    return result;
}

// What a chart with that cap receives: the array itself when it has no more
// rows than the cap, else its thinned copy.
template <class T>
QLMAnalysis::Grid<T> PointsFor(const QLMAnalysis::Grid<T>& data, std::int32_t maxPoints)
{
    if (data.empty() || maxPoints >= data.RowCount()) return data;
    return ReduceRows(maxPoints, data);
}

// A chart's data, thinned to its cap, then the redraw.
template <class Chart, class T>
void SetData(Chart& chart, const QLMAnalysis::Grid<T>& data, std::int32_t maxPoints)
{
    chart.SetDataSource(PointsFor(data, maxPoints));
    chart.Refresh();
}

inline void DrawDeciles(QuantileChart& chart, const QLMAnalysis::VariantGrid& results)
{
    chart.SetDataSource(results);
    chart.Refresh();
}

inline void DrawTrendLine(TrendlineChart& chart, const QLMAnalysis::VariantGrid& results)
{
    chart.SetDataSource(results);
    chart.Refresh();
}

inline void DrawROC(ROCChart& chart, const QLMAnalysis::DoubleGrid& results, std::int32_t maxPoints)
{
    SetData(chart, results, maxPoints);
}

inline void DrawCutoffPoints(CutoffChart& chart, const QLMAnalysis::DoubleGrid& results, std::int32_t maxPoints,
                             bool showOCP)
{
    chart.ShowOCP = showOCP;
    SetData(chart, results, maxPoints);
}

inline void DrawSlope(SlopeChart& chart, const QLMAnalysis::VariantGrid& results, std::int32_t maxPoints)
{
    SetData(chart, results, maxPoints);
}

inline void DrawLogisticFit(LogisticFitChart& chart, const QLMAnalysis::DoubleGrid& results, std::int32_t maxPoints,
                            bool showPoints)
{
    chart.ShowDummyPoints = showPoints;
    SetData(chart, results, maxPoints);
}

inline void ChangeLogisticFit(LogisticFitChart& chart, bool showPoints)
{
    chart.ShowDummyPoints = showPoints;
    chart.Refresh();
}

// The simulated 0/1 points thinned to count (none for a count of 0) go to
// the chart over its fitted line; returns the points it received.
inline QLMAnalysis::DoubleGrid AddZerosAndOnes(LogisticFitChart& chart, const QLMAnalysis::DoubleGrid& results,
                                               std::int32_t count)
{
    QLMAnalysis::DoubleGrid points = count > 0 ? PointsFor(results, count) : QLMAnalysis::DoubleGrid();
    if (points.empty()) return points;
    chart.AddDataSource(points);
    chart.Refresh();
    return points;
}

inline void DrawGainsChart(GainsChart& chart, const QLMAnalysis::VariantGrid& results, std::int32_t maxPoints)
{
    SetData(chart, results, maxPoints);
}

inline void DrawLiftChart(LiftChart& chart, const QLMAnalysis::VariantGrid& results, std::int32_t maxPoints)
{
    SetData(chart, results, maxPoints);
}

}  // namespace QLMAnalysisViews::ChartAdapter
