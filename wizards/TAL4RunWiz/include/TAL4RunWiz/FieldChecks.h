#pragma once
// The checks of the wizard form's typed number fields. Each names the field
// in its message, shows it as an information prompt (RunWizHelper's
// ShowMessage) and answers False on failure; none raises. Numbers are read
// in the user's locale.

#include <string>

class QLineEdit;

namespace TAL4RunWiz::RunWizHelper {

// "The <field> is empty." / "The <field> must be a numeric value.", and the
// focus goes to the box.
bool IsFilledNumeric(QLineEdit& textBox, const std::string& fieldName);
// IsFilledNumeric, then a 32-bit whole number (halves to even):
// "The <field> is not a valid value." (the focus stays).
bool IsValidLong(QLineEdit& textBox, const std::string& fieldName);
// IsFilledNumeric, then not 0: "The <field> cannot be zero." (focus to the box).
bool IsNonZero(QLineEdit& textBox, const std::string& fieldName);

}  // namespace TAL4RunWiz::RunWizHelper
