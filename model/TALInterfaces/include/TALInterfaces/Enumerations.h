#pragma once
// Enumerations shared by the domain libraries.

#include <cstdint>

namespace TALInterfaces {

// The role of a data set; it also chooses the set's table in the run file.
enum DataSetTypeEnum : std::int32_t {
    dsTrainingSet = 1,            // TrainingSet, "Training"
    dsTestingSet = 2,             // TestingSet, "Testing"
    dsTimeSeriesTrainingSet = 3,  // TimeSeriesTrainingSet
    dsTimeSeriesTestingSet = 5,   // TimeSeriesTestingSet, "Time Series" (the whole series in memory)
    dsUnknown = 1000,             // table name "Unknown"
};

// Separator codes of delimited text data.
enum SeparatorEnum : std::int32_t {
    sepNone = -1,
    sepSpace = 0,
    sepTab = 1,
    sepComma = 2,
    sepSemicolon = 3,
    sepVerticalBar = 4,
};

// Data layouts: 1 a single time series (reshaped by FormatDataAs), 2 one
// variable per line (turned into one record per line before parsing); any
// other value takes the records as they stand.
enum DataTypeEnum : std::int32_t {
    dtStandard = 0,
    dtTimeSeries = 1,
    dtVariablesAlongLines = 2,
};

// The kind of problem a run solves (set_gen#ProblemCategory). The settings
// list also offers 4, "Parameter Optimization", which nothing interprets.
enum ProblemCategoryEnum : std::int32_t {
    pcFunctionFinding = 0,       // "FF"
    pcClassification = 1,        // "CL"
    pcTimeSeriesPrediction = 2,  // "TS"
    pcLogicSynthesis = 3,        // "LS"
};

// The fitness-function id kept in set_ff#ErrorType: 0 to 33 the plain
// fitness functions, 34 to 66 their parsimony-pressure variants (0..12 at
// id + 34, 14..33 at id + 33; 13, the custom fitness function, has none).
// "Rounded" names measure on outputs rounded to 0/1.
enum ErrorTypeEnum : std::int32_t {
    etRelativeWithSR = 0,
    etRelativeHits = 1,
    etAbsoluteWithSR = 2,
    etAbsoluteHits = 3,
    etRSquare = 4,
    etMSE = 5,
    etRMSE = 6,
    etMAE = 7,
    etRSE = 8,
    etRRSE = 9,
    etRAE = 10,
    etHitsWithPenalty = 11,
    etSensitivitySpecificity = 12,
    etCustom = 13,
    etPPVNPV = 14,
    etRoundedRSquare = 15,
    etRoundedMSE = 16,
    etRoundedRMSE = 17,
    etRoundedMAE = 18,
    etRoundedRSE = 19,
    etRoundedRRSE = 20,
    etRoundedRAE = 21,
    etSSPN = 22,
    etNumberOfHits = 23,
    etAccuracy = 24,
    etSquaredAccuracy = 25,
    etCorrelationCoefficient = 26,
    etRoundedCorrelationCoefficient = 27,
    etRelativeMSE = 28,
    etRelativeRMSE = 29,
    etRelativeMAE = 30,
    etRelativeRSE = 31,
    etRelativeRRSE = 32,
    etRelativeRAE = 33,
    etRelativeWithSRWithParsimony = 34,
    etRelativeHitsWithParsimony = 35,
    etAbsoluteWithSRWithParsimony = 36,
    etAbsoluteHitsWithParsimony = 37,
    etRSquareWithParsimony = 38,
    etMSEWithParsimony = 39,
    etRMSEWithParsimony = 40,
    etMAEWithParsimony = 41,
    etRSEWithParsimony = 42,
    etRRSEWithParsimony = 43,
    etRAEWithParsimony = 44,
    etHitsWithPenaltyWithParsimony = 45,
    etSensitivitySpecificityWithParsimony = 46,
    etPPVNPVWithParsimony = 47,
    etRoundedRSquareWithParsimony = 48,
    etRoundedMSEWithParsimony = 49,
    etRoundedRMSEWithParsimony = 50,
    etRoundedMAEWithParsimony = 51,
    etRoundedRSEWithParsimony = 52,
    etRoundedRRSEWithParsimony = 53,
    etRoundedRAEWithParsimony = 54,
    etSSPNWithParsimony = 55,
    etNumberOfHitsWithParsimony = 56,
    etAccuracyWithParsimony = 57,
    etSquaredAccuracyWithParsimony = 58,
    etCorrelationCoefficientWithParsimony = 59,
    etRoundedCorrelationCoefficientWithParsimony = 60,
    etRelativeMSEWithParsimony = 61,
    etRelativeRMSEWithParsimony = 62,
    etRelativeMAEWithParsimony = 63,
    etRelativeRSEWithParsimony = 64,
    etRelativeRRSEWithParsimony = 65,
    etRelativeRAEWithParsimony = 66,
};

inline constexpr std::int32_t etFirstPlain = etRelativeWithSR;
inline constexpr std::int32_t etLastPlain = etRelativeRAE;
inline constexpr std::int32_t etFirstParsimony = etRelativeWithSRWithParsimony;
inline constexpr std::int32_t etLastParsimony = etRelativeRAEWithParsimony;

}  // namespace TALInterfaces
