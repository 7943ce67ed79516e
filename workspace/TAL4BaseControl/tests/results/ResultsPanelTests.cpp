// The results panel driven as a person drives it: choosing the set and the
// view, Refresh, the lists, Stop in the wait form, Save, Copy and Print, with
// a bridge that scripts what the engine reports, and with the real engine.
#include "Fakes.h"
#include "RunControl.h"
#include "PanelTest.h"
#include "TestSettings.h"

#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/results/ResultsControlHelper.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/results/ctlResults.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "GridControl/RecordGrid.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmtest/Errors.h"
#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <cstdlib>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>

using namespace runcontrol_test;
using TAL4BaseControl::ctlResults;
using TAL4BaseControl::ResultsPanelWidget;
using tal4test::Settings;
using tal4test::UsingSettings;

namespace {

using tal4test::local;

// Stands in for the panel's host and keeps the events in the order they came, so a test can count
// them or look at the last one.
class EventHost : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        // Show and Hide carry a number as their first argument; it is kept apart so that a test
        // can check it without searching the events.
        if (!args.empty() && (event == "Show" || event == "Hide")) shows.push_back(args[0].toInt32());
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::vector<std::string> events;
    std::vector<std::int32_t> shows;
};

using fakes::ErrorRecorder;

// What the engine reports in a pass: one output per record (error flag 1: no
// output), then the statistics; or a stop pressed at a record, or a failure.
struct ScriptedBridge {
    // Each pair is a record's output and its error flag, in the order of the records.
    std::vector<std::pair<double, int>> outputs;
    // With 23 entries, statistic i sits at index i for the labels 1 to 22.
    std::vector<double> statistics = std::vector<double>(23, 0.0);
    int stopAt = -1;  // the record (0-based) during which the user presses Stop
    bool fail = false;
    int calls = 0;
    std::vector<int> sets;
    // Needed before a pass that sets stopAt, because the script reaches the wait form through it.
    // The bridge does not own the panel.
    ctlResults* panel = nullptr;
    // Filled by the first of the two callbacks and used by the second, so a pass has to name its
    // target before it starts.
    TAL4BaseControl::ITestTarget* target = nullptr;

    void install()
    {
        // Both callbacks hold a pointer to this object, so the bridge has to be reset before the
        // object goes; TearDown does that.
        TAL4BaseControl::setResultsTestingBridge(
            {[this](TAL4BaseControl::ITestTarget* t, const std::shared_ptr<TAL4objs::Run>&) { target = t; },
             [this](std::int32_t setType, std::int32_t) {
                 ++calls;
                 sets.push_back(setType);
                 for (std::size_t i = 0; i < outputs.size(); ++i) {
                     // The flag goes in as 1, and the panel answers 0 when the pass is to stop.
                     std::int32_t flag = 1;
                     // Stop is pressed before the record is handed over, so that record still
                     // counts: stopAt 119 leaves 120 records.
                     if (static_cast<int>(i) == stopAt && panel->waitForm()) panel->waitForm()->cmdStop()->click();
                     target->UpdateScreen(static_cast<std::int32_t>(i), outputs[i].first, outputs[i].second, flag);
                     if (flag == 0) return;  // the bridge hands no results on for a stopped test
                 }
                 // The failure comes after all the outputs and in place of End, so the panel has
                 // filled its samples but gets no statistics.
                 if (fail) qlm::raise(TAL4BaseControl::DLLcomm::kErrTestingSet, "CalculateCharts", "Error testing the set.");
                 target->End(statistics);
             }});
    }
};

// A run of n training records (target = 2 x input + 1) and m testing ones.
qlm::RunFixture linearRun(int n, int m, int category = 0, int fitness = 2)
{
    qlm::RunFixture f;
    f.withEvolution(category, 30, 6, 3, fitness)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", m > 0 ? 1 : 0)
        .set("set_ff#SelectionRange", 10.0)
        .set("set_ff#Precision", 0.01)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    qlm::RunFixture::Rows rows, test;
    // Category 0 follows the line: input 3 has target 7. The other categories need classes, so
    // their targets alternate between 0 and 1.
    for (int i = 0; i < n; ++i) rows.push_back({double(i), category == 0 ? 2.0 * i + 1 : double(i % 2)});
    for (int i = 0; i < m; ++i) test.push_back({double(i), category == 0 ? 2.0 * i + 1 : double(i % 2)});
    // Callers that want their own records pass n as 0 and replace this empty training set
    // afterwards.
    f.trainingSet(rows);
    if (m > 0) f.testingSet(test);
    f.selectedModel(900.0, 800.0);
    return f;
}

// Drives a real panel over a run written to a temporary file. A test scripts the outputs, opens a
// run, and then checks the widgets, the host's events and the run. The script has to be ready
// before open, because opening tests the model at once.
class ResultsPanelTest : public tal4test::PanelTest {
protected:
    void SetUp() override
    {
        installServices();
        bridge.install();
    }
    void TearDown() override
    {
        // The panel goes first, while the bridge and the services it may still call are in place.
        // The resets after it matter to later tests, since the bridge, the save query and the
        // print hooks are shared by the whole process.
        panel.reset();
        TAL4BaseControl::resetResultsTestingBridge();
        ctlResults::setSavePathQuery(nullptr);
        PrintHelpers::resetPrinterDialog();
        PrintHelpers::resetFailureReporter();
        removeServices();
    }

    std::shared_ptr<TAL4objs::Run> write(const qlm::RunFixture& f)
    {
        // A number in the name gives each run its own file, so a second run in one test does not
        // overwrite the settings of the first.
        const std::string path = dir.file("run" + std::to_string(++files) + ".evx");
        f.write(path);
        return loadRun(path);
    }

    // A panel shown for the run through the host's Restore with a command text.
    ResultsPanelWidget& open(const std::shared_ptr<TAL4objs::Run>& r, const std::string& command = "1042")
    {
        // A second call replaces the run, the panel and the host, so a test has to go on with the
        // widget returned last.
        run = r;
        panel = std::make_shared<ctlResults>();
        // The bridge must know the new panel before Restore, which already runs a pass.
        bridge.panel = panel.get();
        host = std::make_shared<EventHost>();
        panel->SetPanelHost(host);
        auto& w = *panel->panel();
        w.resize(1000, 640);
        w.show();
        // The window has to be on the screen first, as the tests ask isVisible and send mouse
        // clicks.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        restore(command);
        return w;
    }
    void restore(std::string command)
    {
        // Restore gets local variables here, so whatever it does to its arguments stays out of the
        // fixture's own run.
        qlm::Variant parameters;
        qlm::ObjectPtr object = run;
        panel->Restore(parameters, object, command);
    }
    // n outputs: record i gives 2 i + 1 plus the offset.
    void script(int n, double offset = 0)
    {
        // Only the outputs start anew; statistics, stopAt and fail keep what the test set earlier.
        bridge.outputs.clear();
        for (int i = 0; i < n; ++i) bridge.outputs.push_back({2.0 * i + 1 + offset, 0});
    }
    std::string stat(int i) const { return panel->panel()->lblStats.at(i)->text().toStdString(); }
    std::string cell(int row, int col) const { return panel->panel()->dgData->TextMatrix(row, col); }

    qlmtest::TempDir dir;
    int files = 0;
    std::shared_ptr<EventHost> host;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<ctlResults> panel;
    ScriptedBridge bridge;
};

}  // namespace

TEST(ResultsPanelLayout, SizesInTwipsFromThePanelAndItsParts)
{
    const auto l = TAL4BaseControl::ComputeResultsLayout(9000, 6000, 8970, 1500, 600, 255, true, 550);
    // The same sizes without the scroll bar give 3900, that is 6000 - 1500 - 600, as the last
    // check shows. With it the chart loses the bar's 255 and 100 more.
    EXPECT_EQ(l.chartHeight, 3545);
    EXPECT_EQ(l.gridHeight, 3850);
    EXPECT_EQ(l.scrollTop, 6000 - 255 - 60);
    EXPECT_EQ(l.scrollWidth, 8940);
    EXPECT_EQ(l.chartWidth, 8970);
    EXPECT_EQ(l.gridWidth, 8950);
    // The fixed column's 550 comes off first, a third of the rest goes to each data column, and
    // 150 is taken from that: 8400 / 3 - 150 = 2650.
    EXPECT_EQ(l.gridColumnWidth, (8950 - 550) / 3 - 150);
    EXPECT_EQ(TAL4BaseControl::ComputeResultsLayout(9000, 6000, 8970, 1500, 600, 255, false, 550).chartHeight, 3900);
}

TEST_F(ResultsPanelTest, RestoreTakesTheSetAndViewItsCommandNames)
{
    script(20);
    // The command names the set and the view together: 1042 is the training grid, 1084 the testing
    // chart and 1085 the training chart.
    auto& w = open(write(linearRun(20, 6)), "1042");
    EXPECT_EQ(panel->FeatureName(), "Results");
    EXPECT_TRUE(panel->ModelRequired());
    EXPECT_EQ(panel->Status(), "-1");
    // Setting the panel up costs exactly one pass, although both the set and the view are chosen
    // during it.
    EXPECT_EQ(bridge.sets, std::vector<int>{1});
    EXPECT_EQ(panel->SelectedSet(), 1);
    EXPECT_EQ(panel->Mode(), 0);
    EXPECT_TRUE(w.dgData->isVisible());
    EXPECT_FALSE(w.chrtChart->isVisible());
    EXPECT_TRUE(w.cmdSave->isEnabled());
    // One heading row and 20 records.
    EXPECT_EQ(w.dgData->Rows(), 21);
    EXPECT_EQ(cell(0, 1), "Target");
    EXPECT_EQ(cell(0, 2), "Model");
    EXPECT_EQ(cell(0, 3), "Residual");
    // Record 3 has input 2, so its target is 2 x 2 + 1 = 5. The script gives the same 5 and the
    // residual is 0.
    EXPECT_EQ(cell(3, 0), "3");
    EXPECT_EQ(cell(3, 1), "5");
    EXPECT_EQ(cell(3, 2), "5");
    EXPECT_EQ(cell(3, 3), "0");
    EXPECT_EQ(panel->GetCaption(1), "&Copy Data");
    EXPECT_FALSE(panel->CanPrint());
    EXPECT_TRUE(panel->Supports(1));
    // Only the command with index 1, the copy, is offered; its caption follows the view.
    EXPECT_FALSE(panel->Supports(2));
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(1));

    // "1084" on the set-up panel: the testing set, re-tested, shown as a chart.
    script(6);
    restore("1084");
    EXPECT_EQ(bridge.sets, (std::vector<int>{1, 2}));
    EXPECT_EQ(panel->SelectedSet(), 2);
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(w.chrtChart->isVisible());
    EXPECT_FALSE(w.dgData->isVisible());
    EXPECT_FALSE(w.cmdSave->isEnabled());
    EXPECT_EQ(panel->GetCaption(1), "&Copy Chart");
    EXPECT_TRUE(panel->CanPrint());
    // The grid is filled even while the chart is in front.
    EXPECT_EQ(w.dgData->Rows(), 7);
    EXPECT_EQ(w.chrtChart->Chart().RowCount(), 6);
    EXPECT_EQ(w.chrtChart->Chart().ToolTipText(), " Rows 1 to 6 ");
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(2));
    // Texts that are no command keep the set and the view.
    restore("-1");
    // Still two passes: a text that names no set must not test the model again.
    EXPECT_EQ(bridge.calls, 2);
    EXPECT_EQ(panel->Mode(), 1);
    // "1085": the training chart; the set changed, so it is re-tested.
    script(20);
    restore("1085");
    EXPECT_EQ(bridge.sets.back(), 1);
    EXPECT_EQ(panel->Mode(), 1);

    // 1022 (the seed changed the run): the next restore sets the panel up again.
    qlm::Variant none;
    // A command number the panel does not know is passed over without an error.
    EXPECT_NO_THROW(panel->ProcessCommand(nullptr, -13, none));
    panel->ProcessCommand(nullptr, 1022, none);
    EXPECT_FALSE(panel->initialized());
    restore("1042");
    EXPECT_TRUE(panel->initialized());
    // The passes so far are 1042, 1084, 1085 and this one. The training set was already chosen, so
    // the fourth comes from the new set-up and not from a change of set.
    EXPECT_EQ(bridge.calls, 4);
    EXPECT_EQ(panel->Mode(), 0);
    // The workspace's calls by name: "Initialized" and "newRun" ask for a new set-up too.
    ASSERT_TRUE(panel->Exists("Initialized", CoreInterfaces::CallKind::PropertyLet));
    // Callers that know the panel only by member names reach the property this way; it has to act
    // like the direct setter.
    panel->SetValue("Initialized", qlm::Variant(false), CoreInterfaces::CallKind::PropertyLet);
    EXPECT_FALSE(panel->initialized());
    panel->setInitialized(true);
    panel->GetValue("newRun", CoreInterfaces::CallKind::Method);
    EXPECT_FALSE(panel->initialized());
    EXPECT_EQ(panel->GetValue("Mode", CoreInterfaces::CallKind::PropertyGet).toInt32(), 0);
    // Refresh cannot be reached by name, so a caller must not count on it.
    EXPECT_FALSE(panel->Exists("Refresh", CoreInterfaces::CallKind::Method));
}

TEST_F(ResultsPanelTest, TheStoredSetAndViewOpenThePanelAndATestingSetItLacksFallsBack)
{
    // No testing set: "1043" shows the training grid, with the testing option disabled.
    script(20);
    // The run has no testing records, so the command's set falls back to training while its grid
    // view is kept.
    auto& w = open(write(linearRun(20, 0)), "1043");
    EXPECT_EQ(panel->SelectedSet(), 1);
    EXPECT_EQ(panel->Mode(), 0);
    EXPECT_FALSE(w.optSet.at(2)->isEnabled());
    EXPECT_FALSE(w.frSetSel->isEnabled());

    // "-1" on a fresh panel: the set and view the run stored, re-tested once.
    qlm::RunFixture f = linearRun(20, 6);
    // These keys are what a panel leaves in the run when it is used; here they ask for the testing
    // set as a chart.
    f.set("results_status#dataset", 2).set("results_status#mode", 1);
    script(6);
    // The first panel of this test has already made a pass, so the counts start again for the
    // second.
    bridge.calls = 0;
    bridge.sets.clear();
    auto& v = open(write(f), "-1");
    // A single entry shows that the panel does not test the training set first and then switch to
    // the stored one.
    EXPECT_EQ(bridge.sets, std::vector<int>{2});
    EXPECT_EQ(panel->SelectedSet(), 2);
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(v.chrtChart->isVisible());

    // A run without the keys opens on the training grid.
    script(20);
    open(write(linearRun(20, 6)), "-1");
    EXPECT_EQ(panel->SelectedSet(), 1);
    EXPECT_EQ(panel->Mode(), 0);
}

TEST_F(ResultsPanelTest, ModesSetsAndSuspension)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1042");
    panel->setMode(5);
    // A mode outside 0 and 1 shows the chart, while the text box keeps the number as it was given.
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_EQ(w.txtLastMode->text(), "5");
    panel->SetModeByName("chart");
    // Names are compared with their case: "chart" is not "CHART" and falls back to the grid,
    // although the registry keeps the text as given.
    EXPECT_EQ(panel->Mode(), 0);
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Results", "Mode"), "chart");
    panel->SetModeByName("CHART");
    EXPECT_EQ(panel->Mode(), 1);
    panel->SetModeByName("TABLE");
    EXPECT_EQ(panel->Mode(), 0);
    EXPECT_GE(host->count("StatusChanged"), 3);

    panel->setSelectedSet(0);
    // Set 0 has no option button, so the choice stays at 1 and only the text box takes the 0.
    EXPECT_EQ(panel->SelectedSet(), 1);
    EXPECT_EQ(w.txtLastStatus->text(), "0");
    // Qt does not let the checked button of an exclusive group be unchecked, so the rule is lifted
    // for a moment to reach a state with no set chosen.
    w.optSet.at(1)->setAutoExclusive(false);
    w.optSet.at(1)->setChecked(false);
    // 1000 is the answer when neither set is chosen, and callers have to tell it from 1 and 2.
    EXPECT_EQ(panel->SelectedSet(), 1000);
    w.optSet.at(1)->setAutoExclusive(true);

    panel->setSuspendEvents(true);
    panel->setSuspendEvents(true);
    panel->setSuspendEvents(false);
    // Suspensions are counted: two of them need two resumes before events pass again.
    EXPECT_TRUE(panel->SuspendEvents());
    panel->setSuspendEvents(false);
    EXPECT_FALSE(panel->SuspendEvents());
    // The count must not drop below zero. At -1 the next suspend would only bring it back to 0,
    // and events would still pass.
    panel->setSuspendEvents(false);  // a resume without a suspend
    panel->setSuspendEvents(true);
    EXPECT_TRUE(panel->SuspendEvents());
    panel->setSuspendEvents(false);

    // Clear: every statistic " --", the empty chart shown, Show with 1.
    panel->Clear();
    for (int i = 1; i <= 22; ++i) EXPECT_EQ(stat(i), " --") << i;
    // The panel was in grid mode before Clear, so the chart comes forward whatever the view was.
    EXPECT_TRUE(w.chrtChart->isVisible());
    ASSERT_FALSE(host->shows.empty());
    EXPECT_EQ(host->shows.back(), 1);
}

TEST_F(ResultsPanelTest, APersonChoosesTheSetTheViewAndTheLists)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1042");
    const int status = host->count("StatusChanged");
    // The click tests the chosen set at once, so the 6 outputs have to be scripted before it.
    script(6);
    QTest::mouseClick(w.optSet.at(2), Qt::LeftButton);
    EXPECT_EQ(bridge.sets.back(), 2);
    EXPECT_EQ(w.txtLastStatus->text(), "2");
    EXPECT_GT(host->count("StatusChanged"), status);
    // Each label's Tag names the run key behind it, and choosing the testing set moves the tags
    // from the train_ to the test_ keys.
    EXPECT_EQ(w.lblStats.at(16)->property("Tag").toString(), "test_MSE") << "the labels show the testing twins";
    EXPECT_EQ(w.dgData->Rows(), 7);

    QTest::mouseClick(w.optMode.at(1), Qt::LeftButton);
    EXPECT_EQ(panel->Mode(), 1);
    EXPECT_TRUE(w.chrtChart->isVisible());
    EXPECT_TRUE(w.cmbResultsToShow->isEnabled());

    // "Target" hides the model series.
    w.cmbResultsToShow->setCurrentIndex(2);
    auto& chart = w.chrtChart->Chart();
    // Series 1 is the model and series 2 the target, the reverse of their order in the grid's
    // columns.
    EXPECT_TRUE(chart.Plot().SeriesCollection(1).SeriesPosition.Hidden);
    EXPECT_FALSE(chart.Plot().SeriesCollection(2).SeriesPosition.Hidden);
    w.cmbResultsToShow->setCurrentIndex(0);
    EXPECT_FALSE(chart.Plot().SeriesCollection(1).SeriesPosition.Hidden);
    // The chart type box gives the chart its type.
    w.cmbChartType->setCurrentIndex(w.cmbChartType->findText("Bar"));
    EXPECT_EQ(chart.chartType(), ChartControl::ChartType::Bar2D);
    // The series colours of the configuration: model and target.
    EXPECT_FALSE(chart.Plot().SeriesCollection(1).SeriesPen.Color.Automatic);
    // These two values come from the test's configuration; the check above makes sure that the
    // chart does not pick the colours itself.
    EXPECT_EQ(chart.Plot().SeriesCollection(1).SeriesPen.Color.Red, 220);
    EXPECT_EQ(chart.Plot().SeriesCollection(2).SeriesPen.Color.Blue, 200);

    // In grid mode a new chart type only announces the change.
    QTest::mouseClick(w.optMode.at(0), Qt::LeftButton);
    const int changed = host->count("ResultsChanged");
    w.cmbChartType->setCurrentIndex(w.cmbChartType->findText("Line"));
    EXPECT_EQ(host->count("ResultsChanged"), changed + 1);
    // The chart keeps Bar although the box says Line, because a hidden chart is not redrawn for a
    // new type.
    EXPECT_EQ(chart.chartType(), ChartControl::ChartType::Bar2D);

    // Refresh re-tests the chosen set.
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    // The six scripted outputs are still in place, so this second testing pass fits the set as
    // well.
    EXPECT_EQ(bridge.sets.back(), 2);
    EXPECT_GE(host->count("FinishedCalculating"), 3);
    // The saved state of the panel.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("results_status#dataset", *run, qlm::Variant()).toInt32(), 2);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("results_status#mode", *run, qlm::Variant()).toInt32(), 0);
}

// One pass to be finished by hand. The map s holds only the statistics that differ from 0, and
// shown only the labels worth checking, both by label number.
struct EndCase {
    const char* name;
    int category;
    int fitness;
    std::map<int, double> s;
    std::map<int, std::string> shown;  // "." stands for the user's decimal separator
};

TEST_F(ResultsPanelTest, CalcEndWritesTheLabelsOfAGoodAndOfAFailedPass)
{
    // Some figures are derived. Fitness id 11 shows statistic 1 less statistic 4, 50 - 2 = 48, and
    // logic synthesis shows 5 + 7 = 12 in label 4. Fitness id 36 follows the outlier rule of id 2.
    // Function finding with calculation errors shows dashes for the fitness but still gives the
    // maximum.
    const std::vector<EndCase> cases = {
        {"good function finding", 0, 5, {{1, 500}, {2, 0.75}, {3, 1000}, {16, 0.25}, {22, -0.5}, {19, -1}},
         {{1, " 500"}, {2, " 0.75"}, {3, " 1000"}, {4, "0"}, {16, "0.25000000000000"}, {22, "-0.5000000000000"},
          {19, "UNDEFINED"}, {11, "--"}}},
        {"no fitness", 0, 5, {{1, -11111}, {2, -1}, {3, 1000}}, {{1, " --"}, {2, " UNDEFINED"}}},
        {"calculation errors", 0, 5, {{1, 500}, {3, 1000}, {4, 3}},
         {{1, " --"}, {2, " --"}, {3, " 1000"}, {4, "3"}, {16, " --"}, {11, "--"}, {14, "--"}}},
        {"classification id 11: s1 - s4", 1, 11, {{1, 50}, {3, 100}, {4, 2}, {11, 5}, {12, 1}, {13, 2}, {14, 7}},
         {{1, " 48"}, {3, " 100"}, {4, "2"}, {11, "5"}, {12, "1"}, {13, "2"}, {14, "7"}}},
        {"outliers of id 2", 0, 2, {{4, 1}, {15, 4}}, {{15, "4"}, {4, "1"}}},
        {"no outliers of id 4", 0, 4, {{4, 1}, {15, 4}}, {{15, " --"}}},
        {"parsimony 36 is id 2", 0, 36, {{4, 1}, {15, 4}}, {{15, "4"}}},
        {"classification accuracy", 1, 5, {{1, 800}, {5, 85.5}, {3, 1000}, {11, 12}, {14, 30}},
         {{2, " 85.50%"}, {5, "85.500%"}, {11, "12"}, {14, "30"}}},
        {"logic synthesis TP+TN", 3, 5, {{1, 16}, {2, 0.5}, {3, 16}, {11, 5}, {14, 7}}, {{4, "12"}}},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.category == 0 ? 20 : 20, c.category == 0 ? 0 : 0);
        // A classification target is 0 or 1, so the outputs of the line, such as 39, are replaced
        // by a class.
        if (c.category != 0)
            for (auto& o : bridge.outputs) o.first = 1;
        // Each case gets a new panel and run, so no label can keep a text from the case before.
        auto& w = open(write(linearRun(20, 6, c.category, c.fitness)), "1042");
        std::vector<double> s(23, 0.0);
        for (auto [i, v] : c.s) s[static_cast<std::size_t>(i)] = v;
        // The statistics go straight to CalcEnd. The pass made while opening ended with zeros
        // only, so the texts checked below come from this call.
        panel->CalcEnd(s);
        for (const auto& [i, text] : c.shown) EXPECT_EQ(stat(i), local(text)) << "label " << i;
        if (c.category == 3) {
            EXPECT_EQ(w.lblStatsNames.at(4)->text(), "TP+TN:");
            EXPECT_EQ(w.lblStats.at(4)->property("Tag").toString(), "train_TPTN");
        }
        const bool classification = c.category == 1 || c.category == 3;
        // The frames are asked relative to the panel, which leaves out whether the window itself
        // is on the screen.
        EXPECT_EQ(w.frClassif->isVisibleTo(&w), classification);
        EXPECT_EQ(w.frFF->isVisibleTo(&w), !classification);
    }
    // A good pass stores the model's figures and the maximum-fitness text.
    auto model = run->RunModels()->CurrentModel();
    // These figures belong to the last case, logic synthesis with 16 of 16, so a case added after
    // it changes them.
    EXPECT_EQ(model->TrainingFitness(), 16);
    // The text is stored as the label shows it, with its leading blank.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("set_calc#train_MaxFitness", *run, qlm::Variant()).toText(),
              " 16");
}

TEST_F(ResultsPanelTest, TheSumsOfTheConfusionMatrixFollowItsCaptions)
{
    script(20);
    for (auto& o : bridge.outputs) o.first = 1;
    auto& w = open(write(linearRun(20, 6, 1, 5)), "1042");
    std::vector<double> s(23, 0.0);
    s[11] = 12;
    s[14] = 30;
    s[12] = 3;
    s[13] = 4;
    panel->CalcEnd(s);
    // The first sum adds statistics 11 and 14, 12 + 30 = 42; the second adds 12 and 13, 3 + 4 = 7.
    EXPECT_EQ(w.lblTPTN->text(), "42");
    EXPECT_EQ(w.lblFPFN->text(), "7");
    panel->Clear();
    EXPECT_EQ(w.lblTPTN->text(), " --");
}

TEST_F(ResultsPanelTest, StopInTheWaitFormKeepsTheRecordsDoneAndMarksNothingTested)
{
    script(500);
    // The index starts at 0, so Stop is pressed during record 120.
    bridge.stopAt = 119;
    auto& w = open(write(linearRun(500, 6)), "1042");
    EXPECT_EQ(panel->sampleCount(), 120);
    EXPECT_EQ(w.dgData->Rows(), 121);
    // The last record kept is 2 x 119 + 1 = 239, so the record during which Stop was pressed is
    // shown too.
    EXPECT_EQ(cell(120, 2), "239");
    EXPECT_FALSE(run->RunModels()->CurrentModel()->IsTested(1)) << "a stopped pass tests nothing";
    // No statistics reach the panel after a stop, so the fitness labels keep their dashes.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(stat(i), " --") << i;
    EXPECT_FALSE(panel->waitForm());
    EXPECT_TRUE(w.cmdRefresh->isEnabled());
    // The chart's window: 249 of the 500 records, moved by the scroll bar.
    EXPECT_EQ(w.hScroll->maximum(), 500 - 249 + 1);
}

TEST_F(ResultsPanelTest, TheScrollBarSpansTheRecordsBeyondTheChartWindowWithoutA16BitCap)
{
    // The window size is set before opening, since the panel works out the bar's range while it
    // shows the run.
    use->settings->set("Results.Charts.MaxRows.FF", "250");
    script(1000);
    auto& w = open(write(linearRun(1000, 0)), "1085");
    // The bar's value is the first record shown, so the last useful one is 1000 - 250 + 1 = 751.
    EXPECT_EQ(w.hScroll->maximum(), 751);
    EXPECT_TRUE(w.hScroll->isVisible());
    auto& chart = w.chrtChart->Chart();
    EXPECT_EQ(chart.RowCount(), 250);
    // Moving the bar moves the chart's window along the grid.
    w.hScroll->setValue(101);
    EXPECT_EQ(w.dgData->TopRow(), 101);
    // Row 1 of the chart is the first record of the window and column 2 the target: record 101 has
    // input 100 and target 201. The window then ends at 101 + 250 - 1 = 350.
    EXPECT_EQ(chart.value(1, 2), 201) << "the target of record 101";
    EXPECT_EQ(chart.ToolTipText(), " Rows 101 to 350 ");

    qlm::RunFixture big = linearRun(20, 0);
    // 40000 is above 32767, the largest signed 16-bit number. Only the stored count is raised and
    // 20 records are sent, so the range has to come from the count.
    big.set("data#train_Samples", 40000);
    script(20);
    auto& v = open(write(big), "1042");
    EXPECT_EQ(v.hScroll->maximum(), 40000 - 250 + 1);
}

TEST_F(ResultsPanelTest, MoreRecordsThanCountedMakeAFailedPassNeverAWriteBeyondTheSamples)
{
    script(30);  // the set has 20
    // A good pass would show this 900 as the fitness, so the dashes checked below prove that the
    // pass was taken as failed.
    bridge.statistics[1] = 900;
    auto& w = open(write(linearRun(20, 6)), "1042");
    // The samples are sized from the run's count of 20, and the ten outputs beyond it must not be
    // stored.
    EXPECT_EQ(panel->sampleCount(), 20);
    EXPECT_EQ(w.dgData->Rows(), 21);
    EXPECT_EQ(stat(1), " --");
    EXPECT_FALSE(run->RunModels()->CurrentModel()->IsTested(1));
}

TEST_F(ResultsPanelTest, AnEngineFailureEmptiesTheGridSaysSoOnceAndIsReportedByItsOwnNumber)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1042");
    // The failure is switched on after a good opening, so there are 20 rows in the grid to be
    // emptied.
    bridge.fail = true;
    const int finished = host->count("FinishedCalculating");
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    // The message names the engine's account of the failure on its second line.
    EXPECT_EQ(std::count(prompt->shown.begin(), prompt->shown.end(), "Uknown error.\r\nError testing the set."), 1);
    // Only the heading row is left, so no figures of the earlier pass can be taken for results of
    // this one.
    EXPECT_EQ(w.dgData->Rows(), 1);
    EXPECT_TRUE(w.cmdRefresh->isEnabled());
    EXPECT_TRUE(w.cmdSave->isEnabled());
    // The host hears of the end of a failed pass too, so a host that waits for this event is not
    // left waiting.
    EXPECT_EQ(host->count("FinishedCalculating"), finished + 1);
    ASSERT_FALSE(errors->handled.empty());
    // The entry pairs the name of the click handler with the error number, so the number raised
    // deep in the pass has to reach the handler unchanged.
    EXPECT_EQ(errors->handled.back(), "Curvewright_ctlResults_cmdRefresh_Click 45000");
    EXPECT_NE(TAL4BaseControl::DLLcomm::kErrTestingSet, 1111) << "1111 is the charts' too many series";
}

TEST_F(ResultsPanelTest, APassIsRefusedWhileTheEngineRunsAndWhenTheSettingsCannotBeSaved)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1042");
    {
        // The engine counts as busy for as long as this object lives, so the block ends before the
        // next part of the test.
        TAL4BaseControl::EngineCallScope busy;
        QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    }
    EXPECT_EQ(bridge.calls, 1) << "no second engine call";
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), TAL4BaseControl::EngineBusy::RefusalText());

    // The engine reads the settings from the file: when they cannot be written, no pass.
    const std::string file = run->Path();
    // A folder under the file's name makes the write fail whatever rights the user has, which a
    // read-only file would not do for an administrator.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    // The only pass is still the one made while opening: the settings are saved before the engine
    // is called, and a failed save ends the attempt there.
    EXPECT_EQ(bridge.calls, 1);
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), "The run's settings could not be saved, so the model was not tested.");
    EXPECT_TRUE(w.cmdRefresh->isEnabled());
    std::filesystem::remove(file);
}

TEST_F(ResultsPanelTest, AFailedSetUpLeavesThePanelListening)
{
    qlm::RunFixture f = linearRun(20, 6);
    // There is no set 7, so choosing the stored set fails in the middle of Init, while events are
    // suspended.
    f.set("results_status#dataset", 7);
    script(20);
    open(write(f), "1042");
    // The suspension has to be lifted on the way out of the error, or the panel would stay deaf to
    // its controls.
    EXPECT_FALSE(panel->SuspendEvents());
    EXPECT_FALSE(panel->initialized());
    ASSERT_FALSE(errors->handled.empty());
    // The first entry is checked, since later steps of the same restore may add errors of their
    // own.
    EXPECT_EQ(errors->handled.front(), "Curvewright_ctlResults_Init 380");
}

TEST_F(ResultsPanelTest, AfterHideAndShowThePanelTakesItsRunAgain)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1085");
    w.hide();
    EXPECT_FALSE(panel->Supports(1)) << "a hidden panel let its run go";
    EXPECT_FALSE(panel->CanPrint());
    ASSERT_FALSE(host->events.empty());
    EXPECT_NE(std::find(host->events.begin(), host->events.end(), "Hide"), host->events.end());
    w.show();
    // "-1" names neither set nor view, so this restore serves to hand the run back to the panel.
    restore("-1");
    EXPECT_TRUE(panel->Supports(1));
    EXPECT_TRUE(panel->CanPrint());
    // The count is taken after the restore, so the test does not depend on whether showing the run
    // again costs a pass.
    const int calls = bridge.calls;
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(bridge.calls, calls + 1);
}

TEST_F(ResultsPanelTest, TheWorkspaceHostsThePanelForResults)
{
    auto base = std::make_shared<TAL4BaseControl::Base>();
    // The workspace finds its panels by feature name, the same text that FeatureName returns.
    EXPECT_TRUE(std::dynamic_pointer_cast<ctlResults>(base->panel("Results")));
}

// ---- the results text ------------------------------------------------------------------

TEST_F(ResultsPanelTest, ResultsPanelTextFileAndClipboardByteForByte)
{
    // When the surroundings promise a comma locale, this makes sure it is really in force;
    // otherwise the texts would be checked with a point and the run would prove nothing.
    if (std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE")) {
        ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    }
    qlm::RunFixture f = linearRun(0, 0, 0, 0);
    // The targets 0, 4, 2 and 2.5 are chosen so that one cannot be divided by and the others give
    // round percentages.
    f.trainingSet({{0, 0}, {1, 4}, {2, 2}, {3, 2.5}});
    bridge.outputs = {{0.5, 0}, {5, 0}, {2.5, 0}, {0, 1}};
    auto& w = open(write(f), "1042");
    EXPECT_EQ(cell(0, 3), "Relative Error");
    EXPECT_EQ(cell(1, 3), "UNDEFINED");
    EXPECT_EQ(cell(4, 2), "ERROR");
    // The third column is the difference as a percentage of the target: |4 - 5| / 4 gives 25 and
    // |2 - 2.5| / 2 gives 25. Target 0 has no relative error, and the record with the error flag
    // reads ERROR in both columns.
    const std::string expected = local("Target\tModel\tRelative Error\r\n0\t0.5\tUNDEFINED\r\n4\t5\t25\r\n"
                                       "2\t2.5\t25\r\n2.5\tERROR\tERROR\r\n");
    // Copy Data: the same text, built in memory. The temporary folder is a
    // private one while it copies (other tests use the system's at the same
    // time), so that any file the copy left there would be seen.
    {
        qlmtest::TempDir temp;
        const char* previous = std::getenv("TMPDIR");
        // The value is copied because the pointer from getenv may no longer hold after setenv.
        const std::string kept = previous ? previous : "";
        ::setenv("TMPDIR", temp.path().c_str(), 1);
        panel->Copy();
        // The variable is put back before the check, so a failure there cannot leave later tests
        // with a folder that is gone.
        if (previous) ::setenv("TMPDIR", kept.c_str(), 1); else ::unsetenv("TMPDIR");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator()), 0)
            << "no temporary file";
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    // Save: the same bytes in the file the person chose, replacing what was there.
    const std::string path = dir.file("results.txt");
    qlmtest::writeFile(path, "old");
    // The query stands in for the file dialog, which would wait for a person.
    ctlResults::setSavePathQuery([&](QWidget*, const std::string&) { return path; });
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    EXPECT_EQ(qlmtest::readFile(path), expected);
    // Names that begin with ".~" are the temporary files of a save; after a good one none may be
    // left beside the result.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();
}

TEST_F(ResultsPanelTest, ResultsPanelTextOfAClassificationAndOfAbsoluteErrors)
{
    // Both records have class 1 and the model says 0 and 1, so the error column reads WRONG for
    // the first and 0 for the second.
    qlm::RunFixture f = linearRun(0, 0, 1, 23);
    f.trainingSet({{0, 1}, {1, 1}});
    bridge.outputs = {{0, 0}, {1, 0}};
    open(write(f), "1042");
    panel->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Target\tModel\tResidual\r\n1\t0\tWRONG\r\n1\t1\t0\r\n");

    qlm::RunFixture g = linearRun(0, 0, 0, 2);
    g.trainingSet({{0, 3}});
    bridge.outputs = {{3.5, 0}};
    open(write(g), "1042");
    panel->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), local("Target\tModel\tResidual\r\n3\t3.5\t0.5\r\n"));
    // The guide says what the column holds: the absolute difference, not target − model (−0.5 here).
    std::string guide = qlmtest::guide::plainText(qlmtest::guide::page("view-results.html"));
    // The page's text may break a sentence anywhere, so line ends become blanks before the search.
    std::replace(guide.begin(), guide.end(), '\n', ' ');
    EXPECT_NE(guide.find("Residual, the absolute difference |target − model| (never negative)"), std::string::npos) << guide;
    EXPECT_EQ(guide.find("Residual (target − model"), std::string::npos) << guide;
}

TEST_F(ResultsPanelTest, AFileThatCannotBeWrittenIsReportedAndTheOldFileStays)
{
    qlm::RunFixture f = linearRun(20, 0);
    f.set("data#train_Samples", 25);  // more than the set holds: the set's read fails at record 21
    // The outputs match the stored count of 25, so the pass itself is good and the failure comes
    // only when the text is written.
    script(25);
    auto& w = open(write(f), "1042");
    const std::string path = dir.file("kept.txt");
    qlmtest::writeFile(path, "old");
    ctlResults::setSavePathQuery([&](QWidget*, const std::string&) { return path; });
    prompt->shown.clear();
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    // Twenty records could be read before the failure, so a file written in place would already
    // have lost its old content.
    EXPECT_EQ(qlmtest::readFile(path), "old") << "never deleted first, replaced only on success";
    ASSERT_EQ(prompt->shown.size(), 1u);
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // message begins with these words. The rest depends on the path.
    EXPECT_EQ(prompt->shown[0].rfind("The results could not be saved to ", 0), 0u) << prompt->shown[0];

    // A folder that does not exist.
    const std::string nowhere = dir.file("no/such/folder/results.txt");
    ctlResults::setSavePathQuery([&](QWidget*, const std::string&) { return nowhere; });
    bridge.outputs.resize(20);
    qlm::RunFixture g = linearRun(20, 0);
    script(20);
    auto& v = open(write(g), "1042");
    prompt->shown.clear();
    QTest::mouseClick(v.cmdSave, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(prompt->shown.size(), 1u);
    // Cancel writes nothing and says nothing.
    ctlResults::setSavePathQuery([](QWidget*, const std::string&) { return std::string(); });
    prompt->shown.clear();
    QTest::mouseClick(v.cmdSave, Qt::LeftButton);
    EXPECT_TRUE(prompt->shown.empty());
}

// ---- printing -----------------------------------------------------------------------

TEST_F(ResultsPanelTest, PrintingTheChartGoesToThePrinterAndFailuresSaySo)
{
    // The offset of 0.5 keeps the model's line apart from the target's, so both can be seen on the
    // printed page.
    script(20, 0.5);
    open(write(linearRun(20, 6)), "1042");
    std::vector<QString> reported;
    // Failures are collected here, where the program would open a message box and wait.
    PrintHelpers::setFailureReporter([&](QWidget*, const QString&, const QString& text) { reported.push_back(text); });
    int dialogs = 0;
    PrintHelpers::setPrinterDialog([&](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) {
        ++dialogs;
        return true;
    });
    // The dialog count proves that grid mode returns before a printer is even asked for.
    panel->PrintContents();  // grid mode prints nothing and says nothing
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(reported.empty());

    restore("1085");
    // Cancel stays silent.
    PrintHelpers::setPrinterDialog([&](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    panel->PrintContents();
    EXPECT_TRUE(reported.empty());
    // A printer whose file cannot be opened: the printer message.
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Qt cannot open a file in a folder that does not exist, so painting cannot begin, as with
        // a printer that is not ready.
        printer.setOutputFileName(QString::fromStdString(dir.file("no/such/folder/chart.pdf")));
        return true;
    });
    panel->PrintContents();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Printer error. Please check that the printer is installed and ready.");
    // A PDF printer: one page with the chart, as pdftoppm shows it.
    const std::string pdf = dir.file("chart.pdf");
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    panel->PrintContents();
    // The one message is that of the failed print before, so the good print added none.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(qlmtest::pdfPageCount(pdf), 1);
    const auto png = qlmtest::outputDir() / "screenshots" / "results-printed-chart";
    std::filesystem::create_directories(png.parent_path());
    // With -singlefile the tool adds no page number, so the picture has exactly the name checked
    // below.
    qlmtest::commandOutput("pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png.string() + "'");
    EXPECT_TRUE(std::filesystem::exists(png.string() + ".png"));
}

// ---- with the real engine -------------------------------------------------------------

namespace {

// What the engine itself reports for the current model on a set.
struct EngineRecord : TAL4BaseControl::ITestTarget {
    // Answers as a results panel does, so the engine makes the same kind of pass for the record as
    // for the panel.
    Kind targetKind() const override { return Kind::Results; }
    void UpdateScreen(std::int32_t, double output, std::int32_t error, std::int32_t& flag) override
    {
        outputs.push_back(output);
        errorFlags.push_back(error);
        // The flag has to stay at 1 to get every record; 0 would stop the pass.
        flag = 1;
    }
    void End(std::vector<double>& results) override { statistics = results; }
    std::vector<double> outputs;
    std::vector<std::int32_t> errorFlags;
    std::vector<double> statistics;
};

// scikit-learn's breast cancer data (569 records, 30 inputs, the class last).
qlm::RunFixture breastCancerRun(std::size_t trainingRows = 400)
{
    // "569,30,malignant,benign" first.
    const qlm::RunFixture::Rows rows = sklearnRows("breast_cancer.csv", 1);
    // The split and the counts below rest on 569 rows, so another file is refused here and not
    // noticed later as odd figures.
    if (rows.size() != 569) throw std::runtime_error("unexpected breast cancer file");
    qlm::RunFixture f;
    f.withEvolution(1, 50, 7, 3, 23)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 1)
        .set("set_ff#Threshold", 0.5)
        .set("set_ff#WithParsimony", "0")
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    // The rows are split in file order: the first 400 train the model and the other 169 test it,
    // so no record is in both sets.
    f.trainingSet(qlm::RunFixture::Rows(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(trainingRows)));
    f.testingSet(qlm::RunFixture::Rows(rows.begin() + static_cast<std::ptrdiff_t>(trainingRows), rows.end()));
    return f;
}

}  // namespace

// The same panel with the real engine behind it. The engine is run a second time beside the panel,
// and both have to agree on outputs and statistics.
class ResultsPanelEngine : public ResultsPanelTest {
protected:
    void SetUp() override
    {
        ResultsPanelTest::SetUp();
        // The base class has just installed the scripted bridge, so the reset has to come after
        // its SetUp.
        TAL4BaseControl::resetResultsTestingBridge();
        // A fixed seed makes the evolution repeat itself, so a failure can be seen again.
        setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    }
    void TearDown() override
    {
        unsetenv("QUILLMAR_ENGINE_SEED");
        ResultsPanelTest::TearDown();
    }
    // A short evolution by the real engine, so the run has a model of its own.
    std::shared_ptr<TAL4objs::Run> evolved(const qlm::RunFixture& f, int generations)
    {
        auto r = write(f);
        // The view is declared before the controller so that it is destroyed after it; the
        // controller holds a pointer to it.
        RecordingView view;
        TAL4BaseControl::RunController ctl;
        ctl.setView(&view);
        ctl.Init(r);
        ctl.setStopConditionIndex(0);
        // With stop condition 0 the value is the number of generations, which keeps the evolution
        // short.
        ctl.setStopValueText(std::to_string(generations));
        ctl.Evolve();
        // When no model came out, the last prompt is added to the failure, since it usually holds
        // the reason.
        EXPECT_TRUE(r->HasModels()) << (prompt->shown.empty() ? "" : prompt->shown.back());
        return r;
    }
    EngineRecord engine(std::int32_t setType)
    {
        EngineRecord record;
        // The engine now reports to this record and not to the panel. It works on the fixture's
        // run, so open has to come first.
        TAL4BaseControl::DLLcomm::Init(&record, run);
        TAL4BaseControl::DLLcomm::CalculateCharts(setType, run->Algorithm());
        return record;
    }
    // The panel shows the engine's outputs and statistics of the set.
    void expectEngineFigures(std::int32_t setType)
    {
        const EngineRecord e = engine(setType);
        // The sizes are asserted before anything is indexed; a shorter list would otherwise be
        // read beyond its end.
        ASSERT_EQ(e.statistics.size(), 23u);
        ASSERT_EQ(static_cast<std::int32_t>(e.outputs.size()), panel->sampleCount());
        auto& grid = *panel->panel()->dgData;
        ASSERT_EQ(grid.Rows(), panel->sampleCount() + 1);
        for (std::size_t i = 0; i < e.outputs.size(); ++i) {
            // Row 0 is the heading, so record i stands in row i + 1; column 2 holds the model's
            // output.
            const std::string shown = grid.TextMatrix(static_cast<int>(i) + 1, 2);
            if (e.errorFlags[i] != 0) EXPECT_EQ(shown, "ERROR");
            else EXPECT_EQ(shown, TAL4UtilitiesUI::DisplayNumbers::General(e.outputs[i])) << "record " << i;
        }
        // With calculation errors the fitness label may show dashes, so these texts are compared
        // only when statistic 4 counts none.
        if (e.statistics[4] <= 0) {
            EXPECT_EQ(stat(1), " " + TAL4BaseControl::RunHelper::FormatValueOrDash(
                                         TAL4UtilitiesUI::DisplayNumbers::General(e.statistics[1])));
            EXPECT_EQ(stat(3), " " + TAL4UtilitiesUI::DisplayNumbers::General(e.statistics[3]));
        }
        auto model = run->RunModels()->CurrentModel();
        // The numbers are compared exactly: the model has to store the engine's figure itself and
        // not the rounded text of a label.
        EXPECT_EQ(setType == 1 ? model->TrainingFitness() : model->TestingFitness(), e.statistics[1]);
        EXPECT_TRUE(model->IsTested(setType));
    }
};

TEST_F(ResultsPanelEngine, FunctionFindingOnBothSetsShowsTheEnginesOwnFigures)
{
    // The evolution runs before the panel opens, so the model shown is one the engine made and not
    // the fixture's.
    run = evolved(bostonRun(60), 40);
    ASSERT_TRUE(run->HasModels());
    auto& w = open(run, "1042");
    expectEngineFigures(1);
    // The error measures of a function-finding run.
    EXPECT_TRUE(w.frFF->isVisible());
    EXPECT_NE(stat(17), "--");
    QTest::mouseClick(w.optSet.at(2), Qt::LeftButton);
    EXPECT_EQ(panel->sampleCount(), 106);
    expectEngineFigures(2);

    // The pictures a person would look at: the grid and the four chart forms.
    w.resize(1100, 700);
    // The training set is chosen again for the pictures, because the testing set's 106 records
    // would not fill the chart's window.
    QTest::mouseClick(w.optSet.at(1), Qt::LeftButton);
    const std::string platform = QGuiApplication::platformName().toStdString();
    qlmtest::screenshot(w, "results-grid-" + platform);
    QTest::mouseClick(w.optMode.at(1), Qt::LeftButton);
    for (const char* type : {"Line", "Area", "Bar", "Step"}) {
        w.cmbChartType->setCurrentIndex(w.cmbChartType->findText(type));
        // The chart is repainted only when events are handled, so without this the picture could
        // still show the type before.
        QApplication::processEvents();
        qlmtest::screenshot(w, std::string("results-chart-") + type + "-" + platform);
    }
    // 249 is the window's size when the configuration sets no other.
    EXPECT_EQ(w.chrtChart->Chart().RowCount(), 249);
}

TEST_F(ResultsPanelEngine, ClassificationOnBothSetsShowsTheEnginesOwnFigures)
{
    run = evolved(breastCancerRun(), 30);
    ASSERT_TRUE(run->HasModels());
    auto& w = open(run, "1042");
    expectEngineFigures(1);
    EXPECT_TRUE(w.frClassif->isVisible());
    EXPECT_EQ(w.lblStatsNames.at(2)->text(), "Accuracy:");
    const EngineRecord e = engine(1);
    // Statistic 11 is a count, so its label shows a whole number.
    EXPECT_EQ(stat(11), TAL4UtilitiesUI::DisplayNumbers::WholeNumber(e.statistics[11]));
    // A wrong class reads WRONG in the error column.
    bool wrong = false;
    for (int r = 1; r < w.dgData->Rows(); ++r) wrong = wrong || cell(r, 3) == "WRONG";
    // Statistics 12 and 13 count the records put in the wrong class, so WRONG appears exactly when
    // their sum is above 0.
    EXPECT_EQ(wrong, e.statistics[12] + e.statistics[13] > 0);
    QTest::mouseClick(w.optSet.at(2), Qt::LeftButton);
    // 569 records less the 400 used for training.
    EXPECT_EQ(panel->sampleCount(), 169);
    expectEngineFigures(2);
    w.resize(1100, 700);
    qlmtest::screenshot(w, "results-classification-grid-" + QGuiApplication::platformName().toStdString());
}

TEST_F(ResultsPanelTest, AGridThatCannotHoldEveryRowShowsTheFirstTenThousandAndSaysSo)
{
    script(12000);
    panel = std::make_shared<ctlResults>();
    // The capacity has to be set before the first restore fills the grid, so the panel is built by
    // hand and not through open. 11000 rows are too few for 12000 records.
    panel->panel()->dgData->setCapacity(11000);
    bridge.panel = panel.get();
    run = write(linearRun(12000, 0));
    auto& w = *panel->panel();
    w.resize(900, 600);
    w.show();
    restore("1042");
    EXPECT_TRUE(panel->gridTruncated());
    // The grid falls back to a fixed 10000 records and a heading, not to the 11000 rows it could
    // hold.
    EXPECT_EQ(w.dgData->Rows(), 10001);
    // Record 10000 is 2 x 9999 + 1 = 19999, so the rows kept are the first ones, in order.
    EXPECT_EQ(cell(10000, 2), "19999");
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown.back(), "Not enough memory to show all the results.\r\nShowing the first 10,000 data points.");
}

TEST_F(ResultsPanelTest, ARightClickOnTheGridOffersCopy)
{
    script(20);
    auto& w = open(write(linearRun(20, 6)), "1042");
    // The steps are queued before the click and run when the event loop turns, by which time the
    // menu is open.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(w.mnuCopyMain->isVisible());
        w.mnuCopy->trigger();
        w.mnuCopyMain->close();
    });
    QTest::mouseClick(w.dgData->viewport(), Qt::RightButton, {}, QPoint(50, 30));
    // Gives the queued steps time to run in case the click returned before them.
    QTest::qWait(50);
    // Only the start is compared: the headings and the first record, with target 1, model 1 and
    // residual 0.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString().rfind("Target\tModel\tResidual\r\n1\t1\t0\r\n", 0), 0u);
}

TEST_F(ResultsPanelTest, StopWhileTheGridIsDrawnKeepsTheRowsDone)
{
    script(500);
    // Built by hand, because the timer has to start between showing the panel and restoring it,
    // which open does in one go.
    panel = std::make_shared<ctlResults>();
    bridge.panel = panel.get();
    run = write(linearRun(500, 0));
    auto& w = *panel->panel();
    w.resize(900, 600);
    w.show();
    // The person presses Stop when the wait form has shown 120 records drawn.
    QTimer person;
    // With an interval of 0 the timer fires whenever the loop is idle, so it can look at the wait
    // form between two steps of the drawing.
    person.setInterval(0);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* wait = panel->waitForm();
        // The title tells the drawing from the calculation before it, and Stopped keeps the button
        // from being pressed twice. The form is fetched each time because it exists only during a
        // pass.
        if (wait && wait->windowTitle() == "Showing the results..." && wait->xpBar()->value() == 121 && !wait->Stopped())
            wait->cmdStop()->click();
    });
    person.start();
    restore("1042");
    person.stop();
    // The calculation was complete, so all the samples are kept; the stop cut short only the
    // drawing.
    EXPECT_EQ(panel->sampleCount(), 500);
    EXPECT_EQ(w.dgData->Rows(), 121);
    // Here the bar ends with the rows that were drawn, so it cannot lead to records the grid does
    // not show.
    EXPECT_EQ(w.hScroll->maximum(), 121);
    EXPECT_EQ(w.hScroll->value(), 1);
}
