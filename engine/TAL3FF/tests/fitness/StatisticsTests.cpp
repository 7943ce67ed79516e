// Statistics and error measures of two series and of a model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Statistics.h"

namespace {

using namespace tal3ff;

// Checks the numeric helpers on short series whose sums can be worked out by hand: errors of one
// record, error measures and correlation of two series, confusion counts and population averages.
// Two families recur and treat undefined values differently. The series forms return -1 where a
// ratio or correlation is undefined, while the model forms read targets through a stride and give
// 0 or let an infinity through. Exact comparisons are used where the arithmetic is expected to
// match bit for bit, and tolerances elsewhere. The mark below shows which result slots a call
// wrote.
constexpr double kSentinel = -777.0;

std::vector<double> FreshResults() { return std::vector<double>(kResultCount, kSentinel); }

TEST(CalculateErrorTest, ErrorTypes) {
    int32_t outlier = 9, calc = 9;
    // The error is |12 - 10| / 10 * 100 = 20 percent of the target. Types 0 and 1 are relative,
    // types 2 and 3 absolute. The even types compare with the third argument and the odd ones with
    // the fourth, which is why type 2 is no outlier at 2 against 15 while type 3 is one at 2
    // against 1.
    EXPECT_DOUBLE_EQ(20.0, CalculateError(10, 12, 15, 1, outlier, calc, 0));
    EXPECT_EQ(1, outlier);  // 20 > 15
    EXPECT_EQ(0, calc);
    EXPECT_DOUBLE_EQ(20.0, CalculateError(10, 12, 15, 25, outlier, calc, 1));
    EXPECT_EQ(0, outlier);  // 20 <= 25
    EXPECT_EQ(2.0, CalculateError(10, 12, 15, 1, outlier, calc, 2));
    EXPECT_EQ(0, outlier);
    EXPECT_EQ(2.0, CalculateError(10, 12, 15, 1, outlier, calc, 3));
    EXPECT_EQ(1, outlier);  // 2 > 1
    // Any other type falls back to the absolute error and does no outlier test: both limits are 0
    // here, and 2 would exceed them.
    for (int32_t type : {7, -1, 4}) {
        outlier = calc = 9;
        EXPECT_EQ(2.0, CalculateError(10, 12, 0, 0, outlier, calc, type)) << type;
        EXPECT_EQ(0, outlier);
        EXPECT_EQ(0, calc);
    }
}

// A relative error would divide by the target, so a zero target returns 0 with the calculation
// flag set and no outlier. The returned 0 therefore means a perfect record only when that flag is
// 0. The absolute type has no division and still gives 5.
TEST(CalculateErrorTest, ZeroTargetOfTheRelativeTypes) {
    for (int32_t type : {0, 1}) {
        int32_t outlier = 9, calc = 9;
        EXPECT_EQ(0.0, CalculateError(0, 5, 1, 1, outlier, calc, type));
        EXPECT_EQ(0, outlier);
        EXPECT_EQ(1, calc);
    }
    int32_t outlier = 9, calc = 9;
    EXPECT_EQ(5.0, CalculateError(0, 5, 1, 1, outlier, calc, 2));
    EXPECT_EQ(0, calc);
}

TEST(CalculateStatsTest, HandComputedSeries) {
    // SSE 0.15, SAE 0.7, mean 2.5, SSD 5, SAD 4.
    const std::vector<double> t = {1, 2, 3, 4}, o = {1.1, 1.9, 3.2, 3.7};
    std::vector<double> results = FreshResults();
    EXPECT_EQ(0, CalculateStats(4, t.data(), o.data(), results.data()));
    EXPECT_NEAR(0.0375, results[kResultMse], 1e-15);
    EXPECT_EQ(std::sqrt(results[kResultMse]), results[kResultRmse]);
    EXPECT_NEAR(0.175, results[kResultMae], 1e-15);
    EXPECT_NEAR(0.03, results[kResultRse], 1e-15);
    EXPECT_EQ(std::sqrt(results[kResultRse]), results[kResultRrse]);
    // Equal to the MAE only because SAD and the number of records are both 4: 0.7 / 4 in either
    // case.
    EXPECT_NEAR(0.175, results[kResultRae], 1e-15);
    // r = (n Sto - St So) / sqrt(B) sqrt(A).
    const double st = 10, so = 9.9, stt = 30, soo = 1.21 + 3.61 + 10.24 + 13.69, sto = 1.1 + 3.8 + 9.6 + 14.8;
    // With these sums the numerator is 117.2 - 99 = 18.2 and the roots are those of 16.99 and 20,
    // so r is about 0.987.
    const double r = (4 * sto - st * so) / (std::sqrt(4 * soo - so * so) * std::sqrt(4 * stt - st * st));
    EXPECT_NEAR(r, results[kResultCorrelation], 1e-12);
    EXPECT_NEAR(r * r, results[kResultRSquare], 1e-12);
    // Slots it does not own are left alone.
    for (int32_t i : {0, 1, 3, 4, 5, 10, 14, 15}) EXPECT_EQ(kSentinel, results[static_cast<size_t>(i)]) << i;
}

TEST(CalculateStatsTest, ConstantTargets) {
    const std::vector<double> t = {2, 2, 2}, o = {1, 2, 4};
    std::vector<double> results = FreshResults();
    CalculateStats(3, t.data(), o.data(), results.data());
    // All targets equal their mean, so SSD and SAD are 0 and each measure that divides by them
    // becomes -1. The MSE needs no such divisor: (1 + 0 + 4) / 3.
    for (int32_t slot : {kResultRae, kResultRse, kResultRrse, kResultRSquare, kResultCorrelation})
        EXPECT_EQ(-1.0, results[static_cast<size_t>(slot)]) << slot;
    EXPECT_DOUBLE_EQ(5.0 / 3.0, results[kResultMse]);
}

TEST(CalculateStatsTest, OutputsEqualToTargets) {
    const std::vector<double> t = {1, 5, 2, 8};
    std::vector<double> results = FreshResults();
    CalculateStats(4, t.data(), t.data(), results.data());
    // Relies on the error slots being numbered consecutively from kResultMse to kResultRrse;
    // renumbering them changes what this loop checks.
    for (int32_t slot = kResultMse; slot <= kResultRrse; ++slot) EXPECT_EQ(0.0, results[static_cast<size_t>(slot)]) << slot;
    EXPECT_EQ(1.0, results[kResultRSquare]);
    EXPECT_EQ(1.0, results[kResultCorrelation]);
}

TEST(CalculateStatsTest, FloorsOfTheErrors) {
    // MSE 2e-10 (under 1e-9), MAE 1e-5 exactly is not greater than 1e-5.
    const std::vector<double> t = {0, 1}, o = {2e-5, 1};
    std::vector<double> results = FreshResults();
    CalculateStats(2, t.data(), o.data(), results.data());
    EXPECT_EQ(0.0, results[kResultMse]);
    // The root follows the zeroed MSE; the root of the raw 2e-10 would be about 1.4e-5.
    EXPECT_EQ(0.0, results[kResultRmse]);
    EXPECT_EQ(0.0, results[kResultMae]);
    // RSE 4e-10 / 0.5 and RAE 2e-5 / 1 stay above their floors.
    EXPECT_DOUBLE_EQ(8e-10, results[kResultRse]);
    EXPECT_DOUBLE_EQ(2e-5, results[kResultRae]);
}

TEST(CorrelationTest, SeriesForms) {
    int32_t flag = 9;
    const std::vector<double> a = {1, 2, 3}, down = {6, 4, 2}, flat = {1, 1, 1};
    const double r = CorrelationOfSeries(3, flag, a.data(), down.data());
    EXPECT_NEAR(-1.0, r, 1e-15);  // the sign is kept; only values near +1 round to 1
    EXPECT_LT(r, 0.0);
    EXPECT_EQ(0, flag);
    // The second series is 8 - 2a, an exact falling line, so the square is 1 although r is -1.
    EXPECT_EQ(1.0, RSquareOfSeries(3, flag, a.data(), down.data()));
    // A square can't be negative, so -1 is unmistakable here. For the correlation -1 is also a
    // valid value, and only the flag tells the two apart.
    EXPECT_EQ(-1.0, RSquareOfSeries(3, flag, a.data(), flat.data()));
    EXPECT_EQ(1, flag);
    flag = 9;
    // The first argument has no influence on the result. The second is the count, and a count of 0
    // is undefined rather than a division by zero.
    EXPECT_EQ(-1.0, CalcularRSquare(12345, 0, flag, a.data(), down.data()));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(1.0, CalcularRSquare(12345, 3, flag, a.data(), down.data()));
    EXPECT_EQ(0, flag);
    const std::vector<double> nan = {1, std::numeric_limits<double>::quiet_NaN(), 3};
    EXPECT_EQ(-1.0, CorrelationOfSeries(3, flag, a.data(), nan.data()));
    EXPECT_EQ(1, flag);
}

TEST(CorrelationTest, ModelFormsReadTheTargetColumn) {
    // Rows of (input, target): the target column has stride 2.
    const std::vector<double> rows = {9, 1, 9, 2, 9, 3};
    const std::vector<double> outputs = {2, 4, 7};
    bool ok = false;
    // Starting at element 1 with stride 2 picks the targets 1, 2, 3 and skips the input 9 in each
    // row.
    const double r = CorrelationOfModel(rows.data() + 1, 2, outputs.data(), 3, ok);
    EXPECT_TRUE(ok);
    int32_t flag = 0;
    const std::vector<double> t = {1, 2, 3};
    EXPECT_EQ(CorrelationOfSeries(3, flag, t.data(), outputs.data()), r);
    EXPECT_EQ(RSquareOfSeries(3, flag, t.data(), outputs.data()), RSquareOfModel(rows.data() + 1, 2, outputs.data(), 3, ok));
    const std::vector<double> flat = {5, 5, 5};
    // The undefined case differs from the series form: 0 instead of -1, and ok is false where the
    // series flag would be 1.
    EXPECT_EQ(0.0, RSquareOfModel(rows.data() + 1, 2, flat.data(), 3, ok));
    EXPECT_FALSE(ok);
}

TEST(ModelErrorStatisticsTest, UnguardedDenominators) {
    const std::vector<double> t = {2, 2, 2}, o = {1, 2, 4};
    const ErrorStatistics s = ModelErrorStatistics(t.data(), 1, o.data(), 3, 2.0);
    EXPECT_DOUBLE_EQ(5.0 / 3.0, s.mse);
    EXPECT_DOUBLE_EQ(1.0, s.mae);
    // The squared errors add up to 5 and SSD is 0, so the division gives infinity, which is passed
    // on instead of being replaced by -1.
    EXPECT_TRUE(std::isinf(s.rse));
    EXPECT_TRUE(std::isinf(s.rrse));
    EXPECT_TRUE(std::isinf(s.rae));
    EXPECT_EQ(0.0, s.correlation);  // undefined: 0
    const ErrorStatistics exact = ModelErrorStatistics(t.data(), 1, t.data(), 3, 2.0);
    EXPECT_EQ(0.0, exact.rse);  // 0/0 is not greater than the floor
    EXPECT_EQ(0.0, exact.rae);
}

TEST(ModelErrorStatisticsTest, UsesTheGivenMean) {
    const std::vector<double> t = {1, 2, 3, 4}, o = {1.1, 1.9, 3.2, 3.7};
    const ErrorStatistics s = ModelErrorStatistics(t.data(), 1, o.data(), 4, 2.5);
    EXPECT_NEAR(0.03, s.rse, 1e-15);
    EXPECT_NEAR(0.175, s.rae, 1e-15);
    // The mean is taken from the caller and not recomputed. With 0 the denominator becomes 1 + 4 +
    // 9 + 16 = 30 instead of 5.
    const ErrorStatistics shifted = ModelErrorStatistics(t.data(), 1, o.data(), 4, 0.0);
    EXPECT_NEAR(0.15 / 30.0, shifted.rse, 1e-15);
    // RSE floor 1e-12 (not the fitness floor 1e-14).
    const std::vector<double> near = {1.0 + 1e-6, 2, 3, 4};
    EXPECT_EQ(0.0, ModelErrorStatistics(t.data(), 1, near.data(), 4, 2.5).rse);  // 2e-13
}

// Only targets of exactly 0 or 1 are counted. The record with target 0.5 lands in no class, so the
// four counts add up to 5 of 6 records. The mask then drops records 2 and 5, which removes the
// false negative and one true positive.
TEST(ConfusionTest, CountsByExactClasses) {
    const std::vector<double> t = {1, 0, 1, 0, 0.5, 1};
    const std::vector<double> o = {1, 0, 0, 1, 1, 1};
    const ConfusionCounts all = CountConfusion(t.data(), 1, o.data(), 6, nullptr);
    EXPECT_EQ(2, all.truePositives);
    EXPECT_EQ(1, all.trueNegatives);
    EXPECT_EQ(1, all.falsePositives);
    EXPECT_EQ(1, all.falseNegatives);
    const uint8_t defined[6] = {1, 1, 0, 1, 1, 0};
    const ConfusionCounts some = CountConfusion(t.data(), 1, o.data(), 6, defined);
    EXPECT_EQ(1, some.truePositives);
    EXPECT_EQ(0, some.falseNegatives);
    // Divides by the count passed in, not by the sum of the classes: 3 / 6.
    EXPECT_DOUBLE_EQ(50.0, AccuracyPercent(all, 6));
}

TEST(ConfusionTest, Percentages) {
    ConfusionCounts c;
    c.truePositives = 3;
    c.falseNegatives = 1;
    c.trueNegatives = 4;
    c.falsePositives = 2;
    // The counts add up to 10 while 12 records are given. Accuracy and error both divide by 12, so
    // they need not add up to 100 percent.
    const ClassificationRates r = ClassificationPercentages(c, 12);
    EXPECT_EQ(3.0 / 4.0 * 100.0, r.sensitivity);
    EXPECT_EQ(4.0 / 6.0 * 100.0, r.specificity);
    EXPECT_EQ(3.0 / 5.0 * 100.0, r.positivePredictiveValue);
    EXPECT_EQ(4.0 / 5.0 * 100.0, r.negativePredictiveValue);
    EXPECT_EQ(7.0 / 12.0 * 100.0, r.testingAccuracy);
    EXPECT_EQ(3.0 / 12.0 * 100.0, r.classificationError);
    const ClassificationRates empty = ClassificationPercentages(ConfusionCounts{}, 3);
    EXPECT_TRUE(std::isnan(empty.sensitivity));  // reported unchanged
    EXPECT_EQ(0.0, empty.testingAccuracy);
}

TEST(PopulationAveragesTest, OnlyErrorFreeFitnessesCountButAllDivide) {
    const std::vector<double> fitness = {10, 20, 30, 40};
    const std::vector<uint8_t> errorFree = {1, 0, 1, 1};
    // The fitness 20 is left out of the sum but its chromosome stays in the divisor: (10 + 30 +
    // 40) / 4 = 20, not 80 / 3.
    EXPECT_EQ(80.0 / 4.0, AverageFitness(fitness.data(), errorFree.data(), 4));
    const std::vector<int32_t> sizes = {3, 1, 5, 7, 2, 2, 1, 1};  // 4 chromosomes, 2 genes
    // The gene sizes add up to 22 and are divided by the 4 chromosomes, not by the 8 genes.
    EXPECT_EQ(22.0 / 4.0, AverageProgramSize(sizes.data(), 4, 2));
}

}  // namespace
