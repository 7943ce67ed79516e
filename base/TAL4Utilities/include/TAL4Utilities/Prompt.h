#pragma once
// Simple message boxes with a common caption. Every box the library shows goes
// through a CoreInterfaces::IPrompt: the one an object was given through
// IPromptConsumer, else the library's display, which a program (or a test)
// can replace to decide how messages appear.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"

#include <memory>
#include <string>

namespace TAL4Utilities {

// Message-box style flags and answer codes, as the platform numbers them.
namespace mb {
inline constexpr int OkOnly = CoreInterfaces::MessageBoxStyle::OkOnly;
inline constexpr int OkCancel = CoreInterfaces::MessageBoxStyle::OkCancel;
inline constexpr int AbortRetryIgnore = CoreInterfaces::MessageBoxStyle::AbortRetryIgnore;
inline constexpr int YesNoCancel = CoreInterfaces::MessageBoxStyle::YesNoCancel;
inline constexpr int YesNo = CoreInterfaces::MessageBoxStyle::YesNo;
inline constexpr int RetryCancel = CoreInterfaces::MessageBoxStyle::RetryCancel;
inline constexpr int Critical = CoreInterfaces::MessageBoxStyle::Critical;
inline constexpr int Question = CoreInterfaces::MessageBoxStyle::Question;
inline constexpr int Exclamation = CoreInterfaces::MessageBoxStyle::Exclamation;
inline constexpr int Information = CoreInterfaces::MessageBoxStyle::Information;

inline constexpr int AnswerOk = CoreInterfaces::MessageBoxAnswer::Ok;
inline constexpr int AnswerCancel = CoreInterfaces::MessageBoxAnswer::Cancel;
inline constexpr int AnswerAbort = CoreInterfaces::MessageBoxAnswer::Abort;
inline constexpr int AnswerRetry = CoreInterfaces::MessageBoxAnswer::Retry;
inline constexpr int AnswerIgnore = CoreInterfaces::MessageBoxAnswer::Ignore;
inline constexpr int AnswerYes = CoreInterfaces::MessageBoxAnswer::Yes;
inline constexpr int AnswerNo = CoreInterfaces::MessageBoxAnswer::No;
}  // namespace mb

// The library's display: by default the system's message box
// (CoreInterfaces/MessageBox.h; without a display a line on standard error,
// answered with the default button); an empty title stands for "Quillmar 4.0".
std::shared_ptr<CoreInterfaces::IPrompt> messageDisplay();
// Replaces the display; null puts the default one back.
void setMessageDisplay(std::shared_ptr<CoreInterfaces::IPrompt> display);

// The caption the library's own boxes use when no other is set.
inline constexpr const char* LibraryAppTitle = "Quillmar 4.0";

class Prompt : public qlm::Object, public CoreInterfaces::IPromptConsumer {
public:
    const std::string& AppName() const { return appName_; }
    void AppName(const std::string& RHS) { appName_ = RHS; }
    // The prompt this object shows its boxes through (null: the library's display).
    void SetPrompt(const std::shared_ptr<CoreInterfaces::IPrompt>& pPrompt) override { prompt_ = pPrompt; }

    // Shows `prompt` with the caller's style flags; returns the answer unchanged.
    int PromptShow(const std::string& prompt, int buttons);
    // Question icon with Yes and No (36); true when the answer is Yes.
    bool PromptQuestion(const std::string& prompt);
    // Information icon with OK (64).
    void PromptInfo(const std::string& prompt);

private:
    std::string appName_ = LibraryAppTitle;
    std::shared_ptr<CoreInterfaces::IPrompt> prompt_;
};

}  // namespace TAL4Utilities
