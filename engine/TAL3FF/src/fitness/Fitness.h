// Fitness functions: the catalogue of measures 0..66 that turn a model's
// outputs on a set of records into one number, never negative, larger for a
// better model, with a known maximum.
//
// Ids 0..33 are the plain measures; 34..66 their parsimony-pressure variants
// (34..46 are 0..12, 47..66 are 14..33), which add a small bonus for short
// programs. Id 13 is the user's custom fitness script, computed elsewhere.
//
// One measure is computed in three settings that differ in a few details
// (record filters, outliers, zero thresholds, the zero-target rule of 34 and
// 35): the population during evolution, one model on a loaded set, and
// target and output arrays that a caller passes in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tal3ff {

constexpr int32_t kCustomFitnessId = 13;
constexpr int32_t kLastFitnessId = 66;

// Line written to standard output for a fitness id outside 0..66.
inline constexpr const char* kUnknownFitnessMessage = "Switch Fitness Function vazio!";

enum class FitnessSetting {
    Population,  // every chromosome on the training records; no outliers
    Model,       // one model on a loaded set; outliers counted, defined records only for some ids
    Outputs,     // caller arrays; record flags, record hook, mean from the given targets
};

// Called before each record of a pass in the outputs setting; false stops.
using RecordHook = bool (*)(void* context, int32_t record);

struct FitnessRequest {
    FitnessSetting setting = FitnessSetting::Population;
    int32_t fitnessId = 0;              // the final id (parsimony already applied)
    int32_t n = 0;                      // records
    const double* targets = nullptr;    // target of record i at targets[i * targetStride]
    std::size_t targetStride = 1;
    double* outputs = nullptr;          // n outputs; classification ids round them to 0/1 in place
    double selectionRange = 0.0;        // SR
    double precision = 0.0;             // P
    double threshold = 0.0;             // T, the 0/1 rounding threshold
    double targetMean = 0.0;            // m in the population and model settings
    bool errorFree = true;              // population and model settings: the chromosome's mark
    const uint8_t* definedRecords = nullptr;  // model setting: ids 0-3, 11, 23, 34-37, 45, 56 take records marked 1
    const int32_t* recordFlags = nullptr;     // outputs setting: ids 0-3, 34-37 take records flagged non-zero
    RecordHook recordHook = nullptr;    // outputs setting, may be null
    void* hookContext = nullptr;
    // Parsimony term: S and the size range, weight and raw maximum of the run.
    int32_t programSize = 0;
    int32_t minProgramSize = 0;
    int32_t maxProgramSize = 0;
    double parsimonyWeight = 0.0;
    double rawMaxFitness = 0.0;
};

enum class FitnessStatus {
    Ok,           // fitness computed (clamped, with the parsimony term)
    UnknownId,    // id outside 0..66: kUnknownFitnessMessage printed, nothing computed
    Custom,       // id 13: the custom fitness function must compute it; nothing done here
    Unsupported,  // outputs setting: an id that is not a regression measure
    Stopped,      // outputs setting: the record hook asked to stop
};

struct FitnessResult {
    FitnessStatus status = FitnessStatus::Ok;
    double fitness = 0.0;
    int32_t outliers = 0;   // model and outputs settings, ids 0-3 and 34-37
};

// Computes the measure of request.fitnessId in its setting.
FitnessResult ComputeFitness(const FitnessRequest& request);

// Ids whose measure in the population setting is a sum of record errors over
// every record in order, with o the unrounded output and t the target:
// (o - t)^2 for MSE and RMSE, |o - t| for MAE, with or without parsimony.
enum class ErrorSum { None, Squared, Absolute };
ErrorSum ErrorSumOf(int32_t fitnessId);

// The population-setting fitness of such an id from its sum, as
// ComputeFitness gives it (0 for an erroneous chromosome).
double PopulationFitnessOfErrorSum(const FitnessRequest& request, double sum);

// Counts of rounded outputs o against targets t: hits (o = t), true
// positives and negatives (o = t = 1, o = t = 0), false positives (t = 0,
// o != t) and false negatives (t = 1, o != t).
struct ClassificationCounts {
    double truePositives = 0.0;
    double trueNegatives = 0.0;
    double falsePositives = 0.0;
    double falseNegatives = 0.0;
    double hits = 0.0;
};

// The classification ids whose measure depends only on those counts over
// the rounded outputs of every record (with or without parsimony).
bool IsCountFitnessId(int32_t fitnessId);

// The population-setting fitness of such an id from its counts, as
// ComputeFitness gives it (0 for an erroneous chromosome).
double PopulationFitnessOfCounts(const FitnessRequest& request, const ClassificationCounts& counts);

// Maximum fitness of an id, with the raw maximum and weight of parsimony ids.
struct FitnessMaximum {
    double maximum = -1.0;        // -1 for an id outside the table
    bool parsimony = false;       // a parsimony id: rawMaximum and weight are meaningful
    double rawMaximum = 0.0;
    double parsimonyWeight = 0.0;
};

// The maximum-fitness table for id, n records and SR; customMaximum for id 13.
FitnessMaximum MaximumFitness(int32_t fitnessId, int32_t n, double selectionRange, double customMaximum);

// Plain id of a parsimony id (34..46 -> 0..12, 47..66 -> 14..33); others unchanged.
int32_t PlainFitnessId(int32_t fitnessId);
// True for 34..66.
bool IsParsimonyFitnessId(int32_t fitnessId);
// True for the ids whose outputs are rounded to 0/1 first (11, 12, 14-25, 27 and variants).
bool IsRoundedFitnessId(int32_t fitnessId);
// True for the ids the outputs setting supports (0-10, 13, 26, 28-44, 59, 61-66).
bool IsOutputsFitnessId(int32_t fitnessId);

// f + (weight * f / rawMax) * (maxSize - S) / (maxSize - minSize).
double ParsimonyFitness(double fitness, int32_t programSize, double parsimonyWeight, double rawMaxFitness,
                        int32_t minProgramSize, int32_t maxProgramSize);

// 0 for a non-finite or negative fitness, else the fitness.
double ClampFitness(double fitness);

// ---------------------------------------------------------------------------
// Over the run state.

// The export's computation: maximum of the id (mapped to its parsimony id when
// withParsimony is 1) for n records; sets runState.rawMaxFitness and
// runState.parsimonyWeight for a parsimony id; id 13 gives runState.cffTrainMaxFitness.
double CalcularFitnessMaxima(int32_t n, double selectionRange, int32_t fitnessId, int32_t withParsimony);

}  // namespace tal3ff
