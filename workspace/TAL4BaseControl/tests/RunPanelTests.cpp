// The run panel as a person uses it: the stop condition typed in, Evolve
// clicked, the real engine evolving the run to its stop condition while the
// labels and charts follow, the models stored in the run file.
#include "RunControl.h"

#include "TAL4BaseControl/RunHelper.h"
#include "TAL4BaseControl/Services.h"
#include "TAL4BaseControl/WaitForms.h"
#include "TAL4BaseControl/ctlRun.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Component.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/RTChart.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace runcontrol_test;
using TAL4BaseControl::RunController;

namespace {

// Each case gets its own folder, recording prompt and configuration. The prompt takes the place of
// message boxes, which would otherwise wait for a person.
class RunPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        TAL4BaseControl::Library::setConfiguration(shippedConfiguration());
        prompt = std::make_shared<RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        // Set through the process environment, hence the matching removal in TearDown, which keeps
        // it from reaching other tests.
        setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    }
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
        unsetenv("QUILLMAR_ENGINE_SEED");
    }
    // Goes into the screenshot names, so pictures taken on different Qt platforms do not overwrite
    // each other.
    std::string platform() const { return QGuiApplication::platformName().toStdString(); }

    qlmtest::TempDir dir;
    std::shared_ptr<RecordingPrompt> prompt;
};

// Follows one run from the first display through evolving, saving and showing it again. The later
// checks build on the earlier steps, so the order has to stay.
TEST_F(RunPanel, EvolveRunsTheEngineToTheStopConditionWhileLabelsAndChartsFollow)
{
    const std::string path = dir.file("boston.evx");
    bostonRun(200).write(path);
    auto run = loadRun(path);

    auto panelObject = std::make_shared<TAL4BaseControl::ctlRun>();
    panelObject->InitRun(run);
    auto* panel = panelObject->panel();
    panel->resize(1180, 760);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_EQ(panelObject->FeatureName(), "Run");
    EXPECT_FALSE(panelObject->ModelRequired());
    EXPECT_TRUE(panel->cmdEvolve->isEnabled());
    EXPECT_FALSE(panel->cmdOptimize->isEnabled()) << "a run without models cannot be optimized";
    EXPECT_FALSE(panel->cmdStop->isEnabled());
    EXPECT_FALSE(panel->txtStopValue->isEnabled()) << "Max. Fitness is not edited";

    // "Generation number", 150.
    panel->cmbStopCondition->setFocus();
    // Home picks the first entry of the list, which makes the stop value editable.
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    EXPECT_EQ(panelObject->controller().stopConditionIndex(), 0);
    EXPECT_TRUE(panel->txtStopValue->isEnabled());
    panel->txtStopValue->selectAll();
    // The minus sign, the x and the point are refused, so the keys 1, 5 and 0 remain and give
    // "150".
    QTest::keyClicks(panel->txtStopValue, "1-5x.0");  // a generation number takes digits only
    EXPECT_EQ(panelObject->controller().stopValueText(), "150");

    // Mid-run: the buttons are locked, and a picture for a person to judge.
    bool sawRunning = false;
    std::string midGeneration;
    QTimer watch;
    watch.setInterval(15);
    // Runs while the click on Evolve is still being handled, which works because the run serves
    // the event loop.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& ctl = panelObject->controller();
        // Acts once, and not before 90 points have been recorded. With 150 generations that leaves
        // room to catch the run before it ends.
        if (sawRunning || !ctl.running() || ctl.charts.best.size() < 90) return;
        sawRunning = true;
        EXPECT_FALSE(panel->cmdEvolve->isEnabled());
        EXPECT_TRUE(panel->cmdStop->isEnabled());
        // Brings the labels up to date before the text is read and the picture taken, since
        // painting is throttled during a run.
        panel->refresh(true);
        midGeneration = panel->lblVal[RunController::vGeneration]->text().toStdString();
        qlmtest::screenshot(*panel, "run-panel-mid-run-" + platform());
    });
    watch.start();
    // Returns when the run has ended, so the checks below need no waiting of their own.
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    watch.stop();

    const auto& ctl = panelObject->controller();
    // The streamed text is evaluated when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_EQ(ctl.lastStatus(), 0);
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(midGeneration.empty());
    EXPECT_EQ(panel->lblVal[RunController::vGeneration]->text(), "150 ");
    EXPECT_EQ(panel->lblActualGeneration->text(), "Generation:");
    // 150 generations and one point for the start-up make 151.
    EXPECT_EQ(ctl.charts.best.size(), 151u) << "the start-up and every generation";
    EXPECT_EQ(panel->rtDynamics->SeriesCount(), 3);
    EXPECT_GT(panel->rtDynamics->PaintCount(), 0);
    // One painting for each recorded point would reach 151, so a lower count shows that some were
    // skipped.
    EXPECT_LT(panel->paints(), 151) << "painting is throttled";
    EXPECT_TRUE(panel->chrtProgLengths->HasData());
    EXPECT_TRUE(panel->bpUsage->HasData());
    EXPECT_TRUE(panel->cmdEvolve->isEnabled());
    EXPECT_TRUE(panel->cmdOptimize->isEnabled());
    EXPECT_FALSE(panel->cmdStop->isEnabled());
    EXPECT_FALSE(ctl.waitForm());
    EXPECT_NE(panel->lblTestFitness->text().trimmed(), "--") << "the testing pass reported its fitness";

    // The models are in the run and in its file; the panel's values in the
    // run's parameters (saved with the run by the next Save).
    ASSERT_TRUE(run->HasModels());
    // Read from disk before the Save below, so the models found here were written by the run
    // itself.
    auto stored = loadRun(path);
    EXPECT_EQ(stored->RunModels()->count(), run->RunModels()->count());
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("run_status#Generation", *run, qlm::Variant()).toText(), "150");
    EXPECT_FALSE(TAL4BaseControl::RunHelper::GetRunParameter("run_status#RTData", *run, qlm::Variant()).toText().empty());
    // The parameters checked above are in memory until this Save, and the second panel needs them
    // in the file.
    ASSERT_TRUE(run->Save(path, -1));
    stored = loadRun(path);
    qlmtest::screenshot(*panel, "run-panel-after-run-" + platform());

    // Showing the run again brings back its stored state.
    TAL4BaseControl::ctlRun again;
    again.InitRun(stored);
    again.panel()->resize(1180, 760);
    // Trimmed because the label text carries a trailing blank, as in "150 " above.
    EXPECT_EQ(again.panel()->lblVal[RunController::vGeneration]->text().trimmed().toStdString(), "150");
    EXPECT_TRUE(again.panel()->cmdOptimize->isEnabled());
}

// Sets a target too far away to be reached, so the end of the run has to come from the Stop
// button.
TEST_F(RunPanel, StopEndsTheRunAndKeepsWhatWasFound)
{
    const std::string path = dir.file("run.evx");
    regressionRun(3, 60, 100, false).write(path);
    auto run = loadRun(path);
    TAL4BaseControl::ctlRun panelObject;
    panelObject.InitRun(run);
    auto* panel = panelObject.panel();
    panel->resize(1100, 700);
    panel->show();
    // Generation number 1,000,000: only Stop ends it.
    panel->cmbStopCondition->setFocus();
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "1000000");
    QTimer stopper;
    stopper.setInterval(10);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Thirty recorded points make sure the engine is well under way, so there are models to
        // keep when it stops.
        if (panelObject.controller().charts.best.size() >= 30) QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
    });
    stopper.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    stopper.stop();
    // Status 1 marks a stopped run, where a run that reached its condition gives 0.
    EXPECT_EQ(panelObject.controller().lastStatus(), 1);
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_TRUE(run->HasModels()) << "a stopped run keeps the models found";
    // The file is loaded again without a Save in this test, so the models of a stopped run must
    // have been written along the way.
    EXPECT_GE(loadRun(path)->RunModels()->count(), 1);
    EXPECT_FALSE(panel->cmdStop->isEnabled());
}

// Contrasts two ways to change a chart view: a command switches it silently, while a choice in the
// list reports the menu item and the changed settings.
TEST_F(RunPanel, CommandsSwitchTheChartViewsWithoutAnnouncingThem)
{
    const std::string path = dir.file("run.evx");
    regressionRun().write(path);
    auto run = loadRun(path);
    TAL4BaseControl::ctlRun panelObject;
    panelObject.InitRun(run);
    auto* panel = panelObject.panel();
    panel->show();
    std::vector<std::int32_t> menus;
    int settingsChanged = 0;
    // Attached before the commands run, so the empty list and the zero count below are real
    // results and not callbacks that came too late.
    panelObject.controller().SetMenuOptionItem = [&](std::int32_t id) { menus.push_back(id); };
    panelObject.controller().SettingsChanged = [&](TALInterfaces::IDictionary&) { ++settingsChanged; };
    qlm::Variant none;
    panelObject.ProcessCommand(nullptr, 1121, none);
    panelObject.ProcessCommand(nullptr, 1089, none);
    EXPECT_TRUE(panel->chrtFitnesses->isVisible());
    EXPECT_FALSE(panel->chrtProgLengths->isVisible());
    EXPECT_TRUE(panel->rtSizes->isVisible());
    EXPECT_FALSE(panel->rtCurveFitting->isVisible());
    EXPECT_EQ(panel->cmbLeftCharts->currentIndex(), 2);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(settingsChanged, 0);
    // The lists, chosen by a person, announce the view.
    panel->cmbLeftCharts->setFocus();
    // The commands left the list at index 2, so Home makes a real change to index 0, and each
    // callback is expected exactly once.
    QTest::keyClick(panel->cmbLeftCharts, Qt::Key_Home);
    EXPECT_TRUE(panel->chrtProgLengths->isVisible());
    EXPECT_EQ(menus, std::vector<std::int32_t>{1119});
    EXPECT_EQ(settingsChanged, 1);
    // The choice is also kept with the run, as the index of the list and not as the menu number.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("run_status#LeftChartsSelection", *run), 0);
}

}  // namespace
