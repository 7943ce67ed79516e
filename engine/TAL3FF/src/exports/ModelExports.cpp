// The exports of single models, live statistics, tree layout and time-series
// prediction: each forwards to the engine and turns every exception into a
// status, so nothing is thrown across the boundary. The exports that take a
// model differ in the engine with random constants (ExportsRand.cpp).
#include "TAL3FF.h"

#include "Variant.h"

#include "ModelTesting.h"
#include "Population.h"
#include "RunGuard.h"
#include "Settings.h"
#include "TimeSeries.h"
#include "TreeLayout.h"

using namespace tal3ff;

namespace {

// A statistics export: read-only, never throws out.
template <class Call>
void Quietly(Call&& call) {
    try {
        call();
    } catch (...) {
    }
}

}  // namespace

extern "C" {

#if !TAL3FF_RANDOM_CONSTANTS
TAL3FF_API int32_t TestingMainFF(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly,
                                 const char* runPath, int32_t* programSize, double* results,
                                 const int32_t* chromosome) {
    // The call takes the run-state guard itself.
    return Protected([&] { return TestingMain(recordCallback, dataSetSelector, sizeOnly, runPath, programSize, results, chromosome); });
}

TAL3FF_API int32_t TestModel(const char* runPath, const char* dataPath, const int32_t* chromosome, double* fitness) {
    // The call takes the run-state guard itself.
    return Protected([&] { return TestModelMain(runPath, dataPath, chromosome, fitness); });
}

TAL3FF_API int32_t CalculateModelSize(const char* runPath, const int32_t* chromosome, int32_t* geneSizes) {
    // The call takes the run-state guard itself.
    return Protected([&] { return CalculateModelSizeMain(runPath, chromosome, geneSizes); });
}

#endif

TAL3FF_API void GetProgramSizes(int32_t count, double* averageSize, int32_t* sizes) {
    Quietly([&] { ProgramSizesOfBest(count, averageSize, sizes); });
}

TAL3FF_API void GetAllSizes(int32_t geneCount, int32_t chromosomeCount, int32_t* sizes) {
    Quietly([&] { AllSizes(geneCount, chromosomeCount, sizes); });
}

TAL3FF_API void GetAllFitnesses(int32_t count, double* fitnesses) {
    Quietly([&] { AllFitnesses(count, fitnesses); });
}

TAL3FF_API void GetBestUsage(int32_t* usage) {
    Quietly([&] { BestUsage(usage); });
}

TAL3FF_API void GetModelValues(int32_t first, int32_t last, double* values) {
    Quietly([&] { ModelValues(first, last, values); });
}

#if !TAL3FF_RANDOM_CONSTANTS
TAL3FF_API int32_t GetBestModel(int32_t* chromosome) {
    int32_t length = 0;
    Quietly([&] { length = BestModel(chromosome); });
    return length;
}

#endif

TAL3FF_API int32_t CreateTreeFF_Init(int32_t reserved, const char* runPath, const int32_t* chromosome) {
    (void)reserved;
    return Guarded([&] { return TreeLayoutInit(runPath, chromosome); });
}

TAL3FF_API int32_t CreateTreeFF(int32_t gene) {
    return Guarded([&] { return TreeLayoutGene(gene); });
}

TAL3FF_API int32_t get_NextPosition(void* record) {
    try {
        return TreeLayoutNext(record);
    } catch (...) {
        return -1;
    }
}

TAL3FF_API int32_t get_Position(int32_t level, int32_t column, void* record) {
    try {
        return TreeLayoutPosition(level, column, record);
    } catch (...) {
        return -1;
    }
}

TAL3FF_API int32_t CreateTreeFF_End(void) {
    return Guarded([] { return TreeLayoutEnd(); });
}

#if !TAL3FF_RANDOM_CONSTANTS
TAL3FF_API int32_t TimeSeriesPredictionInit(const char* runPath, int32_t nPredictions, const char* dataPath,
                                            const int32_t* chromosome) {
    return Guarded([&] { return TimeSeriesInit(runPath, nPredictions, dataPath, chromosome); });
}

#endif

TAL3FF_API int32_t TimeSeriesPrediction(int32_t embeddingDimension, int32_t nPredictions, double* values,
                                        int32_t* flags) {
    (void)embeddingDimension;  // the number of lags is the run's terminal count
    return Guarded([&] { return TimeSeriesPredict(nPredictions, values, flags); });
}

}  // extern "C"
