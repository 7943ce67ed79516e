#pragma once
// The fixed, locale-independent text form of numbers. Every number that goes
// into a run file, an XML document or a setting is written and read here:
// "." as the decimal separator, no grouping, at most 15 significant digits.
// The process locale is never consulted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qlm::number {

// Writes `value` with at most `significantDigits` (1..17) significant digits,
// trailing zeros dropped: 0.1 -> "0.1", 1e20 -> "1E+20", -0.0 -> "0",
// NaN -> "NaN", infinities -> "Infinity" / "-Infinity".
std::string toText(double value, int significantDigits = 15);

// The shortest text that reads back as exactly the same double.
std::string toTextExact(double value);

std::string toText(std::int64_t value);

// Strict reading: surrounding blanks (space, tab), an optional sign, digits
// with at most one ".", and an optional exponent ("e" or "E", optional sign,
// digits). At least one digit before the exponent. No grouping, hex,
// currency or comma decimals: "1,5" is not a number. "NaN", "Infinity" and
// "-Infinity" are read back as written by toText.
std::optional<double> parse(std::string_view text);

// Like parse, but raises error 13 "Type mismatch" naming the text.
double parseOrRaise(std::string_view text, const char* source = "NumberForm");

// Integers: the same strict form without point or exponent.
std::optional<std::int64_t> parseInteger(std::string_view text);

// True when `text` is a number in the strict form above.
bool isNumeric(std::string_view text);

}  // namespace qlm::number
