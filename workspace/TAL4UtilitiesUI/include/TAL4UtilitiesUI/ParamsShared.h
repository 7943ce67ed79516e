#pragma once
// Copies run parameters between a run's parameter dictionary and the
// controls of a form. Which controls are bound, and under which key, lives
// only in properties the form sets on each control (Qt dynamic properties):
// "DataMember" (namespace), "Tag" (element) and "DataField" (data type code)
// in the plain form, or a "Tag" of namespace ";" type code ";" element in the
// tag-list form.
//
// A control's type name is its dynamic property "typeName" when set, else the
// name of the role its Qt class plays: QLineEdit, QPlainTextEdit and QTextEdit
// "TextBox", QListWidget "ListBox", QComboBox "ComboBox", QCheckBox
// "CheckBox", QLabel "Label", QRadioButton "OptionButton",
// ChartControl::DataChart "MSChart", QTableWidget "MSFlexGrid", QTreeWidget
// "ListView"; any other its Qt class name. A widget that implements
// TALInterfaces::ISimpleSerializable is its own serialisable object.
//
// The controls' values, as the binding reads and writes them:
// - text box: its text (plain text for the multi-line editors); written
//   with lone line feeds turned into CR LF;
// - list box: the text of the current entry; written by selecting the first
//   entry with that text;
// - combo box by ComboStyle: 0 the edit text; 1 the list-items text (every
//   entry); 2 the item data (Qt::UserRole) of the current entry, "-1" for
//   none;
// - check box: "0", "1" or "2" (partly checked); option button "1" or "0";
// - label: its text; data chart: the chart state text; grid: empty text,
//   never written;
// - list view (report-style QTreeWidget): the list-view state text; an item's
//   Text, Checked and Tag are column 0's text, check state and Qt::UserRole
//   data; its sub-items are columns 1 .., each with the text, Tag
//   (Qt::UserRole) and Key (Qt::UserRole + 1);
// - function list (typeName "ctlFunctionList"): its "Value" property.
//
// A form's controls are walked in the order Controls() gives: every widget
// below the form, depth first, each before its own children, in the order
// they were added.
//
// The class keeps no state between calls.

#include "TALInterfaces/Dictionary.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <QList>

#include <cstdint>
#include <string>

class QComboBox;
class QTreeWidget;
class QWidget;

namespace ChartControl {
class ChartModel;
}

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
    // Sets one parameter: an existing entry gets the value and the type, a
    // missing one is added. An empty key or one without "#" raises 25474.
    void AddUpdateParam(const std::string& pKey, const qlm::Variant& pValue, std::int16_t pDataType,
                        TALInterfaces::IDictionary& pDict);
    // Adds every bound control's value as a new parameter; existing entries
    // and controls without a usable key are skipped. Reports nothing.
    void AddParamsToRun(const QList<QWidget*>& pCtls, TALInterfaces::IDictionary& pDict);
    void AddParamsToRun(const QWidget& pForm, TALInterfaces::IDictionary& pDict);
    // Stores every bound control's value, replacing or adding. A malformed
    // tag-list Tag (error 9) and store errors reach the caller.
    void UpdateAddParams(const QList<QWidget*>& pCtls, TALInterfaces::IDictionary& pDic);
    void UpdateAddParams(const QWidget& pForm, TALInterfaces::IDictionary& pDic);
    // Writes every stored value into its bound control; a control that fails
    // is skipped.
    void ReadParams(TALInterfaces::IDictionary& pRun, const QList<QWidget*>& pCtls);
    void ReadParams(TALInterfaces::IDictionary& pRun, const QWidget& pForm);

    // True when the control takes part in binding. Never raises.
    bool IsValid(const QWidget* pCtl) const;
    // The control's key; a tag-list Tag with fewer than three parts raises 9.
    ControlKey KeyOf(const QWidget& pCtl) const;

    // The form's controls in the binding's walking order.
    static QList<QWidget*> Controls(const QWidget& pForm);

    // The value the binding reads from a control (raises when it cannot).
    // A text box bound with a real type code (DataField 4 or 5) is read in
    // the user's locale and gives its number in the fixed form ("-0,5" typed
    // under a decimal comma is stored as "-0.5"); a text that is no number
    // there stays as typed.
    qlm::Variant ReadControl(QWidget& pCtl) const;
    // Writes a stored value into a control as ReadParams does; such a text
    // box shows a stored number in the user's locale.
    void WriteControl(QWidget& pCtl, const qlm::Variant& pValue) const;

    // The control-state forms. The chart form is joined from literal pieces
    // (numbers in the fixed form, a null point as an empty <r></r>); the
    // list-items text is one <item id='n'> per entry; the list-view state is
    // a document rooted at the list view's object name.
    static std::string ChartToXml(const ChartControl::ChartModel& chart);
    // Restores at most 500 rows of columns 1 to 3, thinned evenly over the
    // stored rows. Empty or malformed text changes nothing; a count or value
    // that does not convert and a series the chart lacks raise.
    static void ChartFromXml(const qlm::Variant& value, ChartControl::ChartModel& chart);
    static std::string ListItemsToXml(const QComboBox& combo);
    static void ListItemsFromXml(const std::string& text, QComboBox& combo);
    static std::string FunctionListToXml(const QTreeWidget& listView, const std::string& rootName);
    static void FunctionListFromXml(const std::string& text, QTreeWidget& listView);
};

}  // namespace TAL4UtilitiesUI
