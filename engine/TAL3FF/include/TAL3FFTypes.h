/* What the evolution engines share across their C exports: the calling
 * conventions, status codes, result slots and callback types. The plain
 * engine (TAL3FF.h) and the engine with random constants (TAL3FFRand.h)
 * declare their exports over these.
 *
 * Conventions of every export:
 * - the C calling convention; arrays are passed as the address of their
 *   first element; paths are UTF-8 texts;
 * - 16-bit booleans (tal3ff_bool16) take -1 for true;
 * - every export returns a status (0 for success, the codes below) or a
 *   value, and never throws: each failure is a status;
 * - callbacks are plain function pointers and may be null (skipped). A
 *   callback that receives a continue flag finds 1 in it; leaving 0 there
 *   asks the engine to stop.
 * - The engine keeps one run state per process: one call at a time, from
 *   one thread. The statistics of a running evolution are complete while a
 *   progress callback runs.
 *
 * Environment: QUILLMAR_ENGINE_SEED, when set to a whole number (0 to
 * 4294967295), seeds the engine's random numbers in place of the clock, so
 * that the same run file gives the same run, byte for byte.
 */
#ifndef TAL3FF_TYPES_H
#define TAL3FF_TYPES_H

#include <stdint.h>

#if defined(_WIN32)
#define TAL3FF_API __declspec(dllexport)
#else
#define TAL3FF_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t tal3ff_bool16;

/* Status codes. */
enum {
    TAL3FF_OK = 0,
    TAL3FF_STOPPED_EVOLUTION = 1,      /* the caller stopped the evolution; no testing pass ran */
    TAL3FF_STOPPED_TESTING = 2,        /* the caller stopped the testing pass */
    TAL3FF_TESTING_UNDEFINED = 3,      /* the best model gave a non-finite value on a testing record */
    TAL3FF_SCRIPT_UDF = -4,            /* the host of the user-defined functions could not be set up */
    TAL3FF_SIZE_ZERO = -3,             /* a size setting is zero (functions, head, genes, population, terminals, records) */
    TAL3FF_SETTINGS = -5,              /* the run settings or the function set could not be read */
    TAL3FF_DATA_SET = -7,              /* the data set could not be read, or holds fewer rows than its sample count */
    TAL3FF_UNKNOWN_SYMBOL = -12001,    /* the seed holds a symbol id that is not in the function set */
    TAL3FF_ALLOCATION = -12003,        /* a population or data table could not be allocated */
    TAL3FF_STOPPED_INITIAL = -12004,   /* the caller stopped the run during the initial population */
    TAL3FF_SCRIPT_HOST = -12005,       /* the script host could not be created or prepared */
    TAL3FF_NO_VIABLE_POPULATION = -12006, /* no viable initial population within the given tries */
    TAL3FF_INVALID_CHROMOSOME = -12007,   /* the seed breaks the head and tail rules */
    TAL3FF_HISTORY_WRITE = -12010,     /* the run history file could not be written */
    TAL3FF_SETTING_RANGE = -12011,     /* a setting is out of range (population, genes or head past its limit) */
    TAL3FF_BUSY = -12012,              /* another call (from whose callback this one came) holds the run state */
    TAL3FF_SCRIPT_ARITY = -12013,      /* a dynamically defined function takes more than four arguments */
    TAL3FF_SCRIPT_UDF_RUN = -6,        /* a user-defined function's script failed on a record */
    TAL3FF_SCRIPT_STOPPED = -12014,    /* a script function or the custom fitness ran past its time-out or
                                          its memory cap: stopped, and the call ended there */
    TAL3FF_OUT_OF_MEMORY = (int32_t)0x8007000E
};

/* Slots of the results array of TestingMainFF (TAL3FF_RESULT_COUNT doubles;
 * slot 0 is not written). Slots 6 to 14 are written for classification runs
 * (problem categories 1 and 3) only. */
enum {
    TAL3FF_RESULT_FITNESS = 1,              /* fitness on the chosen data set */
    TAL3FF_RESULT_RSQUARE = 2,              /* R-square; -1 when it is not a finite number */
    TAL3FF_RESULT_MAX_FITNESS = 3,          /* maximum fitness */
    TAL3FF_RESULT_CALCULATION_ERRORS = 4,   /* number of undefined records */
    TAL3FF_RESULT_ACCURACY = 5,             /* classification accuracy in percent; 0 for the others */
    TAL3FF_RESULT_CLASSIFICATION_ERROR = 6, /* classification error in percent */
    TAL3FF_RESULT_SENSITIVITY = 7,          /* in percent */
    TAL3FF_RESULT_SPECIFICITY = 8,          /* in percent */
    TAL3FF_RESULT_PPV = 9,                  /* positive predictive value in percent */
    TAL3FF_RESULT_NPV = 10,                 /* negative predictive value in percent */
    TAL3FF_RESULT_TRUE_POSITIVES = 11,
    TAL3FF_RESULT_FALSE_NEGATIVES = 12,
    TAL3FF_RESULT_FALSE_POSITIVES = 13,
    TAL3FF_RESULT_TRUE_NEGATIVES = 14,
    TAL3FF_RESULT_OUTLIERS = 15,            /* outlier records of the fitness */
    TAL3FF_RESULT_MSE = 16,                 /* mean squared error */
    TAL3FF_RESULT_RMSE = 17,                /* root mean squared error */
    TAL3FF_RESULT_MAE = 18,                 /* mean absolute error */
    TAL3FF_RESULT_RAE = 19,                 /* relative absolute error */
    TAL3FF_RESULT_RSE = 20,                 /* relative squared error */
    TAL3FF_RESULT_RRSE = 21,                /* root relative squared error */
    TAL3FF_RESULT_CORRELATION = 22,         /* correlation coefficient */
    TAL3FF_RESULT_COUNT = 23
};

/* Fitness, R-square and accuracy of a model with at least one undefined
 * record (a record on which it gives a non-finite value). */
#define TAL3FF_RESULT_UNDEFINED (-11111.0)

/* Progress of the initial population and of each generation. */
typedef void (*InitUpdateScreenProc)(double bestFitness, double averageFitness, double rSquare, double maxFitness,
                                     int32_t generation, int32_t truePositives, int32_t falseNegatives,
                                     int32_t falsePositives, int32_t trueNegatives, int32_t* continueFlag);
typedef InitUpdateScreenProc EvolUpdateScreenProc;
typedef void (*BeforeResultsProc)(void);
typedef void (*InitTestProc)(void);
/* Once per testing record: record index, model output, 0, continue flag. */
typedef void (*TestUpdateScreenProc)(int32_t record, double output, int32_t errorFlag, int32_t* continueFlag);
/* Testing fitness, accuracy (classification) or R-square (others), maximum fitness. */
typedef void (*TestEndProc)(double testingFitness, double secondStatistic, double maxFitness);

/* Once per record of TestingMainFF: record index, value (0/1 in
 * classification), errorFlag (1 when the record is undefined), continue flag. */
typedef void (*TestRecordProc)(int32_t record, double value, int32_t errorFlag, int32_t* continueFlag);

#ifdef __cplusplus
}
#endif

#endif /* TAL3FF_TYPES_H */
