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
inline constexpr int OkOnly = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;

inline constexpr int AnswerOk = 1;
inline constexpr int AnswerCancel = 2;
inline constexpr int AnswerAbort = 3;
inline constexpr int AnswerRetry = 4;
inline constexpr int AnswerIgnore = 5;
inline constexpr int AnswerYes = 6;
inline constexpr int AnswerNo = 7;
}  // namespace mb

// The library's display: by default a QMessageBox (or, without a running
// QApplication, a line on standard error answered with the box's first
// button); an empty title stands for "Quillmar 4.0".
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
