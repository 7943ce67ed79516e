#pragma once
// The ranges of the run's size settings, as the settings panel enforces
// them: the panel's up-downs stop at these, the run's readiness check
// refuses a run outside them, and whatever sizes memory from a setting
// (the engine's population, the panel's charts) checks against them first,
// so that a damaged or hand-edited run file cannot make the workbench
// allocate or loop in proportion to an absurd value. Plain C++, no Qt.

#include <cstdint>
#include <string>

namespace RunFileFormat {

struct SettingLimit {
    const char* key;      // "namespace#element"
    const char* caption;  // what the settings panel calls it
    std::int64_t minimum;
    std::int64_t maximum;

    constexpr bool contains(std::int64_t value) const { return value >= minimum && value <= maximum; }
    constexpr std::int64_t clamp(std::int64_t value) const
    {
        return value < minimum ? minimum : value > maximum ? maximum : value;
    }
};

namespace limits {

inline constexpr SettingLimit Genes{"set_gen#Genes", "Number of Genes", 1, 64};
inline constexpr SettingLimit Head{"set_gen#Head", "Head Size", 1, 256};
inline constexpr SettingLimit Chromosomes{"set_gen#Chromosomes", "Number of Chromosomes", 1, 4096};
inline constexpr SettingLimit EmbeddingDimension{"set_gen#tsEmbeddDim", "Embedding Dimension", 1, 32766};
inline constexpr SettingLimit DelayTime{"set_gen#tsDelayTime", "Delay Time", 1, 32766};
inline constexpr SettingLimit TestingPredictions{"set_gen#tsTestSamples", "Testing Predictions", 0, 32766};
inline constexpr SettingLimit ACIGenerations{"set_gen#ACIGenerations", "Generations without Change", 1, 32766};
inline constexpr SettingLimit ACICycles{"set_gen#ACICycles", "Number of Tries", 1, 32766};
inline constexpr SettingLimit ACIMaxComplexity{"set_gen#ACIMaxComplexity", "Max. Complexity", 1, 64};
// Runs of logic synthesis take at most 2 constants per gene.
inline constexpr SettingLimit ConstantsPerGene{"set_ncs#NCnumconsts", "Number of Constants per Gene", 1, 100};
inline constexpr std::int64_t kLogicConstantsPerGene = 2;
// The longest chromosome the panel lets genes and head make.
inline constexpr std::int64_t kChromosomeLength = 2049;
// Training and testing samples run from 1 to the rows of their data set;
// no data set of a run file holds more rows than this (the grid and the
// engine count records in 32 bits).
inline constexpr SettingLimit TrainingSamples{"data#train_Samples", "Training Samples", 1, 2147483647};
inline constexpr SettingLimit TestingSamples{"data#test_Samples", "Testing Samples", 1, 2147483647};
// The time-out of one script call (a custom fitness, a script function, a
// user-defined function), in milliseconds. A stored value above the range
// is taken as its maximum, so that a run file cannot make one call hold the
// window longer; 0 or less takes the default of whoever runs the script.
inline constexpr SettingLimit ScriptTimeout{"set_ff#CFFTimeout", "Custom Fitness Function Timeout", 1, 60000};

}  // namespace limits

// What the readiness check says of a setting outside its range, the stored
// value quoted as it stands.
inline std::string outOfRangeMessage(const SettingLimit& limit, const std::string& value, std::int64_t maximum)
{
    return std::string("Invalid ") + limit.caption + ": " + value + ".\r\nThe range is " +
           std::to_string(limit.minimum) + " to " + std::to_string(maximum) + ".";
}
inline std::string outOfRangeMessage(const SettingLimit& limit, const std::string& value)
{
    return outOfRangeMessage(limit, value, limit.maximum);
}

}  // namespace RunFileFormat
