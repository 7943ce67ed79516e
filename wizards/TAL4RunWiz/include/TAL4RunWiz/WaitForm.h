#pragma once
// The progress panel inside the wizard form: a bar, a count after a text and
// a Stop button, centred over the form while a data source loads. Steps
// repaint and let pending messages run at most every ~30 ms; the stop flag
// is read on every step.

#include <QElapsedTimer>
#include <QFrame>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace TAL4RunWiz {

// picProgress with its pBar, lblProgress and cmdStop.
class ProgressPanel : public QFrame {
    Q_OBJECT
public:
    explicit ProgressPanel(QWidget* parent);
    QProgressBar* pBar() const { return bar_; }
    QLabel* lblProgress() const { return label_; }
    QPushButton* cmdStop() const { return stop_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QProgressBar* bar_;
    QLabel* label_;
    QPushButton* stop_;
};

class WaitForm {
public:
    // Binds the panel of the form and hides it.
    void InitProgress(QWidget& form, ProgressPanel& panel);
    // Keeps the text, sets the maximum, centres and shows the panel, clears the stop flag.
    void ShowProgress(float maximum, const std::string& text);
    // One more record: the bar and the count move on (never past the maximum).
    void StepProgress();
    void StopProgress() { stopped_ = true; }
    bool IsProgressStopped() const { return stopped_; }
    // Hides the panel; its bar shows 0 of 100 until the next ShowProgress.
    void HideProgress();

    std::int32_t Value() const { return value_; }

private:
    void refresh();

    QWidget* form_ = nullptr;
    ProgressPanel* panel_ = nullptr;
    std::string text_;
    std::int32_t value_ = 0;
    std::int32_t maximum_ = 100;
    bool stopped_ = false;
    QElapsedTimer sinceRefresh_;
};

}  // namespace TAL4RunWiz
