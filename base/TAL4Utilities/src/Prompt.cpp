#include "TAL4Utilities/Prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <mutex>

namespace TAL4Utilities {

namespace {

class DefaultDisplay : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        const std::string caption = title.empty() ? std::string(LibraryAppTitle) : title;
        const int buttons = style & 0x0F;
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
            return firstAnswer(buttons);
        }
        QMessageBox box;
        box.setWindowTitle(QString::fromStdString(caption));
        box.setText(QString::fromStdString(text));
        switch (style & 0x70) {
        case mb::Critical: box.setIcon(QMessageBox::Critical); break;
        case mb::Question: box.setIcon(QMessageBox::Question); break;
        case mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case mb::Information: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        struct Button {
            QMessageBox::StandardButton button;
            int answer;
        };
        static const Button ok[] = {{QMessageBox::Ok, mb::AnswerOk}};
        static const Button okCancel[] = {{QMessageBox::Ok, mb::AnswerOk}, {QMessageBox::Cancel, mb::AnswerCancel}};
        static const Button ari[] = {{QMessageBox::Abort, mb::AnswerAbort},
                                     {QMessageBox::Retry, mb::AnswerRetry},
                                     {QMessageBox::Ignore, mb::AnswerIgnore}};
        static const Button ync[] = {{QMessageBox::Yes, mb::AnswerYes},
                                     {QMessageBox::No, mb::AnswerNo},
                                     {QMessageBox::Cancel, mb::AnswerCancel}};
        static const Button yn[] = {{QMessageBox::Yes, mb::AnswerYes}, {QMessageBox::No, mb::AnswerNo}};
        static const Button rc[] = {{QMessageBox::Retry, mb::AnswerRetry}, {QMessageBox::Cancel, mb::AnswerCancel}};
        const Button* begin = ok;
        std::size_t count = 1;
        switch (buttons) {
        case mb::OkCancel: begin = okCancel; count = 2; break;
        case mb::AbortRetryIgnore: begin = ari; count = 3; break;
        case mb::YesNoCancel: begin = ync; count = 3; break;
        case mb::YesNo: begin = yn; count = 2; break;
        case mb::RetryCancel: begin = rc; count = 2; break;
        default: break;
        }
        QMessageBox::StandardButtons all;
        for (std::size_t i = 0; i < count; ++i) all |= begin[i].button;
        box.setStandardButtons(all);
        const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
        for (std::size_t i = 0; i < count; ++i) {
            if (begin[i].button == chosen) return begin[i].answer;
        }
        // Closed without a button: the platform answers Cancel where there is one.
        return buttons == mb::OkOnly ? mb::AnswerOk : mb::AnswerCancel;
    }

private:
    static int firstAnswer(int buttons)
    {
        switch (buttons) {
        case mb::AbortRetryIgnore: return mb::AnswerAbort;
        case mb::YesNoCancel:
        case mb::YesNo: return mb::AnswerYes;
        case mb::RetryCancel: return mb::AnswerRetry;
        default: return mb::AnswerOk;
        }
    }
};

std::mutex displayMutex;
std::shared_ptr<CoreInterfaces::IPrompt>& currentDisplay()
{
    static std::shared_ptr<CoreInterfaces::IPrompt> display;
    return display;
}

}  // namespace

std::shared_ptr<CoreInterfaces::IPrompt> messageDisplay()
{
    std::lock_guard lock(displayMutex);
    auto& display = currentDisplay();
    if (!display) display = std::make_shared<DefaultDisplay>();
    return display;
}

void setMessageDisplay(std::shared_ptr<CoreInterfaces::IPrompt> display)
{
    std::lock_guard lock(displayMutex);
    currentDisplay() = std::move(display);
}

int Prompt::PromptShow(const std::string& prompt, int buttons)
{
    return (prompt_ ? prompt_ : messageDisplay())->Show(prompt, buttons, appName_);
}

bool Prompt::PromptQuestion(const std::string& prompt)
{
    return PromptShow(prompt, mb::Question | mb::YesNo) == mb::AnswerYes;
}

void Prompt::PromptInfo(const std::string& prompt) { PromptShow(prompt, mb::Information | mb::OkOnly); }

}  // namespace TAL4Utilities
