#pragma once
// Small pieces the analysis procedures share: the key parameters of a model
// and data set, and reads of a variant cell as a number.

#include "QLMAnalysis/Helpers.h"

#include <cmath>

namespace QLMAnalysis::detail {

inline Vellumdb::Params key(std::int32_t model, std::int32_t dataSet)
{
    return {qlm::Variant(model), qlm::Variant(dataSet)};
}

// A column of the current row as a double; NULL reads as 0.
inline double columnDouble(const Vellumdb::IRowReader& reader, int index)
{
    const auto value = reader.FieldAt(index);
    return value.isNull() || value.isEmpty() ? 0.0 : value.toDouble();
}

// A column's double as a 32-bit integer, as columnInt reads it.
inline std::int32_t wholeNumber(double value) { return static_cast<std::int32_t>(std::llround(value)); }

inline std::int32_t columnInt(const Vellumdb::IRowReader& reader, int index)
{
    return wholeNumber(columnDouble(reader, index));
}

// Calls f with the reader on each row, closing the reader at the end and
// when f or a read fails.
template <class F>
void eachRow(Vellumdb::IReader& reader, F&& f)
{
    try {
        while (reader.Read()) f(reader);
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
}

// The share of positives among the analysed rows of a model and data set.
inline double overallPositiveRate(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    // Every analysed record lies in one of the grouped buckets, and the
    // sums of whole numbers do not depend on the grouping.
    if (DecileHelper::HasBucketRows(conn, model, dataSet))
        return Helper::ScalarDouble(conn, "SELECT 1.0 * SUM(Positives) / SUM(Items) FROM temp.BucketRows");
    return Helper::ScalarDouble(conn,
                                "SELECT 1.0 * SUM(TargetValue) / COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 "
                                "AND DataSet = ?2 AND CalculationError = 0",
                                key(model, dataSet));
}

// The quantile table's smoothed percentage of positives of one bucket.
inline double laplacePercent(double positives, double records, double overallRate)
{
    return (positives + 0.01 * overallRate) / (records + 0.01) * 100.0;
}

// A quotient whose zero denominator reads as 0, as a NULL rate of the
// run file's views does.
inline double rate(double numerator, double denominator)
{
    return denominator == 0 ? 0.0 : numerator / denominator;
}

}  // namespace QLMAnalysis::detail
