/*
 * Runs the shell inside a test, with a double in place of each person who would answer a message
 * box or pick a file. A test calls start(), reaches the running program through main() and hub(),
 * which read the shared Services singleton, and then checks what prompt_ and dialogs_ recorded.
 * Answers are queued before the action that asks for them. Both doubles belong to the test object,
 * so a test that starts more than once clears the recorded prompts itself.
 */
#pragma once
// Drives the program's start-up with a test configuration in a private data
// folder, with recording prompts and scripted file dialogs.

#include "BaseChild.h"
#include "Hub.h"
#include "CommandRouter.h"
#include "DocumentManager.h"
#include "MainForm.h"
#include "MainModule.h"
#include "Services.h"
#include "docs/TestDocs.h"

#include "qlmtest/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPrinter>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

namespace fs = std::filesystem;

struct Shown {
    std::string text;
    std::int32_t style;
    std::string title;
};

class RecordingPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        // Recorded before an answer is chosen, so the call that trips the limit below is in the
        // list too.
        shown.push_back({text, style, title});
        // A loop that keeps asking would hang the test: fail it instead.
        if (shown.size() > 200) {
            ADD_FAILURE() << "the shell keeps prompting: " << text;
            // No instead of the usual Yes, so that a question repeated for as long as the answer
            // is Yes can come to an end.
            return (style & 7) == 0 ? CoreInterfaces::MessageBoxAnswer::Ok : CoreInterfaces::MessageBoxAnswer::No;
        }
        // Queued answers go out one per prompt, in order, and are not checked against the buttons
        // that style offers.
        if (!answers.empty()) {
            const std::int32_t answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // The low three bits of style choose the buttons and 0 means OK only: 64 & 7 is 0 and
        // gives Ok, while 36 & 7 is 4 and gives Yes.
        return (style & 7) == 0 ? CoreInterfaces::MessageBoxAnswer::Ok : CoreInterfaces::MessageBoxAnswer::Yes;
    }
    bool showed(const std::string& part) const
    {
        for (const auto& s : shown)
            if (s.text.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<Shown> shown;
    std::deque<std::int32_t> answers;
};

class ScriptedDialogs : public Shell::IDialogs {
public:
    std::optional<std::string> OpenFile(QWidget*, const QString& title, const QString& filter,
                                        const QString& initialPath) override
    {
        titles.push_back(title.toStdString());
        filters.push_back(filter.toStdString());
        initial.push_back(initialPath.toStdString());
        return next(opens);
    }
    // The filter is not recorded here, so filters lines up with the OpenFile calls alone, while
    // titles and initial hold both kinds of call in order.
    std::optional<std::string> SaveFile(QWidget*, const QString& title, const QString&, const QString& initialPath) override
    {
        titles.push_back(title.toStdString());
        initial.push_back(initialPath.toStdString());
        return next(saves);
    }
    bool Print(QWidget*, QPrinter& printer) override
    {
        // Zero copies, the default, stands for a cancelled dialog and leaves the printer
        // untouched.
        if (printCopies <= 0) return false;
        printer.setCopyCount(printCopies);
        printer.setPageOrientation(QPageLayout::Landscape);
        if (!printFile.empty()) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(printFile));
        }
        return true;
    }
    std::string printFile;  // "Print to File (PDF)" with this file when set
    std::deque<std::optional<std::string>> opens, saves;
    std::vector<std::string> titles, filters, initial;
    int printCopies = 0;

private:
    // An empty queue and a queued nullopt give the same result, a cancelled dialog, so a test
    // needs to queue only the paths it wants chosen.
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& queue)
    {
        if (queue.empty()) return std::nullopt;
        // A copy, not a reference: pop_front destroys the front element.
        auto value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Pieces of the test configuration a test may replace.
struct ConfigParts {
    std::string extraSettings;
    std::string extraDocuments;
    // Tests add to this with += and go on numbering from key 6.
    std::string placement = R"(<add key="1" value="Left"/><add key="2" value="Top"/><add key="3" value="Width"/>
      <add key="4" value="Height"/><add key="5" value="WindowState"/>)";
    std::string errorHandler = "ShellTestDocs.ErrorHandler";
    std::string splash = "frmSplash";
};

std::string testConfig(const ConfigParts& parts);

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the configuration and runs the start-up; false when it ended.
    bool start(const ConfigParts& parts = {}, const std::string& commandLine = {});
    // Has no default arguments, so start() and start(parts) pick the string overload and are not
    // ambiguous.
    bool start(const ConfigParts& parts, const Shell::MainModule::CommandLine& commandLine);
    // Runs the start-up on the configuration file as it is in the data folder.
    int startAsItIs(const Shell::MainModule::CommandLine& commandLine = {});

    // Valid only after a start that returned true; a failed one leaves mainForm null.
    Shell::MainForm& main() { return *Shell::Services::instance().mainForm; }
    Shell::Hub& hub() { return *std::dynamic_pointer_cast<Shell::Hub>(Shell::Services::instance().hub); }
    std::string logText() const;
    std::vector<std::string> logMessages(const std::string& context) const;
    // A text file in the documents folder.
    std::string makeFile(const std::string& name, const std::string& content);
    // Opens through File > Open; the window id of the new document (0 if none).
    std::int32_t open(const std::string& path);
    std::shared_ptr<CoreInterfaces::IEventArgs> request(std::int32_t id, const std::string& name,
                                                        const std::string& valueType = {},
                                                        const std::optional<qlm::Variant>& value = std::nullopt);
    Shell::DocumentPtr documentOf(std::int32_t handle);

    qlmtest::TempDir dir_;
    fs::path data_, state_, docs_;
    std::shared_ptr<RecordingPrompt> prompt_ = std::make_shared<RecordingPrompt>();
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<qlm::Object> sender_ = std::make_shared<qlm::Object>();
};

}  // namespace shelltest
