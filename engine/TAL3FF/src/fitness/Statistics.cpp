/*
 * Computes correlation, R-square, confusion counts, classifier rates, error measures and
 * population averages from plain arrays, keeping no state between calls. Both correlation forms
 * run through one private helper that gathers five sums in a single pass and hands them to
 * CorrelationFromSums. Two thin wrappers then differ only in how they report an undefined value:
 * -1 with an error flag for two plain series, 0 with a false success for a model. The error
 * measures pass through a floor that turns negligible values into exactly 0.
 */
#include "Statistics.h"

#include <cmath>

namespace tal3ff {
namespace {

// Results at or above this become exactly 1, so rounding in the sums cannot leave a perfect fit
// slightly off 1. Only the upper end is snapped; an r close to -1 is returned as computed.
constexpr double kNearlyOne = 0.999999999999999;

// r (or r squared) of b against a; false when undefined.
bool Correlation(int32_t n, const double* a, std::size_t strideA, const double* b, bool squared, double& value) {
    double sa = 0.0, sb = 0.0, saa = 0.0, sbb = 0.0, sab = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = a[static_cast<size_t>(i) * strideA];
        const double y = b[i];
        sa += x;
        sb += y;
        saa += x * x;
        sbb += y * y;
        sab += x * y;
    }
    double r = 0.0;
    if (!CorrelationFromSums(static_cast<double>(n), sa, sb, saa, sbb, sab, r)) return false;
    double v = squared ? r * r : r;
    if (v >= kNearlyOne) v = 1.0;
    // A NaN passes the <= 0 tests of CorrelationFromSums, since comparisons with NaN are false, so
    // non-finite input is rejected here. The caller's value stays untouched on failure.
    if (!std::isfinite(v) || (squared && v < 0.0)) return false;
    value = v;
    return true;
}

double SeriesForm(int32_t n, int32_t& errorFlag, const double* a, const double* b, bool squared) {
    double v = 0.0;
    if (n == 0 || !Correlation(n, a, 1, b, squared, v)) {
        errorFlag = 1;
        return -1.0;
    }
    errorFlag = 0;
    return v;
}

// The 0 returned for an undefined result is also a legitimate r, so callers have to look at
// success to tell the two apart.
double ModelForm(const double* targets, std::size_t stride, const double* outputs, int32_t n, bool squared,
                 bool& success) {
    double v = 0.0;
    success = Correlation(n, targets, stride, outputs, squared, v);
    return success ? v : 0.0;
}

// Keeps a measure only when it is greater than its floor.
double AboveOrZero(double value, double floor) { return value > floor ? value : 0.0; }

}  // namespace

bool CorrelationFromSums(double n, double sa, double sb, double saa, double sbb, double sab, double& r) {
    // Both terms are n squared times a variance. For a = 1, 2, 3 and b = 2, 4, 6 they are 3 * 14 -
    // 36 = 6 and 3 * 56 - 144 = 24, and r = (3 * 28 - 72) / (sqrt(24) * sqrt(6)) = 1.
    const double a = n * saa - sa * sa;
    const double b = n * sbb - sb * sb;
    // Rounding can push the term of a nearly constant series below zero, so <= also keeps a
    // negative number out of the square roots.
    if (a <= 0.0 || b <= 0.0) return false;
    r = (n * sab - sa * sb) / (std::sqrt(b) * std::sqrt(a));
    return true;
}

ConfusionCounts CountConfusion(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                               const uint8_t* definedRecords) {
    ConfusionCounts counts;
    for (int32_t i = 0; i < n; ++i) {
        if (definedRecords != nullptr && definedRecords[i] == 0) continue;
        const double t = targets[static_cast<size_t>(i) * targetStride];
        const double o = outputs[i];
        // The comparison is exact: an output of 0.5 for target 1 is a false negative, and so is a
        // NaN. Records whose target is neither 0 nor 1 are counted nowhere.
        if (o == t) {
            if (t == 1.0) ++counts.truePositives;
            if (t == 0.0) ++counts.trueNegatives;
        } else {
            if (t == 0.0) ++counts.falsePositives;
            if (t == 1.0) ++counts.falseNegatives;
        }
    }
    return counts;
}

double CorrelationOfSeries(int32_t n, int32_t& errorFlag, const double* a, const double* b) {
    return SeriesForm(n, errorFlag, a, b, false);
}

double RSquareOfSeries(int32_t n, int32_t& errorFlag, const double* a, const double* b) {
    return SeriesForm(n, errorFlag, a, b, true);
}

double CorrelationOfModel(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                          bool& success) {
    return ModelForm(targets, targetStride, outputs, n, false, success);
}

double RSquareOfModel(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                      bool& success) {
    return ModelForm(targets, targetStride, outputs, n, true, success);
}

// A chromosome with errors adds nothing to the sum but still counts in the divisor: fitnesses 10
// and 20 plus one failed chromosome average 30 / 3 = 10.
double AverageFitness(const double* fitnesses, const uint8_t* errorFree, int32_t populationSize) {
    double sum = 0.0;
    for (int32_t c = 0; c < populationSize; ++c)
        if (errorFree[c] != 0) sum += fitnesses[c];
    return sum / static_cast<double>(populationSize);
}

double AverageProgramSize(const int32_t* programSizes, int32_t populationSize, int32_t genes) {
    double sum = 0.0;
    // The product is formed in size_t so that it cannot overflow int32_t. Dividing by the
    // population alone gives the size per whole program: two chromosomes of three genes of size 4
    // give 24 / 2 = 12.
    const size_t count = static_cast<size_t>(populationSize) * static_cast<size_t>(genes);
    for (size_t i = 0; i < count; ++i) sum += static_cast<double>(programSizes[i]);
    return sum / static_cast<double>(populationSize);
}

double AccuracyPercent(const ConfusionCounts& counts, int32_t records) {
    const int32_t hits = counts.truePositives + counts.trueNegatives;
    return static_cast<double>(hits) * 100.0 / static_cast<double>(records);
}

ClassificationRates ClassificationPercentages(const ConfusionCounts& c, int32_t records) {
    // Working in double makes an empty class 0 / 0 = NaN instead of an integer division by zero.
    // With TP 40, FN 10, TN 45, FP 5 and 100 records, sensitivity is 80, specificity 90 and
    // accuracy 85.
    const double tp = c.truePositives, tn = c.trueNegatives, fp = c.falsePositives, fn = c.falseNegatives;
    const double n = static_cast<double>(records);
    ClassificationRates rates;
    rates.sensitivity = tp / (tp + fn) * 100.0;
    rates.specificity = tn / (tn + fp) * 100.0;
    rates.positivePredictiveValue = tp / (tp + fp) * 100.0;
    rates.negativePredictiveValue = tn / (tn + fn) * 100.0;
    // The divisor is the record count passed in, not the sum of the four counts. If 5 of 100
    // records were left out of the counts, accuracy and error add up to 95.
    rates.testingAccuracy = (tp + tn) / n * 100.0;
    rates.classificationError = (fp + fn) / n * 100.0;
    return rates;
}

ErrorStatistics ModelErrorStatistics(const double* targets, std::size_t targetStride, const double* outputs,
                                     int32_t n, double targetMean) {
    double sse = 0.0, sae = 0.0, ssd = 0.0, sad = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = targets[static_cast<size_t>(i) * targetStride];
        const double d = outputs[i] - t;
        // Distance from the mean, the error of a model that always answers targetMean; RSE and RAE
        // are measured against it. Targets 1, 2, 3 with outputs 1, 2, 4 give sse 1 and ssd 2, so
        // RSE is 0.5.
        const double q = std::fabs(t - targetMean);
        sse += d * d;
        sae += std::fabs(d);
        ssd += q * q;
        sad += q;
    }
    const double records = static_cast<double>(n);
    ErrorStatistics s;
    s.mse = AboveOrZero(sse / records, 1e-9);
    s.rmse = std::sqrt(s.mse);
    s.mae = AboveOrZero(sae / records, 1e-5);
    // With constant targets ssd is 0: a positive sse gives infinity, which passes the floor, while
    // 0 / 0 is NaN, fails the comparison and becomes 0.
    s.rse = AboveOrZero(sse / ssd, 1e-12);
    s.rrse = std::sqrt(s.rse);
    s.rae = AboveOrZero(sae / sad, 1e-5);
    bool defined = false;
    s.correlation = CorrelationOfModel(targets, targetStride, outputs, n, defined);
    return s;
}

void OutputStatistics(const double* targets, const double* outputs, int32_t n, double* results) {
    const double records = static_cast<double>(n);
    double sum = 0.0;
    // The mean needs a pass of its own, because the deviations below depend on it.
    for (int32_t i = 0; i < n; ++i) sum += targets[i];
    const double m = sum / records;
    double sse = 0.0, sae = 0.0, ssd = 0.0, sad = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double d = outputs[i] - targets[i];
        const double q = std::fabs(targets[i] - m);
        sse += d * d;
        sae += std::fabs(d);
        ssd += q * q;
        sad += q;
    }
    results[kResultMse] = AboveOrZero(sse / records, 1e-9);
    results[kResultRmse] = std::sqrt(results[kResultMse]);
    results[kResultMae] = AboveOrZero(sae / records, 1e-5);
    // Unlike ModelErrorStatistics, constant targets are reported as -1, a value that no real ratio
    // of these sums can take.
    if (ssd == 0.0) {
        results[kResultRse] = -1.0;
        results[kResultRrse] = -1.0;
    } else {
        results[kResultRse] = AboveOrZero(sse / ssd, 1e-12);
        results[kResultRrse] = std::sqrt(results[kResultRse]);
    }
    results[kResultRae] = sad == 0.0 ? -1.0 : AboveOrZero(sae / sad, 1e-5);
    // The flag is dropped, so -1 in the slots is the only sign of an undefined result. For the
    // correlation, -1 can also be a perfect inverse fit; the R-square slot tells them apart, being
    // 1 in that case.
    int32_t flag = 0;
    results[kResultRSquare] = RSquareOfSeries(n, flag, targets, outputs);
    results[kResultCorrelation] = CorrelationOfSeries(n, flag, targets, outputs);
}

double CalculateError(double target, double output, double selectionRange, double precision, int32_t& outlierFlag,
                      int32_t& calculationErrorFlag, int32_t errorType) {
    outlierFlag = 0;
    calculationErrorFlag = 0;
    double e = 0.0;
    switch (static_cast<uint32_t>(errorType)) {
    case 0:
    case 1:
        // A percentage of a zero target is undefined, so this returns before the outlier test with
        // only the calculation flag set.
        if (target == 0.0) {
            calculationErrorFlag = 1;
            return 0.0;
        }
        e = std::fabs((output - target) / target) * 100.0;
        // Types 0 and 2 compare with selectionRange, 1 and 3 with precision, and an error equal to
        // the limit is no outlier. Target 50 and output 55 give 10 percent, an outlier for a limit
        // of 5.
        if (e > (errorType == 0 ? selectionRange : precision)) outlierFlag = 1;
        return e;
    case 2:
    case 3:
        e = std::fabs(target - output);
        if (e > (errorType == 2 ? selectionRange : precision)) outlierFlag = 1;
        return e;
    default: return std::fabs(target - output);
    }
}

int32_t CalculateStats(int32_t n, const double* targets, const double* outputs, double* results) {
    OutputStatistics(targets, outputs, n, results);
    return 0;
}

double CalcularRSquare(int32_t /*ignored*/, int32_t n, int32_t& errorFlag, const double* a, const double* b) {
    return RSquareOfSeries(n, errorFlag, a, b);
}

}  // namespace tal3ff
