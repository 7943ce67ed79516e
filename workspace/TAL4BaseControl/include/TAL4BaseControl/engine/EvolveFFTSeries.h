#pragma once
// Time-series prediction with the current model: its outputs over the
// training series and k further steps (TimeSeriesPredictionInit and
// TimeSeriesPrediction of the engine of the run's algorithm: 0 and 1 the
// plain engine, 2 and 3 the one with random constants, which takes the
// constants), and the test on the held-out end of the series.
#include <cstdint>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

namespace EvolveFFTSeries {

// predictions and validity get n + max(k, the run's test samples when it
// tests) entries, n the training samples; true when both engine calls
// answered 0. The engine writes at most that many entries.
bool PredictTimeSeries(TAL4objs::Run& run, std::int32_t k, std::vector<double>& predictions,
                       std::vector<std::int32_t>& validity);
// The figures of the k = "set_gen#tsTestSamples" predicted steps against the
// held-out rows; fitness and R-square -11111 when a prediction failed.
bool TestTimeSeriesModel(TAL4objs::Run& run, double& fitness, double& rSquare, double& maxFitness, double& failed);

}  // namespace EvolveFFTSeries

namespace FitnessFunctionHelpers {
// The testing figures of n outputs against their targets with the run's
// fitness function, into results (TAL3FF_RESULT_COUNT values); true on success.
bool CalculateTestingFitness(TAL4objs::Run& run, std::int32_t n, std::vector<double>& targets,
                             std::vector<double>& outputs, std::vector<std::int32_t>& flags, double* results);
}  // namespace FitnessFunctionHelpers

}  // namespace TAL4BaseControl
