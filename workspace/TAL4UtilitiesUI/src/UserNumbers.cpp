/*
 * Reads numbers typed in the system locale, writes them back in that form, and checks input on top
 * of this. filterKey judges one key at a time, so it cannot tell whether the text as a whole is a
 * number; the validate functions judge the whole text through the parse functions. They reach a
 * box through its Qt "text" property and so need no particular widget class.
 */
#include "TAL4UtilitiesUI/UserNumbers.h"

#include "qlm/Variant.h"

#include <QLocale>
#include <QObject>
#include <QVariant>
#include <QString>

#include <cmath>
#include <limits>

namespace TAL4UtilitiesUI {

namespace {

QLocale userLocale()
{
    // Group separators are rejected on reading, so "1,234" under an English locale gives no number
    // instead of 1234, and they are left out on writing so that written text can be read again.
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

std::optional<double> parseUserNumber(std::string_view text)
{
    const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    bool ok = false;
    const double value = userLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string formatUserNumber(double value) { return userLocale().toString(value, 'g', 15).toStdString(); }

std::optional<std::int32_t> parseUserInteger(std::string_view text)
{
    const auto value = parseUserNumber(text);
    if (!value) return std::nullopt;
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range is tested after
    // rounding and before the cast, because casting a double that does not fit an int32 is
    // undefined.
    const double rounded = qlm::roundHalfEven(*value);
    if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// Returns the key when it is accepted and 0 when it is to be dropped. Enter passes only if the
// caller asks for it.
std::int16_t filterKey(std::int16_t key, std::string_view extras, std::string_view separator, bool enter)
{
    if (key == kBackspace || (enter && key == kEnter)) return key;
    if (key >= '0' && key <= '9') return key;
    if (key <= 0 || key > 0x7f) {
        // A character beyond ASCII can only be a separator of the user's locale.
        const QString typed(QChar(static_cast<char16_t>(key)));
        return !separator.empty() && typed.toStdString() == separator ? key : std::int16_t{0};
    }
    const char c = static_cast<char>(key);
    if (extras.find(c) != std::string_view::npos) return key;
    if (separator.size() == 1 && separator[0] == c) return key;
    return 0;
}

namespace {

std::string textOf(const QObject* box) { return box->property("text").toString().toStdString(); }

void setText(QObject* box, const std::string& text) { box->setProperty("text", QString::fromStdString(text)); }

}  // namespace

// True means the default was put in, the box was null or something threw. False means the number
// stayed, even where positive turned -2.5 into 2.5.
bool validateRealText(QObject* box, double pDefault, bool positive)
{
    try {
        if (!box) return true;
        const auto value = parseUserNumber(textOf(box));
        if (!value) {
            setText(box, formatUserNumber(pDefault));
            return true;
        }
        if (positive && *value < 0) setText(box, formatUserNumber(-*value));
        return false;
    } catch (...) {
        return true;
    }
}

bool validateIntegerText(QObject* box, std::int32_t pDefault, bool positive)
{
    try {
        if (!box) return true;
        const auto value = parseUserInteger(textOf(box));
        // The smallest int32 has no positive counterpart, so negating it below would overflow; it
        // gets the default instead.
        if (!value || (positive && *value == std::numeric_limits<std::int32_t>::min())) {
            setText(box, std::to_string(pDefault));
            return true;
        }
        if (positive && *value < 0) setText(box, std::to_string(-*value));
        return false;
    } catch (...) {
        return true;
    }
}

}  // namespace TAL4UtilitiesUI
