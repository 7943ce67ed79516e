#pragma once
// The printf-like formatter, three text tests, the transforms of data whose
// variables run along lines into one record per line, and the field split
// they use.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TAL4Utilities {

// The fields of text between the occurrences of separator, empty ones kept;
// an empty separator gives the whole text as one field.
std::vector<std::string> SplitFields(const std::string& text, const std::string& separator);

class StringShared : public qlm::Object {
public:
    static constexpr std::int32_t ParameterMismatch = 450;
    static constexpr std::int32_t InvalidPattern = 93;

    // Formats `format` with the arguments into `buffer`. A first argument that
    // is an array stands for the whole list. Backslash escapes (\n \r \t \\)
    // are read in the format's own text only, never in the arguments.
    void sprintf(std::string& buffer, const std::string& format, std::vector<qlm::Variant> argument);
    // Convenience form returning the text.
    std::string format(const std::string& format, std::vector<qlm::Variant> argument);

    bool StrStartsWith(const std::string& string1, const std::string& string2);
    bool StrEndsWith(const std::string& string1, const std::string& string2);
    bool StrContains(const std::string& string1, const std::string& string2);

    // Data layout 2 (variables along lines): one record per line, the first
    // input line becoming the last column. Other layouts give "".
    std::string TransformString(const std::string& pSource, const std::string& pSeparator,
                                std::int32_t pTransformFrom);
    // The same, the first input line keeping its place.
    std::string TransformStringScoring(const std::string& pSource, const std::string& pSeparator,
                                       std::int32_t pTransformFrom);
};

}  // namespace TAL4Utilities
