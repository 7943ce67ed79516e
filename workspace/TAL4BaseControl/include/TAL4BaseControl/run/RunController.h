#pragma once
// The run panel's controller: everything of ctlRun that does not need a
// window. It holds the run state, the captions of the progress labels, the
// data of the eight real-time charts and the stop condition, starts runs
// (validation, seed test, engine choice, the complexity-increase phases as a
// loop) and answers the engine's progress reports. The widget (ctlRun) shows
// what it holds; tests drive it headless through a recording view.
//
// Painting is throttled: every report copies the continue state into the
// engine's flag and lets the message loop run once, but the view is asked to
// repaint labels and charts at most every kPaintInterval (10 times a
// second), and no sooner than kPaintShare times what the last paint took (its
// refresh and the message loop's pass that drew it), so that painting takes
// at most about a fiftieth of an evolution's time however slow the drawing
// is. What a paint costs the engine besides is not in that measure: the
// engine's next generations run slower while its data come back into the
// processor's caches that the drawing took over (about half the paint's own
// time again), which is why the interval is not shorter.
#include "TAL4objs/Run.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace TAL4BaseControl {

class frmWait;

// What the controller needs of a display; every member has a harmless default.
class IRunView {
public:
    virtual ~IRunView() = default;
    // Labels or charts changed; force: show them now (end of a run, restore).
    virtual void refresh(bool /*force*/) {}
    // Let the message loop run once (Stop clicks reach the panel).
    virtual void pumpEvents();
    // The status strip opened (text) or closed.
    virtual void stripChanged() {}
    // Buttons and lists follow the run state (locked while a run goes on).
    virtual void runStateChanged() {}
    // The owner of the testing dialog.
    virtual QWidget* dialogOwner() { return nullptr; }
};

// The data of the charts, as the widget draws them.
struct RunChartData {
    // Dynamics: best fitness, average fitness, R-square or accuracy, one
    // value per report since the set-up (the charts keep the last columns).
    std::vector<double> best, average, third;
    double fitnessMax = 1, thirdMax = 1;
    bool thirdIsPercent = false;
    std::int32_t dynamicsColumns = 200;
    // Run sizes: average and best program size per report.
    std::vector<double> averageSize, bestSize;
    double sizeTop = 1;
    std::int32_t sizeColumns = 200;
    // Curve fitting: targets and the best model's outputs.
    std::vector<double> target, model;
    bool modelReady = false;  // `model` holds a model's outputs (not the set-up's zeros)
    double curveMin = 0, curveMax = 1;            // the axis: the targets' range and the margin
    double targetMin = 0, targetMax = 1;          // the series: the range without the margin
    bool curveContinuous = true;
    // Bars: gene sizes, total, all sizes, all fitnesses; the usage panel.
    std::vector<std::int32_t> geneSizes, allSizes, usage;
    std::vector<double> allFitnesses;
    // The engine filled allSizes or allFitnesses since the bar charts' set-up
    // (until then they hold the set-up's zeros, which are no picture).
    bool allSizesReady = false, allFitnessesReady = false;
    std::int32_t totalSize = 0;
    double geneSizeMax = 1, allSizesMax = 1, allFitnessesMax = 1;
    std::vector<std::string> terminalNames;
    // Which of the switchable charts show: left 0 gene sizes, 1 all sizes,
    // 2 all fitnesses; right 0 curve fitting, 1 run sizes.
    std::int32_t left = 0, right = 0;
    // Counts the reports that changed the data, and the set-ups (which empty
    // the series: a display draws them afresh): of the real-time charts
    // (dynamics, run sizes, curve fitting, usage) and of the bar charts.
    std::int64_t updates = 0;
    std::int64_t setups = 0;
    std::int64_t barSetups = 0;
};

class RunController {
public:
    static constexpr std::chrono::milliseconds kPaintInterval{100};
    static constexpr int kPaintShare = 50;

    // Value labels (lblVal) by index.
    enum Value {
        vGeneration = 0, vBestFitness, vRSquare, vStrip, vChangedGen, vChangeTime, vMaxFitness, vProgramSize,
        vUsedVariables, vLiterals, kValueCount
    };

    RunController();
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    void setView(IRunView* view) { view_ = view ? view : &defaultView_; }
    IRunView& view() { return *view_; }

    // ---- the run ---------------------------------------------------------
    void Init(const std::shared_ptr<TAL4objs::Run>& run);   // IConstructor_Init
    void Restore(const std::shared_ptr<TAL4objs::Run>& run, std::string& viewText);
    void Clear();
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }
    // IPanel.SuspendEvents: a nesting count; while it is above 0 the lists'
    // and the box's changes are neither saved nor announced.
    bool EventsSuspended() const { return eventsSuspended_ > 0; }
    void setEventsSuspended(bool suspend);
    // The panel was hidden: an open testing dialog goes with it.
    void PanelHidden();

    // ---- buttons and commands ----------------------------------------------
    void Evolve() { StartButton(0); }
    void Optimize() { StartButton(1); }
    void Simplify();
    // Also stops a script of the run that is running long.
    void Stop();
    bool running() const { return running_; }
    bool canOptimize() const { return canOptimize_; }
    bool canSimplify() const { return canSimplify_; }
    // Events raised around a run (the workspace locks and unlocks on them).
    std::function<void()> BeforeRunStarts;
    std::function<void(TAL4objs::Run&)> BeforeRunStartsEx;
    std::function<void(TAL4objs::Run&)> RunFinished;
    std::function<void(TALInterfaces::IDictionary&)> SettingsChanged;
    std::function<void(std::int32_t)> SetMenuOptionItem;
    // The charts' own state texts, stored with the bound values.
    std::function<void(TALInterfaces::IDictionary&)> SaveChartStates;
    std::function<void(TAL4objs::Run&)> LoadChartStates;

    // ---- stop condition ----------------------------------------------------
    std::int32_t stopConditionIndex() const { return stopIndex_; }
    void setStopConditionIndex(std::int32_t index);   // the list's click
    const std::string& stopValueText() const { return stopValue_; }
    void setStopValueText(const std::string& text);   // the box's change
    std::int32_t StopCondition() const;
    // The validated stop value; -1 (after a message) when the box holds none.
    double StopConditionValue();
    void ApplyStopCondition();
    // The text of a stop-condition entry for the run (the panel's own when none is given).
    std::string stopConditionText(std::int32_t index, const TAL4objs::Run* run = nullptr) const;

    // ---- chart views ---------------------------------------------------------
    void ToggleLeftCharts(std::int32_t index);
    void ToggleRightCharts(std::int32_t index);
    // Tells the host which views the lists show (SetMenuOptionItem for the
    // right-hand and the left-hand view), without a settings change.
    void AnnounceChartViews();
    void ProcessCommand(std::int32_t commandId);
    // The run's problem category changed: the stop condition goes back to
    // "Max. Fitness" and both chart lists to their first entry, also in the
    // run's stored values (a condition of the old category means something
    // else in the new one).
    void CategoryChanged();
    // The usage panel's own menu changed its colouring: announced and stored.
    void RelayMenuOption(std::int32_t commandId);

    // ---- members the engine bridge calls -------------------------------------
    void InitUpdateScreen(double best, double average, double rSquare, double maxFitness, std::int32_t counter,
                          std::int32_t tp, std::int32_t fn, std::int32_t fp, std::int32_t tn, std::int32_t& flag);
    void EvolUpdateScreen(double best, double average, double rSquare, double maxFitness, std::int32_t counter,
                          std::int32_t tp, std::int32_t fn, std::int32_t fp, std::int32_t tn, std::int32_t& flag);
    // The engine is about to give up its population (after the last report).
    void BeforeResults();
    void InitTest();
    void TestUpdateScreen(std::int32_t record, std::int32_t& flag);
    void TestEnd(double fitness, double second, double maxFitness);
    void EndRun();
    void InitializeEffects(bool blink, const std::string& text);
    void HideEffects();

    // ---- what the display shows ----------------------------------------------
    std::array<std::string, kValueCount> lblVal;
    std::string lblTrainFitness, lblTrainRsquare, lblTrainMaxFitness, lblTestFitness, lblTestRsquare,
        lblTestMaxFitness;
    std::string lblActualGeneration = "Generation:";
    std::array<std::string, 4> lblConfMatrix{"--", "--", "--", "--"};
    std::string thirdCaption = "R-square:";
    bool stripVisible = false;
    RunChartData charts;

    // ---- run state (read and written by the complexity-increase helpers) -----
    std::int32_t ContinueState = 0;
    std::int32_t RunMode = -1;
    bool RunStarting = false;
    std::int32_t TryCount = 0;
    bool ComplexityIncreaseEnabled = false;
    std::int32_t GenerationsWithoutChange = 0;
    std::int32_t ExtinctionCycles = 0;
    std::int32_t GenerationsLimit = 0;
    std::int32_t ExtinctionCyclesLimit = 0;
    std::int32_t MaxComplexity = 0;
    bool NextPhaseRequested = false;
    bool FinishingPhases = false;
    std::int32_t RunCategory = 0;
    std::int32_t TrainingSamples = 0;
    double LastBestFitness = 0;
    std::int32_t LastTruePositives = 0, LastTrueNegatives = 0;
    std::int32_t RunAlgorithm = 0;
    std::int32_t Genes = 0, Chromosomes = 0;

    // The engine status of the last engine call and an error that a callback
    // caught (reported once the engine has returned).
    std::int32_t lastStatus() const { return lastStatus_; }
    const std::string& callbackError() const { return callbackError_; }
    void noteCallbackError(const std::string& text);
    // When the engine's progress reports of the last engine call came: the
    // first and the last, and how many (what the generation rate is read from).
    struct ReportClock {
        std::chrono::steady_clock::time_point first{}, last{};
        std::int64_t reports = 0;
        // Of the time from the first to the last: in the panel's answers to
        // the reports (the rest is the engine's).
        std::chrono::steady_clock::duration answering{};
        // The processor time the process had used at the first and at the
        // last report: on a busy machine the time between two reports also
        // holds the other programs' turns, which this leaves out.
        std::chrono::nanoseconds firstCpu{}, lastCpu{};
    };
    const ReportClock& reportClock() const { return reportClock_; }
    // The testing dialog (open from InitTest to the clean-up of the run).
    frmWait* waitForm() const { return waitForm_.get(); }

    void SetupCharts();
    void RefreshLabels();
    void SaveBoundValues();

private:
    void StartButton(std::int32_t mode);
    void StartRun(std::int32_t mode);
    std::int32_t runOnePhase(std::int32_t mode, bool& ended);
    void LockForRun();
    void UnlockAfterRun();
    bool CanSimplify() const;
    void NotifySettingsChanged();
    void SetupBarCharts();
    void SetupRealTimeCharts();
    void UpdateCurveChart();
    void UpdateStatistics();
    void UpdatePopulationCharts(bool hiddenToo);
    void ShowProgramSizes(const std::vector<std::int32_t>& sizes, double average);
    void ShowSeedCurve();
    void ShowCurrentModelStats();
    void ShowTestingStats(TAL4objs::Model& model);
    void LoadBoundValues();
    double ShowSecondStatistic(double rSquare, std::int32_t tp, std::int32_t fn, std::int32_t fp, std::int32_t tn);
    void addDynamicsPoint(double best, double average, double third);
    void setBestFitnessCaption(const std::string& caption);
    void paint(bool force);
    void pump();

    std::shared_ptr<TAL4objs::Run> run_;
    IRunView defaultView_;
    IRunView* view_ = &defaultView_;
    std::int32_t stopIndex_ = 3;
    std::string stopValue_;
    bool running_ = false;
    bool canOptimize_ = false;
    bool canSimplify_ = false;
    bool userStopped_ = false;
    std::int32_t eventsSuspended_ = 0;
    bool announcing_ = false;  // AnnounceChartViews is under way
    std::int32_t lastStatus_ = 0;
    std::string callbackError_;
    std::int32_t curveLastIndex_ = -1;
    std::unique_ptr<frmWait> waitForm_;
    std::chrono::steady_clock::time_point lastPaint_{};
    // What the last paint took: its refresh, then the next pass of the
    // message loop, which draws what the refresh changed.
    std::chrono::steady_clock::duration lastPaintCost_{};
    bool paintDrawing_ = false;
    ReportClock reportClock_;
    // Times an answer to a progress report (reportClock); the engine's
    // population can be read while one is under way.
    class ReportScope {
    public:
        explicit ReportScope(RunController& controller);
        ~ReportScope();
        ReportScope(const ReportScope&) = delete;
        ReportScope& operator=(const ReportScope&) = delete;

    private:
        RunController& controller_;
        std::chrono::steady_clock::time_point start_;
    };
    bool inReport_ = false;
    // A report's number as its label shows it, formatted again only when
    // the number changes (most reports repeat most numbers of the last).
    class ReportText {
    public:
        const std::string& of(double value, const std::function<std::string(double)>& format);
        void forget() { known_ = false; }

    private:
        bool known_ = false;
        double value_ = 0;
        std::string text_;
    };
    ReportText bestText_, maxText_, secondText_;
};

// "<value>" in the user's number format (no grouping), as the labels show numbers.
std::string NumberText(double value);

}  // namespace TAL4BaseControl
