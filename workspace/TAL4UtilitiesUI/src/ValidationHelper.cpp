/*
 * Gives each kind of numeric box a key filter and a check of its whole text, by passing different
 * settings to filterKey and to the validate functions. The Accept methods return the key or 0. The
 * filters for real numbers also need the decimal separator, which is fetched at first use and then
 * kept in the object.
 */
#include "TAL4UtilitiesUI/ValidationHelper.h"

#include "TAL4Utilities/LocalShared.h"
#include "TAL4UtilitiesUI/UserNumbers.h"


namespace TAL4UtilitiesUI {

const std::string& ValidationHelper::separator()
{
    // Once a separator has been found it is kept, so a later change of the setting is not seen by
    // this object. The caching is why the two real-number filters are not const.
    if (decimalSep_.empty()) decimalSep_ = TAL4Utilities::LocalShared().DecimalSeparator();
    return decimalSep_;
}

std::int16_t ValidationHelper::AcceptInteger(std::int16_t KeyAscii) const { return filterKey(KeyAscii, "-", {}, false); }

std::int16_t ValidationHelper::AcceptPositiveInteger(std::int16_t KeyAscii) const
{
    return filterKey(KeyAscii, {}, {}, false);
}

std::int16_t ValidationHelper::AcceptOneAndZero(std::int16_t KeyAscii) const
{
    return KeyAscii == '0' || KeyAscii == '1' || KeyAscii == kBackspace ? KeyAscii : std::int16_t{0};
}

std::int16_t ValidationHelper::AcceptNumeric(std::int16_t KeyAscii)
{
    return filterKey(KeyAscii, "-+Ee", separator(), true);
}

std::int16_t ValidationHelper::AcceptPositiveNumeric(std::int16_t KeyAscii)
{
    return filterKey(KeyAscii, "+Ee", separator(), true);
}

bool ValidationHelper::ValidateNumeric(QObject* pTxt, double pDefault) const
{
    return validateRealText(pTxt, pDefault, false);
}

bool ValidationHelper::ValidateInteger(QObject* pTxt, std::int32_t pDefault) const
{
    return validateIntegerText(pTxt, pDefault, false);
}

bool ValidationHelper::ValidatePositiveInteger(QObject* pTxt, std::int32_t pDefault) const
{
    return validateIntegerText(pTxt, pDefault, true);
}

bool ValidationHelper::ValidatePositiveNumeric(QObject* pTxt, double pDefault) const
{
    return validateRealText(pTxt, pDefault, true);
}

}  // namespace TAL4UtilitiesUI
