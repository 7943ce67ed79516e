// While the engine evolves (it reports on the UI thread, so the menus and
// the windows stay live), every way of closing, saving or closing the
// program is refused with one message; the evolution goes on, Stop ends
// it, and then the run saves and closes as usual. And the shipped sample,
// evolved as it comes, finds Kepler's law.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace wb {
namespace {

class BusyGuard : public Workbench {
protected:
    TAL4BaseControl::ctlRun& openRunPanel(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
        EXPECT_NE(runner, nullptr);
        clickNode(runNode(run, 4));
        return *runner;
    }
    QMdiSubWindow* childWindow()
    {
        const auto windows = main().window()->findChildren<QMdiSubWindow*>();
        return windows.isEmpty() ? nullptr : windows.front();
    }
};

struct GuardedPath {
    const char* name;
    std::function<void()> act;
    bool windowRefuses = false;  // the run's window, locked while it evolves, refuses first
};

TEST_F(BusyGuard, ClosingSavingAndQuittingAreRefusedWhileTheEngineEvolves)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto& runner = openRunPanel(run);
    auto* panel = runner.panel();
    // "Generation number", far more than the test lets it run.
    panel->cmbStopCondition->setFocus();
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "100000000");

    const fs::path saveAsTarget = docs_ / "Elsewhere.evx";
    const std::vector<GuardedPath> paths = {
        {"File Close", [&] { chooseMenu(57602); }},
        {"the child window's close button", [&] { childWindow()->close(); }, true},
        {"File Close All", [&] { chooseMenu(1096); }},
        {"File Save", [&] { chooseMenu(57603); }},
        {"File Save As", [&] {
             dialogs_->saves.push_back(saveAsTarget.string());
             chooseMenu(57604);
         }},
        {"File Save All", [&] { chooseMenu(1097); }},
        {"the main window's close", [&] { main().window()->close(); }, true},
    };

    const std::string refusal = TAL4BaseControl::EngineBusy::RefusalText();
    const std::string windowBusy = Shell::Services::instance().resourceText("ChildIsBusy");
    ASSERT_FALSE(windowBusy.empty());
    std::size_t next = 0;
    bool acting = false, stopped = false;
    std::vector<std::size_t> generations;  // the generations charted when each path was tried
    QTimer act;
    act.setInterval(30);
    QObject::connect(&act, &QTimer::timeout, [&] {
        const auto& ctl = runner.controller();
        if (acting || stopped || !ctl.running() || !TAL4BaseControl::EngineBusy::Busy()) return;
        acting = true;
        if (next < paths.size()) {
            const GuardedPath& guarded = paths[next++];
            SCOPED_TRACE(guarded.name);
            const std::size_t before = prompt_->shown.size();
            if (next == 1) prompt_->shots.push_back(shotName("guard-refusal"));
            guarded.act();
            ASSERT_EQ(prompt_->shown.size(), before + 1) << "one message for " << guarded.name;
            EXPECT_EQ(prompt_->shown.back().text, guarded.windowRefuses ? windowBusy : refusal);
            EXPECT_TRUE(ctl.running()) << "the evolution goes on after " << guarded.name;
            EXPECT_EQ(main().documents().Documents().Count(), 1);
            EXPECT_TRUE(main().window()->isVisible());
            EXPECT_NE(childWindow(), nullptr);
            EXPECT_NE(tree().nodeByKey(run->HashCode() + ":RUNMAIN"), nullptr);
            generations.push_back(ctl.charts.best.size());
        } else {
            // Stop is never refused.
            qlmtest::screenshot(*main().window(), shotName("guard-before-stop"));
            EXPECT_TRUE(panel->cmdStop->isEnabled());
            QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
            stopped = true;
        }
        acting = false;
    });
    act.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    act.stop();

    ASSERT_TRUE(stopped) << "the evolution ended before every path was tried (" << next << ")";
    EXPECT_EQ(next, paths.size());
    EXPECT_FALSE(runner.controller().running());
    EXPECT_FALSE(TAL4BaseControl::EngineBusy::Busy());
    ASSERT_GE(generations.size(), 2u);
    EXPECT_LT(generations.front(), generations.back()) << "the engine went on between the refusals";
    EXPECT_FALSE(fs::exists(saveAsTarget)) << "the refused Save As wrote nothing";
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(run->OriginalPath(), path);
    qlmtest::screenshot(*main().window(), shotName("guard-after-stop"));

    // Afterwards the run saves and closes as usual.
    prompt_->shown.clear();
    chooseMenu(57603);
    EXPECT_FALSE(run->IsDirty());
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_TRUE(workingFiles().empty());

    // The saved file holds the stopped evolution's models.
    TAL4objs::Run reread;
    ASSERT_TRUE(reread.Load(path, false));
    EXPECT_TRUE(reread.HasModels());
    reread.Dispose(true);
}

// The sample as shipped: Evolve with its own settings and stop condition.
TEST_F(BusyGuard, TheSampleRunFindsKeplersLawWithItsOwnSettings)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto& runner = openRunPanel(run);
    auto* panel = runner.panel();
    EXPECT_EQ(panel->cmbStopCondition->currentIndex(), 2);

    // A stand-in for a user's patience: an evolution that never reaches
    // its stop condition is stopped, and the test then fails.
    bool gaveUp = false;
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [&] {
        gaveUp = true;
        QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
    });
    patience.start(60000);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    patience.stop();
    const auto took = clock.elapsed();
    qlmtest::screenshot(*main().window(), shotName("sample-evolved"));

    EXPECT_FALSE(gaveUp) << "the sample did not reach its stop condition";
    ASSERT_TRUE(run->HasModels());
    const auto model = run->RunModels()->CurrentModel();
    EXPECT_GT(model->TrainingRSquare(), 0.99);
    EXPECT_GT(model->TrainingFitness(), 900.0);
    std::printf("sample: R-square %.6f, fitness %.3f, %zu generations, %lld ms\n", model->TrainingRSquare(),
                model->TrainingFitness(), runner.controller().charts.best.size(), static_cast<long long>(took));
}

}  // namespace
}  // namespace wb
