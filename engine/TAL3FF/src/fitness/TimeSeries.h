// Time-series prediction: the model's outputs over the training series and
// iterated one-step predictions beyond its end, each prediction fed back as
// the newest lagged input of the next (the window is data row 0).
#pragma once

#include <cstdint>

namespace tal3ff {

// Loads the run, the training records of dataPath, the user-defined function
// values and chromosome 0. 0 or the first failing step's status.
int32_t TimeSeriesInit(const char* runPath, int32_t nPredictions, const char* dataPath, const int32_t* chromosome,
                       const double* constants = nullptr);

// Writes values[j], flags[j] = 1 for every training record j the model
// computes, then values[samples + s], flags[samples + s] = 1 for each
// prediction s until one cannot be computed. At most samples + nPredictions
// entries are written (the caller's capacity), also when the run asks for
// more test samples. Frees the tables. 0, or the status of a failing step.
int32_t TimeSeriesPredict(int32_t nPredictions, double* values, int32_t* flags);

}  // namespace tal3ff
