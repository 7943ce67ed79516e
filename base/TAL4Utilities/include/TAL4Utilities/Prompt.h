#pragma once
// Simple message boxes with a common caption. Every box the library shows goes
// through one message display, so a test (or a program without a screen) can
// put its own in place and record what would have been shown.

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

class IMessageDisplay {
public:
    virtual ~IMessageDisplay() = default;
    // Shows `text` modally with the style flags and caption; returns the answer code.
    virtual int ShowMessage(const std::string& text, int style, const std::string& caption) = 0;
};

// The display in use: by default a QMessageBox (or, without a running
// QApplication, a line on standard error answered with the box's first button).
std::shared_ptr<IMessageDisplay> messageDisplay();
// Replaces the display; null puts the default one back.
void setMessageDisplay(std::shared_ptr<IMessageDisplay> display);

// The caption the library's own boxes use when no other is set.
inline constexpr const char* LibraryAppTitle = "Quillmar 4.0";

class Prompt : public qlm::Object {
public:
    const std::string& AppName() const { return appName_; }
    void setAppName(const std::string& value) { appName_ = value; }

    // Shows `prompt` with the caller's style flags; returns the answer unchanged.
    int PromptShow(const std::string& prompt, int buttons);
    // Question icon with Yes and No (36); true when the answer is Yes.
    bool PromptQuestion(const std::string& prompt);
    // Information icon with OK (64).
    void PromptInfo(const std::string& prompt);

private:
    std::string appName_ = LibraryAppTitle;
};

}  // namespace TAL4Utilities
