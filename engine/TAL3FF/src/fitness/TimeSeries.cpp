/*
 * Runs one time-series model over its training records and then forecasts by feeding each
 * prediction back as the newest value of a sliding window. TimeSeriesInit loads the model into the
 * shared run state and population, and TimeSeriesPredict refuses to work on anything else loaded
 * there. A completed prediction frees the population, so the next one needs a new TimeSeriesInit.
 */
#include "TimeSeries.h"

#include "Karva.h"
#include "ModelTesting.h"
#include "Population.h"
#include "ScriptFunctions.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tal3ff {

namespace {

// An undefined result leaves the caller's value as it was and only sets the flag to 0. Either
// array may be null.
void Put(double* values, int32_t* flags, int32_t at, double value, int32_t flag) {
    if (values != nullptr && flag == 1) values[at] = value;
    if (flags != nullptr) flags[at] = flag;
}

// Evaluates every gene of chromosome 0 on record 0 and links them; false
// when a value is not finite or a script fails.
bool PredictWindow(double& output) {
    Population& p = population;
    p.isErrorFree[0] = 1;
    for (int32_t g = 0; g < p.G && p.isErrorFree[0] != 0; ++g) {
        DecodeGene(0, g);
        EvaluateGeneForCall(0, g, 0);
    }
    if (p.isErrorFree[0] == 0) return false;
    // Linking can clear the error mark as well, hence the second test after it.
    LinkGenes(0, 0, runState.linkingFunction);
    if (p.isErrorFree[0] == 0) return false;
    output = p.modelOutput(0, 0);
    return true;
}

}  // namespace

int32_t TimeSeriesInit(const char* runPath, int32_t nPredictions, const char* dataPath, const int32_t* chromosome,
                       const double* constants) {
    (void)nPredictions;  // the predictions use only the window row
    int32_t status = LoadSingleModel(runPath, dataPath, chromosome, SingleModelUse::TimeSeries, constants);
    if (status == StatusOk) status = CheckScriptArities();
    if (status == StatusOk) status = LoadUdfValues(kCategoryTimeSeries);
    if (status != StatusOk) {
        FreePopulation();
        return status;
    }
    runState.bestIndex = 0;
    return StatusOk;
}

int32_t TimeSeriesPredict(int32_t nPredictions, double* values, int32_t* flags) {
    RunState& s = runState;
    Population& p = population;
    if (LoadedSingleModel() != SingleModelUse::TimeSeries) return StatusAllocation;
    ScriptSession scripts;
    if (UsesScriptFunctions()) {
        const int32_t status = scripts.StartHostOnly();
        if (status != StatusOk) return status;
    }
    const int32_t samples = s.sampleCount;
    const int32_t n = s.terminalCount;
    const int32_t capacity = std::max(nPredictions, 0);
    // A testing run makes at most tsTestSamples predictions, others as many as asked: 10 asked
    // with 4 test samples gives 4. The caller's arrays need room for samples + count entries.
    const int32_t count = std::min(s.tsIsTesting == 1 ? std::max(s.tsTestSamples, 0) : capacity, capacity);

    // The training series: each record judged by itself.
    std::vector<uint8_t> defined(static_cast<size_t>(samples), 1);
    // Genes form the outer loop so that each is decoded once for all records.
    for (int32_t g = 0; g < p.G; ++g) {
        DecodeGene(0, g);
        for (int32_t j = 0; j < samples; ++j) {
            if (defined[static_cast<size_t>(j)] == 0) continue;
            // Chromosome 0 has a single error mark for all records, so it is reset before each one
            // and the outcome is kept in defined.
            p.isErrorFree[0] = 1;
            if (!EvaluateGeneForCall(0, g, j)) defined[static_cast<size_t>(j)] = 0;
        }
    }
    for (int32_t j = 0; j < samples; ++j) {
        p.isErrorFree[0] = 1;
        if (defined[static_cast<size_t>(j)] != 0) LinkGenes(0, j, s.linkingFunction);
        const bool ok = defined[static_cast<size_t>(j)] != 0 && p.isErrorFree[0] != 0;
        Put(values, flags, j, p.modelOutput(j, 0), ok ? 1 : 0);
    }

    // The predictions: the window slides by one value each time.
    double newest = samples > 0 ? p.modelOutput(samples - 1, 0) : 0.0;
    // The first shift reads the last training row, later ones the window itself. The window is row
    // 0 and overwrites that record, so the training pass has to be finished by now.
    const double* previous = samples > 0 ? s.dataRow(samples - 1) : s.dataRow(0);
    double* window = s.dataRow(0);
    for (int32_t step = 0; step < count; ++step) {
        // Ascending order makes the shift work in place. With n = 3, a last row 5, 6, 7 and newest
        // 8 give 6, 7, 8; a prediction of 9 then gives 7, 8, 9.
        for (int32_t j = 1; j < n; ++j) window[j - 1] = previous[j];
        window[n - 1] = newest;
        previous = window;
        // Has to come after the shift and before the evaluation, or the model would see UDF values
        // of the previous window.
        const int32_t status = RecomputeUdfValuesFromText();
        if (status != StatusOk) return status;
        double output = 0.0;
        // Later steps would need this output, so the forecast ends here. The remaining values and
        // flags stay as the caller passed them, and the status is still StatusOk.
        if (!PredictWindow(output)) break;
        Put(values, flags, samples + step, output, 1);
        newest = output;
    }
    FreePopulation();
    return StatusOk;
}

}  // namespace tal3ff
