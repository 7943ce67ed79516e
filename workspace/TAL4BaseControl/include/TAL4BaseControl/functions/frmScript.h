#pragma once
// The script editor: the modal dialog in which one user-defined function
// (kind 1, a UDF over the global `terminals`) or one dynamically defined
// function (kind 2, a DDF of 1 to 4 arguments x0, x1, ...) is written and
// tested. A UDF is evaluated on every training record, a DDF once with the
// arguments 1, 2, ..., arity; every step goes to the output list. Save runs
// the same test and closes the dialog only when it passes.
//
// While a test runs the dialog is busy: Save, Cancel and Test are disabled,
// closing is refused, and Stop only asks the loop to end after the current
// sample (the dialog stays busy until it has). Each evaluation runs under
// the run's script time-out (set_ff#CFFTimeout); a time-out is a script error.

#include "TAL4objs/Types.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ScriptControl {
class IScriptControl;
}
namespace TAL4objs {
class Run;
}
namespace qlm {
class Error;
class Variant;
}  // namespace qlm

namespace TAL4BaseControl {

class frmScript : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxOutputLines = 32766;

    explicit frmScript(QWidget* parent = nullptr);
    ~frmScript() override;

    void Init(std::int32_t kind, const std::shared_ptr<TAL4objs::Run>& run, const TAL4objs::FunctionItem& item,
              bool isNew);
    bool SavePressed() const { return saved_; }
    const TAL4objs::FunctionItem& FunctionItm() const { return item_; }
    void setFunctionItm(const TAL4objs::FunctionItem& item) { item_ = item; }
    std::string FunctionName() const { return item_.Name; }
    void setFunctionName(const std::string& name) { item_.Name = name; }
    std::string Code() const;
    void setCode(const std::string& code);
    std::string Arity() const;
    void setArity(const std::string& arity);
    std::string Title() const;
    void setTitle(const std::string& title);
    void Clear();
    bool busy() const { return busy_; }

    QLineEdit* txtFunctionHeader = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLabel* lblArity = nullptr;
    QLineEdit* txtArity = nullptr;
    QPlainTextEdit* txtCode = nullptr;
    QListWidget* lstOutput = nullptr;
    // 0 "&Save", 1 "&Cancel", 2 "&Test", 3 "St&op".
    std::array<QPushButton*, 4> cmdControl{};

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onButton(int index);
    void onArityEdited();
    bool TestUDF();
    bool TestDDF();
    void CheckResult(const qlm::Variant& result) const;
    std::string Describe(const qlm::Error& error) const;
    void BeginBusy();
    void EndBusy();
    void AddOutputLine(const std::string& line);
    void ClearOutput();
    void UpdateFunctionHeader();
    void ReadControls();
    void WriteControls();

    std::shared_ptr<TAL4objs::Run> run_;
    TAL4objs::FunctionItem item_;
    std::int32_t kind_ = 0;
    bool saved_ = false;
    bool stop_ = false;
    bool busy_ = false;
    std::shared_ptr<ScriptControl::IScriptControl> sctFunc_;
};

}  // namespace TAL4BaseControl
