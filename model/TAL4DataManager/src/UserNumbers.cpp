#include "UserNumbers.h"

#include "qlm/Error.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

namespace TAL4DataManager::utility {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

bool startsWith(std::string_view text, std::size_t at, const std::string& what)
{
    return !what.empty() && text.size() - at >= what.size() && text.compare(at, what.size(), what) == 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The mark of the open scope: -1 without one, else 0, '.' or ','.
thread_local int scopeMark = -1;

}  // namespace

DecimalMarkScope::DecimalMarkScope(char mark) : previous_(scopeMark) { scopeMark = static_cast<unsigned char>(mark); }
DecimalMarkScope::~DecimalMarkScope() { scopeMark = previous_; }
bool DecimalMarkScope::open() { return scopeMark >= 0; }
char DecimalMarkScope::mark() { return scopeMark > 0 ? static_cast<char>(scopeMark) : '\0'; }

UserNumbers::UserNumbers()
{
    const QLocale locale;
    const QString point = locale.decimalPoint();
    decimal_ = point.isEmpty() ? std::string(1, '.') : utf8(point);
    group_ = utf8(locale.groupSeparator());
    minus_ = utf8(locale.negativeSign());
    plus_ = utf8(locale.positiveSign());
    if (group_ == decimal_) group_.clear();
    if (const char mark = DecimalMarkScope::mark()) decimal_.assign(1, mark);
    if (decimal_.size() == 1) decimalChar_ = decimal_[0];
    // The plain form is only read inline where the full reader takes it
    // unchanged: a minus sign of "-" (the full reader always takes that).
    if (decimalChar_ == '.' || decimalChar_ == ',') plainDecimal_ = decimalChar_;
}

bool UserNumbers::read(std::string_view text, double& value) const
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    // The double quotes round a value ("1", as R's write.csv quotes row
    // names) are the file's, not the number's.
    if (end - begin >= 3 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
    }
    if (begin == end) return false;

    // Most tokens are already in the fixed form (an optional "-", digits,
    // a point, an exponent): those are read in place. With a decimal point,
    // a token that starts with a digit or the point after its sign is one
    // of ours exactly when from_chars takes all of it (its only other forms,
    // infinities and NaNs, start with a letter).
    if (decimalChar_ == '.') {
        const std::size_t first = text[begin] == '-' ? begin + 1 : begin;
        if (first < end && (isDigit(text[first]) || text[first] == '.')) {
            const char* last = text.data() + end;
            const auto result = std::from_chars(text.data() + begin, last, value, std::chars_format::general);
            return result.ec == std::errc() && result.ptr == last;
        }
    } else if (decimalChar_ == 0) {
        std::size_t i = begin;
        if (text[i] == '-') ++i;
        const std::size_t integral = i;
        while (i < end && isDigit(text[i])) ++i;
        const std::size_t digits = i - integral;
        if (digits > 0 && i < end && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
            const std::size_t exponent = i;
            while (i < end && isDigit(text[i])) ++i;
            if (i == exponent) return false;
        }
        if (digits > 0 && i == end) {
            const char* first = text.data() + begin;
            const char* last = text.data() + end;
            const auto result = std::from_chars(first, last, value, std::chars_format::general);
            return result.ec == std::errc() && result.ptr == last;
        }
        // Anything else (a plus sign, the locale's own signs, a decimal
        // separator of several bytes) takes the general way below.
    }

    // The token is rewritten into the fixed form ("-", digits, ".", "e")
    // and then read by from_chars; the output is never longer than the input.
    char small[96];
    std::unique_ptr<char[]> large;
    char* out = small;
    if (end - begin + 2 > sizeof small) {
        large = std::make_unique<char[]>(end - begin + 2);
        out = large.get();
    }
    std::size_t n = 0;
    std::size_t i = begin;
    if (text[i] == '-') {
        out[n++] = '-';
        ++i;
    } else if (text[i] == '+') {
        ++i;
    } else if (!isDigit(text[i]) && startsWith(text, i, minus_)) {
        out[n++] = '-';
        i += minus_.size();
    } else if (!isDigit(text[i]) && startsWith(text, i, plus_)) {
        i += plus_.size();
    }

    // Digit grouping is never read: "296.000" under a locale that groups
    // with points is no number rather than 296000.
    int digits = 0;
    while (i < end && isDigit(text[i])) {
        out[n++] = text[i++];
        ++digits;
    }
    if (i < end && (decimalChar_ ? text[i] == decimalChar_ : startsWith(text, i, decimal_))) {
        i += decimal_.size();
        out[n++] = '.';
        while (i < end && isDigit(text[i])) {
            out[n++] = text[i++];
            ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        out[n++] = 'e';
        ++i;
        if (i < end && (text[i] == '-' || text[i] == '+')) out[n++] = text[i++];
        int expDigits = 0;
        while (i < end && isDigit(text[i])) {
            out[n++] = text[i++];
            ++expDigits;
        }
        if (expDigits == 0) return false;
    }
    if (i != end) return false;
    const auto result = std::from_chars(out, out + n, value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == out + n;
}

std::string UserNumbers::write(double value) const
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return utf8(locale.toString(value, 'g', 15));
}

std::string UserNumbers::grouped(std::int64_t value) const
{
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (std::size_t i = first; i < digits.size(); i += 3) {
        out += group_;
        out.append(digits, i, 3);
    }
    return negative ? minus_ + out : out;
}

}  // namespace TAL4DataManager::utility
