#pragma once
// The time-series layout: records of E past values and a target built from
// one series, with the last T values of the strided series kept aside.

#include "DataSetCommon.h"

#include <cstdint>
#include <vector>

namespace TAL4DataManager {

struct TimeSeriesShape {
    std::int32_t testingSamples = 0;  // T
    std::int32_t embedding = 0;       // E
    std::int32_t delay = 0;           // D
    std::int64_t length = 0;          // N, the rows of the series
    std::int64_t strided = 0;         // M, the values of the strided series
    std::int32_t records = 0;         // k; 0 or less when no record can be made
};

// Reads "TestingSamples", "EmbeddingDimension" and "DelayTime" and works out
// k and M, rounding halves to even. Raises 41009 for a missing or
// non-numeric property, a delay of 0, and (when k is above 0) a layout the
// series cannot fill: negative T or E, or a first window that would start
// before the series.
TimeSeriesShape timeSeriesShape(const PropertyBag& properties, std::int64_t rows);

struct TimeSeriesLayout {
    std::vector<double> testing;  // T values, oldest first
    std::vector<double> records;  // k rows of E + 1 values, row after row
};

// Builds the layout from x(0) ... x(N - 1), read through value(row); the
// shape must have k above 0.
template <class Value>
TimeSeriesLayout buildTimeSeriesLayout(const TimeSeriesShape& shape, Value value)
{
    TimeSeriesLayout layout;
    const std::int64_t n = shape.length, d = shape.delay, t = shape.testingSamples, e = shape.embedding;
    layout.testing.resize(static_cast<std::size_t>(t));
    for (std::int64_t j = t - 1; j >= 0; --j) layout.testing[static_cast<std::size_t>(j)] = value(n - 1 - (t - 1 - j) * d);

    std::vector<double> series(static_cast<std::size_t>(shape.strided), 0.0);
    std::int64_t place = shape.strided - 1;
    for (std::int64_t i = n - 1; i >= 0 && place >= 0; i -= d, --place) series[static_cast<std::size_t>(place)] = value(i);

    const std::int64_t k = shape.records, width = e + 1;
    layout.records.resize(static_cast<std::size_t>(k * width));
    for (std::int64_t r = k - 1; r >= 0; --r) {
        const std::int64_t end = shape.strided - 1 - t - (k - 1 - r);
        for (std::int64_t c = 0; c <= e; ++c)
            layout.records[static_cast<std::size_t>(r * width + c)] = series[static_cast<std::size_t>(end - e + c)];
    }
    return layout;
}

}  // namespace TAL4DataManager
