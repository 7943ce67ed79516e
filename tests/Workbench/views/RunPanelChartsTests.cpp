// The run panel's charts as a person meets them: at the end of a long run
// and after reopening it, the progress chart shows the run's last
// generations; settings changes, a new model structure and a new problem
// category leave the stored charts standing and reset what no longer fits;
// a run's window brought to front brings its menus along.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"
#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "qlmtCharts/Series.h"
#include "TAL4objs/Run.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/ColorConverter.h"
#include "qlmtCharts/RTChart.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace wb {
namespace {

using TAL4BaseControl::ctlRun;
namespace RunHelper = TAL4BaseControl::RunHelper;

class RunPanelCharts : public Workbench {
protected:
    std::shared_ptr<ctlRun> runnerOf(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto base = workspaceOf(run);
        return base ? std::dynamic_pointer_cast<ctlRun>(base->panel("Run")) : nullptr;
    }
    // The share of the plotting area's pixel columns in which one of the
    // chart's lines shows.
    static double covered(qlmtCharts::RTChart& chart)
    {
        const QImage img = chart.PlotArea()->grab().toImage();
        std::vector<QRgb> lines;
        for (std::int32_t i = 0; i < chart.SeriesCount(); ++i)
            lines.push_back(qlmtCharts::toQColor(chart.SeriesAt(i)->Colour()).rgb());
        int columns = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                if (std::find(lines.begin(), lines.end(), img.pixel(x, y)) != lines.end()) {
                    ++columns;
                    break;
                }
        return img.width() > 0 ? static_cast<double>(columns) / img.width() : 0;
    }
    // The newest point of a series, as the chart draws it (on the right).
    static double newest(const qlmtCharts::RTChart& chart, std::int32_t series)
    {
        const auto& s = *chart.SeriesAt(series);
        return s.Values().at(static_cast<std::size_t>((s.LastPoint() + s.Count() - 1) % s.Count()));
    }
    static std::string stored(TAL4objs::Run& run, const char* key)
    {
        return RunHelper::TryGetRunParameter(key, run, qlm::Variant(std::string())).toText();
    }
    // How many bars of a stored bar chart are not 0, of how many.
    static std::pair<int, int> bars(const std::string& text)
    {
        int all = 0, zero = 0;
        for (std::size_t at = text.find("<datapoint "); at != std::string::npos; at = text.find("<datapoint ", at + 1)) {
            ++all;
            zero += text.compare(at, 20, "<datapoint value=\"0\"") == 0 || text.compare(at, 20, "<datapoint value='0'") == 0;
        }
        return {all - zero, all};
    }
    static void pick(QComboBox& box, int at)
    {
        box.setFocus();
        while (box.currentIndex() < at) QTest::keyClick(&box, Qt::Key_Down);
        while (box.currentIndex() > at) QTest::keyClick(&box, Qt::Key_Up);
        QApplication::processEvents();
    }
    // A small run evolved from its Run view for the generations, saved, the
    // program ended and started again with it, its Run view shown; the
    // picture of the panel at the end of the run and after reopening it;
    // the left-hand chart list at its entry while the run evolves.
    std::shared_ptr<TAL4objs::Run> evolvedAndReopened(int generations, const std::string& shot = {}, int left = 0)
    {
        const std::string path = fixtureRun("Chart" + std::to_string(generations) + ".evx", false);
        start(path);
        auto run = onlyRun();
        if (!run) return nullptr;
        if (left != 0) {
            clickNode(runNode(run, 4));
            if (auto r = runnerOf(run)) pick(*r->panel()->cmbLeftCharts, left);
        }
        auto runner = evolveFromRunPanel(run, std::to_string(generations));
        if (!runner || !run->HasModels()) return nullptr;
        const auto& d = runner->controller().charts;
        EXPECT_EQ(d.best.size(), static_cast<std::size_t>(generations) + 1) << "the first population and every generation";
        auto& dynamics = *runner->panel()->rtDynamics;
        QApplication::processEvents();
        if (!shot.empty()) qlmtest::screenshot(*main().window(), shotName(shot + "-at-the-end"));
        EXPECT_GT(covered(dynamics), 0.95) << generations << " generations, at the end of the run";
        EXPECT_EQ(newest(dynamics, 0), d.best.back()) << "the last generation on the right";
        lastBest_ = d.best.back();
        // The population's last picture is stored with the run.
        EXPECT_GT(bars(stored(*run, "run_status#AllSizesChart")).first, 0) << stored(*run, "run_status#AllSizesChart");
        EXPECT_GT(bars(stored(*run, "run_status#AllFitnessesChart")).first, 0);
        chooseMenu(57603);
        EXPECT_FALSE(run->IsDirty());
        auto again = restartWith(path);
        if (!again) return nullptr;
        clickNode(runNode(again, 4));
        auto reopened = runnerOf(again);
        if (!reopened) return nullptr;
        QApplication::processEvents();
        if (!shot.empty()) qlmtest::screenshot(*main().window(), shotName(shot + "-reopened"));
        EXPECT_GT(covered(*reopened->panel()->rtDynamics), 0.95) << generations << " generations, reopened";
        EXPECT_NEAR(newest(*reopened->panel()->rtDynamics, 0), lastBest_, 1e-9 * std::max(1.0, std::fabs(lastBest_)));
        return again;
    }
    double lastBest_ = 0;
};

// 1001 points (the first population and 1000 generations) and 251 in the
// chart's 200 columns: the last 200 of them, oldest on the left.
// While another evolution runs, "Best of run" shows no figures of the run
// before (they are not this run's best); at its end it shows this run's.
TEST_F(RunPanelCharts, WhileANewEvolutionRunsBestOfRunShowsNoFiguresOfTheRunBefore)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto runner = evolveFromRunPanel(run, "30");
    ASSERT_NE(runner, nullptr);
    auto* panel = runner->panel();
    const QString before = panel->lblTrainFitness->text().trimmed();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_NE(before, QStringLiteral("--"));
    // The labels as a person sees them during the next run.
    std::vector<QString> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (runner->controller().running())
            seen.push_back(panel->lblTrainFitness->text().trimmed() + QStringLiteral(" / ") + panel->lblTrainRsquare->text().trimmed());
    });
    watch.start(0);
    evolveFromRunPanel(run, "300");
    watch.stop();
    ASSERT_FALSE(seen.empty()) << "the run was watched while it went";
    const auto stale = std::find_if(seen.begin(), seen.end(), [](const QString& shown) { return shown != QStringLiteral("-- / --"); });
    EXPECT_TRUE(stale == seen.end()) << "shown while the run went: " << stale->toStdString() << " (before: " << before.toStdString()
                                     << ")";
    const QString after = panel->lblTrainFitness->text().trimmed();
    EXPECT_NE(after, QStringLiteral("--")) << "the run's own best at its end";
}

// Target and model have one colour each in every chart: the Run view's
// curve fitting draws them as the Predictions (and Results) chart does.
TEST_F(RunPanelCharts, TargetAndModelHaveTheSameColoursInTheRunAndThePredictionsCharts)
{
    auto run = sunspotsPredictions("10");
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    auto ts = std::dynamic_pointer_cast<TAL4BaseControl::ctlTimeSeriesRes>(base->panel("Predictions"));
    ASSERT_NE(ts, nullptr);
    const ChartControl::ChartModel& predictions = ts->panel()->chrtChart->Chart();
    const auto packed = [](const ChartControl::VtColor& c) { return c.Red + 256 * c.Green + 65536 * c.Blue; };
    const int target = packed(predictions.Plot().SeriesCollection(1).SeriesPen.Color);
    const int model = packed(predictions.Plot().SeriesCollection(2).SeriesPen.Color);
    ASSERT_NE(target, model);
    qlmtest::screenshot(*main().window(), shotName("colours-predictions"));

    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    clickNode(runNode(run, 4));
    qlmtCharts::RTChart& curve = *runner->panel()->rtCurveFitting;
    ASSERT_NE(curve.SeriesAt(0), nullptr);
    ASSERT_NE(curve.SeriesAt(1), nullptr);
    EXPECT_EQ(curve.SeriesAt(0)->Name(), "Target");
    EXPECT_EQ(curve.SeriesAt(0)->Colour(), target) << "the target";
    EXPECT_EQ(curve.SeriesAt(1)->Name(), "Model");
    EXPECT_EQ(curve.SeriesAt(1)->Colour(), model) << "the model";
    qlmtest::screenshot(*main().window(), shotName("colours-run"));
}

TEST_F(RunPanelCharts, AtTheEndOfALongRunAndAfterReopeningItTheProgressShowsTheLastGenerations)
{
    for (const int generations : {1000, 250}) {
        SCOPED_TRACE(generations);
        ASSERT_NE(evolvedAndReopened(generations, generations == 1000 ? "run-panel-1000-generations" : ""), nullptr);
        Shell::MainModule::Shutdown();
        QApplication::processEvents();
    }
}

// The stop condition, a chart list and the usage colouring are settings:
// each change stores the run's values, and the population's charts stored
// at the end of its last run stay as they were (no zeros of a set-up).
TEST_F(RunPanelCharts, ASettingsChangeOfAnOpenedRunKeepsItsStoredPopulationCharts)
{
    auto run = evolvedAndReopened(250, {}, 2);  // evolved with "All Fitnesses" on view
    ASSERT_NE(run, nullptr);
    const std::string sizes = stored(*run, "run_status#AllSizesChart");
    const std::string fitnesses = stored(*run, "run_status#AllFitnessesChart");
    EXPECT_GT(bars(sizes).first, 0) << "stored though not on view";
    ASSERT_GT(bars(fitnesses).first, 0) << fitnesses;
    auto* panel = runnerOf(run)->panel();

    run->setIsDirty(false);
    pick(*panel->cmbStopCondition, 1);
    EXPECT_TRUE(run->IsDirty()) << "a settings change";
    EXPECT_EQ(stored(*run, "run_status#AllSizesChart"), sizes) << "after the stop condition";
    EXPECT_EQ(stored(*run, "run_status#AllFitnessesChart"), fitnesses) << "after the stop condition";
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "77");
    EXPECT_EQ(stored(*run, "run_status#AllSizesChart"), sizes) << "after the stop value";
    pick(*panel->cmbLeftCharts, 1);
    ASSERT_TRUE(panel->chrtSizes->isVisible());
    qlmtest::screenshot(*panel, shotName("run-panel-all-sizes-reopened"));
    EXPECT_EQ(stored(*run, "run_status#AllSizesChart"), sizes) << "after the chart list";
    pick(*panel->cmbLeftCharts, 2);
    EXPECT_EQ(stored(*run, "run_status#AllFitnessesChart"), fitnesses) << "after the chart list";
    // The usage panel's own menu: random colours.
    QTest::mousePress(panel->bpUsage->PlotArea(), Qt::RightButton, {}, {10, 5});
    ASSERT_TRUE(panel->bpUsage->PopupMenu()->isVisible());
    panel->bpUsage->PopupMenu()->actions().at(1)->trigger();
    panel->bpUsage->PopupMenu()->hide();
    EXPECT_EQ(panel->bpUsage->ChartMode(), 2) << "random colours, absent variables white";
    EXPECT_NE(stored(*run, "run_status#UsageChart").find("chartmode='" "2'"), std::string::npos) << "stored";
    EXPECT_EQ(stored(*run, "run_status#AllSizesChart"), sizes) << "after the usage colouring";
    EXPECT_EQ(stored(*run, "run_status#AllFitnessesChart"), fitnesses) << "after the usage colouring";
    // And so they are saved.
    chooseMenu(57603);
    TAL4objs::Run saved;
    ASSERT_TRUE(saved.Load(run->OriginalPath(), false));
    EXPECT_EQ(stored(saved, "run_status#AllSizesChart"), sizes);
    EXPECT_EQ(stored(saved, "run_status#AllFitnessesChart"), fitnesses);
    saved.Disconnect(qlm::Variant());
}

// Add Neutral Gene changes the model structure: the bar charts are set up
// for it; the progress, the run sizes and the variable usage stay, shown and
// stored.
TEST_F(RunPanelCharts, AddNeutralGeneOnAnOpenedRunKeepsItsProgressSizesAndUsage)
{
    auto run = evolvedAndReopened(250);
    ASSERT_NE(run, nullptr);
    auto runner = runnerOf(run);
    auto* panel = runner->panel();
    const char* kept[] = {"run_status#RTData", "run_status#RTSizes", "run_status#UsageChart"};
    std::vector<std::string> before;
    for (const char* key : kept) {
        before.push_back(stored(*run, key));
        EXPECT_FALSE(before.back().empty()) << key;
    }
    const std::vector<std::int32_t> usage = panel->bpUsage->UsageData();
    ASSERT_FALSE(usage.empty());
    const std::int32_t genes = RunHelper::GetRunParameterLong("set_gen#Genes", *run);
    chooseMenu(1087);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    ASSERT_EQ(RunHelper::GetRunParameterLong("set_gen#Genes", *run), genes + 1);
    clickNode(runNode(run, 4));
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shotName("run-panel-after-a-neutral-gene"));
    EXPECT_GT(covered(*panel->rtDynamics), 0.95) << "the progress chart";
    pick(*panel->cmbRightCharts, 1);
    EXPECT_GT(covered(*panel->rtSizes), 0.95) << "the run-size chart";
    EXPECT_EQ(panel->bpUsage->UsageData(), usage);
    for (std::size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(stored(*run, kept[i]), before[i]) << kept[i];
    // The sub-program chart has a bar for the new gene.
    EXPECT_EQ(panel->chrtProgLengths->Columns(), genes + 1);
}

// Run > Convert to Logistic Regression: the accuracy condition of the
// classification run means nothing for the new category; the panel shows
// "Max. Fitness" and the first entry of both chart lists, and so does the
// converted file.
TEST_F(RunPanelCharts, ANewProblemCategoryResetsTheStopConditionAndTheChartLists)
{
    start(sampleRun("BreastCancer.evx", "BreastCancer.evx"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->ProblemCategory(), 1);
    clickNode(runNode(run, 4));
    auto* panel = runnerOf(run)->panel();
    pick(*panel->cmbStopCondition, 2);
    EXPECT_EQ(panel->cmbStopCondition->currentText().toStdString(), "Accuracy equal to or higher than");
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "0.9");
    pick(*panel->cmbLeftCharts, 2);
    pick(*panel->cmbRightCharts, 1);

    const std::string target = (docs_ / "Logistic.evx").string();
    dialogs_->saves.push_back(target);
    prompt_->answers = {7};  // not saved before the conversion
    chooseMenu(1138);
    ASSERT_TRUE(fs::exists(target));
    ASSERT_EQ(run->ProblemCategory(), 0);
    const auto look = [&](const char* when) {
        EXPECT_EQ(panel->cmbStopCondition->currentIndex(), 3) << when;
        EXPECT_EQ(panel->cmbStopCondition->currentText().toStdString(), "Max. Fitness") << when;
        EXPECT_EQ(panel->cmbStopCondition->itemText(2).toStdString(), "R-square equal to or higher than") << when;
        EXPECT_FALSE(panel->txtStopValue->isEnabled()) << when;
        EXPECT_EQ(panel->cmbLeftCharts->currentIndex(), 0) << when;
        EXPECT_EQ(panel->cmbRightCharts->currentIndex(), 0) << when;
        EXPECT_EQ(panel->cmbRightCharts->currentText().toStdString(), "Curve Fitting") << when;
        EXPECT_TRUE(panel->chrtProgLengths->isVisible()) << when;
        EXPECT_TRUE(panel->rtCurveFitting->isVisible()) << when;
    };
    look("converted");
    // Shown again (its stored values read back) and in the converted file.
    clickNode(runNode(run, 2));
    clickNode(runNode(run, 4));
    look("shown again");
    qlmtest::screenshot(*main().window(), shotName("run-panel-after-conversion"));
    TAL4objs::Run converted;
    ASSERT_TRUE(converted.Load(target, false));
    EXPECT_EQ(RunHelper::GetRunParameterLong("run_status#EvolveUntil", converted), 3);
    EXPECT_EQ(RunHelper::GetRunParameterLong("run_status#LeftChartsSelection", converted), 0);
    EXPECT_EQ(RunHelper::GetRunParameterLong("run_status#RightChartsSelection", converted), 0);
    converted.Disconnect(qlm::Variant());
}

// Two runs of two categories, each in its Run view: the tab of one brings
// its menus (Convert to Classification for function finding, Convert to
// Logistic Regression for classification).
TEST_F(RunPanelCharts, ARunsWindowBroughtToFrontInItsRunViewBringsItsMenus)
{
    start(sampleRun());
    ASSERT_GT(openThroughMenu(sampleRun("BreastCancer.evx", "BreastCancer.evx")), 0);
    ASSERT_EQ(nav()->TreeRuns().Count(), 2);
    auto functions = nav()->TreeRuns().NewEnum()[0]->Run();
    auto classes = nav()->TreeRuns().NewEnum()[1]->Run();
    ASSERT_EQ(functions->ProblemCategory(), 0);
    ASSERT_EQ(classes->ProblemCategory(), 1);
    const auto visible = [&](std::int32_t id) {
        auto* control = main().commandBars()->activeMenuBar()->findControl(id);
        return control && control->action()->isVisible();
    };
    QMdiArea& area = *main().mdiArea();
    QTabBar* tabs = area.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    const auto bringToFront = [&](const std::shared_ptr<TAL4objs::Run>& run) {
        const auto child = main().FindChildByHandle(std::stoi(run->HashCode()));
        ASSERT_NE(child, nullptr);
        const int index = static_cast<int>(area.subWindowList().indexOf(child->window()));
        ASSERT_GE(index, 0);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QApplication::processEvents();
        ASSERT_EQ(area.activeSubWindow(), child->window());
    };
    // Each run's Settings view (which brings its menus), then its Run view.
    for (const auto& run : {functions, classes}) {
        bringToFront(run);
        clickNode(runNode(run, 2));
        clickNode(runNode(run, 4));
        ASSERT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Run");
    }
    EXPECT_TRUE(visible(1138));
    EXPECT_FALSE(visible(1140));
    for (int round = 0; round < 2; ++round) {
        bringToFront(functions);
        EXPECT_TRUE(visible(1140)) << "function finding in front";
        EXPECT_FALSE(visible(1138)) << "function finding in front";
        bringToFront(classes);
        EXPECT_TRUE(visible(1138)) << "classification in front";
        EXPECT_FALSE(visible(1140)) << "classification in front";
    }
}

}  // namespace
}  // namespace wb
