/*
 * Ranks records by descending value and derives every reference figure from that one order. A walk
 * over groups of equal values gives the ROC area and the best cutoff with its confusion matrix; a
 * second pass over near-equal buckets gives the gains area and a log-odds line fitted by weighted
 * least squares.
 */
#include "Yardstick.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace analysisbench {

// Targets must be 0 or 1, one for each value, with both classes present, as the rates divide by
// each class's count. buckets must lie between 1 and the number of records, so that no bucket is
// empty.
YardstickResult yardstick(const std::vector<double>& values, const std::vector<int>& targets, int buckets)
{
    const std::size_t n = values.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    std::int64_t positives = 0;
    for (const int t : targets) positives += t;
    const std::int64_t negatives = static_cast<std::int64_t>(n) - positives;

    YardstickResult r;
    // ROC over tie groups, trapezoids, Youden's index.
    std::int64_t tp = 0, fp = 0;
    // tpr - fpr is never below -1, so -2 lets the first group set a cutoff.
    double previousTpr = 0, previousFpr = 0, best = -2;
    for (std::size_t k = 0; k < n;) {
        std::size_t end = k;
        // Tied records move together: one positive and one negative of equal value, alone, give a
        // single step to (1, 1) and an area of 0.5.
        while (end < n && values[order[end]] == values[order[k]]) {
            (targets[order[end]] ? tp : fp) += 1;
            ++end;
        }
        const double tpr = static_cast<double>(tp) / static_cast<double>(positives);
        const double fpr = static_cast<double>(fp) / static_cast<double>(negatives);
        r.auc += (fpr - previousFpr) * (tpr + previousTpr) / 2;
        if (tpr - fpr > best) {
            best = tpr - fpr;
            r.threshold = values[order[k]];
            r.tp = tp, r.fp = fp, r.fn = positives - tp, r.tn = negatives - fp;
        }
        previousTpr = tpr, previousFpr = fpr;
        k = end;
    }
    // Buckets, gains and the weighted log-odds line.
    const std::size_t q = n / static_cast<std::size_t>(buckets);
    // The first m buckets take one record more: 10 records in 3 buckets give 4, 3 and 3.
    std::size_t m = n - q * static_cast<std::size_t>(buckets), start = 0;
    double cumRecords = 0, cumPositives = 0, previousX = 0, previousY = 0;
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    for (int b = 0; b < buckets; ++b) {
        const std::size_t size = q + (m > 0 ? 1 : 0);
        if (m > 0) --m;
        double bucketPositives = 0;
        for (std::size_t i = start; i < start + size; ++i) bucketPositives += targets[order[i]];
        const double high = values[order[start]];
        cumRecords += static_cast<double>(size);
        cumPositives += bucketPositives;
        const double x = 100 * cumRecords / static_cast<double>(n);
        const double y = 100 * cumPositives / static_cast<double>(positives);
        r.gainsArea += (x - previousX) * (y + previousY) / 2;
        previousX = x, previousY = y;
        const double share = bucketPositives / static_cast<double>(size);
        // A share of 0 or 1 has no finite log-odds, so such a bucket stays out of the fit.
        if (share > 0 && share < 1) {
            const double w = static_cast<double>(size), logOdds = std::log(share / (1 - share));
            sw += w, swx += w * high, swy += w * logOdds, swxx += w * high * high, swxy += w * high * logOdds;
        }
        start += size;
    }
    r.gainsArea /= 10000;
    r.slope = (sw * swxy - swx * swy) / (sw * swxx - swx * swx);
    r.intercept = (swy - swx * r.slope) / sw;
    return r;
}

}  // namespace analysisbench
