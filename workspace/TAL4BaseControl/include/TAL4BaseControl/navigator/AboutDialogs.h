#pragma once
// The About box (shown through "TAL4BaseControl.AppAbout"), the run author
// and comments dialog, and the seed-editing dialog as the navigator drives it.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);
    QLabel* lblTitle() const { return title_; }
    QLabel* lblDisclaimer() const { return disclaimer_; }
    QPushButton* cmdOK() const { return ok_; }
    QPushButton* cmdSysInfo() const { return sysInfo_; }
    // Starts the configured system-information program ("App.SystemInfo":
    // an absolute path; "App.SystemInfo.Arguments": its arguments) directly,
    // never through a shell; nothing when none is configured (the button is
    // then not shown). True when a program was started.
    bool StartSysInfo();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* picture_;
    QLabel* title_;
    QLabel* disclaimer_;
    QPushButton* ok_;
    QPushButton* sysInfo_;
};

// "TAL4BaseControl.AppAbout": Show(modal, owner) shows a new About box.
class AppAbout : public qlm::Object, public CoreInterfaces::IBaseSetter {
public:
    // 1 modal, 0 modeless; errors are ignored.
    void Show(std::int32_t modal, const qlm::ObjectPtr& parent);
    // "Show" by name, with (modal, owner) as the value's array.
    void SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& extra = {}) override;
    qlm::Variant GetValue(const std::string& name, std::int32_t callType, const qlm::Variant& value = {}) override;
    bool Exists(const std::string& name, std::int32_t callType) override;
};

class frmID : public QDialog {
    Q_OBJECT
public:
    explicit frmID(QWidget* owner = nullptr);
    bool OKPressed() const { return okPressed_; }
    std::string Author() const;
    void Author(const std::string& RHS);
    std::string Comments() const;
    void Comments(const std::string& RHS);
    QLineEdit* txtName() const { return name_; }
    QPlainTextEdit* txtComments() const { return comments_; }
    QPushButton* OKButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

protected:
    void reject() override;

private:
    QLineEdit* name_;
    QPlainTextEdit* comments_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool okPressed_ = false;
};

// The seed-editing dialog of a run (one for algorithm 0, another for the
// random-constant algorithms): it edits the current model of the copy it is
// given.
class ISeedDialog {
public:
    virtual ~ISeedDialog() = default;
    virtual void Init(const std::shared_ptr<TAL4objs::Run>& run) = 0;
    virtual void ShowModal(QWidget* owner) = 0;
    virtual bool OKPressed() const = 0;
};
// The workbench's seed dialogs, by the run's algorithm; without one the
// command says that seed editing is not there yet.
void SetSeedDialogFactory(std::function<std::shared_ptr<ISeedDialog>(std::int32_t algorithm)> factory);

}  // namespace TAL4BaseControl
