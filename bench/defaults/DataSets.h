#pragma once
// The benchmark's problems: real data sets that Debian's scikit-learn and
// statsmodels ship (read from their installed files), laws of the public
// symbolic-regression suites sampled here (with and without noise) and
// logic functions made here, each split the same way on every machine.
#include <cstdint>
#include <string>
#include <vector>

namespace defaults {

enum class Kind { Regression, Binary, Classification, Series, Logic };

struct Problem {
    std::string name;
    Kind kind = Kind::Regression;
    std::int32_t category = 0;          // the run's problem category
    std::vector<std::string> labels;    // inputs, then the target
    std::vector<std::vector<double>> training, testing;  // rows: inputs, then the target
    std::vector<double> series;         // time series: the whole series
    std::string source;                 // where it comes from
    // A law sampled here: solved when the testing 1 - SSE/SST exceeds
    // 0.999 (noisy: the law's own 1 - SSE/SST on the noisy targets, which
    // no model can beat by much, is what the figure is held against).
    bool law = false;
    bool noisy = false;
};

// Every problem, in the order of the table; a data file that is missing or
// malformed raises std::runtime_error naming it.
std::vector<Problem> problems();

// The split: every fourth record (the 4th, 8th, ...) is kept for testing.
// Logic problems are trained and tested on their whole truth table; a time
// series keeps its last values for testing, as the time-series template says.
bool heldOut(std::size_t record);

// Writes rows as a comma-separated file with a labels line.
void writeCsv(const std::string& path, const std::vector<std::string>& labels,
              const std::vector<std::vector<double>>& rows);
// Writes one value a line, no labels (the wizard's form of a series).
void writeSeries(const std::string& path, const std::vector<double>& values);

}  // namespace defaults
