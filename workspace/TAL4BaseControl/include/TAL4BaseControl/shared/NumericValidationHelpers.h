#pragma once
// The workspace's numeric text boxes: key filters for the key press (the
// answer is the typed character code, or 0 to drop the key) and validators
// for leaving the box (the default goes into a box whose text is no number
// under the user's locale; the answer says whether it did).
//
// The decimal separator is read from the user's locale by the first call
// that needs it (a real-number filter or DecimalSeparator) and kept for the
// process. A box is any object with a Qt property "text".

#include <cstdint>
#include <string>

class QObject;

namespace TAL4BaseControl::NumericValidationHelpers {

std::int16_t SignedIntegerKeyFilter(std::int16_t key);    // digits, "-", backspace
std::int16_t UnsignedIntegerKeyFilter(std::int16_t key);  // digits, backspace
std::int16_t BinaryKeyFilter(std::int16_t key);           // "0", "1", backspace
std::int16_t SignedExponentKeyFilter(std::int16_t key);   // digits, "-", "+", "E", "e", Enter, backspace
std::int16_t SignedRealKeyFilter(std::int16_t key);       // as above and the decimal separator
std::int16_t UnsignedRealKeyFilter(std::int16_t key);     // as SignedReal without "-"

bool ValidateRealText(QObject* box, double pDefault);
bool ValidateIntegerText(QObject* box, std::int32_t pDefault);
// A negative number becomes its absolute value (not a failure).
bool ValidatePositiveRealText(QObject* box, double pDefault);

// The separator the real filters use: the user's, from the first call on.
std::string DecimalSeparator();
// Replaces it ("" has it read again from the user's locale at the next use).
void SetDecimalSeparator(const std::string& separator);

}  // namespace TAL4BaseControl::NumericValidationHelpers
