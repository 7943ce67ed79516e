/*
 * Converts numbers to text and back, and rounds doubles to 32-bit integers. Stored text goes
 * through LocalShared, while displayed text follows the default QLocale. The reading functions
 * answer text they cannot use with nullopt, whereas roundEven limits its result to the 32-bit
 * range.
 */
#include "Numbers.h"

#include "TAL4Utilities/LocalShared.h"
#include "qlm/NumberForm.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace qlmtCharts::numbers {

std::string toStored(double value) { return TAL4Utilities::LocalShared().ConvertToString(value); }

std::optional<double> fromStored(std::string_view text)
{
    try {
        return TAL4Utilities::LocalShared().ConvertToDouble(std::string(text));
    } catch (const qlm::Error&) {
        return std::nullopt;
    }
}

std::optional<std::int32_t> toInteger(std::string_view text)
{
    // The user's locale is tried just for text that this parser rejects, and then with the
    // surrounding blanks trimmed.
    std::optional<double> value = qlm::number::parse(text);
    if (!value) {
        bool ok = false;
        const double v = QLocale().toDouble(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed(), &ok);
        if (!ok) return std::nullopt;
        value = v;
    }
    // NaN would pass both range comparisons below and reach the cast, whose result would be
    // undefined.
    if (!std::isfinite(*value)) return std::nullopt;
    const double rounded = std::nearbyint(*value);  // the default mode rounds half to even
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

QString display(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, with the locale's decimal
    // mark.
    return locale.toString(value, 'g', 15);
}

QString displaySingle(float value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(value), 'g', 7);
}

std::int32_t roundEven(double value)
{
    const double r = std::nearbyint(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at the
    // minimum.
    if (!(r >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace qlmtCharts::numbers
