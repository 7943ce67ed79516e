#pragma once
// Small private stand-ins for the shared utility library's locale-aware
// number conversion, data-line transform and file reading. They live here
// until this library moves onto the shared ones; the names say which member
// each one stands in for.

#include <cstdint>
#include <string>
#include <string_view>

namespace TAL4DataManager::utility {

// Numbers as the user's regional settings write them (QLocale's default
// locale): its decimal separator, digit grouping (groups of three in the
// integer part only), sign and exponent. Built once per operation; reading
// is allocation-free for ordinary tokens.
class LocalSharedStandIn {
public:
    LocalSharedStandIn();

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
    std::string group_;
    char decimalChar_ = 0;  // the separators when they are one byte each, else 0
    char groupChar_ = 0;
    std::string minus_;
    std::string plus_;
};

// StringShared.TransformString with data layout 2: the variables run along
// lines, the records along columns; the first input line becomes the last
// column. Raises 9 when a later line has more fields than the first.
std::string transformVariablesAlongLines(std::string_view source, std::string_view separator);

// FileShared.ReadToEnd: the file's bytes; raises 53 when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace TAL4DataManager::utility
