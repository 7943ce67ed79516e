/*
 * Filters key presses and checks text for numeric input boxes by handing each case to the shared
 * number routines with its own set of extra characters and flags. The filters for real numbers
 * share one cached decimal separator, which is looked up on first use unless it was set before.
 */
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"

#include "TAL4Utilities/LocalShared.h"
#include "TAL4UtilitiesUI/UserNumbers.h"


namespace TAL4BaseControl::NumericValidationHelpers {

namespace {

using TAL4UtilitiesUI::filterKey;

std::string& separator()
{
    static std::string value;
    return value;
}

// An empty cache means "not looked up yet". Setting an empty separator therefore does not disable
// it but makes the next use ask LocalShared again.
const std::string& userSeparator()
{
    std::string& value = separator();
    if (value.empty()) value = TAL4Utilities::LocalShared().DecimalSeparator();
    return value;
}

}  // namespace

std::int16_t SignedIntegerKeyFilter(std::int16_t key) { return filterKey(key, "-", {}, false); }
std::int16_t UnsignedIntegerKeyFilter(std::int16_t key) { return filterKey(key, {}, {}, false); }
// Lets through 0, 1 and backspace and returns 0 for every other key. Backspace has to be listed,
// or the user could not delete a digit.
std::int16_t BinaryKeyFilter(std::int16_t key)
{
    return key == '0' || key == '1' || key == TAL4UtilitiesUI::kBackspace ? key : std::int16_t{0};
}
// Passes no decimal separator, unlike the two filters for real numbers below.
std::int16_t SignedExponentKeyFilter(std::int16_t key) { return filterKey(key, "-+Ee", {}, true); }
std::int16_t SignedRealKeyFilter(std::int16_t key) { return filterKey(key, "-+Ee", userSeparator(), true); }
std::int16_t UnsignedRealKeyFilter(std::int16_t key) { return filterKey(key, "+Ee", userSeparator(), true); }

bool ValidateRealText(QObject* box, double pDefault) { return TAL4UtilitiesUI::validateRealText(box, pDefault, false); }

bool ValidateIntegerText(QObject* box, std::int32_t pDefault)
{
    return TAL4UtilitiesUI::validateIntegerText(box, pDefault, false);
}

bool ValidatePositiveRealText(QObject* box, double pDefault)
{
    return TAL4UtilitiesUI::validateRealText(box, pDefault, true);
}

std::string DecimalSeparator() { return userSeparator(); }
void SetDecimalSeparator(const std::string& value) { separator() = value; }

}  // namespace TAL4BaseControl::NumericValidationHelpers
