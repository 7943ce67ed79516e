/*
 * Converts between numbers and text in one fixed form that does not depend on the locale, with a
 * point as decimal sign and a capital E for the exponent. Reading trims blanks, checks the shape
 * by hand and leaves the conversion to from_chars; writing uses to_chars. Unreadable text gives an
 * empty optional, and only parseOrRaise turns that into an error.
 */
#include "qlm/NumberForm.h"

#include "qlm/Error.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qlm::number {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the strict shape; from_chars does the conversion itself.
bool hasStrictShape(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "+"
    // fail.
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) { ++i; ++digits; }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) { ++i; ++digits; }
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) { ++i; ++expDigits; }
        // An exponent mark needs at least one digit: "1e" and "1e+" are refused.
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

// "1.5e+20" -> "1.5E+20", "1e-07" stays with two exponent digits.
std::string normaliseExponent(std::string s)
{
    const auto e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';
    return s;
}

}  // namespace

std::string toText(double value, int significantDigits)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // Also catches negative zero, which would otherwise be written with a sign.
    if (value == 0.0) return "0";
    if (significantDigits < 1) significantDigits = 1;
    // 17 significant digits are enough to tell any two doubles apart. The sum 0.1 + 0.2 gives
    // "0.3" with 15 digits and "0.30000000000000004" with 17.
    if (significantDigits > 17) significantDigits = 17;
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::general,
                             significantDigits);
    std::string s(buf.data(), res.ptr);
    // to_chars already drops trailing zeros in the general form.
    return normaliseExponent(std::move(s));
}

std::string toTextExact(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0) return "0";
    std::array<char, 64> buf{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return normaliseExponent(std::string(buf.data(), res.ptr));
}

std::string toText(std::int64_t value)
{
    std::array<char, 32> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

std::optional<double> parse(std::string_view text)
{
    text = trimBlanks(text);
    // These words are matched in exactly this spelling, the one toText writes, so such values
    // survive a round trip.
    if (text == "NaN") return std::nan("");
    if (text == "Infinity" || text == "+Infinity") return HUGE_VAL;
    if (text == "-Infinity") return -HUGE_VAL;
    if (!hasStrictShape(text)) return std::nullopt;
    std::string_view body = text;
    bool negative = false;
    // from_chars does not accept a leading plus, so the sign is taken off here and applied at the
    // end. The shape check has ensured that the text is not empty.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    double value = 0.0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (res.ptr != body.data() + body.size()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Out of range reads as strtod would: a negative exponent underflows
        // to zero, anything else overflows to infinity.
        const auto e = body.find_first_of("eE");
        // from_chars leaves value unchanged when out of range, so it is set here: "1e-400" has a
        // minus after the e and gives 0, "1e400" gives infinity. The shape check guarantees a
        // character after the e.
        const bool underflow = e != std::string_view::npos && body[e + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
    } else if (res.ec != std::errc{}) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double parseOrRaise(std::string_view text, const char* source)
{
    if (auto v = parse(text)) return *v;
    raise(errc::TypeMismatch, source, "Type mismatch: \"" + outsideText(text) + "\" is not a number");
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    text = trimBlanks(text);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Digits only from here on, so a point, an exponent or a second sign yields no value, even in
    // "1.0".
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (res.ec != std::errc{}) return std::nullopt;
    if (negative) {
        // The negative range reaches one further than the positive. For "-9223372036854775808" the
        // magnitude is 2^63; the unsigned subtraction from 0 gives 2^63 again, and the cast turns
        // that into INT64_MIN.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1u) return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Judges the shape alone, so "1e999" is numeric although its value overflows.
bool isNumeric(std::string_view text) { return hasStrictShape(trimBlanks(text)); }

}  // namespace qlm::number
