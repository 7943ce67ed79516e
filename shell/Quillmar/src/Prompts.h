#pragma once
// The shell's message boxes (by text or by resource key), the wait window
// with its Cancel button, and the busy cursor.

#include "qlm/Variant.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Shell {

// A message box with the platform's style flags; answers the button chosen.
std::int32_t messageBox(const std::string& text, std::int32_t style, const std::string& title);

class DefaultPrompt {
public:
    DefaultPrompt();

    const std::string& AppName() const { return appName_; }
    void AppName(const std::string& value) { appName_ = value; }

    std::int32_t PromptShow(const std::string& prompt, std::int32_t buttons);
    std::int32_t PromptShowRes(const std::string& resKey, std::int32_t buttons);
    bool PromptQuestion(const std::string& prompt);
    void PromptInfo(const std::string& prompt);
    void PromptInfoRes(const std::string& resKey);
    // At most four arguments; with none or more than four nothing is shown.
    void PromptInfoResFormat(const std::string& resKey, const qlm::VariantArray& arguments);
    void PromptWarn(const std::string& prompt);
    bool PromptQuestionResFormat(const std::string& resKey, const qlm::VariantArray& arguments);
    std::int32_t PromptYesNoCancelResFormat(const std::string& resKey, const qlm::VariantArray& arguments);
    void PromptWarnRes(const std::string& resKey);

private:
    std::string appName_;
};

// A small progress window for operations that count their steps.
class WaitForm : public QWidget {
    Q_OBJECT

public:
    explicit WaitForm(QWidget* parent = nullptr);

    void MaxValue(std::int32_t pValue);
    void MinValue(std::int32_t pValue);
    void FormCaption(const QString& pValue);
    void CaptionText(const QString& pValue);
    void Init();
    void Reset();
    void Increment();

    bool stopped() const { return stop_; }
    std::int32_t continueValue() const { return continue_; }
    QProgressBar* bar() const { return pBar; }
    QLabel* label() const { return lblValue; }
    QPushButton* cancelButton() const { return cmdStop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QProgressBar* pBar;
    QLabel* lblValue;
    QPushButton* cmdStop;
    QString caption_;
    bool stop_ = false;
    std::int32_t continue_ = 1;
};

// Shows the wait cursor while it lives, after one pass of the message loop
// so that it shows at once. There is no nesting: the first one destroyed
// ends the hourglasses' cursor; a cursor set by anyone else stays.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace Shell
