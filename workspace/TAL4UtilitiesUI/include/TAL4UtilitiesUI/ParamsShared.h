#pragma once
// Which controls of a form are bound to a run parameter, and under which key.
// The binding lives only in properties the form sets on each control (Qt
// dynamic properties): "DataMember" (namespace), "Tag" (element) and
// "DataField" (data type code) in the plain form, or a "Tag" of namespace
// ";" type code ";" element in the tag-list form.
//
// A control's type name is its dynamic property "typeName" when set, else the
// name of the role its Qt class plays: QLineEdit, QPlainTextEdit and QTextEdit
// "TextBox", QListWidget "ListBox", QComboBox "ComboBox", QCheckBox
// "CheckBox", QLabel "Label", QRadioButton "OptionButton", QTableWidget
// "MSFlexGrid", QTreeWidget "ListView"; any other its Qt class name. A widget
// that implements TALInterfaces::ISimpleSerializable is its own serialisable
// object.

#include "qlm/Object.h"

#include <string>

class QComboBox;
class QWidget;

namespace TAL4UtilitiesUI {

std::string ControlTypeName(const QWidget& ctl);
// 0 drop-down combo, 1 simple combo, 2 drop-down list: the dynamic property
// "Style" when set, else 0 for an editable and 2 for a fixed list.
int ComboStyle(const QComboBox& cmb);

struct ControlKey {
    std::string Namespace;
    std::string Element;
};

class ParamsShared : public qlm::Object {
public:
    // True when the control takes part in binding. Never raises.
    bool IsValid(const QWidget* pCtl) const;
    // The control's key; a tag-list Tag with fewer than three parts raises 9.
    ControlKey KeyOf(const QWidget& pCtl) const;
};

}  // namespace TAL4UtilitiesUI
