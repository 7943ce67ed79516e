// The run panel as a person uses it: the stop condition typed in, Evolve
// clicked, the real engine evolving the run to its stop condition while the
// labels and charts follow, the models stored in the run file.
#include "RunControl.h"

#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4BaseControl/run/ctlRun.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Component.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/RTChart.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

using namespace runcontrol_test;
using TAL4BaseControl::RunController;

namespace {

class RunPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        TAL4BaseControl::Library::setConfiguration(shippedConfiguration());
        prompt = std::make_shared<RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    }
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
        unsetenv("QUILLMAR_ENGINE_SEED");
    }
    std::string platform() const { return QGuiApplication::platformName().toStdString(); }

    qlmtest::TempDir dir;
    std::shared_ptr<RecordingPrompt> prompt;
};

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
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    EXPECT_EQ(panelObject->controller().stopConditionIndex(), 0);
    EXPECT_TRUE(panel->txtStopValue->isEnabled());
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "1-5x.0");  // a generation number takes digits only
    EXPECT_EQ(panelObject->controller().stopValueText(), "150");

    // Mid-run: the buttons are locked, and a picture for a person to judge.
    bool sawRunning = false;
    std::string midGeneration;
    QTimer watch;
    watch.setInterval(15);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& ctl = panelObject->controller();
        if (sawRunning || !ctl.running() || ctl.charts.best.size() < 90) return;
        sawRunning = true;
        EXPECT_FALSE(panel->cmdEvolve->isEnabled());
        EXPECT_TRUE(panel->cmdStop->isEnabled());
        panel->refresh(true);
        midGeneration = panel->lblVal[RunController::vGeneration]->text().toStdString();
        qlmtest::screenshot(*panel, "run-panel-mid-run-" + platform());
    });
    watch.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    watch.stop();

    const auto& ctl = panelObject->controller();
    ASSERT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_EQ(ctl.lastStatus(), 0);
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(midGeneration.empty());
    EXPECT_EQ(panel->lblVal[RunController::vGeneration]->text(), "150 ");
    EXPECT_EQ(panel->lblActualGeneration->text(), "Generation:");
    EXPECT_EQ(ctl.charts.best.size(), 151u) << "the start-up and every generation";
    EXPECT_EQ(panel->rtDynamics->SeriesCount(), 3);
    EXPECT_GT(panel->rtDynamics->PaintCount(), 0);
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
    auto stored = loadRun(path);
    EXPECT_EQ(stored->RunModels()->count(), run->RunModels()->count());
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("run_status#Generation", *run, qlm::Variant()).toText(), "150");
    EXPECT_FALSE(TAL4BaseControl::RunHelper::GetRunParameter("run_status#RTData", *run, qlm::Variant()).toText().empty());
    ASSERT_TRUE(run->Save(path, -1));
    stored = loadRun(path);
    qlmtest::screenshot(*panel, "run-panel-after-run-" + platform());

    // Showing the run again brings back its stored state.
    TAL4BaseControl::ctlRun again;
    again.InitRun(stored);
    again.panel()->resize(1180, 760);
    EXPECT_EQ(again.panel()->lblVal[RunController::vGeneration]->text().trimmed().toStdString(), "150");
    EXPECT_TRUE(again.panel()->cmdOptimize->isEnabled());
}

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
        if (panelObject.controller().charts.best.size() >= 30) QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
    });
    stopper.start();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    stopper.stop();
    EXPECT_EQ(panelObject.controller().lastStatus(), 1);
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_TRUE(run->HasModels()) << "a stopped run keeps the models found";
    EXPECT_GE(loadRun(path)->RunModels()->count(), 1);
    EXPECT_FALSE(panel->cmdStop->isEnabled());
}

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
    QTest::keyClick(panel->cmbLeftCharts, Qt::Key_Home);
    EXPECT_TRUE(panel->chrtProgLengths->isVisible());
    EXPECT_EQ(menus, std::vector<std::int32_t>{1119});
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("run_status#LeftChartsSelection", *run), 0);
}


// A run whose training targets are the given values, over two inputs.
qlm::RunFixture targetsRun(const std::vector<double>& targets, int category = 0)
{
    qlm::RunFixture f;
    f.withEvolution(category, 30, 6, 3, category == 0 ? 6 : 23)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    qlm::RunFixture::Rows rows;
    for (std::size_t i = 0; i < targets.size(); ++i) rows.push_back({0.5 + i, 1.0 + (i % 3), targets[i]});
    f.trainingSet(rows);
    return f;
}

class RunPanelShown : public RunPanel {
protected:
    TAL4BaseControl::RunPanelWidget& show(const qlm::RunFixture& f)
    {
        const std::string path = dir.file("run" + std::to_string(++files) + ".evx");
        f.write(path);
        run = loadRun(path);
        panelObject = std::make_shared<TAL4BaseControl::ctlRun>();
        panelObject->InitRun(run);
        auto& panel = *panelObject->panel();
        panel.resize(1180, 760);
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        return panel;
    }
    // Chooses an entry of a list with the arrow keys, as a person does
    // (each entry passed on the way is chosen in turn).
    static void choose(QComboBox& box, int entry)
    {
        box.setFocus();
        while (box.currentIndex() < entry) QTest::keyClick(&box, Qt::Key_Down);
        while (box.currentIndex() > entry) QTest::keyClick(&box, Qt::Key_Up);
        ASSERT_EQ(box.currentIndex(), entry);
    }
    static void type(QLineEdit& box, const char* text)
    {
        box.setFocus();
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClicks(&box, text);
    }
    static double margin() { return qlmtest::fixedNumber(TAL4BaseControl::Library::appSetting("Run.CurveFitting.Margin", "test")); }

    int files = 0;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<TAL4BaseControl::ctlRun> panelObject;
};

// The stop value follows the condition chosen: an accuracy (classification)
// is capped at 100 and an R-square at 1, an empty box takes the cap, a
// generation number is a whole number of at least 1.
TEST_F(RunPanelShown, TheStopValueFollowsTheConditionChosen)
{
    struct Case {
        int category;
        int condition;  // 0 generation number, 2 R-square or accuracy
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {1, 2, "95", "95"}, {1, 2, "150", "100"}, {1, 2, "", "100"},
        {0, 2, "1.5", "1"}, {0, 2, "0.75", "0.75"}, {0, 2, "", "1"},
        {0, 0, "0", "1"},   {0, 0, "12.7", "13"},   {0, 0, "40", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "category " << c.category << ", condition " << c.condition << ", \""
                                        << c.typed << "\"");
        auto& panel = show(c.category == 0 ? targetsRun({1, 2, 3, 4}) : targetsRun({0, 1, 1, 0}, 1));
        choose(*panel.cmbStopCondition, 1);  // another condition first: the box takes any number
        type(*panel.txtStopValue, qlmtest::local(c.typed).c_str());
        choose(*panel.cmbStopCondition, c.condition);
        EXPECT_EQ(panel.txtStopValue->text().toStdString(), qlmtest::local(c.shown));
        EXPECT_EQ(panelObject->controller().stopValueText(), qlmtest::local(c.shown));
        EXPECT_TRUE(panel.txtStopValue->isEnabled());
    }
}

// The key filters take no minus sign; a pasted negative number becomes 0.
TEST_F(RunPanelShown, APastedNegativeStopValueBecomesZero)
{
    for (const int condition : {0, 1}) {
        SCOPED_TRACE(condition);
        auto& panel = show(targetsRun({1, 2, 3, 4}));
        choose(*panel.cmbStopCondition, condition);
        type(*panel.txtStopValue, "-5");
        EXPECT_EQ(panel.txtStopValue->text().toStdString(), "5") << "typed: the minus is refused";
        QApplication::clipboard()->setText(QStringLiteral("-5"));
        panel.txtStopValue->selectAll();
        QTest::keyClick(panel.txtStopValue, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(panel.txtStopValue->text().toStdString(), "0");
        EXPECT_EQ(panelObject->controller().stopValueText(), "0");
    }
}

// The curve-fitting chart's value range: the targets' range widened by the
// configured margin; only zeros give -0.01 to 0.1, a constant c 0.9 c to
// 1.1 c (also when c is negative), before the margin. The series keep the
// range without the margin. A classification run draws both series as
// markers on the configured fixed range, and its third dynamics series is
// the accuracy from 0 to 100 % on the secondary axis.
TEST_F(RunPanelShown, TheCurveChartsRangeAndTheClassificationAxes)
{
    struct Case {
        const char* what;
        std::vector<double> targets;
        double low, high;
    };
    const Case cases[] = {
        {"zeros", {0, 0, 0, 0}, -0.01, 0.1},
        {"a constant", {4, 4, 4}, 3.6, 4.4},
        {"a negative constant", {-5, -5}, -5.5, -4.5},
        {"a range", {-2, 1, 6, 3}, -2, 6},
        {"zero and positives", {0, 2, 5}, -0.5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& panel = show(targetsRun(c.targets));
        const auto& chart = *panel.rtCurveFitting;
        const double m = margin() * (c.high - c.low);
        ASSERT_NE(chart.AxisAt(0), nullptr);
        EXPECT_NEAR(chart.AxisAt(0)->Minimum(), c.low - m, 1e-12);
        EXPECT_NEAR(chart.AxisAt(0)->Maximum(), c.high + m, 1e-12);
        ASSERT_EQ(chart.SeriesCount(), 2);
        for (int s = 0; s < 2; ++s) {
            EXPECT_NEAR(chart.SeriesAt(s)->Minimum(), c.low, 1e-12) << "series " << s;
            EXPECT_NEAR(chart.SeriesAt(s)->Maximum(), c.high, 1e-12) << "series " << s;
            EXPECT_EQ(chart.SeriesAt(s)->DataType(), qlmtCharts::Continuous);
        }
        EXPECT_EQ(chart.SeriesAt(0)->Count(), static_cast<std::int32_t>(c.targets.size()));
    }

    auto& panel = show(targetsRun({0, 1, 1, 0, 1}, 1));
    const auto& curve = *panel.rtCurveFitting;
    EXPECT_DOUBLE_EQ(curve.AxisAt(0)->Minimum(), qlmtest::fixedNumber(TAL4BaseControl::Library::appSetting("Run.CurveFitting.MinValue.NonContinuous", "test")));
    EXPECT_DOUBLE_EQ(curve.AxisAt(0)->Maximum(), qlmtest::fixedNumber(TAL4BaseControl::Library::appSetting("Run.CurveFitting.MaxValue.NonContinuous", "test")));
    for (int s = 0; s < 2; ++s) EXPECT_EQ(curve.SeriesAt(s)->DataType(), qlmtCharts::NonContinuous) << s;
    EXPECT_EQ(curve.SeriesAt(1)->Point(), qlmtCharts::ptRound);
    const auto& dynamics = *panel.rtDynamics;
    ASSERT_NE(dynamics.AxisAt(1), nullptr);
    EXPECT_EQ(dynamics.AxisAt(1)->Minimum(), 0);
    EXPECT_EQ(dynamics.AxisAt(1)->Maximum(), 100);
    EXPECT_TRUE(dynamics.SeriesAt(2)->DrawOnSecondaryAxis());
    EXPECT_EQ(dynamics.ScaleLabel(1)->text(), "100%");
    EXPECT_EQ(dynamics.OriginLabel(1)->text(), "0");
    EXPECT_EQ(dynamics.LegendLabel(2)->text(), "Accuracy");
}

// Showing a run tells the host which views its lists show (the menu checks),
// without a settings change; commands the host sends back change nothing
// more.
TEST_F(RunPanelShown, RestoreAnnouncesTheViewsShown)
{
    auto& panel = show(targetsRun({1, 2, 3, 4}));
    choose(*panel.cmbLeftCharts, 2);
    choose(*panel.cmbRightCharts, 1);
    std::vector<std::int32_t> menus;
    int settingsChanged = 0;
    panelObject->controller().SetMenuOptionItem = [&](std::int32_t id) { menus.push_back(id); };
    panelObject->controller().SettingsChanged = [&](TALInterfaces::IDictionary&) { ++settingsChanged; };
    qlm::Variant none;
    qlm::ObjectPtr object = run;
    std::string text;
    panelObject->Restore(none, object, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(menus, (std::vector<std::int32_t>{1089, 1121}));
    EXPECT_EQ(settingsChanged, 0);
    EXPECT_TRUE(panel.chrtFitnesses->isVisible());
    EXPECT_TRUE(panel.rtSizes->isVisible());
    // A host that answers each check by showing the Run view (restoring the
    // panel) gets each view once per check, not for ever.
    menus.clear();
    panelObject->controller().SetMenuOptionItem = [&](std::int32_t id) {
        menus.push_back(id);
        std::string nested;
        panelObject->Restore(none, object, nested);
    };
    panelObject->Restore(none, object, text);
    EXPECT_EQ(menus, (std::vector<std::int32_t>{1089, 1121}));
}

// IPanel.SuspendEvents holds the lists' and the box's changes back: neither
// saved nor announced until the last suspension ends.
TEST_F(RunPanelShown, SuspendedEventsHoldTheListsBack)
{
    auto& panel = show(targetsRun({1, 2, 3, 4}));
    std::vector<std::int32_t> menus;
    int settingsChanged = 0;
    panelObject->controller().SetMenuOptionItem = [&](std::int32_t id) { menus.push_back(id); };
    panelObject->controller().SettingsChanged = [&](TALInterfaces::IDictionary&) { ++settingsChanged; };
    panelObject->setSuspendEvents(true);
    panelObject->setSuspendEvents(true);
    EXPECT_TRUE(panelObject->SuspendEvents());
    choose(*panel.cmbLeftCharts, 1);
    choose(*panel.cmbStopCondition, 0);
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(settingsChanged, 0);
    panelObject->setSuspendEvents(false);
    EXPECT_TRUE(panelObject->SuspendEvents()) << "a nesting count";
    panelObject->setSuspendEvents(false);
    panelObject->setSuspendEvents(false);
    EXPECT_FALSE(panelObject->SuspendEvents());
    choose(*panel.cmbLeftCharts, 2);
    EXPECT_EQ(menus, std::vector<std::int32_t>{1121});
    EXPECT_EQ(settingsChanged, 1);
    panelObject->setSuspendEvents(true);
    EXPECT_TRUE(panelObject->SuspendEvents()) << "the count does not go below 0";
}

// The testing dialog goes when the panel is hidden (another view chosen).
TEST_F(RunPanelShown, HidingThePanelClosesTheTestingDialog)
{
    qlm::RunFixture f = targetsRun({1, 2, 3, 4});
    f.set("data#UseTestSet", 1).testingSet({{1, 2, 3}, {2, 3, 5}});
    auto& panel = show(f);
    panelObject->controller().InitTest();
    ASSERT_NE(panelObject->controller().waitForm(), nullptr);
    EXPECT_TRUE(panelObject->controller().waitForm()->isVisible());
    panel.hide();
    EXPECT_EQ(panelObject->controller().waitForm(), nullptr);
}

// A model output beyond the targets' range widens the curve chart's scale
// to show it, with the same margin (never by more than twice the targets'
// range a side); a model inside the range leaves the targets' scale.
TEST_F(RunPanelShown, TheCurveChartWidensToShowAModelOutputBeyondTheTargets)
{
    auto& panel = show(targetsRun({1, 2, 3, 4}));
    auto& ctl = panelObject->controller();
    const auto& curve = *panel.rtCurveFitting;
    ASSERT_NE(curve.AxisAt(0), nullptr);
    const double low = curve.AxisAt(0)->Minimum(), high = curve.AxisAt(0)->Maximum();
    const double m = margin() * 3;  // the targets' range is 3
    struct Case {
        const char* what;
        std::vector<double> model;
        double low, high;
    };
    const Case cases[] = {
        {"above", {1, 2, 3, 5.5}, low, 5.5 + m},
        {"below", {0, 2, 3, 4}, 0 - m, high},
        {"far above, and not a number", {1, std::nan(""), 3, 1e9}, low, high + 2 * (high - low)},
        {"inside", {1.5, 2, 3, 3.5}, low, high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctl.charts.model = c.model;
        ctl.charts.modelReady = true;
        panel.refresh(true);
        EXPECT_NEAR(curve.AxisAt(0)->Minimum(), c.low, 1e-12);
        EXPECT_NEAR(curve.AxisAt(0)->Maximum(), c.high, 1e-12);
    }
}

// Drawing the current model (a changed seed or gene structure, command 1087)
// shows its sizes and outputs but adds no point to the run-size chart.
TEST_F(RunPanelShown, TheSeedCurveAddsNoRunSizePoint)
{
    qlm::RunFixture f = targetsRun({1, 2, 3, 4});
    f.selectedModel(900.0, 800.0);
    auto& panel = show(f);
    ASSERT_TRUE(run->HasModels());
    auto& ctl = panelObject->controller();
    const auto sizesBefore = ctl.charts.bestSize.size();
    const auto pointsBefore = panel.rtSizes->SeriesAt(1)->LastPoint();
    qlm::Variant none;
    panelObject->ProcessCommand(nullptr, 1087, none);
    panel.refresh(true);
    std::vector<std::int32_t> genes;
    run->RunModels()->CurrentModel()->GetModelGeneSize(genes);
    std::int32_t total = 0;
    for (const auto g : genes) total += g;
    EXPECT_EQ(ctl.charts.geneSizes, genes);
    EXPECT_EQ(panel.lblVal[RunController::vProgramSize]->text().toStdString(), std::to_string(total) + " ");
    EXPECT_TRUE(ctl.charts.modelReady);
    EXPECT_EQ(ctl.charts.bestSize.size(), sizesBefore);
    EXPECT_EQ(panel.rtSizes->SeriesAt(1)->LastPoint(), pointsBefore) << "no run-size point";
    EXPECT_EQ(panel.rtSizes->SeriesAt(0)->LastPoint(), pointsBefore);
}

}  // namespace
