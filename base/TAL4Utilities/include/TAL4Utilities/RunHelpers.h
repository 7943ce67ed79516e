#pragma once
// Fitness-function display names and parsimony variants, problem-category
// prefixes, and the generation of run file a path holds.

#include "qlm/Object.h"

#include <cstdint>
#include <string>

namespace TAL4Utilities {

class RunHelpers : public qlm::Object {
public:
    // The display name of fitness functions 0 to 66; "" for any other code.
    std::string FitnessFunctionToString(std::int32_t pErrorType);
    // 0-12 -> 34-46, 14-33 -> 47-66; every other code (13 included) unchanged.
    std::int32_t GetFitnessFunctionWithParsimony(std::int32_t pFitnessFunction);
    // "FF", "CL", "TS", "LS" for 0 to 3; "" otherwise.
    std::string GetCategoryPrefix(std::int32_t category);
};

class Versions : public qlm::Object {
public:
    // 0 not recognised (or no file), 2 an XML run file, 4 a current (SQLite)
    // run file; an older (Jet) run file answers the version of its
    // TemplateInfo rounded (at most 3), or 3 when it cannot be read.
    std::int16_t GetMajor(const std::string& path);

private:
    std::int16_t OlderRunVersion(const std::string& path);
};

}  // namespace TAL4Utilities
