// The exports of the engine with random constants that differ from the
// plain engine's: each takes the model's constants after its chromosome,
// forwards to the engine and turns every exception into a status.
#include "Variant.h"

#if TAL3FF_RANDOM_CONSTANTS

#include "TAL3FFRand.h"

#include "Driver.h"
#include "ModelTesting.h"
#include "RunGuard.h"
#include "TimeSeries.h"

using namespace tal3ff;

extern "C" {

// C linkage does not encode parameters, so this export has the same symbol as the plain engine's
// EvolveMainFF although it takes seedConstants as well. The #if keeps one of the two in a build,
// and a caller must use the declaration of the variant it loads.
TAL3FF_API int32_t EvolveMainFF(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                                BeforeResultsProc beforeResults, InitTestProc initTest,
                                TestUpdateScreenProc testUpdateScreen, TestEndProc testEnd,
                                double stopConditionValue, int32_t stopCondition, int32_t tries,
                                tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, int32_t reserved,
                                const char* runPath, const char* historyPath, const int32_t* seedChromosome,
                                const double* seedConstants, int32_t* recordCount) {
    (void)reserved;
    return Guarded([&] {
        // The engine takes the constants last, behind recordCount, whereas the export has them
        // right after the chromosome; the plain engine's call simply ends before them.
        return EvolveMain(initUpdateScreen, evolUpdateScreen, beforeResults, initTest, testUpdateScreen, testEnd,
                          stopConditionValue, stopCondition, tries, seedFlag, testFlag, runPath, historyPath,
                          seedChromosome, recordCount, seedConstants);
    });
}

TAL3FF_API int32_t TestingMainFF(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly,
                                 const char* runPath, int32_t* programSize, double* results,
                                 const int32_t* chromosome, const double* constants) {
    // The call takes the run-state guard itself.
    return Protected([&] {
        return TestingMain(recordCallback, dataSetSelector, sizeOnly, runPath, programSize, results, chromosome,
                           constants);
    });
}

TAL3FF_API int32_t TestModel(const char* runPath, const char* dataPath, const int32_t* chromosome,
                             const double* constants, double* fitness) {
    // The order changes on the way: fitness goes before constants in the engine's call. Protected
    // is used and not Guarded because TestModelMain takes the run-state guard itself.
    return Protected([&] { return TestModelMain(runPath, dataPath, chromosome, fitness, constants); });
}

TAL3FF_API int32_t CalculateModelSize(const char* runPath, const int32_t* chromosome, const double* constants,
                                      int32_t* geneSizes) {
    // As in TestModel, the output array goes ahead of the constants, and the guard is left to the
    // engine's function.
    return Protected([&] { return CalculateModelSizeMain(runPath, chromosome, geneSizes, constants); });
}

TAL3FF_API int32_t TimeSeriesPredictionInit(const char* runPath, int32_t nPredictions, const char* dataPath,
                                            const int32_t* chromosome, const double* constants) {
    // Guarded here, unlike the three model exports above: the guard is taken around the call and
    // not left to TimeSeriesInit.
    return Guarded([&] { return TimeSeriesInit(runPath, nPredictions, dataPath, chromosome, constants); });
}

}  // extern "C"

#endif  // TAL3FF_RANDOM_CONSTANTS
