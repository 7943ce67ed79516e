#pragma once
// Starts the workbench as it is installed (its own configuration, menus and
// workspace library) on a private data folder, with message boxes that are
// really shown, photographed when asked, and answered by clicking a button.

#include "CommandRouter.h"
#include "DocumentManager.h"
#include "MainForm.h"
#include "MainModule.h"
#include "Services.h"

#include "TAL4BaseControl/navigator/Navigator.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4objs/Run.h"

#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTextBrowser;

namespace QLMAnalysisViews {
class frmDecile;
}

namespace TAL4BaseControl {
class ctlFunctionList;
}

namespace wb {

namespace fs = std::filesystem;

// The row of a function list that shows the symbol; null when none does.
QTreeWidgetItem* rowOf(TAL4BaseControl::ctlFunctionList& list, const QString& symbol);
// Ticks (or unticks) a row as a person does: a click on it, then Space.
void tick(TAL4BaseControl::ctlFunctionList& list, QTreeWidgetItem* item);

struct Shown {
    std::string text;
    std::int32_t style;
    std::string title;
    bool plainText = false;  // shown as typed, never as markup
};

// Shows each box as the system would and clicks the answer.
class ClickingPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override;
    bool showed(const std::string& part) const;
    std::vector<Shown> shown;
    std::deque<std::int32_t> answers;  // the buttons to click; empty: OK or Yes
    std::deque<std::string> shots;     // screenshot names for the next boxes ("" none)
};

class ScriptedDialogs : public Shell::IDialogs {
public:
    std::optional<std::string> OpenFile(QWidget*, const QString&, const QString&, const QString&) override;
    std::optional<std::string> SaveFile(QWidget*, const QString&, const QString&, const QString&) override;
    bool Print(QWidget* parent, QPrinter& printer) override;
    bool printing = false;  // the Print dialog's answer: OK when set
    std::string printFile;  // with printing: "Print to File (PDF)" to this file
    int printCopies = 1;
    // The real print dialog (a qlmtest::PrintDialogDriver answers it).
    bool realPrintDialog = false;
    std::deque<std::optional<std::string>> opens, saves;
};

class Workbench : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program; with a path, as "Quillmar <path>".
    void start(const std::string& path = {});
    Shell::MainForm& main() { return *Shell::Services::instance().mainForm; }
    std::shared_ptr<TAL4BaseControl::frmTree> nav() const;
    TAL4BaseControl::RunTreeView& tree() const { return nav()->tree(); }
    // A copy of the shipped sample run in the documents folder.
    // A copy of a shipped sample run (Kepler.evx unless named) in the documents folder.
    std::string sampleRun(const std::string& name = "Kepler.evx", const std::string& sample = "Kepler.evx");
    // A run made for the test: the sample's settings with models when asked.
    std::string fixtureRun(const std::string& name, bool withModel);
    // A function-finding run of two classes: 300 training and 100 testing
    // records of scikit-learn's breast cancer set (radius, texture, class)
    // and two models, the radius less the texture and the radius alone.
    std::string twoClassRun(bool withTestingSet = true);
    // Opens the menu that holds the command and clicks the command.
    void chooseMenu(std::int32_t commandId);
    // File > Open with the path chosen in the dialog; the new window's id.
    std::int32_t openThroughMenu(const std::string& path);
    // Clicks a node of the tree as a person does.
    void clickNode(QTreeWidgetItem* node);
    // The node of the run's branch at a position (1 data ... 8 scoring; 0 the main node).
    QTreeWidgetItem* runNode(const std::shared_ptr<TAL4objs::Run>& run, int position) const;
    std::shared_ptr<TAL4objs::Run> onlyRun() const;
    std::shared_ptr<TAL4BaseControl::Base> workspaceOf(const std::shared_ptr<TAL4objs::Run>& run) const;
    // Ends the program and starts it again as "Quillmar <path>"; the run it opened.
    std::shared_ptr<TAL4objs::Run> restartWith(const std::string& path);
    // Starts on a copy of the Sunspots sample, evolves it for the generations
    // and brings its Predictions view forward; the run, or null when a step fails.
    std::shared_ptr<TAL4objs::Run> sunspotsPredictions(const std::string& generations);
    // Opens the Run panel, sets "generations" as the stop condition with the
    // value and clicks Evolve; the panel, or null when it is not there.
    std::shared_ptr<TAL4BaseControl::ctlRun> evolveFromRunPanel(const std::shared_ptr<TAL4objs::Run>& run,
                                                                const std::string& generations);
    // File > New with the wizard filled in as a person fills it: the run's
    // name, the category (its row in the list), each file in turn through
    // the training page's Open dialog, then Finish when it is enabled (else
    // Cancel); the new run is saved as `target`. The messages the wizard
    // showed on the way; pictures of the pages when `shots` names them.
    std::vector<std::string> newRunThroughWizard(const std::string& name, int category,
                                                 const std::vector<std::string>& files, const std::string& target,
                                                 const std::string& shots);
    // The start page's browser, once it shows the samples; null before.
    QTextBrowser* startPage();
    // Clicks the link whose text is shown, where it is shown.
    static void clickLink(QTextBrowser& browser, const QString& text);
    // Opens an analysis window through its command of the Run menu and, once
    // it has calculated, runs `look` on it and clicks Close; whether it came.
    // The window calculates inside its own message loop, so it is watched
    // from a timer rather than waited for.
    bool analyse(std::int32_t command, const std::function<void(QLMAnalysisViews::frmDecile&)>& look);
    // Runs `act` on the next modal dialog once it shows.
    void whenModalShows(std::function<void(QWidget&)> act);
    // Files in the private temporary folder (working copies).
    std::vector<std::string> workingFiles() const;
    std::string shotName(const std::string& base) const;

    qlmtest::TempDir dir_;
    fs::path data_, state_, docs_, temp_;
    std::shared_ptr<ClickingPrompt> prompt_ = std::make_shared<ClickingPrompt>();
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
};

}  // namespace wb
