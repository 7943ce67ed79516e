#pragma once
// Numbers between doubles and text: the fixed text form every stored text uses
// (locale 2057, English (United Kingdom): "." decimals, no grouping), the forms
// of other locales, and the user's own locale.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <string>

namespace TAL4Utilities {

inline constexpr std::int32_t FixedFormLCID = 2057;

class LocalShared : public qlm::Object {
public:
    // `pValue` read under the standard number format of `pLocale`; 13 when it is no number.
    double ConvertToDoubleLCID(const std::string& pValue, std::int32_t pLocale);
    std::string ConvertToStringLCID(double pValue, std::int32_t pLocale);
    // The fixed form only: sign, digits, one point, exponent; 13 otherwise.
    double ConvertToDouble(const std::string& pValue);
    double ConvertToDoubleV(const qlm::Variant& pValue);
    std::string ConvertToString(double pValue);
    // A number unchanged; a text in the fixed form, else in the user's own
    // format (without digit grouping); then written as ConvertToString does.
    std::string ConvertToStringV(const qlm::Variant& pValue);
    // True when the user's locale is 1033 or 2057.
    bool CompatibleLCID();
    std::string ListSeparator();
    std::int32_t UserLCID();
    std::string DecimalSeparator();
};

class DebugShared : public qlm::Object {
public:
    // One line "<index> -> <element>" per element, written with SaveTextFile.
    void PrintArrayToFile(const qlm::VariantArray& pArr, const std::string& pOutPath);
};

// The locale name ("de_DE") of a Windows locale identifier; "" when unknown.
std::string localeNameOfLCID(std::int32_t lcid);
// The identifier of a locale name ("de_DE", "de-DE"); 0 when unknown.
std::int32_t lcidOfLocaleName(const std::string& name);

}  // namespace TAL4Utilities
