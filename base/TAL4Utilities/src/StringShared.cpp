#include "TAL4Utilities/StringShared.h"

#include "Utility.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

namespace TAL4Utilities {

namespace {

enum class Kind { Text, Integer, Decimal, HexLower, HexUpper };

// Picture characters: '@' a character position, ' ' a literal blank, '0' a
// digit shown always, '#' a digit shown when needed, '.' the decimal point.
constexpr char CharPosition = '@';

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// |value| rounded to `decimals` places, halves away from zero, from its
// 15-significant-digit decimal form; at least one integer digit.
std::string roundedDigits(double value, int decimals, bool& negative)
{
    negative = std::signbit(value) && value != 0.0;
    const double magnitude = std::fabs(value);
    std::string digits;
    int integerDigits = 1;
    if (magnitude != 0.0) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
        const std::string s(buffer);
        const auto e = s.find('e');
        digits = s.substr(0, 1) + s.substr(2, e - 2);
        integerDigits = std::stoi(s.substr(e + 1)) + 1;
    }
    // Keep `keep` digits counted from the first significant one, which stands
    // for 10^(integerDigits - 1); the last kept digit stands for 10^-decimals.
    const int keep = integerDigits + decimals;
    std::string kept;
    if (keep < 0) {
        integerDigits = 1;
        kept.assign(static_cast<std::size_t>(decimals) + 1, '0');
    } else {
        kept = digits.substr(0, std::min<std::size_t>(static_cast<std::size_t>(keep), digits.size()));
        if (kept.size() < static_cast<std::size_t>(keep)) kept.append(static_cast<std::size_t>(keep) - kept.size(), '0');
        const bool roundUp = static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
        if (roundUp) {
            int i = static_cast<int>(kept.size()) - 1;
            for (; i >= 0; --i) {
                char& d = kept[static_cast<std::size_t>(i)];
                if (d == '9') {
                    d = '0';
                } else {
                    ++d;
                    break;
                }
            }
            if (i < 0) {
                kept.insert(kept.begin(), '1');
                ++integerDigits;
            }
        }
        if (integerDigits < 1) {
            kept.insert(0, static_cast<std::size_t>(1 - integerDigits), '0');
            integerDigits = 1;
        }
    }
    std::string integerPart = kept.substr(0, static_cast<std::size_t>(integerDigits));
    const std::string fraction = kept.substr(static_cast<std::size_t>(integerDigits));
    const auto firstNonZero = integerPart.find_first_not_of('0');
    integerPart = firstNonZero == std::string::npos ? "0" : integerPart.substr(firstNonZero);
    if (integerPart == "0" && fraction.find_first_not_of('0') == std::string::npos) negative = false;
    return decimals > 0 ? integerPart + "." + fraction : integerPart;
}

std::string applyPicture(const std::string& picture, const std::string& text)
{
    const auto positions = static_cast<std::size_t>(std::count(picture.begin(), picture.end(), CharPosition));
    if (positions > 0) {
        std::string result = text.size() < positions ? std::string(positions - text.size(), ' ') + text : text;
        result.append(picture.size() - positions, ' ');
        return result;
    }
    const std::optional<double> number = qlm::number::parse(text);
    if (!number) return text;  // no number: shown as it is
    const auto point = picture.find('.');
    bool negative = false;
    if (point == std::string::npos) {
        const auto zeros = static_cast<std::size_t>(std::count(picture.begin(), picture.end(), '0'));
        std::string digits = roundedDigits(*number, 0, negative);
        if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
        const std::string blanks(picture.size() - zeros, ' ');
        return blanks + (negative ? "-" : "") + digits;
    }
    const int decimals = static_cast<int>(picture.size() - point - 1);
    const std::string digits = roundedDigits(*number, decimals, negative);
    return (negative ? "-" : "") + digits;
}

std::string hexDigits(const qlm::Variant& value, bool upper)
{
    const auto number = static_cast<std::uint32_t>(value.toInt32());
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, upper ? "%X" : "%x", number);
    return buffer;
}

std::string formatOne(const std::string& directive, Kind kind, const qlm::Variant& value)
{
    // 1. Flag.
    bool leftJustify = false;
    bool zeroFill = false;
    std::string rest = directive;
    if (!directive.empty() && std::string("-0+ #").find(directive.front()) != std::string::npos) {
        leftJustify = directive.front() == '-';
        zeroFill = directive.front() == '0';
        rest = directive.substr(1);
    }
    // 2. Width and precision.
    std::size_t i = 0;
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) ++i;
    int width = i > 0 ? std::stoi(rest.substr(0, std::min<std::size_t>(i, 9))) : 0;
    const bool widthGiven = i > 0;
    const auto dot = rest.find('.');
    const bool hasPrecision = dot != std::string::npos;
    int precision = 0;
    if (hasPrecision) {
        std::size_t j = dot + 1;
        while (j < rest.size() && std::isdigit(static_cast<unsigned char>(rest[j]))) ++j;
        if (j > dot + 1) precision = std::stoi(rest.substr(dot + 1, std::min<std::size_t>(j - dot - 1, 9)));
        width = std::max(width, precision);
    }
    const bool hex = kind == Kind::HexLower || kind == Kind::HexUpper;
    const std::string plain = value.toText();

    if (kind == Kind::Text && hasPrecision) {
        // A precision on text keeps that many characters, then pads to the width.
        std::string text = plain.substr(0, static_cast<std::size_t>(precision));
        const auto w = static_cast<std::size_t>(width);
        if (text.size() < w) text = leftJustify ? text + std::string(w - text.size(), ' ')
                                                : std::string(w - text.size(), ' ') + text;
        return text;
    }

    // 3. The picture.
    std::string picture;
    if (hasPrecision && kind != Kind::Decimal && kind != Kind::Text) {
        picture = std::string(static_cast<std::size_t>(width - precision), ' ') +
                  std::string(static_cast<std::size_t>(precision), '0');
    } else if (hasPrecision && kind == Kind::Decimal) {
        if (!widthGiven || width - precision - 2 < 0) {
            // No room for the width (or none asked): the width is only a minimum.
            width = 0;
            picture = "0." + std::string(static_cast<std::size_t>(precision), '0');
        } else {
            picture = std::string(static_cast<std::size_t>(width - precision - 2), '#') + "0." +
                      std::string(static_cast<std::size_t>(precision), '0');
        }
        if (precision == 0) picture = "0";
    } else if (!leftJustify) {
        picture = std::string(static_cast<std::size_t>(width), zeroFill ? '0' : CharPosition);
    } else {
        const int length = static_cast<int>(plain.size());
        width = std::max(width, length);
        picture = std::string(static_cast<std::size_t>(length), CharPosition) +
                  std::string(static_cast<std::size_t>(width - length), ' ');
    }

    // 4. The value's text.
    std::string text;
    if (hex) {
        text = hexDigits(value, kind == Kind::HexUpper);
        if (text.size() > picture.size()) {
            picture.clear();
        } else if (zeroFill || hasPrecision) {
            text = picture.substr(0, picture.size() - text.size()) + text;
            picture.clear();
        }
    } else {
        text = kind == Kind::Text ? plain : lower(plain);
    }
    // 5. and 6.
    if (picture.empty()) return text;
    std::string pictured = applyPicture(picture, text);
    const auto w = static_cast<std::size_t>(width);
    if (width == 0) return pictured;
    if (pictured.size() <= w) return std::string(w - pictured.size(), ' ') + pictured;
    return std::string(w, '#');
}

bool isConversion(char c) { return std::string("sSdiulfegEGxX%").find(c) != std::string::npos; }

// Backslash escapes of the format's own text.
void appendLiteral(std::string& out, const std::string& format, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        const char c = format[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i + 1 >= end) break;  // a backslash at the end of the text is dropped
        const char next = format[++i];
        switch (next) {
        case 'n': out += "\r\n"; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += next; break;
        }
    }
}

std::string transform(const std::string& source, const std::string& separator, bool firstLineLast)
{
    std::vector<std::vector<std::string>> lines;
    for (std::string line : SplitFields(source, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        lines.push_back(SplitFields(line, separator));
    }
    if (lines.empty()) return {};
    const std::size_t columns = lines.front().size();
    for (const auto& fields : lines) {
        if (fields.size() != columns)
            qlm::raise(qlm::errc::SubscriptOutOfRange, detail::DefaultSource, "Subscript out of range");
    }
    std::string result;
    for (std::size_t j = 0; j < columns; ++j) {
        if (j > 0) result += '\n';
        std::string line;
        bool first = true;
        auto append = [&](const std::string& field) {
            if (!first) line += separator;
            first = false;
            line += field;
        };
        if (firstLineLast) {
            for (std::size_t r = 1; r < lines.size(); ++r) append(lines[r][j]);
            append(lines.front()[j]);
        } else {
            for (const auto& fields : lines) append(fields[j]);
        }
        result += line;
    }
    return result;
}

}  // namespace

std::vector<std::string> SplitFields(const std::string& text, const std::string& separator)
{
    std::vector<std::string> fields;
    if (separator.empty()) {
        fields.push_back(text);
        return fields;
    }
    std::size_t pos = 0;
    for (;;) {
        const auto next = text.find(separator, pos);
        if (next == std::string::npos) {
            fields.push_back(text.substr(pos));
            return fields;
        }
        fields.push_back(text.substr(pos, next - pos));
        pos = next + separator.size();
    }
}

void StringShared::sprintf(std::string& buffer, const std::string& format, std::vector<qlm::Variant> argument)
{
    if (!argument.empty() && argument.front().isArray()) {
        qlm::VariantArray unpacked = argument.front().toArray();
        argument = std::move(unpacked);
    }
    // Counting.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] == '%') {
            if (i + 1 < format.size() && format[i + 1] == '%') {
                i += 2;
                continue;
            }
            ++expected;
        }
        ++i;
    }
    if (expected != argument.size()) {
        qlm::raise(ParameterMismatch, detail::DefaultSource,
                   "Mismatch of parameters for string " + format + ".  Expected " + std::to_string(expected) +
                       " but received " + std::to_string(argument.size()) + ".");
    }
    // Scanning.
    std::string out;
    std::size_t next = 0;
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        appendLiteral(out, format, literalStart, i);
        std::size_t j = i + 1;
        while (j < format.size() && !isConversion(format[j])) ++j;
        if (j >= format.size()) qlm::raise(InvalidPattern, detail::DefaultSource, "Invalid % format in <" + format + ">");
        Kind kind = Kind::Text;
        std::size_t directiveEnd = j;  // the directive without its conversion letters
        std::size_t after = j + 1;
        switch (format[j]) {
        case '%':
            out += '%';
            i = literalStart = after;
            continue;
        case 's':
        case 'S': kind = Kind::Text; break;
        case 'd':
        case 'i':
        case 'u': kind = Kind::Integer; break;
        case 'l':
            if (j + 1 >= format.size() || format[j + 1] != 'd') {
                qlm::raise(InvalidPattern, detail::DefaultSource,
                           "Unrecognized pattern " + format.substr(j - 1, 3) + " in " + format);
            }
            kind = Kind::Integer;
            after = j + 2;
            break;
        case 'x': kind = Kind::HexLower; break;
        case 'X': kind = Kind::HexUpper; break;
        default: kind = Kind::Decimal; break;
        }
        if (next >= argument.size())
            qlm::raise(qlm::errc::SubscriptOutOfRange, detail::DefaultSource, "Subscript out of range");
        out += formatOne(format.substr(i + 1, directiveEnd - i - 1), kind, argument[next++]);
        i = literalStart = after;
    }
    appendLiteral(out, format, literalStart, format.size());
    buffer = std::move(out);
}

std::string StringShared::format(const std::string& format, std::vector<qlm::Variant> argument)
{
    std::string buffer;
    sprintf(buffer, format, std::move(argument));
    return buffer;
}

bool StringShared::StrStartsWith(const std::string& string1, const std::string& string2)
{
    return string1.compare(0, string2.size(), string2) == 0 && string1.size() >= string2.size();
}

bool StringShared::StrEndsWith(const std::string& string1, const std::string& string2)
{
    return string1.size() >= string2.size() &&
           string1.compare(string1.size() - string2.size(), string2.size(), string2) == 0;
}

bool StringShared::StrContains(const std::string& string1, const std::string& string2)
{
    return string1.find(string2) != std::string::npos;
}

std::string StringShared::TransformString(const std::string& pSource, const std::string& pSeparator,
                                          std::int32_t pTransformFrom)
{
    return pTransformFrom == 2 ? transform(pSource, pSeparator, true) : std::string();
}

std::string StringShared::TransformStringScoring(const std::string& pSource, const std::string& pSeparator,
                                                 std::int32_t pTransformFrom)
{
    return pTransformFrom == 2 ? transform(pSource, pSeparator, false) : std::string();
}

}  // namespace TAL4Utilities
