#pragma once
// The one way every view writes a number for a person to read, in the
// user's locale (its decimal separator, sign and grouping):
// - General: up to 15 significant digits, no grouping, the exponent form
//   (a capital E and a signed exponent of at least two digits) for very
//   large and very small magnitudes: "2.5", "1234567.891", "1E+15", "1.5E-05".
// - Fixed: n decimals with the user's grouping: "123,456.789000".
// - Percent: Fixed followed by "%": "12.346%".
// - Scientific: two decimals and an exponent: "1.23E+04".
// - WholeNumber: rounded half to even ("2" for 2.5, "4" for 3.5).
// A value that is not a number reads "UNDEFINED" in every form; the
// infinities read "INF" and "-INF". Texts are read back by ParseDisplayNumber
// (grouping allowed), so a caption that one of these wrote is a number again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TAL4UtilitiesUI::DisplayNumbers {

inline constexpr const char* kUndefined = "UNDEFINED";

std::string General(double value);
std::string Fixed(double value, int decimals);
std::string Percent(double value, int decimals);
std::string Scientific(double value);
// Raises 6 (overflow) when the rounded value leaves the 32-bit range.
std::string WholeNumber(double value);
// Rounded to a number of decimals, halves to even (the value unchanged when
// it has no digits left to round).
double RoundHalfEven(double value, int decimals);
// A text in the user's locale, group separators allowed; nothing when it is
// no number there.
std::optional<double> ParseDisplayNumber(std::string_view text);

}  // namespace TAL4UtilitiesUI::DisplayNumbers
