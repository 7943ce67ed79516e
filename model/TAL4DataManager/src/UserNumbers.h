#pragma once
// Numbers of data files as the user's regional settings write them: the data
// sets' own reader, built for the many numbers of one load (the shared
// utility library's LocalShared keeps the fixed form of stored numbers).

#include <cstdint>
#include <string>
#include <string_view>

namespace TAL4DataManager::utility {

// Numbers as the user's regional settings write them (QLocale's default
// locale): its decimal separator, sign and exponent. Digit grouping is never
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

    const std::string& decimalSeparator() const { return decimal_; }
    bool decimalIsComma() const { return decimal_ == ","; }

private:
    std::string decimal_;
    std::string group_;  // for grouped() only
    char decimalChar_ = 0;  // the decimal separator when it is one byte, else 0
    std::string minus_;
    std::string plus_;
};

}  // namespace TAL4DataManager::utility
