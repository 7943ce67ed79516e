#pragma once
// Number texts of the chart controls: the invariant form of stored state,
// the user's number format of what is shown, and the platform's rounding.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlmtCharts::numbers {

// The invariant stored form (LocalShared.ConvertToString).
std::string toStored(double value);
// The stored form, else the user's number format; nullopt when neither reads.
std::optional<double> fromStored(std::string_view text);
// A whole number the way the platform converts text to an integer: the
// user's number format, rounded half to even; nullopt outside 32 bits.
std::optional<std::int32_t> toInteger(std::string_view text);
// The platform's standard conversion of a double (up to 15 significant
// digits, no grouping) and of a single (up to 7) in the user's format.
QString display(double value);
QString displaySingle(float value);
// Half to even.
std::int32_t roundEven(double value);
// The text starts with the prefix, character for character.
bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace qlmtCharts::numbers
