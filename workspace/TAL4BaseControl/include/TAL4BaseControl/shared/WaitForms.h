#pragma once
// Progress dialogs of long passes over records. frmWait counts records and
// offers Stop: after each record the caller calls Increment (which lets the
// message loop run once, so Stop can be pressed) and hands ContinueFlag to the
// engine; after the pass it reads Stopped. Escape anywhere in the dialog
// stops like the button. frmWaitNoStop carries only a message and shows the
// busy pointer while it is loaded.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace TAL4BaseControl {

class frmWait : public QDialog {
    Q_OBJECT
public:
    explicit frmWait(QWidget* owner = nullptr);

    bool Stopped() const { return stopped_; }
    void Stopped(bool RHS) { stopped_ = RHS; }
    std::int32_t ContinueFlag() const { return continueFlag_; }
    void ContinueFlag(std::int32_t RHS) { continueFlag_ = RHS; }
    void MaxValue(std::int32_t RHS);  // 0 gives 1
    void MinValue(std::int32_t RHS);
    void FormCaption(const std::string& RHS);
    void CaptionText(const std::string& RHS) { captionText_ = RHS; }
    // The bar's value := 1.
    void Init();
    void Reset() { Init(); }
    // One more record: the bar and the count move on while below the maximum;
    // then the message loop runs once in any case.
    void Increment();
    // The load event: not stopped, continue flag 1.
    void Load();

    QProgressBar* xpBar() const { return bar_; }
    QLabel* lblValue() const { return label_; }
    QPushButton* cmdStop() const { return stop_; }

protected:
    void reject() override;  // Escape and closing the window stop like the button

private:
    void stop();

    QProgressBar* bar_;
    QLabel* label_;
    QPushButton* stop_;
    std::string captionText_;
    bool stopped_ = false;
    std::int32_t continueFlag_ = 1;
};

class frmWaitNoStop : public QDialog {
    Q_OBJECT
public:
    explicit frmWaitNoStop(QWidget* owner = nullptr);
    ~frmWaitNoStop() override;
    QLabel* lblMessage() const { return message_; }
    // Shows the dialog with the busy pointer and lets it paint.
    void Load();
    // Hides it and gives the pointer back.
    void Unload();

protected:
    void reject() override {}  // not closed by Escape: the caller unloads it

private:
    QLabel* message_;
    bool loaded_ = false;
};

namespace WaitHelpers {
void ShowWaitForm(std::unique_ptr<frmWait>& field, std::int32_t minimum, std::int32_t maximum,
                  const std::string& title, const std::string& suffix, QWidget* owner);
void ResetWaitForm(frmWait& dialog, std::int32_t minimum, std::int32_t maximum, const std::string& title,
                   const std::string& suffix);
void CloseWaitForm(std::unique_ptr<frmWait>& field);
}  // namespace WaitHelpers

}  // namespace TAL4BaseControl
