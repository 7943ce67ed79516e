#pragma once
// The progress window of a record copy: a bar, a count after a caption text
// and a Stop button. Increment answers whether the user stopped; the bar and
// the window are repainted, and pending messages run, at most every ~30 ms,
// so a copy of a million records is not slowed by its own window.

#include <QDialog>
#include <QElapsedTimer>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace TAL4RunWiz {

class frmWait : public QDialog {
    Q_OBJECT
public:
    explicit frmWait(QWidget* owner = nullptr);

    // Set by a click on Stop or by Escape; ContinueState becomes 0 only on a click.
    bool Cancelled = false;
    std::int32_t ContinueState = 1;

    void MaxValue(std::int32_t RHS);  // 0 gives 1
    void MinValue(std::int32_t RHS);
    void FormCaption(const std::string& RHS);
    // Shown before the count; kept in the window's "Tag" property.
    void CaptionText(const std::string& RHS);
    std::string CaptionText() const;
    // Shows (True) or hides (False) the Stop button.
    void CanCancel(bool RHS);
    bool CanCancel() const { return canCancel_; }
    void Init();  // bar value 1
    void Reset() { Init(); }
    // Answers Cancelled as it was on entry, then moves the bar while it is
    // below its maximum and lets pending messages run.
    bool Increment();

    std::int32_t Value() const;
    QProgressBar* pBar() const { return bar_; }
    QLabel* lblValue() const { return label_; }
    QPushButton* cmdStop() const { return stop_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;  // Escape anywhere in the window: as Escape on Stop

private:
    void refresh();

    QProgressBar* bar_;
    QLabel* label_;
    QPushButton* stop_;
    bool canCancel_ = true;
    std::int32_t value_ = 0;
    QElapsedTimer sinceRefresh_;
};

}  // namespace TAL4RunWiz
