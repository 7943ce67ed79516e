/*
 * Shows messages and questions through a display that can be replaced. A Prompt uses its own
 * display if it has one, otherwise the process-wide one, which is created on first use and guarded
 * by a mutex.
 */
#include "TAL4Utilities/Prompt.h"

#include "CoreInterfaces/MessageBox.h"

#include <mutex>

namespace TAL4Utilities {

namespace {

class DefaultDisplay : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        return CoreInterfaces::messagebox::show(text, style, title.empty() ? std::string(LibraryAppTitle) : title);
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

// Passing null drops the current display, and the next messageDisplay call creates a default one.
void setMessageDisplay(std::shared_ptr<CoreInterfaces::IPrompt> display)
{
    std::lock_guard lock(displayMutex);
    currentDisplay() = std::move(display);
}

int Prompt::PromptShow(const std::string& prompt, int buttons)
{
    // The shared pointer keeps the display alive during Show even if another is set meanwhile, and
    // the mutex is already released by then.
    return (prompt_ ? prompt_ : messageDisplay())->Show(prompt, buttons, appName_);
}

bool Prompt::PromptQuestion(const std::string& prompt)
{
    return PromptShow(prompt, mb::Question | mb::YesNo) == mb::AnswerYes;
}

void Prompt::PromptInfo(const std::string& prompt) { PromptShow(prompt, mb::Information | mb::OkOnly); }

}  // namespace TAL4Utilities
