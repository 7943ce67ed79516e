// The run panel's controller and the engine bridge against stand-in engines
// whose evolutions the tests script: the call sequence and its arguments, the
// saves, which models come back after each status, the complexity-increase
// chain, the result messages and the faults mended on the way.
#include "RunControl.h"

#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"
#include "TAL4BaseControl/run/RunControlHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

using namespace runcontrol_test;
using TAL4BaseControl::RunController;
namespace fs = std::filesystem;

namespace {

// Joins a controller, a recording view and a recording prompt to two scripted engines. A test
// opens a run, puts scripts into plain or rand, starts the controller and then reads the recorded
// calls, labels and messages. The view's onPump hook is the way to act in the middle of an engine
// call.
class RunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder(tal4test::fakeEngineFolder());
        plain = &fakeState("libTAL3FF.so");
        // The engine states are reached by reference and are not owned by the fixture, so calls,
        // scripts and counters left by an earlier test have to be cleared here.
        plain->reset();
        rand = &fakeState("libTAL3FFRand.so");
        rand->reset();
        prompt = std::make_shared<RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
    }
    void TearDown() override
    {
        // The message display and the engine folder are settings outside the fixture. They are put
        // back so that the next test does not inherit this one's prompt or engines.
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Engines::setFolder("");
    }

    // Writes the run, makes a real history of it and opens it in the panel.
    void open(const qlm::RunFixture& fixture)
    {
        path = dir.file("run.evx");
        fixture.write(path);
        // The history is made from the run file just written, so its models fit that run. The
        // records count that comes with it is the number of models the tests expect after a
        // reload.
        history = realHistory(path, dir.file("history.bin"), records);
        run = loadRun(path);
        TAL4objs::Model model;
        model.Init(run.get());
        // The engine has to work with the gene length of the run it is given, so the length is
        // taken from a model initialised on that run and not written down as a constant.
        plain->geneLength = model.GeneLength();
        ctl.setView(&view);
        view.strip = &ctl.lblVal[RunController::vStrip];
        // Fires once for each engine phase, not once for each user command: a complexity chain of
        // four phases counts four starts. The best fitness is noted at this moment to show what a
        // phase begins with.
        ctl.BeforeRunStarts = [this] {
            ++starts;
            bestAtStart.push_back(ctl.LastBestFitness);
        };
        ctl.RunFinished = [this](TAL4objs::Run&) { ++finishes; };
        ctl.Init(run);
    }

    // Builds one engine call: the reports to send, the status to return and the history to leave
    // behind. Without a history the record count is 0 as well, so the two fields agree.
    fakeengine::CallScript script(std::vector<fakeengine::Report> reports, std::int32_t status = 0,
                                  bool withHistory = true)
    {
        fakeengine::CallScript s;
        s.reports = std::move(reports);
        s.status = status;
        s.records = withHistory ? records : 0;
        if (withHistory) s.history = history;
        return s;
    }

    // Loads the file anew, so the count tells what was saved and not what the open run holds in
    // memory.
    std::int32_t modelsOnDisk() const { return loadRun(path)->RunModels()->count(); }

    qlmtest::TempDir dir;
    std::string path, history;
    std::int32_t records = 0;
    std::shared_ptr<TAL4objs::Run> run;
    RunController ctl;
    RecordingView view;
    std::shared_ptr<RecordingPrompt> prompt;
    // Borrowed pointers to the states of the two engine libraries; plain serves runs without
    // random constants, rand those with them.
    fakeengine::State* plain = nullptr;
    fakeengine::State* rand = nullptr;
    int starts = 0, finishes = 0;
    std::vector<double> bestAtStart;
};

TEST_F(RunControl, EvolveHandsTheEngineTheRunAndStoresWhatComesBack)
{
    open(regressionRun());
    // Two start-up tries of zero fitness come before one that succeeds with 40. The failed tries
    // must leave no point in the best-fitness chart, which is why it ends with four points from
    // six reports.
    auto reports = std::vector<fakeengine::Report>{init(0), init(0), init(40), evol(1, 40), evol(2, 55), evol(3, 60)};
    // After the evolution the same engine call goes on to test the model: four record reports,
    // then an end report whose fitness of 321 must reach the test label.
    for (int i = 0; i < 4; ++i) {
        fakeengine::Report r;
        r.kind = fakeengine::Report::TestRecord;
        r.generation = i;
        reports.push_back(r);
    }
    fakeengine::Report end;
    end.kind = fakeengine::Report::TestEnd;
    end.best = 321;
    end.rSquare = 0.75;
    reports.push_back(end);
    plain->scripts = {script(reports)};

    ctl.Evolve();

    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_TRUE(rand->calls.empty());
    const auto& call = plain->calls[0];
    // Evolve starts without a seed, flag 0. Runs that continue from a model, such as Optimize,
    // pass -1 and hand the model over.
    EXPECT_EQ(call.seedFlag, 0);
    EXPECT_EQ(call.testFlag, -1);  // the run has a testing set
    EXPECT_EQ(call.stopCondition, 3);
    EXPECT_EQ(call.stopValue, 1.0);
    EXPECT_EQ(call.tries, 20);
    EXPECT_EQ(call.runPath, run->Path());
    EXPECT_EQ(call.genesInFile, 3);
    EXPECT_FALSE(fs::exists(call.historyPath)) << "the history file is left behind";
    // The flag is the controller's answer to a report: 1 lets the engine go on, 0 asks it to stop.
    // An undisturbed run answers 1 throughout.
    for (const auto flag : call.continueFlags) EXPECT_EQ(flag, 1);

    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(ctl.lastStatus(), 0);
    EXPECT_EQ(run->RunModels()->count(), records);
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(2));
    EXPECT_EQ(modelsOnDisk(), records) << "the models are saved into the run file";
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(ctl.running());
    EXPECT_TRUE(ctl.canOptimize());
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();

    // What the labels and charts show of it.
    EXPECT_EQ(ctl.lblVal[RunController::vGeneration], "3 ");
    EXPECT_EQ(ctl.lblActualGeneration, "Generation:");
    EXPECT_EQ(ctl.lblTestFitness, "321 ");
    EXPECT_EQ(ctl.charts.best.size(), 4u);  // the successful start-up and three generations
    EXPECT_EQ(ctl.charts.best.back(), 60);
    EXPECT_EQ(ctl.charts.allSizes.size(), 30u);
    // The largest request for sizes matches the 30 entries of the chart, so the engine is not
    // asked to write past the array.
    EXPECT_EQ(plain->largestSizeRequest, 30);
    EXPECT_FALSE(ctl.waitForm()) << "the testing dialog is closed with the run";
    // A scripted run can be over before one paint interval has passed, so a forced refresh is what
    // brings its final state to the screen.
    EXPECT_GE(view.forced, 1);
    EXPECT_FALSE(ctl.stripVisible);
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Initializing..."), view.strips.end());
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Evolving..."), view.strips.end());
}

// One engine outcome: the status returned, whether a history was left, and whether the models are
// then read back and marked as tested.
struct ReloadCase {
    std::int32_t status;
    bool withRecords;
    bool reloaded;
    bool tested;
};

TEST_F(RunControl, ModelsComeBackByStatusAndTheHistoryFileAlwaysGoes)
{
    // The models are read back when the status is not negative and there are records. Status 0
    // alone marks them as tested, because the other statuses end the call before the model test is
    // complete.
    const ReloadCase cases[] = {
        {0, true, true, true},     {1, true, true, false},   {1, false, false, false},
        {2, true, true, false},    {3, true, true, false},   {-5, true, false, false},
        {-12006, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + (c.withRecords ? " with records" : " without"));
        // SetUp ran once for the whole table, so each case clears the engine itself; the start and
        // finish counters are set back at the end of the loop for the same reason.
        plain->reset();
        qlm::RunFixture f = regressionRun();
        f.selectedModel(900.0, 800.0);
        open(f);
        plain->geneLength = 13;
        ASSERT_EQ(run->RunModels()->count(), 1);
        plain->scripts = {script({init(10), evol(1, 10)}, c.status, c.withRecords)};
        prompt->shown.clear();
        ctl.Evolve();
        ASSERT_EQ(plain->calls.size(), 1u);
        EXPECT_FALSE(fs::exists(plain->calls[0].historyPath));
        // The fixture begins with one selected model. After a reload the count is records and not
        // records + 1, so the history replaces the old models instead of adding to them; otherwise
        // the one model stays.
        EXPECT_EQ(run->RunModels()->count(), c.reloaded ? records : 1);
        EXPECT_EQ(run->RunModels()->CurrentModel()->IsTested(2), c.tested);
        // Negative statuses of this table give one message, the others none. The finish event
        // below is expected either way, so listeners can rely on it after a failure too.
        EXPECT_EQ(prompt->shown.size(), c.status < 0 ? 1u : 0u);
        EXPECT_EQ(finishes, 1);
        finishes = starts = 0;
    }
}

TEST_F(RunControl, StatusZeroWithoutATestingSetMarksNothingTested)
{
    // The last argument leaves out the testing set. Status 0 then means a complete evolution but
    // no model test, so marking the model as tested would be wrong.
    open(regressionRun(3, 30, 40, false));
    plain->scripts = {script({init(10), evol(1, 10)})};
    ctl.Evolve();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].testFlag, 0);
    EXPECT_FALSE(run->RunModels()->CurrentModel()->IsTested(2));
}

// Complexity increase: ACIGenerations 3 (a phase ends at the third report of
// one best fitness), ACICycles 2 (one mass extinction before each gene step).
qlm::RunFixture complexityRun(int genes, int maxComplexity, int cycles)
{
    return regressionRun(genes)
        .set("set_gen#ACIEnabled", 1)
        .set("set_gen#ACIGenerations", 3)
        .set("set_gen#ACICycles", cycles)
        .set("set_gen#ACIMaxComplexity", maxComplexity);
}

TEST_F(RunControl, ComplexityIncreaseRunsExtinctionsAndGeneStepsUpToTheMaximum)
{
    open(complexityRun(3, 4, 2));
    plain->testingResults[1] = 100;  // the seed of every continued phase has a fitness
    auto stall = script({evol(1, 50)});
    // The last report is repeated up to 30 times, so the best fitness stays at 50. The engine
    // would go on far beyond three reports if the controller did not answer 0.
    stall.repeatLast = 30;
    // Reading three-gene models back after the gene step would undo it, so this script leaves no
    // history and the enlarged model in memory stays the current one.
    auto afterStep = stall;  // the models of the history file have three genes
    afterStep.history.clear();
    afterStep.records = 0;
    // Three scripts serve four calls: the last one is used again, here for the extinction that
    // follows the gene step.
    plain->scripts = {stall, stall, afterStep};

    ctl.Evolve();

    ASSERT_EQ(plain->calls.size(), 4u) << "evolve, extinction, gene step, extinction, end";
    // The first phase evolves from nothing with 3 genes, the second is an extinction with the same
    // 3. The third has the added gene, the fourth is the extinction at 4 genes. With the maximum
    // of 4 reached, the next stall ends the chain.
    const std::int32_t seeds[] = {0, -1, -1, -1};
    const std::int32_t genes[] = {3, 3, 4, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain->calls[i].seedFlag, seeds[i]);
        EXPECT_EQ(plain->calls[i].genesInFile, genes[i]) << "the gene count is written before the save";
        EXPECT_EQ(plain->calls[i].continueFlags.size(), 3u) << "a phase ends at the third report of one fitness";
        EXPECT_EQ(plain->calls[i].continueFlags.back(), 0);
    }
    // The new gene count has to agree in three places: the model in memory, the model in the file
    // and the run's own gene setting in the file.
    EXPECT_EQ(run->RunModels()->CurrentModel()->Genes(), 4);
    EXPECT_EQ(loadRun(path)->RunModels()->CurrentModel()->Genes(), 4);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("set_gen#Genes", *loadRun(path)), 4);
    EXPECT_EQ(starts, 4);
    EXPECT_EQ(finishes, 4);
    EXPECT_FALSE(ctl.running());
    EXPECT_EQ(ctl.ExtinctionCycles, 0);
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Creating Mass Extinction..."), view.strips.end());
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Increasing Complexity..."), view.strips.end());
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Optimizing..."), view.strips.end());
    EXPECT_TRUE(prompt->shown.empty());
    // Every phase's bar charts were sized from its own gene count.
    EXPECT_EQ(ctl.charts.geneSizes.size(), 4u);
}

TEST_F(RunControl, StopEndsTheWholeComplexityChain)
{
    open(complexityRun(3, 5, 2));
    plain->testingResults[1] = 100;
    auto stall = script({evol(1, 50)});
    stall.repeatLast = 30;
    plain->scripts = {stall};
    // Stop is called from within the message loop, as a button press during a report would be. A
    // stall also ends an engine call early, so the controller must tell the two apart: after Stop
    // no extinction or gene step may follow.
    view.onPump = [this](int pumps) {
        if (pumps == 4) ctl.Stop();
    };
    ctl.Evolve();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].status, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(ctl.running());
}

TEST_F(RunControl, AModelThatCannotTakeAGeneEndsTheChain)
{
    // 64 genes, the most a run holds, and a larger maximum: the first stall
    // asks for a gene step (no extinction cycles), which cannot be made.
    open(complexityRun(64, 70, 1));
    auto stall = script({evol(1, 50)});
    stall.repeatLast = 30;
    plain->scripts = {stall};
    // The step that cannot be made has to end the chain quietly: one engine call, one finish
    // event, and a model that keeps its 64 genes instead of another phase with the same model.
    ctl.Evolve();
    EXPECT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(run->RunModels()->CurrentModel()->Genes(), 64);
}

TEST_F(RunControl, MaxComplexityBelowTheGenesIsRaisedAndStored)
{
    open(complexityRun(3, 2, 2));
    TAL4BaseControl::RunControlHelpers::SetupComplexityIncrease(*run, ctl);
    EXPECT_TRUE(ctl.ComplexityIncreaseEnabled);
    // A maximum of 2 lies below the 3 genes the run already has, so it is raised to 3. The two
    // limits are the settings less one: 3 generations allow 2 repeats after the first report of a
    // fitness, and 2 cycles allow 1 extinction.
    EXPECT_EQ(ctl.MaxComplexity, 3);
    EXPECT_EQ(ctl.GenerationsLimit, 2);
    EXPECT_EQ(ctl.ExtinctionCyclesLimit, 1);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("set_gen#ACIMaxComplexity", *run), 3);
}

TEST_F(RunControl, EveryUserStartedRunBeginsWithoutAPreviousBest)
{
    open(regressionRun(3, 30, 40, false));
    auto tp = evol(1, 70);
    plain->scripts = {script({init(70), tp})};
    ctl.Evolve();
    // The best fitness stays readable after the run. It is the next start that clears it, and it
    // does so before BeforeRunStarts fires, as the second noted value of 0 shows.
    EXPECT_EQ(ctl.LastBestFitness, 70);
    ctl.Evolve();
    ASSERT_EQ(bestAtStart.size(), 2u);
    EXPECT_EQ(bestAtStart[1], 0);
    EXPECT_EQ(ctl.LastTruePositives, 0);
}

TEST_F(RunControl, AFailingReportStopsTheEngineAndIsReportedAfterItReturns)
{
    open(regressionRun());
    plain->scripts = {script({init(10), evol(1, 10), evol(2, 11), evol(3, 12)})};
    // The exception is thrown while the engine waits for the answer to a report. The controller
    // has to catch it there, answer 0 and keep the text until the call has returned, since an
    // exception must not pass through the engine's frames.
    view.onPump = [](int pumps) {
        if (pumps == 5) throw std::runtime_error("display gone");
    };
    ctl.Evolve();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].continueFlags.back(), 0) << "the failure left 0 in the continue flag";
    // Four reports were scripted; fewer answers prove that the engine stopped early instead of
    // running to its end.
    EXPECT_LT(plain->calls[0].continueFlags.size(), 4u);
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_NE(prompt->shown[0].find("display gone"), std::string::npos) << prompt->shown[0];
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(ctl.running());
}

TEST_F(RunControl, ASeedOfZeroFitnessIsNotEvolved)
{
    qlm::RunFixture f = regressionRun();
    f.selectedModel(900.0, 800.0);
    open(f);
    // The seed is tested before the evolution, and a fitness of 0 ends the run there. The start
    // event has already fired by then, so the finish event must follow although no evolution took
    // place.
    plain->testingResults[1] = 0;
    plain->scripts = {script({evol(1, 10)})};
    ctl.Optimize();
    EXPECT_TRUE(plain->calls.empty());
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(prompt->shown[0].rfind("The seed has zero fitness.", 0), 0u);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(ctl.running());
}

TEST_F(RunControl, ASeedTheEngineCannotTestIsReportedAsSuchNotAsZeroFitness)
{
    qlm::RunFixture f = regressionRun();
    f.selectedModel(900.0, 800.0);
    open(f);
    // The seed test gives 0 both for a worthless seed and for a test that failed. The message
    // therefore has to come from the failure text with its status, or the user would be told
    // something untrue about the model.
    plain->testingStatus = -5;
    plain->scripts = {script({evol(1, 10)})};
    ctl.Optimize();
    EXPECT_TRUE(plain->calls.empty());
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_NE(prompt->shown[0].find("status -5"), std::string::npos) << prompt->shown[0];
    EXPECT_EQ(prompt->shown[0].find("zero fitness"), std::string::npos);
    EXPECT_EQ(finishes, 1);
}

TEST_F(RunControl, OptimizeContinuesFromTheCurrentModel)
{
    qlm::RunFixture f = regressionRun();
    f.selectedModel(900.0, 800.0);
    open(f);
    plain->testingResults[1] = 250;
    plain->scripts = {script({evol(0, 250), evol(1, 260)})};
    std::vector<std::int32_t> current;
    // The seed is copied before the run, because the models read back afterwards replace the
    // current one.
    run->RunModels()->CurrentModel()->GetModel(current);
    ctl.Optimize();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].seedFlag, -1);
    // The two arrays may differ in length, so the copy is brought to the engine's length. Should
    // the engine's array be longer, resize fills with zeros and the comparison demands zeros there
    // too.
    current.resize(plain->calls[0].seed.size());
    EXPECT_EQ(plain->calls[0].seed, current);
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Optimizing..."), view.strips.end());
}

TEST_F(RunControl, AccuracyWithoutTrainingSamplesShowsADash)
{
    ctl.RunCategory = 1;
    ctl.TrainingSamples = 0;
    std::int32_t flag = 1;
    // The reports are called directly here, without Evolve, so the test itself has to set the
    // state in which the controller answers them as part of a run.
    ctl.ContinueState = 1;
    ctl.InitUpdateScreen(5, 2, 0, 10, 0, 3, 1, 1, 4, flag);
    EXPECT_EQ(ctl.lblVal[RunController::vRSquare], "-- ");
    ctl.TrainingSamples = 200;
    ctl.EvolUpdateScreen(5, 2, 0, 10, 1, 90, 10, 5, 95, flag);
    // 90 + 95 correct answers out of 200 samples make 92.5 percent. The comparison stops after two
    // characters and so does not depend on how the decimals are written. With no samples the
    // division cannot be made, hence the dash above.
    EXPECT_EQ(ctl.lblVal[RunController::vRSquare].substr(0, 2), "92");
    EXPECT_EQ(ctl.lblConfMatrix[0], "90");
    EXPECT_EQ(ctl.lblConfMatrix[3], "95");
}

// A view that draws slowly is asked to paint less often: no sooner than
// kPaintShare times what its last paint took (the refresh and the pass of
// the message loop after it), so that drawing takes about a fiftieth of
// the reports' time at most. A slower machine only makes the paints fewer.
TEST_F(RunControl, ASlowViewIsPaintedLessOften)
{
    // Spreads the cost of a paint over two calls: 2 ms in the refresh and 8 ms in the next pass of
    // the message loop. The flag makes just the pass after a refresh slow, so a controller that
    // timed the refresh alone would measure 2 ms and paint too often.
    struct SlowView : RecordingView {
        bool drawing = false;
        void refresh(bool force) override
        {
            RecordingView::refresh(force);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            drawing = true;
        }
        void pumpEvents() override
        {
            RecordingView::pumpEvents();
            if (drawing) std::this_thread::sleep_for(std::chrono::milliseconds(8));
            drawing = false;
        }
    } slow;
    ctl.setView(&slow);
    ctl.TrainingSamples = 200;
    std::int32_t flag = 1;
    ctl.ContinueState = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int generation = 1; generation <= 200; ++generation) {
        ctl.EvolUpdateScreen(5 + generation, 2, 0.5, 1000, generation, 90, 10, 5, 95, flag);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the engine's generation
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The slow view is a local object, so the controller is given the fixture's view back before
    // it goes out of scope.
    ctl.setView(&view);
    // Each paint costs at least 10 ms, so paints come at least 500 ms apart.
    const double apart = RunController::kPaintShare * 0.010;
    EXPECT_GE(slow.refreshes, 1);
    // The bound uses the time really taken, so a slow machine widens it. For example, 1 s with
    // paints 0.5 s apart allows 1 + 2 = 3 refreshes.
    EXPECT_LE(slow.refreshes, 1 + static_cast<int>(elapsed / apart)) << elapsed << " s";
    // Skipping paints must not skip the message loop: 200 reports make 200 passes, so a stop
    // request is noticed at once however slow the view is.
    EXPECT_EQ(slow.pumps, 200);
}

TEST_F(RunControl, TheFirstPaintOfAnEvolutionComesOneIntervalIntoIt)
{
    // The panel painted long before the engine's first report (the saves and
    // the engine's start-up lie between): the evolution is not painted at
    // once, but one interval after its first report, and from then on.
    RecordingView painted;
    ctl.setView(&painted);
    ctl.TrainingSamples = 200;
    ctl.ContinueState = 1;
    // Two intervals pass before the first report. If the wait were counted from the last paint or
    // from the start of the panel, the first report would already be due for painting.
    std::this_thread::sleep_for(RunController::kPaintInterval * 2);
    std::int32_t flag = 1;
    const auto start = std::chrono::steady_clock::now();
    int generation = 0, paintedAt = 0;
    // The loop ends at the first paint or after three intervals, so a controller that does not
    // paint fails the check below instead of hanging the test.
    while (std::chrono::steady_clock::now() - start < RunController::kPaintInterval * 3 && paintedAt == 0) {
        ++generation;
        ctl.EvolUpdateScreen(5 + generation, 2, 0.5, 1000, generation, 90, 10, 5, 95, flag);
        if (painted.refreshes > 0) paintedAt = generation;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ctl.setView(&view);
    ASSERT_GT(paintedAt, 1) << "painted at the first report";
    EXPECT_EQ(painted.refreshes, 1);
    // The clock counts the reports that were not painted as well, and its first time is the one
    // from which the interval is measured.
    EXPECT_EQ(ctl.reportClock().reports, generation);
    const auto first = ctl.reportClock().first;
    EXPECT_GE(std::chrono::steady_clock::now() - first, RunController::kPaintInterval);
}

TEST_F(RunControl, ThreeFailedTriesThenAStartUp)
{
    open(regressionRun());
    std::vector<std::string> shown;
    view.onPump = [&](int) {
        // During the start-up the generation label shows the number of the try. Three failed tries
        // and the successful fourth give "1 " to "4 "; passes made before the first try are left
        // out.
        if (ctl.TryCount > 0) shown.push_back(ctl.lblVal[RunController::vGeneration]);
    };
    plain->scripts = {script({init(0), init(0), init(0), init(20), evol(1, 20)})};
    ctl.Evolve();
    // Only the first four texts matter, as later passes add more. With fewer than four the whole
    // list is compared, so the test fails with its contents shown instead of reading past the end.
    EXPECT_EQ(shown.size() >= 4 ? std::vector<std::string>(shown.begin(), shown.begin() + 4) : shown,
              (std::vector<std::string>{"1 ", "2 ", "3 ", "4 "}));
}

TEST_F(RunControl, ARunThatFailsValidationRaisesNothing)
{
    open(regressionRun());
    plain->scripts = {script({evol(1, 10)})};
    // The stop value is checked before BeforeRunStarts fires. A refused run therefore has neither
    // a start nor a finish event, unlike a run that fails later, where the two come as a pair.
    ctl.setStopConditionIndex(0);
    ctl.setStopValueText("");
    ctl.Evolve();
    EXPECT_TRUE(plain->calls.empty());
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(finishes, 0);
    ASSERT_FALSE(prompt->shown.empty());
    EXPECT_EQ(prompt->shown[0], "Empty Stop Condition.");
    EXPECT_FALSE(ctl.stripVisible);

    prompt->shown.clear();
    // The same panel must still be usable after the refusal. 12.6 becomes 13, so the value is
    // rounded and not cut off.
    ctl.setStopValueText("12.6");
    ctl.Evolve();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].stopCondition, 0);
    EXPECT_EQ(plain->calls[0].stopValue, 13) << "the generation number goes as a whole number";
}

TEST_F(RunControl, SimplifyEvolvesUnderTheParsimonyVariantAndRestoresTheFitnessFunction)
{
    qlm::RunFixture f = regressionRun();
    f.selectedModel(900.0, 800.0);
    open(f);
    plain->testingResults[1] = 250;
    plain->scripts = {script({evol(0, 250), evol(1, 260)})};
    const std::int32_t kept = run->ErrorType();
    std::vector<std::int32_t> during;
    // Notes the fitness function at each pass of the message loop. The last pass still has to see
    // the variant, so the old function is put back after the engine has finished and not while it
    // reports.
    view.onPump = [&](int) { during.push_back(run->ErrorType()); };
    ctl.Simplify();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].seedFlag, -1);
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(during.back(), kept + 34) << "the parsimony variant of fitness function 6";
    EXPECT_EQ(run->ErrorType(), kept);
    EXPECT_NE(std::find(view.strips.begin(), view.strips.end(), "Simplifying..."), view.strips.end());
}

TEST_F(RunControl, StopDuringTheInitialPopulationEndsTheStartUp)
{
    open(regressionRun());
    plain->scripts = {script({init(0), init(0), init(0), init(20), evol(1, 20)})};
    // A stop in the start-up phase ends with status -12004, where one during the evolution gives
    // 1. The status is negative, yet it is a user's wish and must not show a message.
    view.onPump = [this](int pumps) {
        if (pumps == 3) ctl.Stop();
    };
    ctl.Evolve();
    ASSERT_EQ(plain->calls.size(), 1u);
    EXPECT_EQ(plain->calls[0].status, -12004);
    EXPECT_TRUE(prompt->shown.empty()) << "a stop is no error";
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(ctl.running());
}

// The expected message for one status. The start is compared as a prefix, so the rest of a longer
// text is left unchecked.
struct MessageCase {
    std::int32_t status;
    const char* start;  // empty: no message
    std::int32_t style;
};

TEST(RunResultMessages, EachStatusHasItsMessage)
{
    // Statuses from 0 to 3 and the stopped start-up have no message; codes without a text of their
    // own get the general one with the number in it. The out-of-memory code is written in
    // hexadecimal and cast, as it exceeds a signed 32-bit value and is negative like the other
    // errors.
    const MessageCase cases[] = {
        {0, "", 0},
        {1, "", 0},
        {2, "", 0},
        {3, "", 0},
        {-12004, "", 0},
        {-2, "Data set file not found.\r\nThe data file and the run file must be in the same folder.", 16},
        {-4, "UDF calculation errors.", 64},
        {-6, "UDF calculation errors.", 64},
        {-12006, "It wasn't possible to start the run after 20 tries due\r\n", 64},
        {static_cast<std::int32_t>(0x8007000E), "Out of memory.\r\nThe run settings exceed", 16},
        {-12014, "A script of the run (a script function or the custom fitness function) ran longer\r\n", 64},
        {-1, "There was an error in the run (-1).\r\nRestart the application before continuing.", 16},
        {-12003, "There was an error in the run (-12003).", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const auto message = TAL4BaseControl::RunControlHelpers::MessageForStatus(c.status);
        if (!*c.start) {
            EXPECT_FALSE(message);
            continue;
        }
        ASSERT_TRUE(message);
        EXPECT_EQ(message->text.rfind(c.start, 0), 0u) << message->text;
        EXPECT_EQ(message->style, c.style);
        // The texts hold a placeholder for the number of tries, which must be filled in before the
        // message leaves the helper.
        EXPECT_EQ(message->text.find("<TRIES>"), std::string::npos);
    }
}

TEST_F(RunControl, AStoppedModelTestMarksNothingAndGivesNoResults)
{
    qlm::RunFixture f = regressionRun();
    f.selectedModel(900.0, 800.0);
    open(f);
    struct Target : TAL4BaseControl::ITestTarget {
        Kind targetKind() const override { return Kind::Results; }
        void UpdateScreen(std::int32_t record, double, std::int32_t, std::int32_t& flag) override
        {
            // Clearing the flag at record 2 of 5 stops the model test in the middle, as a user
            // would from the results window.
            if (record == 2) flag = 0;
        }
        void End(std::vector<double>&) override { ++ends; }
        int ends = 0;
    } target;
    plain->testingRecords = 5;
    plain->testingResults[1] = 77;
    auto model = run->RunModels()->CurrentModel();
    // The tested mark is taken off first, so that a mark found later can only come from the test
    // made here.
    model->SetUnTested(1);
    // CalculateCharts takes neither a target nor a run; it works on those given to Init. Init
    // therefore comes first, and the target has to live until the last of these calls.
    TAL4BaseControl::DLLcomm::Init(&target, run);
    TAL4BaseControl::DLLcomm::CalculateCharts(1, 0);
    EXPECT_EQ(target.ends, 0) << "no zero results for a stopped test";
    EXPECT_FALSE(model->IsTested(1));

    // Without record reports nothing clears the flag, so the same call now runs to its end,
    // delivers its results once and marks the model.
    plain->testingRecords = 0;
    TAL4BaseControl::DLLcomm::CalculateCharts(1, 0);
    EXPECT_EQ(target.ends, 1);
    EXPECT_TRUE(model->IsTested(1));

    plain->testingStatus = -5;
    EXPECT_EQ(TAL4BaseControl::DLLcomm::CalculateSeedFitness(*run, 1), 0) << "a failed test is no fitness";
    // The failed test answers 0 to its caller but must not write that 0 into the model, which
    // keeps its stored training fitness of 900.
    EXPECT_EQ(model->TrainingFitness(), 900);
}

TEST_F(RunControl, RandomConstantRunsGoToTheirEngineWithTheConstants)
{
    qlm::RunFixture f = regressionRun(2, 30, 40, false);
    // These settings make the run one with random constants, which changes its algorithm to 2 and
    // with it the engine library that is called.
    f.set("set_ncs#NCuse", "1").set("set_ncs#NCnumconsts", 3).set("set_ncs#NClbound", -1.0).set("set_ncs#NCubound", 1.0).set("set_ncs#NCtype", "1");
    f.write(dir.file("rand.evx"));
    path = dir.file("rand.evx");
    run = loadRun(path);
    ASSERT_EQ(run->Algorithm(), 2);
    ctl.setView(&view);
    ctl.Init(run);
    rand->geneLength = 1;
    // Tells the engine how many constants to note from the call; the one that arrives shows that
    // the array was passed along.
    rand->constantsSeen = 1;
    fakeengine::CallScript s;
    s.reports = {evol(1, 5)};
    s.records = 0;
    rand->scripts = {s};
    ctl.Evolve();
    EXPECT_TRUE(plain->calls.empty());
    ASSERT_EQ(rand->calls.size(), 1u) << (prompt->shown.empty() ? "" : prompt->shown[0]);
    EXPECT_EQ(rand->calls[0].constants.size(), 1u);
    EXPECT_GE(rand->statisticsCalls, 1) << "the charts ask the same engine";
    EXPECT_EQ(plain->statisticsCalls, 0);
}

// The best program uses three of the four variables, one of them twice: the
// used-variables label shows 3 and the literals label 4, each with a blank.
TEST_F(RunControl, TheUsageLabelsCountTheVariablesAndTheLiterals)
{
    qlm::RunFixture f = regressionRun(3, 30, 40, false);
    qlm::RunFixture::Rows rows;
    for (int i = 0; i < 40; ++i) {
        // Four variables and the target a * b + c make five columns. The fourth variable takes no
        // part in the target, but the usage counts below come from the script and not from this
        // formula.
        const double a = 0.5 + i % 7, b = 1.0 + (i * 3) % 5, c = i % 4, d = 2.0 - i % 3;
        rows.push_back({a, b, c, d, a * b + c});
    }
    f.trainingSet(rows);
    open(f);
    // One count for each variable. Three entries are not zero, which gives the used variables, and
    // 2 + 0 + 1 + 1 = 4 gives the literals.
    plain->bestUsage = {2, 0, 1, 1};
    plain->scripts = {script({evol(1, 10)})};
    ctl.Evolve();
    ASSERT_EQ(ctl.charts.usage.size(), 4u);
    EXPECT_EQ(ctl.lblVal[RunController::vUsedVariables], "3 ");
    EXPECT_EQ(ctl.lblVal[RunController::vLiterals], "4 ");
}

TEST_F(RunControl, TheLabelsShowEveryReportsNumbersAcrossRuns)
{
    open(regressionRun());
    // Numbers that repeat, change and come back, as generations report them.
    struct Step {
        double best, r2, max;
        int changedAt;  // the generation the best fitness last changed
    };
    // A fall counts as a change just as a rise does: the best fitness is 55.25 from generation 3
    // to 5, so these show 3, and the drop to 40 makes it 6. An R-square of -1 stands for an
    // undefined value.
    const Step steps[] = {{40, 0.5, 1000, 1}, {40, 0.5, 1000, 1}, {55.25, 0.5, 1000, 3}, {55.25, 0.75, 1000, 3},
                          {55.25, 0.75, 990, 3}, {40, 0.75, 990, 6}, {-1, -1, 990, 7}, {-1, 0.75, 990, 7}};
    std::vector<fakeengine::Report> reports;
    for (std::size_t g = 0; g < std::size(steps); ++g) {
        auto r = evol(static_cast<int>(g) + 1, steps[g].best, 1.0, steps[g].r2);
        r.maxFitness = steps[g].max;
        reports.push_back(r);
    }
    struct Seen {
        std::string best, r2, max, changed;
    };
    // What each generation's report left on the labels (its last pass of the
    // message loop; the strip's pass at the start still shows the run before).
    std::map<std::string, Seen> seenBy;
    view.onPump = [&](int) {
        if (!ctl.running()) return;
        // The key is the generation label with its blank. Later passes of the same generation
        // overwrite earlier ones, so the final state of the labels remains.
        seenBy[ctl.lblVal[RunController::vGeneration]] = {ctl.lblVal[RunController::vBestFitness], ctl.lblVal[RunController::vRSquare],
                                                          ctl.lblVal[RunController::vMaxFitness], ctl.lblVal[RunController::vChangedGen]};
    };
    // A second run reports the same numbers again: its labels are its own.
    plain->scripts = {script(reports)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("run " + std::to_string(round + 1));
        // Without this the second run could pass on texts noted during the first, as both use the
        // same generation numbers.
        seenBy.clear();
        ctl.Evolve();
        std::vector<Seen> seen;
        // A generation that was not seen yields empty texts here, which then fail the comparisons
        // below with the generation named.
        for (std::size_t g = 0; g < std::size(steps); ++g) seen.push_back(seenBy[std::to_string(g + 1) + " "]);
        for (std::size_t g = 0; g < seen.size(); ++g) {
            SCOPED_TRACE("generation " + std::to_string(g + 1));
            EXPECT_EQ(seen[g].best, TAL4BaseControl::NumberText(steps[g].best) + " ");
            EXPECT_EQ(seen[g].r2, TAL4BaseControl::RunHelper::FormatStatValue(TAL4BaseControl::NumberText(steps[g].r2)) + " ");
            EXPECT_EQ(seen[g].max, TAL4BaseControl::NumberText(steps[g].max) + " ");
            EXPECT_EQ(seen[g].changed, std::to_string(steps[g].changedAt));
        }
        EXPECT_EQ(seen[6].r2, "UNDEFINED ");
    }
}

TEST_F(RunControl, ThePopulationChartsAreReadWhileTheyShowAndForTheEndOfEveryRun)
{
    open(regressionRun());
    plain->scripts = {script({init(40), evol(1, 40), evol(2, 50), evol(3, 60), evol(4, 60)})};
    std::vector<std::pair<int, int>> during;  // (sizes, fitnesses) read by each report
    view.onPump = [&](int) {
        if (ctl.running()) during.emplace_back(plain->allSizesCalls, plain->allFitnessesCalls);
    };

    // The gene sizes show: neither population chart is read until the engine
    // is about to free its population, and then both are.
    ASSERT_EQ(ctl.charts.left, 0);
    ctl.Evolve();
    ASSERT_FALSE(during.empty());
    // Even at the last report neither population chart has been read. The single read of each
    // follows when the run ends, while the engine still holds its population.
    EXPECT_EQ(during.back(), std::make_pair(0, 0));
    EXPECT_EQ(plain->allSizesCalls, 1);
    EXPECT_EQ(plain->allFitnessesCalls, 1);
    EXPECT_EQ(plain->populationCallsBeforeResults, 2);
    EXPECT_TRUE(ctl.charts.allSizesReady);
    EXPECT_TRUE(ctl.charts.allFitnessesReady);
    EXPECT_EQ(ctl.charts.allFitnesses[3], 30.0);

    // All sizes show: read at every report; the fitnesses at the end only.
    ctl.ToggleLeftCharts(1);
    // The engine's counters run on from one evolution to the next, so they are cleared to let each
    // part count its own reads.
    plain->allSizesCalls = plain->allFitnessesCalls = 0;
    during.clear();
    ctl.Evolve();
    EXPECT_EQ(plain->allSizesCalls, 5 + 1);  // the start-up, four generations, the end
    EXPECT_EQ(plain->allFitnessesCalls, 1);

    // Shown during a run, a population chart is read at once, while the
    // engine still reports.
    plain->allSizesCalls = plain->allFitnessesCalls = 0;
    int fitnessesWhenShown = -1;
    view.onPump = [&](int) {
        // The check for a negative value makes the switch happen once, at the first pass of
        // generation 2. The count is taken straight after it, before another report could add a
        // read.
        if (ctl.running() && ctl.lblVal[RunController::vGeneration] == "2 " && fitnessesWhenShown < 0) {
            ctl.ToggleLeftCharts(2);
            fitnessesWhenShown = plain->allFitnessesCalls;
        }
    };
    ctl.Evolve();
    EXPECT_EQ(fitnessesWhenShown, 1);
    EXPECT_EQ(plain->allFitnessesCalls, 1 + 3 + 1);  // when shown, generations 2 to 4, the end
    EXPECT_EQ(ctl.charts.left, 2);
}

TEST_F(RunControl, PredictionArraysHoldTheTestSamplesWhenTheRunTests)
{
    qlm::RunFixture f = regressionRun(3, 30, 40, false);
    f.set("set_gen#ProblemCategory", 2).set("set_gen#tsIsTesting", 1).set("set_gen#tsTestSamples", 6);
    f.selectedModel(900.0, 0.0);
    f.write(dir.file("ts.evx"));
    run = loadRun(dir.file("ts.evx"));
    std::vector<double> predictions;
    std::vector<std::int32_t> validity;
    // Two predictions are asked for, but the run is in testing mode with 6 samples, and those
    // decide the size: 40 training rows and 6 testing rows make 46 entries. Arrays sized from the
    // argument would be too short for the 6 steps the engine writes.
    ASSERT_TRUE(TAL4BaseControl::EvolveFFTSeries::PredictTimeSeries(*run, 2, predictions, validity));
    EXPECT_EQ(predictions.size(), 40u + 6u);
    EXPECT_EQ(validity.size(), predictions.size());
    EXPECT_EQ(plain->predictionInitSteps, 6);
    EXPECT_EQ(plain->predictionSteps, 6);
}

TEST_F(RunControl, TheBusyGuardRefusesWhileTheEngineRuns)
{
    open(regressionRun());
    plain->scripts = {script({init(10), evol(1, 10), evol(2, 11)})};
    bool busySeen = false, refused = false;
    // By the third pass the engine is inside its call. RefuseWhileBusy shows the refusal and
    // answers true, whereas the nested Evolve returns without a message, so exactly one is
    // expected at the end.
    view.onPump = [&](int pumps) {
        if (pumps != 3) return;
        busySeen = TAL4BaseControl::EngineBusy::Busy();
        refused = TAL4BaseControl::EngineBusy::RefuseWhileBusy();
        ctl.Evolve();  // a second start while the first runs does nothing
    };
    ctl.Evolve();
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(refused);
    EXPECT_EQ(plain->calls.size(), 1u);
    EXPECT_FALSE(TAL4BaseControl::EngineBusy::Busy());
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(prompt->shown[0], TAL4BaseControl::EngineBusy::RefusalText());
}

TEST_F(RunControl, ModelTestsTreeLayoutAndPredictionAreRefusedWhileTheEngineRuns)
{
    qlm::RunFixture f = regressionRun(3, 30, 40, false);
    f.set("set_gen#ProblemCategory", 2).set("set_gen#tsIsTesting", 1).set("set_gen#tsTestSamples", 6);
    f.selectedModel(900.0, 800.0);
    f.write(dir.file("busy.evx"));
    run = loadRun(dir.file("busy.evx"));
    struct Target : TAL4BaseControl::ITestTarget {
        Kind targetKind() const override { return Kind::Results; }
        void UpdateScreen(std::int32_t, double, std::int32_t, std::int32_t&) override {}
        void End(std::vector<double>&) override { ++ends; }
        int ends = 0;
    } target;
    auto model = run->RunModels()->CurrentModel();
    model->SetUnTested(1);
    TAL4BaseControl::DLLcomm::Init(&target, run);
    const std::string refusal = TAL4BaseControl::EngineBusy::RefusalText();
    // The actions that would call an engine for the open run. Each has to show the refusal itself
    // and return without touching its results.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"the results' charts", [] { TAL4BaseControl::DLLcomm::CalculateCharts(1, 0); }},
        {"a model test", [] { TAL4BaseControl::DLLcomm::TestModel(1, 0); }},
        {"the tree layout", [] {
             // The list starts with three nodes to prove that a refused layout empties it, so the
             // caller does not draw nodes that were never placed.
             std::vector<TAL4BaseControl::TreeNode> nodes(3);
             TAL4BaseControl::DLLcomm::CreateTree(nodes);
             EXPECT_TRUE(nodes.empty());
         }},
        {"a prediction", [&] {
             std::vector<double> predictions;
             std::vector<std::int32_t> validity;
             EXPECT_FALSE(TAL4BaseControl::EvolveFFTSeries::PredictTimeSeries(*run, 2, predictions, validity));
         }},
    };
    {
        // Marks the engine as busy for the length of this block, without an evolution running.
        // Leaving the block frees it again, which the calls at the end of the test depend on.
        TAL4BaseControl::EngineCallScope evolving;
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(name);
            const std::size_t before = prompt->shown.size();
            call();
            ASSERT_EQ(prompt->shown.size(), before + 1);
            EXPECT_EQ(prompt->shown.back(), refusal);
        }
        std::string failure;
        // The seed test shows no message itself. It answers 0 and hands the refusal back through
        // the pointer, so that its caller can report it once.
        EXPECT_EQ(TAL4BaseControl::DLLcomm::CalculateSeedFitness(*run, 1, &failure), 0);
        EXPECT_EQ(failure, refusal) << "the caller reports the refusal";
    }
    EXPECT_TRUE(plain->testings.empty()) << "no engine was called";
    EXPECT_EQ(plain->predictionInitSteps, 0);
    EXPECT_EQ(target.ends, 0);
    EXPECT_FALSE(model->IsTested(1));
    // The 0 returned for a refusal must not be stored as the model's fitness, or a busy engine
    // would spoil a good model.
    EXPECT_EQ(model->TrainingFitness(), 900);

    // Once the engine is free the same calls go through.
    TAL4BaseControl::DLLcomm::CalculateCharts(1, 0);
    EXPECT_EQ(target.ends, 1);
    EXPECT_EQ(plain->testings.size(), 1u);
}

}  // namespace
