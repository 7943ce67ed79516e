// The main road, as a person walks it: open a run from the command line, go
// to the Run panel, evolve to the stop condition while the progress texts
// and charts update, save, close, start again, reopen: the models are there
// and the history shows them.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QTreeWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace wb {
namespace {

class Road : public Workbench {};

TEST_F(Road, EvolveFromTheRunPanelSaveCloseAndReopen)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr) << "the Run view hosts the run panel";
    clickNode(runNode(run, 4));
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run");
    auto* panel = runner->panel();
    ASSERT_TRUE(panel->isVisible());

    // "Generation number", 120.
    panel->cmbStopCondition->setFocus();
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "120");
    qlmtest::screenshot(*main().window(), shotName("road-before-evolve"));

    // While it runs: the tree shows the run as running, the texts and charts move.
    bool sawRunning = false;
    std::string midGeneration;
    // The engine reports every generation and the panel lets events through
    // then; a short run on a small set takes only some tens of milliseconds,
    // so the watch looks at every chance it gets.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& ctl = runner->controller();
        if (sawRunning || !ctl.running() || ctl.charts.best.size() < 20) return;
        sawRunning = true;
        EXPECT_EQ(tree().imageKeyOf(runNode(run, 4)), "RUNNING");
        EXPECT_FALSE(tree().isEnabled()) << "the navigator is locked while the run evolves";
        panel->refresh(true);
        midGeneration = panel->lblActualGeneration->text().toStdString();
        qlmtest::screenshot(*main().window(), shotName("road-mid-run"));
    });
    watch.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    watch.stop();
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(midGeneration.empty());
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(tree().imageKeyOf(runNode(run, 4)), "RESULTSON");
    EXPECT_TRUE(tree().isEnabled());
    EXPECT_EQ(runner->controller().charts.best.size(), 121u);
    const auto models = run->RunModels()->count();
    qlmtest::screenshot(*main().window(), shotName("road-after-evolve"));

    chooseMenu(57603);
    EXPECT_FALSE(run->IsDirty());
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_TRUE(workingFiles().empty());
    Shell::MainModule::Shutdown();
    QApplication::processEvents();

    // Start again and reopen: the models are there and the history shows them.
    start(path);
    auto again = onlyRun();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->HasModels());
    EXPECT_EQ(again->RunModels()->count(), models);
    EXPECT_EQ(tree().imageKeyOf(runNode(again, 4)), "RESULTSON");
    clickNode(runNode(again, 5));
    EXPECT_EQ(workspaceOf(again)->ActivePanel()->FeatureName(), "History");
    EXPECT_FALSE(prompt_->showed("Evolve a model before selecting this panel."));
    auto* history = qlm::query<CoreInterfaces::IWindow>(workspaceOf(again)->panel("History"))
                        ->widget()
                        ->findChild<QTreeWidget*>(QStringLiteral("lstModels"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->topLevelItemCount(), models);
    qlmtest::screenshot(*main().window(), shotName("road-history"));
}

}  // namespace
}  // namespace wb
