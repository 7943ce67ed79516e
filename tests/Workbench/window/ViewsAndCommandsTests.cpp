// Switching a run's views through the tree and the menus, the run commands,
// the author dialog and the About box; and the screenshots of the frame.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/AboutDialogs.h"
#include "TAL4BaseControl/navigator/RunTree.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>

namespace wb {
namespace {

std::string activeFeature(const std::shared_ptr<TAL4BaseControl::Base>& base)
{
    auto* panel = base ? base->ActivePanel() : nullptr;
    return panel ? panel->FeatureName() : std::string("(none)");
}

// The data panel's tab: "1" the training set, "2" the testing set.
std::string dataStatus(const std::shared_ptr<TAL4BaseControl::Base>& base)
{
    auto data = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(base->panel("Data"));
    return data ? data->Status() : std::string("(no data panel)");
}

class Views : public Workbench {};

TEST_F(Views, ClickingTheTreeShowsEachViewAndAViewThatNeedsAModelSaysSo)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    struct Step {
        int node;
        const char* feature;
    };
    for (const Step step : {Step{1, "Data"}, Step{2, "Settings"}, Step{3, "Functions"}, Step{4, "Run"}, Step{0, "RunReport"}}) {
        SCOPED_TRACE(step.feature);
        clickNode(runNode(run, step.node));
        EXPECT_EQ(activeFeature(base), step.feature);
        QWidget* shown = qlm::query<CoreInterfaces::IWindow>(base->panel(step.feature))->widget();
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->geometry(), base->widget()->rect());
    }
    // The run has no model yet: the results stay closed, the run panel comes up.
    clickNode(runNode(run, 2));
    clickNode(runNode(run, 6));
    EXPECT_TRUE(prompt_->showed("Evolve a model before selecting this panel."));
    EXPECT_EQ(activeFeature(base), "Run");
    EXPECT_EQ(tree().currentItem(), runNode(run, 4));
    // Exactly one node is bold: the run's main node.
    int bold = 0;
    for (auto* node : tree().allNodes()) bold += node->font(0).bold() ? 1 : 0;
    EXPECT_EQ(bold, 1);
    EXPECT_TRUE(runNode(run, 0)->font(0).bold());
    // The root brings the start page forward and leaves the run as it is.
    clickNode(tree().root());
    EXPECT_TRUE(tree().root()->font(0).bold());
}

TEST_F(Views, TheViewMenuSwitchesViewsAndAViewKeepsItsLastArgument)
{
    start(sampleRun());
    auto run = onlyRun();
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    chooseMenu(1030);  // View > Data: the training set
    EXPECT_EQ(activeFeature(base), "Data");
    EXPECT_EQ(tree().currentItem(), runNode(run, 1));
    EXPECT_EQ(dataStatus(base), "1");
    chooseMenu(1032);  // View > Settings: the general settings
    EXPECT_EQ(activeFeature(base), "Settings");
    EXPECT_EQ(tree().currentItem(), runNode(run, 2));
    {
        // The settings panel is a real one: its argument 0 brings the general
        // settings' tab forward, whichever tab the user left it on.
        auto* tabs = qlm::query<CoreInterfaces::IWindow>(base->panel("Settings"))->widget()->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentIndex(), 0);
        tabs->setCurrentIndex(tabs->count() - 1);
        clickNode(runNode(run, 1));
        chooseMenu(1032);
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
    // A click on Data (no argument in the key) restores what Data showed last.
    clickNode(runNode(run, 1));
    EXPECT_EQ(dataStatus(base), "1");
    chooseMenu(1079);  // View > Run Report
    EXPECT_EQ(activeFeature(base), "RunReport");
    EXPECT_EQ(tree().currentItem(), runNode(run, 0));
    chooseMenu(1042);  // View > Results: needs a model
    EXPECT_TRUE(prompt_->showed("Evolve a model before selecting this panel."));
    EXPECT_EQ(activeFeature(base), "Run");
}

TEST_F(Views, TwoRunsOfTheSameNameAreToldApartByTheirIdentity)
{
    const fs::path other = docs_ / "elsewhere";
    fs::create_directories(other);
    const std::string first = sampleRun();
    const std::string second = (other / "Kepler.evx").string();
    fs::copy_file(first, second);
    start(first);
    ASSERT_GT(openThroughMenu(second), 0);
    ASSERT_EQ(nav()->TreeRuns().Count(), 2);
    auto a = nav()->TreeRuns().NewEnum()[0]->Run();
    auto b = nav()->TreeRuns().NewEnum()[1]->Run();
    ASSERT_EQ(a->Name(), b->Name());
    clickNode(runNode(b, 2));
    EXPECT_EQ(activeFeature(workspaceOf(b)), "Settings");
    EXPECT_EQ(activeFeature(workspaceOf(a)), "Run");
    // Each workspace answers for its own run.
    a->setAuthor("changed");
    EXPECT_TRUE(workspaceOf(a)->Changed());
    EXPECT_FALSE(workspaceOf(b)->Changed());
    EXPECT_EQ(workspaceOf(b)->Path(), b->Path());
    // Activating a run's window selects the node clicked last in it.
    clickNode(runNode(a, 3));
    main().activateChild(main().FindChildByHandle(std::stoi(b->HashCode())));
    QApplication::processEvents();
    EXPECT_EQ(tree().currentItem(), runNode(b, 2));
}

TEST_F(Views, TheAuthorDialogWritesBothTextsOnOkAndNothingOnCancel)
{
    start(sampleRun());
    auto run = onlyRun();
    const std::string comments = run->Comments();
    whenModalShows([this](QWidget& dialog) {
        auto* id = qobject_cast<TAL4BaseControl::frmID*>(&dialog);
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->txtName()->text(), QStringLiteral("Quillmar"));
        QTest::keyClick(id->txtName(), Qt::Key_End);
        QTest::keyClicks(id->txtName(), QStringLiteral(" & Ada"));
        id->txtComments()->setFocus();
        QTest::keyClick(id->txtComments(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(id->txtComments(), Qt::Key_Return);
        QTest::keyClicks(id->txtComments(), QStringLiteral("Second line."));
        qlmtest::screenshot(dialog, shotName("author-dialog"));
        QTest::mouseClick(id->OKButton(), Qt::LeftButton);
    });
    chooseMenu(1021);
    EXPECT_EQ(run->Author(), "Quillmar & Ada");
    EXPECT_EQ(run->Comments(), comments + "\nSecond line.");
    EXPECT_TRUE(run->IsDirty());

    whenModalShows([](QWidget& dialog) {
        auto* id = qobject_cast<TAL4BaseControl::frmID*>(&dialog);
        ASSERT_NE(id, nullptr);
        id->txtName()->clear();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    chooseMenu(1021);
    EXPECT_EQ(run->Author(), "Quillmar & Ada");
}

TEST_F(Views, CommandsWhoseServicesAreMissingSayWhyAndChangeNothing)
{
    start(sampleRun());
    auto run = onlyRun();
    // Seed editing of a run without a model: told, and the run's copy for
    // the dialog is gone again.
    chooseMenu(1022);
    EXPECT_TRUE(prompt_->showed("The run has no model to edit."));
    EXPECT_EQ(workingFiles(), std::vector<std::string>{run->Path()});
    // A neutral gene needs a model: the failure is reported.
    chooseMenu(1087);
    EXPECT_TRUE(prompt_->showed("The neutral gene could not be added."));
    // The conversion to classification checks before anything changes: the
    // periods of the planets are no two classes.
    const auto asked = dialogs_->saves.size();
    dialogs_->saves.push_back((docs_ / "Classes.evx").string());
    chooseMenu(1140);
    EXPECT_EQ(dialogs_->saves.size(), asked + 1) << "no path was asked for";
    EXPECT_EQ(run->ProblemCategory(), 0);
    EXPECT_FALSE(fs::exists(docs_ / "Classes.evx"));
}

// ---- screens -------------------------------------------------------------------------------

// Looking is no change: a run whose Results and Model views were shown
// closes without the "save changes?" question,
// and its file stays as it was.
TEST_F(Views, ViewingResultsAndModelLeavesTheRunUnchanged)
{
    const std::string path = twoClassRun();
    const std::string before = qlmtest::readFile(path);
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    ASSERT_FALSE(run->IsDirty());
    for (const int node : {6, 7, 6}) {  // Results, Model, Results again
        clickNode(runNode(run, node));
        ASSERT_NE(base->ActivePanel(), nullptr);
        EXPECT_EQ(base->ActivePanel()->FeatureName(), node == 6 ? "Results" : "Model");
        EXPECT_FALSE(run->IsDirty()) << "after the view " << base->ActivePanel()->FeatureName();
    }
    qlmtest::screenshot(*main().window(), shotName("views-looked-at-unchanged"));
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_TRUE(qlmtest::readFile(path) == before) << "the user's file is as it was";
}

class Screens : public Workbench {
protected:
    // Help > About as a person opens it: `look` runs on the box, photographed
    // as `shot`, and Enter closes it.
    void lookAtAbout(const std::string& shot, const std::function<void(TAL4BaseControl::frmAbout&)>& look)
    {
        bool seen = false;
        whenModalShows([&](QWidget& dialog) {
            auto* about = qobject_cast<TAL4BaseControl::frmAbout*>(&dialog);
            ASSERT_NE(about, nullptr);
            seen = true;
            EXPECT_EQ(about->windowTitle(), QStringLiteral("About Quillmar 4.0"));
            EXPECT_TRUE(about->cmdOK()->isVisible());
            qlmtest::screenshot(dialog, shotName(shot));
            look(*about);
            QTest::keyClick(&dialog, Qt::Key_Return);
        });
        chooseMenu(1086);
        EXPECT_TRUE(seen);
    }
};

TEST_F(Screens, TheWorkbenchWithARunOpen)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    clickNode(runNode(run, 2));
    QApplication::processEvents();
    const auto path = qlmtest::screenshot(*main().window(), shotName("run-open"));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(Screens, TheAboutBoxShowsTheVersionAndItsButtonStartsOnlyWhatIsConfigured)
{
    // The system-information program is an argument list, never a shell line.
    const fs::path marker = docs_ / "sysinfo ran; rm -rf nothing";
    std::string config = qlmtest::readFile(data_ / "App.config");
    const std::string anchor = "<!-- end of workspace frame -->";
    config.replace(config.find(anchor), anchor.size(),
                   "<add key=\"App.SystemInfo\" value=\"/usr/bin/touch\"/>\n"
                   "    <add key=\"App.SystemInfo.Arguments\" value=\"&quot;" + marker.string() + "&quot;\"/>\n    " + anchor);
    qlmtest::writeFile(data_ / "App.config", config);
    start();
    lookAtAbout("about-box", [](TAL4BaseControl::frmAbout& about) {
        EXPECT_EQ(about.lblTitle()->text(), QStringLiteral("Quillmar 4.0.0"));
        EXPECT_TRUE(about.lblDisclaimer()->text().startsWith(QStringLiteral("A workbench that evolves")));
        EXPECT_TRUE(about.cmdSysInfo()->isVisible());
        QTest::mouseClick(about.cmdSysInfo(), Qt::LeftButton);
    });
    for (int i = 0; i < 100 && !fs::exists(marker); ++i) QTest::qWait(20);
    EXPECT_TRUE(fs::exists(marker)) << "the configured program ran with its argument";
}

// Without a program to start the button would do nothing: the box does not offer it.
TEST_F(Screens, WithoutAConfiguredProgramSystemInfoIsNotOfferedAndStartsNothing)
{
    start();
    lookAtAbout("about-box-without-system-info", [](TAL4BaseControl::frmAbout& about) {
        EXPECT_FALSE(about.cmdSysInfo()->isVisible());
        EXPECT_FALSE(about.StartSysInfo());
    });
}

}  // namespace
}  // namespace wb

namespace wb {
namespace {

class StatusBar : public Workbench {
protected:
    QString pane(int index)
    {
        return main().commandBars()->statusBar().paneAt(index).text();
    }
};

// The status bar names the open run in every view, whichever view came
// before: through the View menu, and through the tree with the keys.
TEST_F(StatusBar, NamesTheOpenRunInEveryViewAfterTheFunctionsView)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    const QString current = QStringLiteral("Current Run: ") + QString::fromStdString(run->Name());
    for (std::int32_t view : {1038, 1032, 1038, 1030, 1038, 1079, 1038, 1038}) {
        SCOPED_TRACE(view);
        chooseMenu(view);
        EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
        if (view == 1038)
            EXPECT_TRUE(pane(2).startsWith(QStringLiteral("Selected Functions: "))) << pane(2).toStdString();
        else
            EXPECT_EQ(pane(2), QStringLiteral("Empty History"));
    }
    // The same by the keys: Alt+V, then the view's letter.
    for (const auto& [letter, feature] : {std::pair{Qt::Key_F, "Functions"}, {Qt::Key_S, "Settings"},
                                          {Qt::Key_F, "Functions"}, {Qt::Key_D, "Data"}}) {
        SCOPED_TRACE(feature);
        QTest::keyClick(main().window(), Qt::Key_V, Qt::AltModifier);
        QApplication::processEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "Alt+V opens the View menu";
        QTest::keyClick(menu, letter);
        QApplication::processEvents();
        EXPECT_EQ(base->ActivePanel()->FeatureName(), feature);
        EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
    }
    qlmtest::screenshot(*main().window(), shotName("status-after-functions"));

    // A second run closed from its Functions view: the status names the run
    // left in front; the last one closed from there: no run is open.
    ASSERT_NE(openThroughMenu(fixtureRun("Other.evx", false)), 0);
    chooseMenu(1038);
    EXPECT_TRUE(pane(2).startsWith(QStringLiteral("Selected Functions: "))) << pane(2).toStdString();
    chooseMenu(57602);
    EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
    chooseMenu(1038);
    chooseMenu(57602);
    EXPECT_EQ(pane(1), QStringLiteral("No run open"));
    EXPECT_EQ(pane(2), QStringLiteral("Empty History"));
}

}  // namespace
}  // namespace wb
