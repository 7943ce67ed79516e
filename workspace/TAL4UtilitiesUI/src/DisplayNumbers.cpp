/*
 * Turns doubles into display text and reads such text back. Each writer first asks one shared
 * helper whether the value is NaN or infinite, which yields a fixed word in place of digits, and
 * then formats the finite value. Number shapes come from the system locale, except for whole
 * numbers, which are written as plain 32-bit digits and raise on overflow. No state is kept
 * between calls.
 */
#include "TAL4UtilitiesUI/DisplayNumbers.h"

#include "qlm/Error.h"
#include "qlm/Variant.h"

#include <QLocale>
#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace TAL4UtilitiesUI::DisplayNumbers {

namespace {

QLocale withoutGrouping()
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// NaN and the infinities, which no locale writes the same way.
std::optional<std::string> special(double value)
{
    if (std::isnan(value)) return std::string(kUndefined);
    if (std::isinf(value)) return std::string(value > 0 ? "INF" : "-INF");
    return std::nullopt;
}

}  // namespace

std::string General(double value)
{
    if (auto s = special(value)) return *s;
    if (value == 0) return "0";
    return withoutGrouping().toString(value, 'G', 15).toStdString();
}

// Unlike General, this keeps the locale's group separators, so 1234.5 with two decimals can read
// 1,234.50.
std::string Fixed(double value, int decimals)
{
    if (auto s = special(value)) return *s;
    return QLocale::system().toString(value, 'f', decimals).toStdString();
}

std::string Percent(double value, int decimals)
{
    // Tested before Fixed so that the special words get no percent sign. The value is not scaled:
    // 12.5 with one decimal shows as 12.5 percent, not 1250.
    if (auto s = special(value)) return *s;
    return Fixed(value, decimals) + "%";
}

std::string Scientific(double value)
{
    if (auto s = special(value)) return *s;
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, 2);
    // to_chars ignores the locale, so 1234.5 arrives as 1.23e+03; the loop swaps in the locale's
    // point and a capital E.
    std::string text(buffer.data(), result.ptr);
    const QString point = QLocale::system().decimalPoint();
    std::string out;
    for (char c : text) {
        if (c == '.') out += point.toStdString();
        else if (c == 'e') out += 'E';
        else out += c;
    }
    return out;
}

std::string WholeNumber(double value)
{
    if (auto s = special(value)) return *s;
    // The range test sees the rounded value: 2147483647.4 passes as 2147483647, while 2147483647.5
    // goes to the even 2147483648 and raises.
    const double rounded = qlm::roundHalfEven(value);
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        qlm::raise(6, "DisplayNumbers", "Overflow");
    return std::to_string(static_cast<std::int32_t>(rounded));
}

double RoundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value)) return value;
    if (decimals <= 0) return qlm::roundHalfEven(value);
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Beyond 2^52 a double has no fractional digits left to round.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;
    // With two decimals, 0.125 scales to 12.5, rounds to the even 12 and returns 0.12.
    return qlm::roundHalfEven(scaled) / scale;
}

std::optional<double> ParseDisplayNumber(std::string_view text)
{
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::system().toDouble(trimmed, &ok);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace TAL4UtilitiesUI::DisplayNumbers
