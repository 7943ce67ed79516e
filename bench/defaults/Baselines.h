#pragma once
// The classical models the evolved ones are held against: ordinary least
// squares (linear and quadratic), a maximum-likelihood logistic regression, an autoregression
// AR(k) forecast as the Predictions view forecasts, and the measures
// (1 - SSE/SST, the area under the ROC curve, accuracy).
#include <cstddef>
#include <vector>

namespace defaults {

using Rows = std::vector<std::vector<double>>;  // inputs only

// 1 - SSE/SST about the targets' own mean; NaN when an output is not finite.
double explained(const std::vector<double>& target, const std::vector<double>& output);
// Area under the ROC curve of scores against 0/1 targets (ties count half);
// a non-finite score ranks below every finite one.
double auc(const std::vector<double>& target, const std::vector<double>& score);
// Share of records whose probability (>= 0.5 is class 1) names the target.
double accuracy(const std::vector<double>& target, const std::vector<double>& probability);

// Least squares with an intercept: the coefficients (intercept first); a
// ridge (on the standardised slopes, per record) keeps an underdetermined
// fit solvable.
std::vector<double> leastSquares(const Rows& x, const std::vector<double>& y, double ridge = 0);
// The inputs of a quadratic model: the inputs, then every product of two
// (squares included).
std::vector<double> quadraticTerms(const std::vector<double>& row);
// Logistic regression by Newton's method on the log-likelihood (with a
// ridge of 1e-6 on the slopes, so that separable data keeps finite
// coefficients); intercept first.
std::vector<double> logistic(const Rows& x, const std::vector<double>& y);
double linear(const std::vector<double>& beta, const std::vector<double>& row);
double logit(const std::vector<double>& beta, const std::vector<double>& row);  // the probability

// Autoregression of order k fitted on `series` by least squares: the
// one-step outputs on the training windows (targets series[k..]) and the
// `ahead` values after the series forecast from its own forecasts.
struct ArFit {
    std::vector<double> targets, outputs, forecast;
};
ArFit autoregression(const std::vector<double>& series, std::size_t k, std::size_t ahead);
// The order from 1 to `most` with the least Akaike criterion.
std::size_t akaikeOrder(const std::vector<double>& series, std::size_t most);

}  // namespace defaults
