#pragma once
// Enumerations shared by the domain libraries.

#include <cstdint>

namespace TALInterfaces {

// The role of a data set.
enum DataSetTypeEnum : std::int32_t {
    dsTraining = 1,
    dsTesting = 2,
    dsTimeSeriesTraining = 3,
    dsTimeSeries = 5,
    dsNone = 1000,
};

// Separator codes of delimited text data.
enum SeparatorEnum : std::int32_t {
    sepNone = -1,
    sepBlank = 0,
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

enum ProblemCategoryEnum : std::int32_t {
    pcFunctionFinding = 0,
    pcClassification = 1,
    pcTimeSeriesPrediction = 2,
    pcLogicSynthesis = 3,
};

// The fitness-function code kept in the run parameter set_ff#ErrorType:
// 0 to 33 the plain fitness functions, 34 to 66 their parsimony-pressure
// variants (13, the custom fitness function, has none).
using ErrorTypeEnum = std::int32_t;
inline constexpr ErrorTypeEnum etFirstPlain = 0;
inline constexpr ErrorTypeEnum etLastPlain = 33;
inline constexpr ErrorTypeEnum etCustom = 13;
inline constexpr ErrorTypeEnum etFirstParsimony = 34;
inline constexpr ErrorTypeEnum etLastParsimony = 66;

}  // namespace TALInterfaces
