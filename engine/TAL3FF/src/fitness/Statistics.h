// Statistics and error measures: R-square and correlation of outputs against
// targets, the error measures, the confusion counts and rates of a
// classifier, and the population averages reported during evolution.
//
// Targets are read as targets[i * targetStride] so that the target column of
// the data rows can be passed directly; outputs are contiguous.
#pragma once

#include "TAL3FFTypes.h"

#include <cstddef>
#include <cstdint>

namespace tal3ff {

// Slots of the results array, as the exports' header names them.
enum ResultSlot : int32_t {
    kResultFitness = TAL3FF_RESULT_FITNESS,
    kResultRSquare = TAL3FF_RESULT_RSQUARE,
    kResultMaxFitness = TAL3FF_RESULT_MAX_FITNESS,
    kResultCalculationErrors = TAL3FF_RESULT_CALCULATION_ERRORS,
    kResultAccuracy = TAL3FF_RESULT_ACCURACY,
    kResultClassificationError = TAL3FF_RESULT_CLASSIFICATION_ERROR,
    kResultSensitivity = TAL3FF_RESULT_SENSITIVITY,
    kResultSpecificity = TAL3FF_RESULT_SPECIFICITY,
    kResultPpv = TAL3FF_RESULT_PPV,
    kResultNpv = TAL3FF_RESULT_NPV,
    kResultTruePositives = TAL3FF_RESULT_TRUE_POSITIVES,
    kResultFalseNegatives = TAL3FF_RESULT_FALSE_NEGATIVES,
    kResultFalsePositives = TAL3FF_RESULT_FALSE_POSITIVES,
    kResultTrueNegatives = TAL3FF_RESULT_TRUE_NEGATIVES,
    kResultOutliers = TAL3FF_RESULT_OUTLIERS,
    kResultMse = TAL3FF_RESULT_MSE,
    kResultRmse = TAL3FF_RESULT_RMSE,
    kResultMae = TAL3FF_RESULT_MAE,
    kResultRae = TAL3FF_RESULT_RAE,
    kResultRse = TAL3FF_RESULT_RSE,
    kResultRrse = TAL3FF_RESULT_RRSE,
    kResultCorrelation = TAL3FF_RESULT_CORRELATION,
    kResultCount = TAL3FF_RESULT_COUNT,
};

struct ConfusionCounts {
    int32_t truePositives = 0;
    int32_t trueNegatives = 0;
    int32_t falsePositives = 0;
    int32_t falseNegatives = 0;
};

// Confusion counts over n records (positive: target exactly 1.0, negative:
// exactly 0.0); only records marked non-zero in definedRecords when it is not null.
ConfusionCounts CountConfusion(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                               const uint8_t* definedRecords);

// Pearson r from the sums of two series over n records (a: targets, b:
// outputs); false when undefined (a constant series). v >= 1 - 1e-15 is not rounded here.
bool CorrelationFromSums(double n, double sa, double sb, double saa, double sbb, double sab, double& r);

// r of two series; -1 with errorFlag 1 when undefined (n 0, a constant series, not finite).
double CorrelationOfSeries(int32_t n, int32_t& errorFlag, const double* a, const double* b);
// r squared of two series; -1 with errorFlag 1 when undefined.
double RSquareOfSeries(int32_t n, int32_t& errorFlag, const double* a, const double* b);
// r of outputs against targets over n records; 0 with success false when undefined.
double CorrelationOfModel(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                          bool& success);
// r squared of outputs against targets; 0 with success false when undefined.
double RSquareOfModel(const double* targets, std::size_t targetStride, const double* outputs, int32_t n,
                      bool& success);

// Sum of the fitnesses of the error-free chromosomes divided by the population size.
double AverageFitness(const double* fitnesses, const uint8_t* errorFree, int32_t populationSize);
// Sum of all per-gene program sizes (populationSize * genes, row by row) divided by the population size.
double AverageProgramSize(const int32_t* programSizes, int32_t populationSize, int32_t genes);
// (TP + TN) * 100 / records, the training accuracy in percent.
double AccuracyPercent(const ConfusionCounts& counts, int32_t records);

// The six percentages of a tested classifier; an empty class gives a non-finite rate.
struct ClassificationRates {
    double testingAccuracy = 0.0;       // (TP + TN) / N * 100
    double classificationError = 0.0;   // (FP + FN) / N * 100
    double sensitivity = 0.0;           // TP / (TP + FN) * 100
    double specificity = 0.0;           // TN / (TN + FP) * 100
    double positivePredictiveValue = 0.0;  // TP / (TP + FP) * 100
    double negativePredictiveValue = 0.0;  // TN / (TN + FN) * 100
};
ClassificationRates ClassificationPercentages(const ConfusionCounts& counts, int32_t records);

// Error measures of a tested model (no denominator guarded).
struct ErrorStatistics {
    double mse = 0.0, rmse = 0.0, mae = 0.0, rse = 0.0, rrse = 0.0, rae = 0.0, correlation = 0.0;
};
ErrorStatistics ModelErrorStatistics(const double* targets, std::size_t targetStride, const double* outputs,
                                     int32_t n, double targetMean);

// Fills results[2], [16]..[22] from two series (mean from the targets).
void OutputStatistics(const double* targets, const double* outputs, int32_t n, double* results);

// Error of one prediction under error type 0..3 (else the absolute error); sets both flags.
double CalculateError(double target, double output, double selectionRange, double precision, int32_t& outlierFlag,
                      int32_t& calculationErrorFlag, int32_t errorType);
// The export's computation: OutputStatistics; always 0.
int32_t CalculateStats(int32_t n, const double* targets, const double* outputs, double* results);
// The export's computation: RSquareOfSeries (the first argument is not read).
double CalcularRSquare(int32_t ignored, int32_t n, int32_t& errorFlag, const double* a, const double* b);

// ---------------------------------------------------------------------------
// Over the run state (runState) and the population store (population); the
// model is the chromosome at runState.bestIndex, over all loaded records.

// averageFitness, averageProgramSize, rSquare (-1 when undefined) and, in
// categories 1 and 3, the confusion counts and accuracy.
void RunStatistics();
// rSquare and, in categories 1 and 3, the counts over defined records and the six percentages.
void TestingClassificationStatistics();
// MSE, RMSE, MAE, RSE, RRSE, RAE and the correlation coefficient of the model.
void TestingErrorStatistics(double* mse, double* rmse, double* mae, double* rse, double* rrse, double* rae,
                            double* correlation);

}  // namespace tal3ff
