#pragma once
// Numbers of data files as the user's regional settings write them: the data
// sets' own reader, built for the many numbers of one load (the shared
// utility library's LocalShared keeps the fixed form of stored numbers).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace TAL4DataManager::utility {

// The decimal separator of the data file being read on this thread, as the
// file's own numbers decide it ('.' or ','), or 0 where the file leaves it
// to the user's locale. Set for one check or load by DecimalMarkScope;
// every UserNumbers built meanwhile reads with it, and the separator tests
// (a comma is no foreign separator where it is the decimal separator)
// follow it.
class DecimalMarkScope {
public:
    explicit DecimalMarkScope(char mark);
    ~DecimalMarkScope();
    DecimalMarkScope(const DecimalMarkScope&) = delete;
    DecimalMarkScope& operator=(const DecimalMarkScope&) = delete;
    // Whether a scope is open on this thread, and its mark.
    static bool open();
    static char mark();

private:
    int previous_;
};

// Numbers as the user's regional settings write them (QLocale's default
// locale): its decimal separator, sign and exponent; inside a
// DecimalMarkScope of '.' or ',' that decimal separator instead. Digit grouping is never
// read (a data value with a group separator is no number), so a point or a
// comma that the locale does not take as its decimal separator can never
// turn "0.538" into 538. Built once per operation; reading is
// allocation-free for ordinary tokens.
class UserNumbers {
public:
    UserNumbers();

    // True when the whole text (blanks and tabs around allowed) is a number.
    bool read(std::string_view text, double& value) const;
    bool isNumeric(std::string_view text) const
    {
        double ignored = 0;
        return read(text, ignored);
    }
    // The standard text of a double in the user's format: up to 15
    // significant digits, no grouping.
    std::string write(double value) const;
    // A whole number with digit grouping, as the format "##,##0" gives it.
    std::string grouped(std::int64_t value) const;

    // The common form read inline, without the full reader: an optional
    // "-", digits with at most one decimal separator (the locale's, when it
    // is one byte) between or after them, 19 digits at most, no exponent,
    // and a value one division gives exactly (at most 2^53 over a power of
    // ten up to 10^22, so correctly rounded as the full reader rounds).
    // Returns where the number stops, or nullptr when the text at p does not
    // start with such a number; the caller takes the value only when the
    // number stops at the token's end, and reads the token with read()
    // otherwise. The same bits as read() on that token, always. A decimal
    // separator that is the record's delimiter ends the number instead.
    const char* readPlain(const char* p, const char* end, char delimiter, double& value) const
    {
        static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (plainDecimal_ == 0 || plainDecimal_ == delimiter || p >= end) return nullptr;
        // Signs come in no order: taken without a branch.
        const bool negative = *p == '-';
        p += negative;
        std::uint64_t mantissa = 0;
        int digits = 0;
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++digits;
            ++p;
        }
        int fraction = 0;
        if (p < end && *p == plainDecimal_) {
            ++p;
            while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                ++fraction;
                ++p;
            }
            digits += fraction;
        }
        if (digits == 0 || digits > 19 || mantissa > (std::uint64_t(1) << 53) || fraction > 22) return nullptr;
        if (p < end && (*p == 'e' || *p == 'E')) return nullptr;
        const double magnitude = static_cast<double>(mantissa) / kTens[fraction];
        std::uint64_t bits;
        std::memcpy(&bits, &magnitude, sizeof bits);
        bits |= static_cast<std::uint64_t>(negative) << 63;
        std::memcpy(&value, &bits, sizeof value);
        return p;
    }

    const std::string& decimalSeparator() const { return decimal_; }
    bool decimalIsComma() const { return decimal_ == ","; }

private:
    std::string decimal_;
    std::string group_;  // for grouped() only
    char decimalChar_ = 0;  // the decimal separator when it is one byte, else 0
    char plainDecimal_ = 0;  // the decimal separator readPlain() takes ('.' or ','), else 0
    std::string minus_;
    std::string plus_;
};

}  // namespace TAL4DataManager::utility
