/* The reference evolution engine: plain C exports. Conventions, status
 * codes, result slots and callback types: TAL3FFTypes.h. */
#ifndef TAL3FF_H
#define TAL3FF_H

#include "TAL3FFTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One evolution run of the run file at runPath; writes the run history file
 * at historyPath. stopCondition: 0 generation >= trunc(stopConditionValue),
 * 1 best fitness, 2 R-square, 3 maximum fitness, 4 accuracy reaches the value;
 * any other value: only the continue flag ends the run. tries: random initial
 * populations to try (0: no limit). seedFlag -1: start from seedChromosome
 * (caller symbol ids, chromosome-length entries). testFlag non-zero: test the
 * best model on the testing set. reserved is not read. recordCount receives
 * the number of history records when the evolution loop ran. */
TAL3FF_API int32_t EvolveMainFF(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                                BeforeResultsProc beforeResults, InitTestProc initTest,
                                TestUpdateScreenProc testUpdateScreen, TestEndProc testEnd,
                                double stopConditionValue, int32_t stopCondition, int32_t tries,
                                tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, int32_t reserved,
                                const char* runPath, const char* historyPath, const int32_t* seedChromosome,
                                int32_t* recordCount);

/* Fitness of given outputs: results[1] fitness, results[3] maximum fitness,
 * results[15] outliers (added to). 0, or -1 for an unsupported id, a stop
 * asked by recordCallback, or a failed custom fitness function. */
TAL3FF_API int32_t CalculateFitness(TestUpdateScreenProc recordCallback, int32_t n, double* targets, double* outputs,
                                    int32_t* recordFlags, double selectionRange, double precision, double threshold,
                                    int32_t fitnessId, int32_t withParsimony, int32_t programSize,
                                    int32_t minProgramSize, int32_t maxProgramSize, double* results,
                                    const char* customFitnessText, double* modelInfo);

/* Maximum fitness of a fitness id for n records (withParsimony 1 maps the id
 * to its parsimony variant). */
TAL3FF_API double CalcularFitnessMaxima(int32_t n, double selectionRange, int32_t fitnessId, int32_t withParsimony);

/* Error of one prediction under error type 0..3 (else the absolute error). */
TAL3FF_API double CalculateError(double target, double output, double selectionRange, double precision,
                                 int32_t* outlierFlag, int32_t* calculationErrorFlag, int32_t errorType);

/* R-square, the error measures and the correlation of two series into
 * results[2] and results[16..22]. Always 0. */
TAL3FF_API int32_t CalculateStats(int32_t n, double* targets, double* outputs, double* results);

/* R-square of two series; -1 with *errorFlag 1 when undefined. */
TAL3FF_API double CalcularRSquare(int32_t ignored, int32_t n, int32_t* errorFlag, double* seriesA, double* seriesB);

/* ---- Single models -------------------------------------------------------
 * These exports load the run file themselves and replace the run state; from
 * inside a callback of a running EvolveMainFF or TestingMainFF they return
 * TAL3FF_BUSY and change nothing. */


/* Tests chromosome (caller symbol ids, chromosome-length entries) on the
 * training set (dataSetSelector 1) or the testing set (any other value).
 * results receives slots 1..22 of the results array (TAL3FF_RESULT_COUNT
 * doubles, the TAL3FF_RESULT_ slots above); slot 0 is not written. sizeOnly: callers pass 0. A stop through the callback returns
 * 0 with programSize and results untouched. -12007 for a chromosome that
 * breaks the head and tail rules or holds an unknown id. */
TAL3FF_API int32_t TestingMainFF(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly,
                                 const char* runPath, int32_t* programSize, double* results, const int32_t* chromosome);

/* Fitness of chromosome on the training set of the run file at dataPath,
 * with the settings of runPath. */
TAL3FF_API int32_t TestModel(const char* runPath, const char* dataPath, const int32_t* chromosome, double* fitness);

/* Program size of every gene of chromosome into geneSizes (genes entries). */
TAL3FF_API int32_t CalculateModelSize(const char* runPath, const int32_t* chromosome, int32_t* geneSizes);

/* ---- Statistics of a running evolution ---------------------------------------
 * Read-only; they answer from inside the progress callbacks and write nothing
 * when no population exists. Counts beyond the live arrays are cut to them. */

/* Gene sizes of chromosome 0 (at most count) and the population's average program size. */
TAL3FF_API void GetProgramSizes(int32_t count, double* averageSize, int32_t* sizes);
/* Per chromosome (at most chromosomeCount) the sum of its first geneCount gene sizes. */
TAL3FF_API void GetAllSizes(int32_t geneCount, int32_t chromosomeCount, int32_t* sizes);
/* The first count fitnesses. */
TAL3FF_API void GetAllFitnesses(int32_t count, double* fitnesses);
/* Terminal-usage counts of the best chromosome (one per terminal). */
TAL3FF_API void GetBestUsage(int32_t* usage);
/* values[k] := output of the best chromosome for record first + k, first..last;
 * only records that exist are written. */
TAL3FF_API void GetModelValues(int32_t first, int32_t last, double* values);
/* The best chromosome as caller symbol ids; returns the chromosome length, 0
 * without a population. */
TAL3FF_API int32_t GetBestModel(int32_t* chromosome);

/* ---- Expression-tree layout ---------------------------------------------------
 * CreateTreeFF_Init once, then per gene CreateTreeFF and get_NextPosition
 * until it returns -1, then CreateTreeFF_End. A record is 40 bytes:
 * int32 gene, int32 kind (1 leaf, 2 function, -1 no node), int32 function
 * symbol id (-1 for a leaf), int32 terminal symbol id (-1 for a function),
 * float x (neighbouring leaves 2 apart), float level, 4 floats x of the first
 * four children (-10000 where there is none). A position without a node
 * gets only its kind. */
TAL3FF_API int32_t CreateTreeFF_Init(int32_t reserved, const char* runPath, const int32_t* chromosome);
TAL3FF_API int32_t CreateTreeFF(int32_t gene);
TAL3FF_API int32_t get_NextPosition(void* record);
TAL3FF_API int32_t get_Position(int32_t level, int32_t column, void* record);
TAL3FF_API int32_t CreateTreeFF_End(void);

/* ---- Time-series prediction ---------------------------------------------------
 * TimeSeriesPredictionInit, then (when it returned 0) TimeSeriesPrediction
 * once. values and flags have room for train_Samples + nPredictions entries
 * and are passed zeroed; a flag of 1 marks a value written. At most that many
 * entries are written, also when the run asks for more test samples. */
TAL3FF_API int32_t TimeSeriesPredictionInit(const char* runPath, int32_t nPredictions, const char* dataPath,
                                            const int32_t* chromosome);
TAL3FF_API int32_t TimeSeriesPrediction(int32_t embeddingDimension, int32_t nPredictions, double* values,
                                        int32_t* flags);

#ifdef __cplusplus
}
#endif

#endif /* TAL3FF_H */
