/*
 * Checks numbers typed into wizard fields and tells the user what is wrong. IsFilledNumeric is the
 * base check that the other two run first, so a refused field gets one message and an accepted one
 * none.
 */
#include "TAL4RunWiz/FieldChecks.h"

#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4UtilitiesUI/UserNumbers.h"

#include <QLineEdit>

namespace TAL4RunWiz::RunWizHelper {

namespace {

std::string textOf(const QLineEdit& box) { return box.text().toStdString(); }

// An empty text counts as blank too, since the search then finds nothing.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

bool IsFilledNumeric(QLineEdit& textBox, const std::string& fieldName)
{
    const std::string text = textOf(textBox);
    if (isBlank(text)) {
        ShowMessage("The " + fieldName + " is empty.");
        textBox.setFocus();
        return false;
    }
    if (!TAL4UtilitiesUI::parseUserNumber(text)) {
        ShowMessage("The " + fieldName + " must be a numeric value.");
        textBox.setFocus();
        return false;
    }
    return true;
}

bool IsValidLong(QLineEdit& textBox, const std::string& fieldName)
{
    if (!IsFilledNumeric(textBox, fieldName)) return false;
    if (!TAL4UtilitiesUI::parseUserInteger(textOf(textBox))) {
        ShowMessage("The " + fieldName + " is not a valid value.");
        return false;
    }
    return true;
}

bool IsNonZero(QLineEdit& textBox, const std::string& fieldName)
{
    if (!IsFilledNumeric(textBox, fieldName)) return false;
    // The dereference relies on IsFilledNumeric having parsed the same text just before; "0" is
    // numeric and is refused here.
    if (*TAL4UtilitiesUI::parseUserNumber(textOf(textBox)) == 0.0) {
        ShowMessage("The " + fieldName + " cannot be zero.");
        textBox.setFocus();
        return false;
    }
    return true;
}

}  // namespace TAL4RunWiz::RunWizHelper
