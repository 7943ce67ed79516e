#pragma once
// The function list: a list of functions with a check box and an editable
// weight per row, a show filter with a pattern search, the automatic
// choice of functions with its two selector boxes, the weight buttons and
// the Add, Edit and Remove buttons of script functions. The rules and the
// table live in FunctionTable; this window draws the table's rows and
// states and hands it every click, key and typed weight. The host answers
// the table's events (setEvents).
//
// Colours and selector settings come from the configuration keys
// "Functions.Checked.Forecolor", "Functions.UnChecked.Forecolor" (colour
// values 0xBBGGRR), "Functions.NumberOfFunctions.Default",
// "Functions.MaxArity.Default", "Functions.Random.Functions.Max",
// "Functions.Random.Arity.Max" and "Functions.Show.Default".

#include "TAL4BaseControl/functions/FunctionTable.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTreeWidget;

namespace TAL4BaseControl {

class ctlFunctionList : public QWidget {
    Q_OBJECT
public:
    explicit ctlFunctionList(QWidget* parent = nullptr);

    FunctionTable& table() { return table_; }
    const FunctionTable& table() const { return table_; }
    void setEvents(IFunctionListEvents* events) { table_.setEvents(events); }

    // The members the host uses, as the table has them.
    void Init(std::int32_t kind, const std::string& editableName = {}, bool arityEntries = false);
    void setValue(const std::string& xml) { table_.Value(xml); }
    void UpdateList(const std::string& xml) { table_.UpdateList(xml); }
    void Enable(bool enabled) { table_.Enable(enabled); }
    bool Enabled() const;
    void Clear() { table_.ClearRows(); }
    void UncheckAll(bool& stayed) { table_.UncheckAll(stayed); }
    void AddCustomFunction() { table_.AddCommand(); }
    std::string EditFrameCaption() const;
    void setEditFrameCaption(const std::string& caption);
    std::string FunctionTypeName() const { return typeName_; }
    void setFunctionTypeName(const std::string& name) { typeName_ = name; }
    std::int32_t FirstVisible() const;
    void setFirstVisible(std::int32_t position);

    QColor checkedColour() const { return checked_; }
    QColor uncheckedColour() const { return unchecked_; }

    // The parts of the control, for the host's layout and for tests.
    QTreeWidget* mFuncList = nullptr;
    QGroupBox* frEdit = nullptr;
    QPushButton* mAddBt = nullptr;
    QPushButton* mEditBt = nullptr;
    QPushButton* mRemoveBt = nullptr;
    QGroupBox* frShow = nullptr;
    QComboBox* cmbShow = nullptr;
    QLineEdit* txtSearch = nullptr;
    QPushButton* cmdSearch = nullptr;
    QGroupBox* frAuto = nullptr;
    std::array<QPushButton*, 4> cmdAuto{};
    std::array<QLabel*, 2> lblValues{};
    std::array<QLineEdit*, 2> txtValues{};
    std::array<QScrollBar*, 2> vsValues{};
    std::array<QPushButton*, 2> cmdWeight{};
    QLabel* lblShow = nullptr;

    // The delegate's end of an in-place weight edit.
    void weightEdited(int row, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void sizeColumns();
    void onItemChanged(int row, bool checked);
    void onSelectorText(int which);
    void onSpinner(int which);

    FunctionTable table_;
    QColor checked_, unchecked_;
    std::string typeName_;
    bool refreshing_ = false;
};

}  // namespace TAL4BaseControl
