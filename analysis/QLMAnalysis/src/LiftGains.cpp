// Gains and lift: the records per bucket of the gains table and the areas
// under the gains, optimal-gains, lift and cumulative-lift curves.
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"

namespace QLMAnalysis::LiftGainsHelper {

// Adds or subtracts the triangle above or below the rectangle of height y1. With x from 0 to 10
// and y from 20 to 40 that is 200 + 100 = 300.
double TrapezoidArea(double x1, double x2, double y1, double y2)
{
    const double rectangle = (x2 - x1) * y1;
    if (y2 >= y1) return rectangle + (y2 - y1) * (x2 - x1) / 2;
    return rectangle - (y1 - y2) * (x2 - x1) / 2;
}

void FillCountPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantGrid& gains)
{
    // A failure does not reach the caller; rows filled before it keep their counts.
    try {
        // The record counts of the quantile table's buckets; each count goes
        // to its own bucket's row.
        for (const auto& q : DecileHelper::QuantileRows(conn, model, dataSet))
            if (q.bucket >= 1 && gains.contains(q.bucket, gcCountPerBucket))
                gains.at(q.bucket, gcCountPerBucket) = qlm::Variant(q.items);
    } catch (...) {
    }
}

double GetOptimalGainsArea(const VariantGrid& gains)
{
    // The ideal curve climbs to 100 at p percent of the records, then stays flat. For p = 20 the
    // area is 8000 + 1000 = 9000.
    const double p = 100.0 * gains.at(gains.LastRow(), gcTPCumulativePerc).toDouble();
    return (100 - p) * 100 + p * 100 / 2;
}

void GetGainsArea(const VariantGrid& gains, double& aucGain, double& rankingQuality)
{
    const double optimal = GetOptimalGainsArea(gains);
    double sum = 0;
    for (std::int32_t i = gains.FirstRow(); i < gains.LastRow(); ++i)
        sum += TrapezoidArea(gains.at(i, gcCumTotalCases).toDouble(), gains.at(i + 1, gcCumTotalCases).toDouble(),
                             gains.at(i, gcGain).toDouble(), gains.at(i + 1, gcGain).toDouble());
    aucGain = sum / 10000;
    // The optimal area is 10000 - 50p, so it comes to 5000 when p is 100; aucGain is already set
    // when this raises.
    if (optimal - 5000 == 0) qlm::raise(11, kSource, "Division by zero");
    // 5000 is the area under the diagonal, so a sum of 8000 against an optimum of 9000 gives 0.75.
    rankingQuality = (sum - 5000) / (optimal - 5000);
}

void GetLiftAreas(const VariantGrid& lift, double& areaBetween, double& cumulativeLiftArea, double& liftArea)
{
    liftArea = 0;
    cumulativeLiftArea = 0;
    for (std::int32_t i = lift.FirstRow(); i < lift.LastRow(); ++i) {
        const double x1 = lift.at(i, lsPercentCTR).toDouble(), x2 = lift.at(i + 1, lsPercentCTR).toDouble();
        double y1 = lift.at(i, lsLift).toDouble();
        // The negated test also turns NaN into 0, which y1 < 0 would let through.
        if (!(y1 >= 0)) y1 = 0;
        liftArea += TrapezoidArea(x1, x2, y1, lift.at(i + 1, lsLift).toDouble());
        double c1 = lift.at(i, lsCumulLift).toDouble();
        if (!(c1 >= 0)) c1 = 0;
        cumulativeLiftArea += TrapezoidArea(x1, x2, c1, lift.at(i + 1, lsCumulLift).toDouble());
    }
    areaBetween = cumulativeLiftArea - liftArea;
}

}  // namespace QLMAnalysis::LiftGainsHelper
