/*
 * Turns run state or caller arrays into a FitnessRequest and hands it to ComputeFitness, then
 * stores what comes back. PopulationFitness scores the chromosomes in turn and tracks the best in
 * runState; ModelFitness later reads that bestIndex, so it must be set before the call.
 * FitnessOfOutputs works on the caller's arrays but still passes through runState for the
 * parsimony terms. Fitness id 13 leaves this path at each entry and goes to the script functions.
 */
#include "FitnessEval.h"

#include "CustomFitness.h"
#include "Fitness.h"
#include "Population.h"
#include "ScriptFunctions.h"
#include "Settings.h"
#include "Statistics.h"

#include <cmath>

namespace tal3ff {

// The request borrows pointers into runState.data and the population, so it is valid only while
// both stay allocated and unmoved. Targets start terminalCount values into the data and repeat
// every dataStride: with 4 terminals and a stride of 5, record 2 has its target at index 4 + 2 * 5
// = 14.
FitnessRequest RunFitnessRequest(FitnessSetting setting, int32_t chromosome) {
    const RunState& s = runState;
    Population& p = population;
    FitnessRequest r;
    r.setting = setting;
    r.fitnessId = s.fitnessId;
    r.n = s.sampleCount;
    r.targets = s.data.data() + s.terminalCount;
    r.targetStride = static_cast<size_t>(s.dataStride);
    r.outputs = p.modelOutputs.empty() ? nullptr : p.outputsOf(chromosome);
    r.selectionRange = s.selectionRange;
    r.precision = s.precision;
    r.threshold = s.threshold;
    r.targetMean = s.targetMean;
    r.errorFree = p.isErrorFree[static_cast<size_t>(chromosome)] != 0;
    r.programSize = p.programSize(chromosome);
    r.minProgramSize = s.minProgramSize;
    r.maxProgramSize = s.maxProgramSize;
    r.parsimonyWeight = s.parsimonyWeight;
    r.rawMaxFitness = s.rawMaxFitness;
    return r;
}

namespace {

struct HookContext {
    FitnessRecordProc callback;
};

bool recordHook(void* context, int32_t record) {
    auto* c = static_cast<HookContext*>(context);
    // Preset to 1 so that a callback which does not write the flag lets the pass go on.
    int32_t keepGoing = 1;
    c->callback(record, 0.0, 0, &keepGoing);
    return keepGoing != 0;
}

// Fitness id 13 of CalculateFitness: the user's script over the given arrays.
int32_t CustomFitnessOfOutputs(int32_t n, const double* targets, const double* outputs, int32_t* recordFlags,
                               double threshold, int32_t minProgramSize, int32_t maxProgramSize, double* results,
                               const char* customFitnessText, const double* modelInfo) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) sum += targets[i];
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (int32_t i = 0; i < n; ++i) squares += (targets[i] - mean) * (targets[i] - mean);
    // With 0/1 targets the sum counts the ones, and this picks the larger class. For n = 10, a sum
    // of 3 is below 5 and becomes 7, while a sum of 7 stays. If one class holds every record the
    // value reaches n and is set to 0.
    double classCount = sum;
    if (classCount < static_cast<double>(n / 2)) classCount = static_cast<double>(n) - classCount;
    if (classCount == static_cast<double>(n)) classCount = 0.0;
    int32_t info[3] = {0, 0, 0};
    // A null modelInfo leaves the three values at 0. Others are cut toward zero, 2.9 to 2, and a
    // non-finite or too large one becomes 0, because converting it to int32_t would be undefined.
    for (int i = 0; i < 3 && modelInfo; ++i) {
        const double v = std::trunc(modelInfo[i]);
        info[i] = std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    }
    int32_t errorFlag = 0;
    const double f = OutputsCustomFitness(targets, outputs, n, errorFlag, mean, squares, threshold, classCount,
                                          customFitnessText ? customFitnessText : "", "JScript", ScriptTimeout(),
                                          info, minProgramSize, maxProgramSize);
    // A failed script still leaves its mark in the caller's arrays: the fitness slot takes the
    // undefined value and the first record flag, if there is one, is cleared.
    if (errorFlag == 1) {
        results[kResultFitness] = TAL3FF_RESULT_UNDEFINED;
        if (recordFlags && n > 0) recordFlags[0] = 0;
        return -1;
    }
    results[kResultFitness] = ClampFitness(f);
    return 0;
}

}  // namespace

void PopulationFitness() {
    RunState& s = runState;
    Population& p = population;
    if (s.fitnessId == kCustomFitnessId) {
        PopulationCustomFitness();
        // Rounding waits until the custom fitness has been computed; done earlier, it would hand
        // the script outputs already reduced by the threshold.
        if (isClassification(s.problemCategory))
            for (int32_t c = 0; c < p.C; ++c) RoundOutputs(c);
        return;
    }
    s.bestIndex = 0;
    s.bestFitness = 0.0;
    for (int32_t c = 0; c < p.C; ++c) {
        FitnessResult r = ComputeFitness(RunFitnessRequest(FitnessSetting::Population, c));
        // An id outside the catalogue: the message is written once and the
        // fitness array is left as it is.
        if (r.status == FitnessStatus::UnknownId || r.status == FitnessStatus::Custom) return;
        p.fitnesses[static_cast<size_t>(c)] = r.fitness;
        // Fitness is never negative, so starting from 0 with <= lets even a zero fitness be
        // selected. Fitnesses 0, 5, 5 give bestIndex 2, and a population of zeros gives the last
        // chromosome.
        if (s.bestFitness <= r.fitness) {
            s.bestFitness = r.fitness;
            s.bestIndex = c;
        }
    }
}

void ModelFitness(int32_t* outlierCount) {
    const int32_t k = runState.bestIndex;
    if (runState.fitnessId == kCustomFitnessId) {
        ModelCustomFitness(k);
        if (isClassification(runState.problemCategory)) RoundOutputs(k);
        return;
    }
    FitnessRequest request = RunFitnessRequest(FitnessSetting::Model, k);
    request.definedRecords = population.isDefined.data();
    FitnessResult r = ComputeFitness(request);
    // Any other status leaves both the stored fitness and the caller's outlier count as they were.
    if (r.status != FitnessStatus::Ok) return;
    if (outlierCount) *outlierCount += r.outliers;
    population.fitnesses[static_cast<size_t>(k)] = r.fitness;
}

int32_t FitnessOfOutputs(FitnessRecordProc recordCallback, int32_t n, const double* targets, double* outputs,
                         int32_t* recordFlags, double selectionRange, double precision, double threshold,
                         int32_t fitnessId, int32_t withParsimony, int32_t programSize, int32_t minProgramSize,
                         int32_t maxProgramSize, double* results, const char* customFitnessText,
                         const double* modelInfo) {
    // Must run before the request is filled: for a parsimony id it writes the raw maximum and
    // weight to runState, and they are read back from there below.
    results[kResultMaxFitness] = CalcularFitnessMaxima(n, selectionRange, fitnessId, withParsimony);
    FitnessRequest r;
    r.setting = FitnessSetting::Outputs;
    r.fitnessId = fitnessId;
    r.n = n;
    r.targets = targets;
    r.targetStride = 1;
    r.outputs = outputs;
    r.selectionRange = selectionRange;
    r.precision = precision;
    r.threshold = threshold;
    r.recordFlags = recordFlags;
    // The context lives on the stack, which is enough because the hook is called only during
    // ComputeFitness. The hook is installed only for a non-null callback, since recordHook calls
    // it without checking.
    HookContext context{recordCallback};
    if (recordCallback) {
        r.recordHook = recordHook;
        r.hookContext = &context;
    }
    r.programSize = programSize;
    r.minProgramSize = minProgramSize;
    r.maxProgramSize = maxProgramSize;
    r.parsimonyWeight = runState.parsimonyWeight;
    r.rawMaxFitness = runState.rawMaxFitness;
    FitnessResult result = ComputeFitness(r);
    if (result.status == FitnessStatus::Custom)
        return CustomFitnessOfOutputs(n, targets, outputs, recordFlags, threshold, minProgramSize, maxProgramSize,
                                      results, customFitnessText, modelInfo);
    if (result.status != FitnessStatus::Ok) return -1;
    results[kResultFitness] = result.fitness;
    // Outliers are added to the slot while the fitness replaces its own, so the caller must set
    // the outlier slot before the call.
    results[kResultOutliers] += static_cast<double>(result.outliers);
    return 0;
}

}  // namespace tal3ff
