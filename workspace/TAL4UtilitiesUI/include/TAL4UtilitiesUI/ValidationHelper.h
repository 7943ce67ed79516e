#pragma once
// Keeps numeric text boxes clean in two stages. Key filters, called from a
// box's key press, answer the typed character code or 0 to drop the key; they
// look at one key only. Validators, called when the user leaves the box, put
// the default into a box whose text is no number under the user's locale and
// answer true when they did; a valid text is left exactly as typed.
//
// A box is any object with a Qt property "text" (QLineEdit, QLabel, ...).

#include "qlm/Object.h"

#include <cstdint>
#include <string>

class QObject;

namespace TAL4UtilitiesUI {

class ValidationHelper : public qlm::Object {
public:
    // The decimal separator the real-number filters accept; taken from the
    // user's locale on the first real-number filter that finds it empty.
    std::string CurrDecimalSep() const { return decimalSep_; }
    void CurrDecimalSep(const std::string& RHS) { decimalSep_ = RHS; }

    std::int16_t AcceptInteger(std::int16_t KeyAscii) const;          // digits, "-", backspace
    std::int16_t AcceptPositiveInteger(std::int16_t KeyAscii) const;  // digits, backspace
    std::int16_t AcceptOneAndZero(std::int16_t KeyAscii) const;       // "0", "1", backspace
    // Digits, the separator, "-", "+", "E", "e", Enter, backspace.
    std::int16_t AcceptNumeric(std::int16_t KeyAscii);
    // As AcceptNumeric without "-".
    std::int16_t AcceptPositiveNumeric(std::int16_t KeyAscii);

    bool ValidateNumeric(QObject* pTxt, double pDefault) const;
    // Whole numbers: a fractional text counts as its nearest whole number.
    bool ValidateInteger(QObject* pTxt, std::int32_t pDefault) const;
    // A negative number is made positive (not a failure); the most negative
    // 32-bit value, whose positive does not fit, gets the default.
    bool ValidatePositiveInteger(QObject* pTxt, std::int32_t pDefault) const;
    bool ValidatePositiveNumeric(QObject* pTxt, double pDefault) const;

private:
    const std::string& separator();
    std::string decimalSep_;
};

}  // namespace TAL4UtilitiesUI
