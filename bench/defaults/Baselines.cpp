/*
 * Fits simple statistical models and scores their outputs. Both fits standardise the inputs, build
 * a symmetric system whose column 0 is the intercept, have it solved by elimination and convert
 * the coefficients back, so linear and logit take raw rows. leastSquares solves once, logistic
 * once per Newton step. akaikeOrder and autoregression turn a series into rows of lagged values
 * and reuse leastSquares. Coefficients are held intercept first, then one slope per input in input
 * order.
 */
#include "Baselines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace defaults {

namespace {

// Solves a x = b (a symmetric positive definite, n x n) by Gaussian
// elimination with partial pivoting in long double.
std::vector<double> solve(std::vector<std::vector<long double>> a, std::vector<long double> b)
{
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        // The pivot is the largest entry left in its column, so a zero here means the rest of the
        // column is zero and no unique solution exists. A system that is only nearly singular
        // passes.
        if (a[c][c] == 0) throw std::runtime_error("singular normal equations");
        for (std::size_t r = c + 1; r < n; ++r) {
            const long double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (std::size_t c = n; c-- > 0;) {
        long double s = b[c];
        for (std::size_t k = c + 1; k < n; ++k) s -= a[c][k] * x[k];
        x[c] = static_cast<double>(s / a[c][c]);
    }
    return x;
}

// The columns' means and standard deviations (1 for a constant column).
struct Scale {
    std::vector<double> mean, sd;
};
Scale scaleOf(const Rows& x)
{
    const std::size_t p = x.empty() ? 0 : x[0].size();
    Scale s{std::vector<double>(p, 0.0), std::vector<double>(p, 0.0)};
    for (const auto& row : x)
        for (std::size_t j = 0; j < p; ++j) s.mean[j] += row[j];
    for (double& m : s.mean) m /= static_cast<double>(x.size());
    for (const auto& row : x)
        for (std::size_t j = 0; j < p; ++j) s.sd[j] += (row[j] - s.mean[j]) * (row[j] - s.mean[j]);
    // Dividing by the record count makes the squares of a standardised column sum to that count. A
    // spread of 0 becomes 1 to avoid a division by zero; the column then standardises to zeros,
    // and leastSquares without a ridge throws on the singular system.
    for (double& d : s.sd) d = d > 0 ? std::sqrt(d / static_cast<double>(x.size())) : 1.0;
    return s;
}

// Coefficients of standardised columns back to the original ones.
std::vector<double> unscale(const std::vector<double>& z, const Scale& s)
{
    std::vector<double> beta(z);
    if (beta.empty()) return beta;
    // Since z = (x - mean) / sd, a slope is divided by sd and its share of the mean moves into the
    // intercept. Intercept 5, slope 4, mean 10 and sd 2 give slope 2 and intercept 5 - 2 * 10 =
    // -15.
    for (std::size_t j = 1; j < z.size(); ++j) {
        beta[j] /= s.sd[j - 1];
        beta[0] -= beta[j] * s.mean[j - 1];
    }
    return beta;
}

std::vector<double> standardised(const std::vector<double>& row, const Scale& s)
{
    std::vector<double> z(row.size() + 1, 1.0);
    for (std::size_t j = 0; j < row.size(); ++j) z[j + 1] = (row[j] - s.mean[j]) / s.sd[j];
    return z;
}

}  // namespace

double explained(const std::vector<double>& target, const std::vector<double>& output)
{
    const double mean = std::accumulate(target.begin(), target.end(), 0.0) / static_cast<double>(target.size());
    double sse = 0, sst = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (!std::isfinite(output[i])) return std::numeric_limits<double>::quiet_NaN();
        sse += (target[i] - output[i]) * (target[i] - output[i]);
        sst += (target[i] - mean) * (target[i] - mean);
    }
    return sst > 0 ? 1.0 - sse / sst : std::numeric_limits<double>::quiet_NaN();
}

double auc(const std::vector<double>& target, const std::vector<double>& score)
{
    std::vector<std::size_t> order(target.size());
    std::iota(order.begin(), order.end(), 0);
    // NaN must become an ordinary value before sorting, because comparing with it would break the
    // strict ordering std::sort requires. Positive infinity goes to the bottom as well.
    const auto key = [&](std::size_t i) { return std::isfinite(score[i]) ? score[i] : -HUGE_VAL; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
    // Mann-Whitney: the rank sum of the positives, ties given their mean rank.
    double rankSum = 0, positives = 0;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j < order.size() && key(order[j]) == key(order[i])) ++j;
        // Positions i to j-1 hold ranks i+1 to j, whose mean is (i + j + 1) / 2. A tie at
        // positions 1 and 2 has i = 1 and j = 3, giving 2.5.
        const double rank = (static_cast<double>(i) + static_cast<double>(j) + 1.0) / 2.0;
        for (std::size_t k = i; k < j; ++k)
            if (target[order[k]] > 0.5) {
                rankSum += rank;
                positives += 1;
            }
        i = j;
    }
    const double negatives = static_cast<double>(target.size()) - positives;
    if (positives == 0 || negatives == 0) return std::numeric_limits<double>::quiet_NaN();
    // Taking off the smallest rank sum the positives could have leaves the number of
    // positive-negative pairs in the right order. Positives at ranks 2 and 4 of four records give
    // (6 - 3) / (2 * 2) = 0.75.
    return (rankSum - positives * (positives + 1) / 2) / (positives * negatives);
}

double accuracy(const std::vector<double>& target, const std::vector<double>& probability)
{
    std::size_t right = 0;
    for (std::size_t i = 0; i < target.size(); ++i)
        if (std::isfinite(probability[i]) && (probability[i] >= 0.5) == (target[i] > 0.5)) ++right;
    return static_cast<double>(right) / static_cast<double>(target.size());
}

std::vector<double> leastSquares(const Rows& x, const std::vector<double>& y, double ridge)
{
    const Scale s = scaleOf(x);
    const std::size_t p = s.mean.size() + 1;
    std::vector<std::vector<long double>> a(p, std::vector<long double>(p, 0));
    std::vector<long double> b(p, 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto z = standardised(x[i], s);
        for (std::size_t r = 0; r < p; ++r) {
            b[r] += z[r] * y[i];
            for (std::size_t c = 0; c < p; ++c) a[r][c] += z[r] * z[c];
        }
    }
    // The intercept at index 0 is not penalised. A varying standardised column has the record
    // count on its diagonal, so scaling the ridge by that count keeps its pull independent of the
    // set's size.
    for (std::size_t j = 1; j < p; ++j) a[j][j] += ridge * static_cast<double>(x.size());
    return unscale(solve(a, b), s);
}

std::vector<double> logistic(const Rows& x, const std::vector<double>& y)
{
    const Scale s = scaleOf(x);
    const std::size_t p = s.mean.size() + 1;
    std::vector<std::vector<double>> z;
    for (const auto& row : x) z.push_back(standardised(row, s));
    constexpr double ridge = 1e-6;
    // The penalised log-likelihood, each term computed without overflow.
    const auto likelihood = [&](const std::vector<double>& beta) {
        double l = 0;
        for (std::size_t i = 0; i < z.size(); ++i) {
            double eta = 0;
            for (std::size_t j = 0; j < p; ++j) eta += beta[j] * z[i][j];
            // log(1 + e^eta) is rewritten for positive eta so that the exponent stays at or below
            // zero: eta = 1000 gives 1000 + log1p(e^-1000) = 1000, where e^1000 would overflow.
            l += y[i] * eta - (eta > 0 ? eta + std::log1p(std::exp(-eta)) : std::log1p(std::exp(eta)));
        }
        for (std::size_t j = 1; j < p; ++j) l -= 0.5 * ridge * beta[j] * beta[j];
        return l;
    };
    std::vector<double> beta(p, 0.0);
    double current = likelihood(beta);
    for (int iteration = 0; iteration < 200; ++iteration) {
        std::vector<std::vector<long double>> h(p, std::vector<long double>(p, 0));
        std::vector<long double> g(p, 0);
        for (std::size_t j = 1; j < p; ++j) {
            // Here h is the negated second derivative and g the gradient, so adding the solved
            // step climbs. Unlike in leastSquares, the ridge is not multiplied by the record
            // count.
            h[j][j] += ridge;
            g[j] -= ridge * beta[j];
        }
        for (std::size_t i = 0; i < z.size(); ++i) {
            double eta = 0;
            for (std::size_t j = 0; j < p; ++j) eta += beta[j] * z[i][j];
            const double mu = 1.0 / (1.0 + std::exp(-eta));
            const double w = mu * (1 - mu);
            for (std::size_t r = 0; r < p; ++r) {
                g[r] += (y[i] - mu) * z[i][r];
                for (std::size_t c = 0; c < p; ++c) h[r][c] += w * z[i][r] * z[i][c];
            }
        }
        const auto step = solve(h, g);
        // Newton's step, halved until the likelihood grows.
        double scale = 1;
        std::vector<double> trial(p);
        // A NaN likelihood fails the comparison and is halved like a worse one. If no scale above
        // 1e-8 helps, the outer loop ends and beta keeps its last accepted value.
        for (; scale > 1e-8; scale /= 2) {
            for (std::size_t j = 0; j < p; ++j) trial[j] = beta[j] + scale * step[j];
            if (likelihood(trial) >= current) break;
        }
        if (scale <= 1e-8) break;
        const double next = likelihood(trial);
        beta = trial;
        const bool settled = next - current < 1e-12 * (1 + std::fabs(current));
        current = next;
        if (settled) break;
    }
    return unscale(beta, s);
}

double linear(const std::vector<double>& beta, const std::vector<double>& row)
{
    double v = beta[0];
    for (std::size_t j = 0; j < row.size(); ++j) v += beta[j + 1] * row[j];
    return v;
}

double logit(const std::vector<double>& beta, const std::vector<double>& row)
{
    return 1.0 / (1.0 + std::exp(-linear(beta, row)));
}

std::vector<double> quadraticTerms(const std::vector<double>& row)
{
    std::vector<double> terms(row);
    // Starting j at i yields each product once: {a, b} becomes a, b, aa, ab, bb. Adding ba too
    // would duplicate a column and make an unridged least-squares system singular.
    for (std::size_t i = 0; i < row.size(); ++i)
        for (std::size_t j = i; j < row.size(); ++j) terms.push_back(row[i] * row[j]);
    return terms;
}

std::size_t akaikeOrder(const std::vector<double>& series, std::size_t most)
{
    // Every order is fitted on the same targets (those after the first
    // `most` values), so that the criteria compare.
    std::size_t best = 1;
    double bestCriterion = HUGE_VAL;
    // Each order has series.size() - most targets, and the loop stops once k reaches that number.
    // If no order qualifies, the result stays 1.
    for (std::size_t k = 1; k <= most && k + most < series.size(); ++k) {
        Rows x;
        std::vector<double> y;
        for (std::size_t t = most; t < series.size(); ++t) {
            x.emplace_back(series.begin() + static_cast<std::ptrdiff_t>(t - k),
                           series.begin() + static_cast<std::ptrdiff_t>(t));
            y.push_back(series[t]);
        }
        const auto beta = leastSquares(x, y);
        double sse = 0;
        for (std::size_t i = 0; i < x.size(); ++i) sse += (y[i] - linear(beta, x[i])) * (y[i] - linear(beta, x[i]));
        const double n = static_cast<double>(y.size());
        // The k + 1 coefficients cost 2 each. With 100 targets, one more lag has to cut the
        // squared error by about 2 percent to win; on a tie the lower order stays.
        const double criterion = n * std::log(sse / n) + 2.0 * static_cast<double>(k + 1);
        if (criterion < bestCriterion) {
            bestCriterion = criterion;
            best = k;
        }
    }
    return best;
}

ArFit autoregression(const std::vector<double>& series, std::size_t k, std::size_t ahead)
{
    Rows x;
    ArFit fit;
    for (std::size_t t = k; t < series.size(); ++t) {
        x.emplace_back(series.begin() + static_cast<std::ptrdiff_t>(t - k),
                       series.begin() + static_cast<std::ptrdiff_t>(t));
        fit.targets.push_back(series[t]);
    }
    // A series no longer than k yields no rows, and leastSquares then throws, before the window
    // below is cut from the last k values.
    const auto beta = leastSquares(x, fit.targets);
    for (const auto& row : x) fit.outputs.push_back(linear(beta, row));
    std::vector<double> window(series.end() - static_cast<std::ptrdiff_t>(k), series.end());
    // Each forecast pushes out the oldest value, which keeps the window in the oldest-first order
    // of the fitted rows. k must be at least 1, as erase needs an element.
    for (std::size_t step = 0; step < ahead; ++step) {
        const double next = linear(beta, window);
        fit.forecast.push_back(next);
        window.erase(window.begin());
        window.push_back(next);
    }
    return fit;
}

}  // namespace defaults
