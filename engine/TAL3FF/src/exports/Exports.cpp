// The exported functions: each forwards to the engine and turns every
// exception into a status, so nothing is thrown across the boundary. The
// engine with random constants has exports of its own (ExportsRand.cpp)
// and none of the fitness helpers.
#include "Variant.h"

#if !TAL3FF_RANDOM_CONSTANTS

#include "TAL3FF.h"

#include "Driver.h"
#include "Fitness.h"
#include "FitnessEval.h"
#include "Population.h"
#include "RunGuard.h"
#include "Settings.h"
#include "Statistics.h"

#include <new>

using namespace tal3ff;

extern "C" {

// Runs the engine inside Guarded, so an exception comes back through the return value and not as a
// throw. The reserved argument is dropped and has no effect, yet it must keep its place in the
// parameter list, since callers pass the paths and the seed behind it by position.
TAL3FF_API int32_t EvolveMainFF(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                                BeforeResultsProc beforeResults, InitTestProc initTest,
                                TestUpdateScreenProc testUpdateScreen, TestEndProc testEnd,
                                double stopConditionValue, int32_t stopCondition, int32_t tries,
                                tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, int32_t reserved,
                                const char* runPath, const char* historyPath, const int32_t* seedChromosome,
                                int32_t* recordCount) {
    (void)reserved;
    return Guarded([&] {
        return EvolveMain(initUpdateScreen, evolUpdateScreen, beforeResults, initTest, testUpdateScreen, testEnd,
                          stopConditionValue, stopCondition, tries, seedFlag, testFlag, runPath, historyPath,
                          seedChromosome, recordCount);
    });
}

// Hands its arguments on unchanged and gives -1 for any exception. Nothing the engine wrote to the
// caller's buffers before a throw is taken back here, so after -1 they may be partly filled.
TAL3FF_API int32_t CalculateFitness(TestUpdateScreenProc recordCallback, int32_t n, double* targets, double* outputs,
                                    int32_t* recordFlags, double selectionRange, double precision, double threshold,
                                    int32_t fitnessId, int32_t withParsimony, int32_t programSize,
                                    int32_t minProgramSize, int32_t maxProgramSize, double* results,
                                    const char* customFitnessText, double* modelInfo) {
    try {
        return FitnessOfOutputs(recordCallback, n, targets, outputs, recordFlags, selectionRange, precision,
                                threshold, fitnessId, withParsimony, programSize, minProgramSize, maxProgramSize,
                                results, customFitnessText, modelInfo);
    } catch (...) {
        return -1;
    }
}

TAL3FF_API double CalcularFitnessMaxima(int32_t n, double selectionRange, int32_t fitnessId, int32_t withParsimony) {
    try {
        // The tal3ff:: prefix is needed: the using directive makes the engine's function visible
        // beside this export of the same name, and a bare call could be ambiguous or come back
        // here.
        return tal3ff::CalcularFitnessMaxima(n, selectionRange, fitnessId, withParsimony);
    } catch (...) {
        return -1.0;
    }
}

TAL3FF_API double CalculateError(double target, double output, double selectionRange, double precision,
                                 int32_t* outlierFlag, int32_t* calculationErrorFlag, int32_t errorType) {
    // The engine sets these locals directly, while the caller's flag pointers may be null; they
    // are copied out only after the try block, on both paths.
    int32_t outlier = 0, calculationError = 0;
    double error = 0.0;
    try {
        error = tal3ff::CalculateError(target, output, selectionRange, precision, outlier, calculationError, errorType);
    } catch (...) {
        // The assignment to error was not reached, so 0.0 is returned, and only this flag tells
        // the failure from a record without deviation.
        calculationError = 1;
    }
    if (outlierFlag) *outlierFlag = outlier;
    if (calculationErrorFlag) *calculationErrorFlag = calculationError;
    return error;
}

TAL3FF_API int32_t CalculateStats(int32_t n, double* targets, double* outputs, double* results) {
    try {
        return tal3ff::CalculateStats(n, targets, outputs, results);
    } catch (...) {
        // The failure value is 0 here, not the -1 of CalculateFitness.
        return 0;
    }
}

TAL3FF_API double CalcularRSquare(int32_t ignored, int32_t n, int32_t* errorFlag, double* seriesA, double* seriesB) {
    int32_t flag = 0;
    // Preset for a throw: r then stays -1.0 and the flag becomes 1.
    double r = -1.0;
    try {
        r = tal3ff::CalcularRSquare(ignored, n, flag, seriesA, seriesB);
    } catch (...) {
        flag = 1;
    }
    if (errorFlag) *errorFlag = flag;
    return r;
}

}  // extern "C"

#endif  // !TAL3FF_RANDOM_CONSTANTS
