#pragma once
// The analysis's results computed in memory: buckets, ROC with tie groups,
// AUC, the optimal cutoff, the confusion matrix at it, gains area and the
// weighted log-odds line.

#include <cstdint>
#include <vector>

namespace analysisbench {

struct YardstickResult {
    double auc = 0;
    double threshold = 0;
    double gainsArea = 0;
    double slope = 0;
    double intercept = 0;
    std::int64_t tp = 0, tn = 0, fp = 0, fn = 0;
};

YardstickResult yardstick(const std::vector<double>& values, const std::vector<int>& targets, int buckets);

}  // namespace analysisbench
