#pragma once
// Numbers as the user types and reads them: the user's own locale (no digit
// grouping), and the one-key test that the numeric key filters share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QObject;

namespace TAL4UtilitiesUI {

// The text read as a number under the user's locale (blanks around allowed,
// group separators refused); nothing when it is no number there.
std::optional<double> parseUserNumber(std::string_view text);
// The number written in the user's locale, up to 15 significant digits, no grouping.
std::string formatUserNumber(double value);
// A 32-bit whole number: the user-locale number rounded half to even; nothing
// when it is no number or leaves the 32-bit range.
std::optional<std::int32_t> parseUserInteger(std::string_view text);

// Control codes the filters keep.
inline constexpr std::int16_t kBackspace = 8;
inline constexpr std::int16_t kEnter = 13;

// The key filters' one rule: the key passes when it is a digit 0-9, one of
// `extras`, the text `separator` (when not empty), backspace, or Enter when
// `enter`; the answer is the key or 0.
std::int16_t filterKey(std::int16_t key, std::string_view extras, std::string_view separator, bool enter);

// The validators' one rule, on a box with a Qt property "text": a text that
// is no number under the user's locale (or, for whole numbers, leaves the
// 32-bit range) is replaced by the default and the answer is true. With
// `positive` a negative number is written as its absolute value (answer
// false), except the most negative 32-bit value, which gets the default.
// A valid text is never rewritten. Never raises; no box counts as replaced.
bool validateRealText(QObject* box, double pDefault, bool positive);
bool validateIntegerText(QObject* box, std::int32_t pDefault, bool positive);

}  // namespace TAL4UtilitiesUI
