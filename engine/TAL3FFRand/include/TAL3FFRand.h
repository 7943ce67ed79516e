/* The evolution engine with random numerical constants: plain C exports.
 *
 * The engine of TAL3FF.h with a Dc domain in every gene: conventions,
 * status codes, result slots and callback types are those of
 * TAL3FFTypes.h. Every export that evaluates or sizes a model takes the
 * model's constants after its chromosome.
 *
 * Chromosomes cross the exports as G x (H + 2T) caller codes, gene after
 * gene, each gene its head (H), its tail (T) and its Dc (T): functions are
 * their function-set idx, input k is -1 - k, TAL3FFRAND_PLACEHOLDER ("?")
 * stands for a constant in head and tail, and TAL3FFRAND_CONSTANT(k) in the
 * Dc names constant k of the gene. The constants are G x N doubles (N =
 * set_ncs#NCnumconsts), gene after gene: constant k of gene g at g * N + k.
 * The placeholders of a gene's expression take the gene's Dc elements in
 * order, level by level and left to right.
 *
 * A model whose codes match no symbol or break the regions (a constant in
 * head or tail, a function in a tail, anything but a constant in a Dc)
 * answers TAL3FF_INVALID_CHROMOSOME. An evolution of a run with fewer than
 * one constant per gene, or with whole-number bounds the wrong way round,
 * answers TAL3FF_SETTING_RANGE before anything is evolved.
 *
 * A file that binds both engines at run time declares the function types
 * alone: it defines TAL3FFRAND_TYPES_ONLY before including this header
 * (the exports share their names with those of TAL3FF.h).
 */
#ifndef TAL3FFRAND_TYPES_H
#define TAL3FFRAND_TYPES_H

#include "TAL3FFTypes.h"

#define TAL3FFRAND_PLACEHOLDER (-40000)
#define TAL3FFRAND_CONSTANT(k) (-50000 - (k))

#ifdef __cplusplus
extern "C" {
#endif

/* An evolution run as TAL3FF's EvolveMainFF; seedConstants go with
 * seedChromosome when seedFlag is -1. The run history records carry the
 * constants: after the outputs of a record, when N > 0, G x N items of 16
 * bytes (int32 gene, int32 constant index, double value). */
typedef int32_t TAL3FFRand_EvolveMainFF(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                                        BeforeResultsProc beforeResults, InitTestProc initTest,
                                        TestUpdateScreenProc testUpdateScreen, TestEndProc testEnd,
                                        double stopConditionValue, int32_t stopCondition, int32_t tries,
                                        tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, int32_t reserved,
                                        const char* runPath, const char* historyPath, const int32_t* seedChromosome,
                                        const double* seedConstants, int32_t* recordCount);

/* TAL3FF's TestingMainFF with the model's constants; programSize is the sum
 * of the gene sizes (the Dc is no part of them). */
typedef int32_t TAL3FFRand_TestingMainFF(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly,
                                         const char* runPath, int32_t* programSize, double* results,
                                         const int32_t* chromosome, const double* constants);

typedef int32_t TAL3FFRand_TestModel(const char* runPath, const char* dataPath, const int32_t* chromosome,
                                     const double* constants, double* fitness);

typedef int32_t TAL3FFRand_CalculateModelSize(const char* runPath, const int32_t* chromosome, const double* constants,
                                              int32_t* geneSizes);

/* The tree layout of TAL3FF, for a chromosome whose head and tail may hold
 * TAL3FFRAND_CONSTANT(k) codes (the Dc is not read): such a leaf is a node
 * of kind 3 whose terminal field holds the code. */
typedef int32_t TAL3FFRand_CreateTreeFF_Init(int32_t reserved, const char* runPath, const int32_t* chromosome);
typedef int32_t TAL3FFRand_CreateTreeFF(int32_t gene);
typedef int32_t TAL3FFRand_get_NextPosition(void* record);
typedef int32_t TAL3FFRand_get_Position(int32_t level, int32_t column, void* record);
typedef int32_t TAL3FFRand_CreateTreeFF_End(void);

typedef int32_t TAL3FFRand_TimeSeriesPredictionInit(const char* runPath, int32_t nPredictions, const char* dataPath,
                                                    const int32_t* chromosome, const double* constants);
typedef int32_t TAL3FFRand_TimeSeriesPrediction(int32_t embeddingDimension, int32_t nPredictions, double* values,
                                                int32_t* flags);

/* Statistics of a running evolution, as in TAL3FF. */
typedef void TAL3FFRand_GetProgramSizes(int32_t count, double* averageSize, int32_t* sizes);
typedef void TAL3FFRand_GetAllSizes(int32_t geneCount, int32_t chromosomeCount, int32_t* sizes);
typedef void TAL3FFRand_GetAllFitnesses(int32_t count, double* fitnesses);
typedef void TAL3FFRand_GetBestUsage(int32_t* usage);
typedef void TAL3FFRand_GetModelValues(int32_t first, int32_t last, double* values);

#ifdef __cplusplus
}
#endif

#endif /* TAL3FFRAND_TYPES_H */

#if !defined(TAL3FFRAND_TYPES_ONLY) && !defined(TAL3FFRAND_H)
#define TAL3FFRAND_H

#ifdef __cplusplus
extern "C" {
#endif

TAL3FF_API TAL3FFRand_EvolveMainFF EvolveMainFF;
TAL3FF_API TAL3FFRand_TestingMainFF TestingMainFF;
TAL3FF_API TAL3FFRand_TestModel TestModel;
TAL3FF_API TAL3FFRand_CalculateModelSize CalculateModelSize;
TAL3FF_API TAL3FFRand_CreateTreeFF_Init CreateTreeFF_Init;
TAL3FF_API TAL3FFRand_CreateTreeFF CreateTreeFF;
TAL3FF_API TAL3FFRand_get_NextPosition get_NextPosition;
TAL3FF_API TAL3FFRand_get_Position get_Position;
TAL3FF_API TAL3FFRand_CreateTreeFF_End CreateTreeFF_End;
TAL3FF_API TAL3FFRand_TimeSeriesPredictionInit TimeSeriesPredictionInit;
TAL3FF_API TAL3FFRand_TimeSeriesPrediction TimeSeriesPrediction;
TAL3FF_API TAL3FFRand_GetProgramSizes GetProgramSizes;
TAL3FF_API TAL3FFRand_GetAllSizes GetAllSizes;
TAL3FF_API TAL3FFRand_GetAllFitnesses GetAllFitnesses;
TAL3FF_API TAL3FFRand_GetBestUsage GetBestUsage;
TAL3FF_API TAL3FFRand_GetModelValues GetModelValues;

#ifdef __cplusplus
}
#endif

#endif /* TAL3FFRAND_H */
