/*
 * Drives a run from the start button to its end and holds what the panel shows: labels, chart data
 * and stop condition. StartRun repeats runOnePhase, which checks and saves the run, calls the
 * engine and handles its status, until no further phase follows. During that call the engine
 * reports to InitUpdateScreen and EvolUpdateScreen, which take over the figures, serve the view's
 * events and answer with ContinueState; that is how a Stop reaches the engine. LoadBoundValues and
 * SaveBoundValues move labels and choices from and to the run's parameters. While eventsSuspended_
 * is above zero, changes are not announced as the user's.
 */
#include "TAL4BaseControl/run/RunController.h"

#include "ScriptControl/ScriptControl.h"

#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4BaseControl/run/EvolveFF.h"
#include "TAL4BaseControl/run/RunControlHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/shared/WaitForms.h"

#include "RunFileFormat/ParameterKeys.h"
#include "TAL3FFTypes.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Types.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace TAL4BaseControl {

namespace {

constexpr const char* kDash = " --";

std::string now() { return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString(); }

std::int32_t intParameter(const char* key, TAL4objs::Run& run)
{
    return RunHelper::GetRunParameter(key, run, qlm::Variant(std::int32_t{0})).toInt32();
}

// Strips spaces only, not tabs or line breaks. A text of nothing but spaces becomes empty.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A setting that is missing and one that is not a number are treated alike: the fallback is used
// and no error is shown.
std::int32_t appInt(const char* key, std::int32_t fallback)
{
    try {
        if (const auto text = RunControlHelpers::AppSetting(key)) return qlm::Variant(*text).toInt32();
    } catch (const qlm::Error&) {
    }
    return fallback;
}

double appReal(const char* key, double fallback)
{
    try {
        if (const auto text = RunControlHelpers::AppSetting(key)) return qlm::number::parseOrRaise(*text);
    } catch (const qlm::Error&) {
    }
    return fallback;
}

// Processor time of the whole process, summed over its threads, so it can advance faster than the
// clock on the wall.
std::chrono::nanoseconds processTime()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

void applyState(const char* state)
{
    if (auto manager = Library::stateManager()) manager->ApplyState(state);
}


}  // namespace

std::string NumberText(double value)
{
    // As the results, the history and the report write it.
    return TAL4UtilitiesUI::DisplayNumbers::General(value);
}

void IRunView::pumpEvents()
{
    // Without a Qt application object there are no events to serve, and the run goes on without a
    // window.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

RunController::RunController() { lblVal.fill(kDash); lblVal[vStrip].clear(); lblVal[vChangedGen] = lblVal[vChangeTime] = "--"; }

RunController::~RunController() = default;

void RunController::Stop()
{
    // Nothing is interrupted here: the engine learns of the stop when its next report is answered
    // with this 0. userStopped_ sets the user's wish apart from stops the code makes itself, so
    // that runOnePhase starts no further phase and shows no script message.
    ContinueState = 0;
    userStopped_ = true;
    // A script call is under way only while the window is served from its
    // wait: it ends now, and with it the engine call.
    ScriptControl::stopRunningCalls();
}

void RunController::noteCallbackError(const std::string& text)
{
    // Only the first error is kept, as later ones may merely follow from it. runOnePhase raises it
    // once the engine has returned.
    if (callbackError_.empty()) callbackError_ = text;
    ContinueState = 0;
}

void RunController::pump()
{
    const auto start = std::chrono::steady_clock::now();
    view_->pumpEvents();
    // What refresh asked for may be drawn only while events are served, so the first pump after a
    // paint is added to that paint's cost. Later pumps are not counted until the next paint.
    if (paintDrawing_) {
        lastPaintCost_ += std::chrono::steady_clock::now() - start;
        paintDrawing_ = false;
    }
}

// Lives as long as one progress report. It stamps the report's wall and processor time and sets
// inReport_, which lets ToggleLeftCharts fetch population figures from the engine while it waits
// for the answer.
RunController::ReportScope::ReportScope(RunController& controller) : controller_(controller)
{
    auto& clock = controller_.reportClock_;
    start_ = std::chrono::steady_clock::now();
    clock.lastCpu = processTime();
    if (clock.reports++ == 0) {
        clock.first = start_;
        clock.firstCpu = clock.lastCpu;
        // The engine's first report: the run's last paint showed it starting,
        // and the next comes one interval into the evolution (the saves and
        // the engine's own start-up before are no time between paints).
        controller_.lastPaint_ = start_;
    }
    clock.last = start_;
    controller_.inReport_ = true;
}

RunController::ReportScope::~ReportScope()
{
    controller_.inReport_ = false;
    auto& clock = controller_.reportClock_;
    // Adds up the time spent in reports, which can then be told apart from the time the engine
    // spent evolving.
    clock.answering += std::chrono::steady_clock::now() - start_;
}

const std::string& RunController::ReportText::of(double value, const std::function<std::string(double)>& format)
{
    // The bits are compared and not the values. A NaN therefore matches itself and is not
    // formatted again at every report, while 0 and -0 count as different.
    if (!known_ || std::memcmp(&value, &value_, sizeof value) != 0) {
        text_ = format(value);
        value_ = value;
        known_ = true;
    }
    return text_;
}

// Refreshes the view, but unless forced only when enough time has passed since the last paint. A
// skipped paint loses nothing, as the labels and chart data are already stored and show with the
// next one.
void RunController::paint(bool force)
{
    const auto t = std::chrono::steady_clock::now();
    // The wait grows with the cost of painting: after a paint that took 30 ms the next one waits
    // at least 30 ms times kPaintShare, so a slow display cannot eat up the run's time.
    const auto interval = std::max<std::chrono::steady_clock::duration>(kPaintInterval, kPaintShare * lastPaintCost_);
    if (!force && t - lastPaint_ < interval) return;
    lastPaint_ = t;
    view_->refresh(force);
    lastPaintCost_ = std::chrono::steady_clock::now() - t;
    paintDrawing_ = true;
}

// ---- the run --------------------------------------------------------------------

void RunController::Init(const std::shared_ptr<TAL4objs::Run>& run)
{
    // Suspended so that the defaults set here are not announced or stored as choices. The count
    // goes down again on the error path too, or the panel would stay mute for good.
    ++eventsSuspended_;
    run_ = run;
    // Index 3, the maximum fitness, is the default. Restore replaces it, and the chart selections,
    // where the run has stored values.
    stopIndex_ = 3;
    charts.left = charts.right = 0;
    try {
        SetupCharts();
    } catch (...) {
        eventsSuspended_ = std::max(0, eventsSuspended_ - 1);
        throw;
    }
    eventsSuspended_ = std::max(0, eventsSuspended_ - 1);
    std::string text;
    Restore(run, text);
}

void RunController::Restore(const std::shared_ptr<TAL4objs::Run>& run, std::string& viewText)
{
    run_ = run;
    ++eventsSuspended_;
    // Each step fails on its own: its error text goes to the caller and the next steps still run.
    // When several fail, the text of the last one is what remains.
    const auto step = [&](auto&& f) {
        try {
            f();
        } catch (const qlm::Error& e) {
            viewText = e.description();
        } catch (const std::exception& e) {
            viewText = e.what();
        }
    };
    // The labels are refreshed in the same step, so a failed load skips that as well.
    step([&] { LoadBoundValues(); RefreshLabels(); });
    step([&] {
        if (run_ && run_->HasModels()) {
            if (run_->RunModels()->CurrentModel()->IsReady()) {
                canOptimize_ = true;
                canSimplify_ = CanSimplify();
            }
        } else {
            canOptimize_ = canSimplify_ = false;
            Clear();
        }
    });
    step([&] { RunAlgorithm = run_ ? run_->Algorithm() : 0; });
    eventsSuspended_ = std::max(0, eventsSuspended_ - 1);
    step([&] { AnnounceChartViews(); });
    step([&] { ApplyStopCondition(); });
    // No mode is under way; StartRun puts the real one in.
    RunMode = -1;
    view_->runStateChanged();
    paint(true);
}

void RunController::Clear()
{
    canOptimize_ = canSimplify_ = false;
    lblTrainFitness = lblTrainRsquare = lblTrainMaxFitness = lblTestFitness = lblTestRsquare = lblTestMaxFitness = "";
    // The chart selections are the user's and survive the reset. The setup counters must go on
    // rising, because a counter that returned to an earlier value could hide the change from
    // whoever compares it.
    const std::int32_t left = charts.left, right = charts.right;
    const std::int64_t setups = charts.setups, barSetups = charts.barSetups;
    charts = RunChartData{};
    charts.left = left;
    charts.right = right;
    // Every chart is drawn afresh: the bars empty, the real-time charts set up.
    charts.setups = setups + 1;
    charts.barSetups = barSetups + 1;
    if (run_) SetupRealTimeCharts();
    lblVal.fill(" -- ");
    RunMode = -1;
    view_->runStateChanged();
    paint(true);
}

// ---- starting and stopping ---------------------------------------------------------

void RunController::StartButton(std::int32_t mode)
{
    // Events are served during a run, so a second click can arrive in the middle of one. running_
    // turns it away.
    if (!run_ || running_) return;
    if (EngineBusy::RefuseWhileBusy()) return;
    // A working copy deleted meanwhile is made again before anything writes
    // into it: the evolution's results are saved there, never lost with it.
    RunLoadHelper::RestoreWorkingCopy(*run_);
    AnalysisHelper::RemoveAnalysis(*run_);
    InitializeEffects(false, "Setting up the run. Please wait...");
    StartRun(mode);
}

void RunController::Simplify()
{
    if (!run_ || running_) return;
    // Swaps in the parsimony form of the fitness function for this one run. StartButton returns
    // only when the run is over, so the function can be put back right after it, and also when it
    // throws.
    const std::int32_t kept = run_->ErrorType();
    run_->setErrorType(TAL4Utilities::RunHelpers().GetFitnessFunctionWithParsimony(kept));
    // With the stop at maximum fitness the shown value belongs to the fitness function, so it is
    // worked out again after each swap.
    if (StopCondition() == 3) stopValue_ = NumberText(run_->MaxFitness(1));
    try {
        StartButton(2);
    } catch (...) {
        run_->setErrorType(kept);
        throw;
    }
    run_->setErrorType(kept);
    if (StopCondition() == 3) stopValue_ = NumberText(run_->MaxFitness(1));
}

void RunController::StartRun(std::int32_t mode)
{
    // A run the user starts begins afresh: no chain, no change to compare with.
    LastBestFitness = 0;
    LastTruePositives = LastTrueNegatives = 0;
    ExtinctionCycles = 0;
    userStopped_ = false;
    callbackError_.clear();
    // Going, the run has its mode: the checks and the lock before the
    // engine starts let the message loop run, and the views look then.
    running_ = true;
    RunMode = mode;
    // The best of this run is known when it ends: until then the figures of
    // the run before are no longer its best, and read as if they were.
    lblTrainFitness = lblTrainRsquare = lblTestFitness = lblTestRsquare = kDash;
    paint(true);
    // Stop is live from the start: the checks before the engine's call run
    // the run's custom fitness code, which may run long.
    view_->runStateChanged();
    std::int32_t phaseMode = mode;
    // The first phase runs in the mode the user chose. running_ stays true across all phases, so
    // that no other start slips in between two of them.
    for (;;) {
        bool ended = true;
        runOnePhase(phaseMode, ended);
        if (ended) break;
        phaseMode = 1;  // the next phase continues from the current model
    }
    running_ = false;
    view_->runStateChanged();
}

// Runs one engine call with all that surrounds it and returns the engine's status. ended is false
// on return only if NextComplexityPhase has prepared another phase; refusals and errors leave it
// true.
std::int32_t RunController::runOnePhase(std::int32_t mode, bool& ended)
{
    ended = true;
    TAL4objs::Run& run = *run_;
    // A refused run returns before the lock and before the clean-up below, so the strip that
    // StartButton put up has to be hidden here.
    if (!RunControlHelpers::ValidateRun(run, *this)) {
        HideEffects();
        return 0;
    }
    std::int32_t status = 0;
    try {
        RunControlHelpers::SetupComplexityIncrease(run, *this);
        // Cleared before the engine starts, because EndRun reads both and must not see the wishes
        // of the phase before.
        FinishingPhases = NextPhaseRequested = false;
        if (BeforeRunStarts) BeforeRunStarts();
        if (BeforeRunStartsEx) BeforeRunStartsEx(run);
        LockForRun();
        RunMode = mode;
        // Mode 0 starts without a seed. Other modes continue from the current model, whose fitness
        // is therefore tested first.
        const bool seed = mode != 0;
        if (!run.Save(run.Path(), TAL4objs::pwAllMinusSets)) qlm::raise(42010, "ctlRunner", "The run could not be saved.");
        SetupCharts();
        bool go = true;
        if (seed) {
            std::string failure;
            const double fitness = DLLcomm::CalculateSeedFitness(run, 1, &failure);
            if (!failure.empty()) {
                // A failed test is reported as such, not as a seed of zero fitness.
                TAL4Utilities::messageDisplay()->Show(failure, 16, "");
                go = false;
            } else if (!(fitness >= 4.9406564584124654e-324)) {
                // The bound is the smallest positive double, so zero and negative values are
                // refused, and NaN as well, because the comparison is negated.
                TAL4Utilities::messageDisplay()->Show(
                    "The seed has zero fitness. Try changing the \r\nFitness Function or choosing a different Training Set.",
                    64, "");
                go = false;
            } else if (run.HasModels()) {
                ShowSeedCurve();
            }
        }
        if (go) {
            run.setIsDirty(true);
            RunCategory = run.ProblemCategory();
            TrainingSamples = intParameter("data#train_Samples", run);
            lblVal[vChangedGen] = "0";
            lblVal[vChangeTime] = now();
            ContinueState = 1;
            // Stays true until the first evolution report. Until then setBestFitnessCaption
            // records no change, as the start-up reports set those labels themselves.
            RunStarting = true;
            lastStatus_ = 0;
            reportClock_ = ReportClock{};
            // The texts are made afresh in each run: its category and the
            // user's number format may differ from the last run's.
            for (auto* text : {&bestText_, &maxText_, &secondText_}) text->forget();
            // Returns when the engine has finished. All progress reports, and EndRun too, happen
            // inside this call.
            status = Engines::usesRandomConstants(run.Algorithm()) ? EvolveFFRand::Evolve(run, *this, seed)
                                                                   : EvolveFF::Evolve(run, *this, seed);
            lastStatus_ = status;
            if (!callbackError_.empty()) {
                // The errors of the reports were held back because no exception may pass through
                // the engine. Here the first of them is raised and reaches the handler below.
                const std::string text = callbackError_;
                callbackError_.clear();
                qlm::raise(5, "ctlRunner", "The run was stopped by an error: " + text);
            }
            // A script the user stopped is no fault of the script.
            if (!(userStopped_ && status == TAL3FF_SCRIPT_STOPPED))
                RunControlHelpers::HandleRunResult(status, run, lblTestFitness, lblTestRsquare, lblTestMaxFitness);
            if (ComplexityIncreaseEnabled && NextPhaseRequested && !userStopped_) {
                if (RunControlHelpers::NextComplexityPhase(run, *this)) {
                    // The request has been met and is withdrawn. The next pass of StartRun's loop
                    // runs the prepared phase with mode 1.
                    NextPhaseRequested = false;
                    WaitHelpers::CloseWaitForm(waitForm_);
                    ended = false;
                } else {
                    // The chain is over. The EndRun inside the engine call still expected another
                    // phase and skipped saving, so it is called again with the request withdrawn,
                    // and the final values are stored and announced.
                    FinishingPhases = true;
                    NextPhaseRequested = false;
                    EndRun();
                }
            }
        }
    } catch (const qlm::Error& e) {
        ended = true;
        if (!ReportError(e, "ctlRunner", "StartRun"))
            TAL4Utilities::messageDisplay()->Show("The run could not go on.\r\n" + e.description(), 16, "");
    } catch (const std::exception& e) {
        ended = true;
        TAL4Utilities::messageDisplay()->Show(std::string("The run could not go on.\r\n") + e.what(), 16, "");
    }
    // Clean-up of the phase.
    try {
        // Between two phases the count has to survive, since NextComplexityPhase compares it with
        // the limit across phases.
        if (ended) ExtinctionCycles = 0;
        GenerationsWithoutChange = 0;
        WaitHelpers::CloseWaitForm(waitForm_);
        if (ended) HideEffects();
        UnlockAfterRun();
        // The run's own result (a series' test on its held-out end) came after
        // the run's last report: show it.
        paint(true);
        // Called when a phase is over, even if another one follows it.
        if (RunFinished) RunFinished(run);
    } catch (const qlm::Error& e) {
        ReportError(e, "ctlRunner", "cmdResAction_Click");
    }
    return status;
}

void RunController::LockForRun()
{
    running_ = true;
    // The menus: Stop on, the starts off, until the states of the run's end.
    applyState("Running");
    view_->runStateChanged();
}

void RunController::UnlockAfterRun()
{
    // Both buttons follow the models the run has now. running_ is not touched here, as another
    // phase may follow; StartRun clears it.
    canOptimize_ = run_ && run_->HasModels();
    canSimplify_ = canOptimize_ && CanSimplify();
    if (stripVisible) HideEffects();
    view_->runStateChanged();
}

bool RunController::CanSimplify() const
{
    try {
        // Error type 13 cannot be simplified. A type that cannot be read counts as not
        // simplifiable either.
        return run_ && run_->ErrorType() != 13;
    } catch (const qlm::Error&) {
        return false;
    }
}

void RunController::EndRun()
{
    ContinueState = 0;
    // The last figures reported become the best-of-run figures, which StartRun had replaced with
    // dashes.
    lblTrainFitness = lblVal[vBestFitness];
    lblTrainRsquare = lblVal[vRSquare];
    lblTrainMaxFitness = lblVal[vMaxFitness];
    const auto isZero = [](const std::string& t) { return RunHelper::ReadsAsNumber(trim(t)) && RunHelper::ToDouble(trim(t)) == 0; };
    // A run stopped at generation 0 gets no evolution report, so the label would still read as in
    // the start-up tries. The dashes of an unused label do not read as a number and fail this
    // test.
    if (StopCondition() == 0 && isZero(stopValue_) && isZero(lblVal[vChangedGen]) && isZero(lblVal[vGeneration]))
        lblActualGeneration = "Generation:";
    TryCount = 0;
    // While another phase is coming, the values are neither stored nor announced; the last EndRun
    // of the chain does that.
    const bool phaseGoesOn = ComplexityIncreaseEnabled && NextPhaseRequested;
    if (!phaseGoesOn) SaveBoundValues();
    if (FinishingPhases) {
        SaveBoundValues();
        NotifySettingsChanged();
    }
    RefreshLabels();
    if (run_ && run_->HasModels()) {
        // A curve that cannot be drawn must not keep the menus from getting their state below.
        try {
            ShowSeedCurve();
        } catch (const qlm::Error&) {
        }
        applyState("ModelReady");
    } else {
        applyState("ModelNotReady");
    }
    if (!phaseGoesOn) NotifySettingsChanged();
    paint(true);
}

void RunController::NotifySettingsChanged()
{
    if (!run_) return;
    // The run is marked as changed even while events are suspended. Only the storing and the
    // announcement are held back.
    run_->setIsDirty(true);
    if (eventsSuspended_ > 0) return;
    SaveBoundValues();
    if (SettingsChanged && run_->Parameters()) SettingsChanged(*run_->Parameters());
}

// ---- stop condition -----------------------------------------------------------------

std::string RunController::stopConditionText(std::int32_t index, const TAL4objs::Run* run) const
{
    if (!run) run = run_.get();
    switch (index) {
    case 0: return "Generation number";
    case 1: return "Fitness equal to or higher than ";
    case 2:
        return run && !RunHelper::IsFFOrTSRun(*run) ? "Accuracy equal to or higher than"
                                                     : "R-square equal to or higher than";
    default: return "Max. Fitness";
    }
}

void RunController::setStopConditionIndex(std::int32_t index)
{
    // An index outside 0 to 3 is moved to the nearest end, so the code that follows can rely on
    // the range.
    stopIndex_ = std::clamp(index, 0, 3);
    if (eventsSuspended_ > 0) return;
    try {
        ApplyStopCondition();
    } catch (const qlm::Error& e) {
        ReportError(e, "ctlRunner", "cmbStopCondition_Click");
    }
    NotifySettingsChanged();
}

void RunController::setStopValueText(const std::string& text)
{
    stopValue_ = text;
    if (eventsSuspended_ > 0) return;
    // A negative number becomes 0, while a text that is not a number stays as typed and is refused
    // later by StopConditionValue.
    if (RunHelper::ReadsAsNumber(text) && RunHelper::ToDouble(text) < 0) stopValue_ = "0";
    NotifySettingsChanged();
}

std::int32_t RunController::StopCondition() const
{
    // The list has one entry for R-square and accuracy, but the engine has two codes: 2 for
    // R-square and 4 for accuracy.
    if (stopIndex_ == 2) return run_ && !RunHelper::IsFFOrTSRun(*run_) ? 4 : 2;
    return stopIndex_;
}

void RunController::ApplyStopCondition()
{
    if (!run_) return;
    if (stopIndex_ == 3) {
        stopValue_ = NumberText(run_->MaxFitness(1));
        return;
    }
    if (stopIndex_ == 2) {
        // R-square ends at 1 and accuracy at 100. An empty text takes this limit, and so does a
        // larger number: 150 for an accuracy becomes 100.
        const std::string cap = RunHelper::IsFFOrTSRun(*run_) ? "1" : "100";
        if (trim(stopValue_).empty()) stopValue_ = cap;
        if (!RunHelper::ReadsAsNumber(stopValue_)) qlm::raise(13, "ctlRunner", "Type mismatch");
        if (RunHelper::ToDouble(stopValue_) > RunHelper::ToDouble(cap)) stopValue_ = cap;
    } else if (stopIndex_ == 0 && RunHelper::ReadsAsNumber(stopValue_)) {
        // Generations are whole numbers and at least one is wanted: 12.4 becomes 12, and 0.4
        // rounds to 0 and is set to 1.
        const auto whole = static_cast<std::int32_t>(std::nearbyint(RunHelper::ToDouble(stopValue_)));
        stopValue_ = whole == 0 ? "1" : std::to_string(whole);
    }
}

// Gives the value for the engine and may correct the stop text on the way. -1 means that the text
// is empty or not a number; the user has then been told, and ValidateRun refuses the run.
double RunController::StopConditionValue()
{
    const std::string text = trim(stopValue_);
    if (stopIndex_ != 3) {
        if (text.empty()) {
            TAL4Utilities::messageDisplay()->Show("Empty Stop Condition.", 16, "");
            return -1;
        }
        if (!RunHelper::ReadsAsNumber(text)) {
            TAL4Utilities::messageDisplay()->Show("Invalid Stop Condition.", 16, "");
            return -1;
        }
    }
    if (stopIndex_ == 2) {
        const std::string cap = run_ && !RunHelper::IsFFOrTSRun(*run_) ? "100" : "1";
        if (std::nearbyint(RunHelper::ToDouble(stopValue_)) > std::nearbyint(RunHelper::ToDouble(cap))) stopValue_ = cap;
        // An R-square or accuracy of zero or less is no goal, so the limit takes its place.
        if (RunHelper::ToDouble(stopValue_) <= 0) stopValue_ = cap;
    }
    if (stopIndex_ == 1) {
        // A wanted fitness above the maximum could not be reached: with a maximum of 1000, 1500
        // becomes 1000. Before a run has shown a maximum the label holds dashes, and the wanted
        // value stays as it is.
        const std::string max = trim(lblVal[vMaxFitness]);
        if (RunHelper::ReadsAsNumber(max) &&
            std::nearbyint(RunHelper::ToDouble(stopValue_)) > std::nearbyint(RunHelper::ToDouble(max)))
            stopValue_ = max;
    }
    switch (stopIndex_) {
    case 0: return std::nearbyint(RunHelper::ToDouble(stopValue_));
    // For the maximum fitness the text is not read at all. The engine gets a fixed 1 along with
    // condition 3.
    case 3: return 1.0;
    default: return RunHelper::ToDouble(stopValue_);
    }
}

// ---- progress reports -------------------------------------------------------------------

void RunController::setBestFitnessCaption(const std::string& caption)
{
    // The shown text decides whether the fitness has changed, so a gain too small to alter the
    // text leaves the generation and time of the last change as they were. vGeneration must be set
    // before this call, as it is copied here.
    if (lblVal[vBestFitness] == caption) return;
    lblVal[vBestFitness] = caption;
    if (eventsSuspended_ == 0 && !RunStarting) {
        lblVal[vChangedGen] = trim(lblVal[vGeneration]);
        lblVal[vChangeTime] = now();
    }
}

void RunController::addDynamicsPoint(double best, double average, double third)
{
    // The three series grow together, so one index means the same report in each. A negative third
    // value, such as an R-square of -1, is drawn as 0.
    charts.best.push_back(best);
    charts.average.push_back(average);
    charts.third.push_back(third < 0 ? 0 : third);
}

double RunController::ShowSecondStatistic(double rSquare, std::int32_t tp, std::int32_t fn, std::int32_t fp,
                                         std::int32_t tn)
{
    if (RunHelper::IsFFOrTSCategory(RunCategory)) {
        lblVal[vRSquare] = secondText_.of(rSquare, [](double v) { return RunHelper::FormatStatValue(NumberText(v)) + " "; });
        return rSquare;
    }
    lblConfMatrix = {std::to_string(tp), std::to_string(fn), std::to_string(fp), std::to_string(tn)};
    // No training samples: no accuracy to show.
    if (TrainingSamples <= 0) {
        lblVal[vRSquare] = "-- ";
        return 0;
    }
    // Correct answers as a share of all training samples: 90 true positives and 80 true negatives
    // out of 200 give 85.
    const double accuracy = (static_cast<double>(tp) + tn) / TrainingSamples * 100.0;
    lblVal[vRSquare] = secondText_.of(accuracy, [](double v) { return RunHelper::FormatPercentVariant(qlm::Variant(v)) + " "; });
    return accuracy;
}

void RunController::InitUpdateScreen(double best, double average, double rSquare, double maxFitness,
                                     std::int32_t counter, std::int32_t tp, std::int32_t fn, std::int32_t fp,
                                     std::int32_t tn, std::int32_t& flag)
{
    (void)counter;
    const ReportScope report(*this);
    // Zero tries mark the first report of a start. The label then counts tries until the evolution
    // begins.
    if (TryCount == 0) {
        InitializeEffects(true, "Initializing...");
        lblActualGeneration = "Try:";
    }
    ++TryCount;
    lblVal[vGeneration] = std::to_string(TryCount) + " ";
    // Events are served before the answer is read, so a Stop clicked just now already counts for
    // this report.
    pump();
    flag = ContinueState;
    setBestFitnessCaption(RunHelper::FormatValueOrDash(NumberText(best)) + " ");
    lblVal[vMaxFitness] = NumberText(maxFitness) + " ";
    lblTrainMaxFitness = lblVal[vMaxFitness];
    if (run_ && run_->ContainsSet(2) && (RunCategory != 2 || TimeSeriesHelpers::IsTimeSeriesTesting(*run_)))
        lblTestMaxFitness = NumberText(run_->MaxFitness(2)) + " ";
    const double third = ShowSecondStatistic(rSquare, tp, fn, fp, tn);
    // A positive best fitness makes this population generation 0, which gets the first chart
    // point. Reports at zero only raise the try count.
    if (best > 0) {
        lblVal[vGeneration] = " 0";
        lblVal[vChangedGen] = " 0";
        lblVal[vChangeTime] = now();
        addDynamicsPoint(best, average, third);
        UpdateStatistics();
        ++charts.updates;
    }
    paint(false);
}

void RunController::EvolUpdateScreen(double best, double average, double rSquare, double maxFitness,
                                     std::int32_t counter, std::int32_t tp, std::int32_t fn, std::int32_t fp,
                                     std::int32_t tn, std::int32_t& flag)
{
    const ReportScope report(*this);
    try {
        // The first evolution report ends the start-up: the label changes from tries to
        // generations, and changes of the best fitness are recorded from here on.
        if (RunStarting) {
            InitializeEffects(false, RunMode == 1 ? "Optimizing..." : RunMode == 2 ? "Simplifying..." : "Evolving...");
            lblActualGeneration = "Generation:";
            TryCount = 0;
            RunStarting = false;
        }
        lblVal[vGeneration] = std::to_string(counter) + " ";
        setBestFitnessCaption(bestText_.of(best, [](double v) { return NumberText(v) + " "; }));
        lblVal[vMaxFitness] = maxText_.of(maxFitness, [](double v) { return NumberText(v) + " "; });
        // The model's curve is fetched from the engine only when it may differ: in generation 1,
        // when the true counts have changed, or when the fitness has risen.
        bool curve = counter == 1;
        if (!RunHelper::IsFFOrTSCategory(RunCategory) && (tp != LastTruePositives || tn != LastTrueNegatives)) {
            LastTruePositives = tp;
            LastTrueNegatives = tn;
            curve = true;
        }
        const double third = ShowSecondStatistic(rSquare, tp, fn, fp, tn);
        addDynamicsPoint(best, average, third);
        // Any gain starts both counts afresh, so only an unbroken stall leads to extinctions and
        // finally to a further gene.
        if (LastBestFitness < best) {
            GenerationsWithoutChange = 0;
            ExtinctionCycles = 0;
            curve = true;
        }
        if (curve) UpdateCurveChart();
        LastBestFitness = best;
    } catch (const qlm::Error&) {
    }
    pump();
    // Read after the pump for the same reason as at the start-up, and outside the try block, so a
    // display error above does not keep the engine from its answer.
    flag = ContinueState;
    // Only a run that would otherwise go on can ask for the next phase, so a Stop by the user is
    // not taken for a stall.
    if (flag == 1 && ComplexityIncreaseEnabled) {
        if (GenerationsWithoutChange >= GenerationsLimit) {
            // The 0 ends just this engine call. The request tells runOnePhase to prepare another
            // phase instead of finishing.
            NextPhaseRequested = true;
            flag = 0;
        } else {
            ++GenerationsWithoutChange;
        }
    }
    try {
        UpdateStatistics();
        ++charts.updates;
    } catch (const qlm::Error&) {
    }
    paint(false);
}

void RunController::InitTest()
{
    if (!run_ || !run_->ContainsSet(2)) return;
    const std::int32_t maximum = intParameter("data#test_Samples", *run_);
    WaitHelpers::ShowWaitForm(waitForm_, 0, maximum, "Evaluating Testing Performance...", " processed samples.",
                              view_->dialogOwner());
}

void RunController::TestUpdateScreen(std::int32_t, std::int32_t& flag)
{
    // Without a test set InitTest shows no form; the flag then keeps the value the engine gave it.
    if (!waitForm_) return;
    waitForm_->Increment();
    flag = waitForm_->ContinueFlag();
}

void RunController::TestEnd(double fitness, double second, double)
{
    try {
        // A test broken off by the user has seen only some of the samples, so its figures are not
        // shown.
        if (waitForm_ && waitForm_->Stopped()) {
            lblTestFitness = lblTestRsquare = lblTestMaxFitness = kDash;
        } else if (run_) {
            lblTestFitness = RunHelper::FormatValueOrDash(NumberText(fitness));
            lblTestRsquare = RunHelper::IsFFOrTSRun(*run_) ? RunHelper::FormatStatValue(NumberText(second))
                                                           : RunHelper::FormatPercentValue(qlm::Variant(second));
            lblTestMaxFitness = NumberText(run_->MaxFitness(2));
        }
    } catch (const qlm::Error&) {
    }
    ContinueState = 0;
}

void RunController::InitializeEffects(bool, const std::string& text)
{
    lblVal[vStrip] = text;
    stripVisible = true;
    view_->stripChanged();
    // Serves the events at once, so the text can appear before the long work that usually follows.
    pump();
}

void RunController::HideEffects()
{
    lblVal[vStrip].clear();
    stripVisible = false;
    view_->stripChanged();
}

// ---- labels -------------------------------------------------------------------------------

void RunController::RefreshLabels()
{
    if (!run_) return;
    TAL4objs::Run& run = *run_;
    if (!run.ContainsSet(2)) {
        lblTestFitness = lblTestRsquare = lblTestMaxFitness = kDash;
        lblTrainMaxFitness = NumberText(run.MaxFitness(1));
    } else {
        lblTrainMaxFitness = NumberText(run.MaxFitness(1));
        lblTestMaxFitness = NumberText(run.MaxFitness(2));
    }
    // The four counts make sense only for a classification with a model; otherwise they show
    // dashes.
    if (RunHelper::IsFFOrTSRun(run) || !run.RunModels() || run.RunModels()->count() == 0)
        lblConfMatrix = {"--", "--", "--", "--"};
    if (run.ProblemCategory() == 2 && !TimeSeriesHelpers::IsTimeSeriesTesting(run))
        lblTestFitness = lblTestRsquare = lblTestMaxFitness = kDash;
    // Trimming first means that repeated refreshes leave exactly one space at the end and do not
    // pile them up.
    for (auto* label : {&lblTrainFitness, &lblTrainRsquare, &lblTrainMaxFitness, &lblTestFitness, &lblTestRsquare,
                        &lblTestMaxFitness})
        *label = trim(*label) + " ";
    for (auto i : {vGeneration, vBestFitness, vRSquare, vChangedGen, vChangeTime, vMaxFitness, vProgramSize,
                   vUsedVariables, vLiterals})
        lblVal[static_cast<std::size_t>(i)] = trim(lblVal[static_cast<std::size_t>(i)]) + " ";
    for (auto& c : lblConfMatrix) c = trim(c);
    thirdCaption = RunHelper::IsFFOrTSRun(run) ? "R-square:" : "Accuracy:";
}

namespace {
// Pairs each stored parameter with its value label. Loading and saving both walk this table, so an
// entry added here is handled in both directions.
const std::vector<std::pair<const char*, int>>& valueKeys()
{
    static const std::vector<std::pair<const char*, int>> keys = {
        {"run_status#Generation", RunController::vGeneration},   {"run_status#BestFitness", RunController::vBestFitness},
        {"run_status#RSquare", RunController::vRSquare},         {"run_status#ChangedGen", RunController::vChangedGen},
        {"run_status#ChangeTime", RunController::vChangeTime},   {"set_calc#train_MaxFitness", RunController::vMaxFitness},
        {"run_status#ProgramSize", RunController::vProgramSize}, {"run_status#UsedVariables", RunController::vUsedVariables},
        {"run_status#NoLiterals", RunController::vLiterals}};
    return keys;
}
// The best-of-run labels stored with the run (the training maximum is value label 6's).
const std::vector<std::pair<const char*, std::string RunController::*>>& bestOfRunKeys()
{
    // Pointers to members, as these labels are separate fields and not elements of lblVal.
    static const std::vector<std::pair<const char*, std::string RunController::*>> keys = {
        {"run_status#BestOfRunTrainFitness", &RunController::lblTrainFitness},
        {"run_status#BestOfRunTrainRsquare", &RunController::lblTrainRsquare},
        {"run_status#BestOfRunTestFitness", &RunController::lblTestFitness},
        {"run_status#BestOfRunTestRsquare", &RunController::lblTestRsquare},
        {"set_calc#test_MaxFitness", &RunController::lblTestMaxFitness}};
    return keys;
}
std::int32_t typeOf(const char* key)
{
    const auto* known = RunFileFormat::findKey(key);
    return known ? known->type : 8;
}
}  // namespace

void RunController::SaveBoundValues()
{
    if (!run_ || !run_->Parameters()) return;
    auto& p = *run_->Parameters();
    // The padding space of the display is not stored.
    const auto text = [&](const char* key, const std::string& value) { p.SetValueEx(key, typeOf(key), qlm::Variant(trim(value))); };
    for (const auto& [key, index] : valueKeys()) text(key, lblVal[static_cast<std::size_t>(index)]);
    for (const auto& [key, label] : bestOfRunKeys()) text(key, this->*label);
    const char* matrix[4] = {"results_status#train_TP", "results_status#train_FN", "results_status#train_FP",
                             "results_status#train_TN"};
    for (std::size_t i = 0; i < 4; ++i) text(matrix[i], lblConfMatrix[i]);
    p.SetValueEx("run_status#EvolveUntil", typeOf("run_status#EvolveUntil"), qlm::Variant(stopIndex_));
    // A stop text that is not a number is left out, and the run keeps the value stored before.
    if (RunHelper::ReadsAsNumber(stopValue_))
        p.SetValueEx("run_status#StopValue", typeOf("run_status#StopValue"), qlm::Variant(RunHelper::ToDouble(stopValue_)));
    p.SetValueEx("run_status#LeftChartsSelection", typeOf("run_status#LeftChartsSelection"), qlm::Variant(charts.left));
    p.SetValueEx("run_status#RightChartsSelection", typeOf("run_status#RightChartsSelection"), qlm::Variant(charts.right));
    if (SaveChartStates) SaveChartStates(p);
}

void RunController::LoadBoundValues()
{
    if (!run_ || !run_->Parameters()) return;
    TAL4objs::Run& run = *run_;
    const auto read = [&](const char* key, std::string& label) {
        // A parameter the run does not have leaves the label as it is and does not blank it.
        const qlm::Variant v = RunHelper::TryGetRunParameter(key, run, qlm::Variant());
        if (!v.isEmpty()) label = v.toText();
    };
    for (const auto& [key, index] : valueKeys()) read(key, lblVal[static_cast<std::size_t>(index)]);
    for (const auto& [key, label] : bestOfRunKeys()) read(key, this->*label);
    const qlm::Variant until = RunHelper::TryGetRunParameter("run_status#EvolveUntil", run, qlm::Variant());
    if (!until.isEmpty()) stopIndex_ = std::clamp(until.toInt32(), 0, 3);
    const qlm::Variant value = RunHelper::TryGetRunParameter("run_status#StopValue", run, qlm::Variant());
    if (!value.isEmpty()) stopValue_ = NumberText(RunHelper::ToDouble(value));
    const qlm::Variant left = RunHelper::TryGetRunParameter("run_status#LeftChartsSelection", run, qlm::Variant());
    // A stored selection outside the existing charts is moved to the nearest one.
    if (!left.isEmpty()) charts.left = std::clamp(left.toInt32(), 0, 2);
    const qlm::Variant right = RunHelper::TryGetRunParameter("run_status#RightChartsSelection", run, qlm::Variant());
    if (!right.isEmpty()) charts.right = std::clamp(right.toInt32(), 0, 1);
    if (LoadChartStates) LoadChartStates(run);
    // Comes last on purpose: the current model's own figures replace the label texts just loaded.
    ShowCurrentModelStats();
}

void RunController::ShowCurrentModelStats()
{
    if (!run_ || !run_->HasModels()) return;
    TAL4objs::Run& run = *run_;
    auto model = run.RunModels()->CurrentModel();
    const bool ff = RunHelper::IsFFOrTSRun(run);
    // After calculation errors the model's figures mean nothing, so dashes take their place.
    if (intParameter("results_status#train_CalcErrors", run) > 0) {
        lblVal[vBestFitness] = lblVal[vProgramSize] = lblVal[vRSquare] = kDash;
    } else {
        lblVal[vBestFitness] = RunHelper::FormatValueOrDash(NumberText(model->TrainingFitness()));
        lblVal[vRSquare] = ff ? RunHelper::FormatStatValue(NumberText(model->TrainingRSquare()))
                              : RunHelper::FormatPercentValue(qlm::Variant(model->TrainingAccuracy()));
    }
    lblTrainFitness = lblVal[vBestFitness];
    lblTrainRsquare = lblVal[vRSquare];
    lblVal[vMaxFitness] = NumberText(model->TrainingFitnessMax());
    lblTrainMaxFitness = lblVal[vMaxFitness];
    if (intParameter("results_status#test_CalcErrors", run) > 0) {
        lblTestFitness = lblTestRsquare = kDash;
    } else if (run.ProblemCategory() != 2 || TimeSeriesHelpers::IsTimeSeriesTesting(run)) {
        ShowTestingStats(*model);
    } else {
        lblTestFitness = lblTestRsquare = "--";
    }
    lblTestMaxFitness = NumberText(model->TestingFitnessMax());
}

void RunController::ShowTestingStats(TAL4objs::Model& model)
{
    // Figures of a model that was not tested on set 2 would be leftovers, so they are not shown.
    if (model.IsTested(2)) {
        lblTestFitness = RunHelper::FormatValueOrDash(NumberText(model.TestingFitness()));
        lblTestRsquare = RunHelper::IsFFOrTSRun(*run_) ? RunHelper::FormatStatValue(NumberText(model.TestingRSquare()))
                                                       : RunHelper::FormatPercentValue(qlm::Variant(model.TestingAccuracy()));
    } else {
        lblTestFitness = lblTestRsquare = "--";
    }
}

// ---- charts ----------------------------------------------------------------------------------

void RunController::SetupCharts()
{
    if (!run_) return;
    // Both counts are read before the charts are set up, because SetupBarCharts sizes its arrays
    // by Chromosomes and SetupRealTimeCharts scales by Genes.
    Genes = intParameter("set_gen#Genes", *run_);
    Chromosomes = intParameter("set_gen#Chromosomes", *run_);
    SetupBarCharts();
    SetupRealTimeCharts();
}

void RunController::SetupBarCharts()
{
    TAL4objs::Run& run = *run_;
    const std::int32_t genes = std::max(0, intParameter("set_gen#Genes", run));
    // The arrays the engine fills are sized from the counts it works with;
    // a count outside its range (a damaged file, which the readiness check
    // refuses to run) sizes nothing.
    namespace limits = RunFileFormat::limits;
    const auto within = [](const RunFileFormat::SettingLimit& limit, std::int32_t value) {
        return static_cast<std::size_t>(limit.contains(value) ? value : 0);
    };
    charts.geneSizes.assign(within(limits::Genes, genes), 0);
    charts.allSizes.assign(within(limits::Chromosomes, Chromosomes), 0);
    charts.allFitnesses.assign(within(limits::Chromosomes, Chromosomes), 0.0);
    charts.allFitnessesMax = run.MaxFitness(1);
    const double gene = run.MaxProgramLength();
    charts.geneSizeMax = gene;
    // The longest program possible: 40 symbols per gene and 3 genes give 120.
    charts.allSizesMax = gene * genes;
    charts.totalSize = 0;
    // The arrays hold zeros until the engine has filled them, and the flags say so.
    charts.allSizesReady = charts.allFitnessesReady = false;
    ++charts.barSetups;
}

void RunController::SetupRealTimeCharts()
{
    TAL4objs::Run& run = *run_;
    auto training = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(1));
    const std::int32_t terminals = training ? training->TerminalCount() : 0;
    // GetBestUsage is given no length, so the array must have one slot for every terminal. Without
    // training data it is empty and the call is left out.
    charts.usage.assign(static_cast<std::size_t>(std::max(0, terminals)), 0);
    charts.terminalNames.clear();
    for (std::int32_t i = 0; i < terminals; ++i) charts.terminalNames.push_back(training->GetLabel(i));
    charts.dynamicsColumns = appInt("Run.Dynamics.Columns", 200);
    charts.best.clear();
    charts.average.clear();
    charts.third.clear();
    charts.fitnessMax = run.MaxFitness(1);
    const bool ff = RunHelper::IsFFOrTSCategory(run.ProblemCategory());
    charts.thirdMax = ff ? 1 : 100;
    charts.thirdIsPercent = !ff;
    charts.sizeColumns = appInt("Run.RunSize.Columns", 200);
    charts.sizeTop = static_cast<double>(run.MaxProgramLength()) * std::max(1, Genes);
    charts.averageSize.clear();
    charts.bestSize.clear();
    // Curve fitting: the first samples of the training set.
    charts.curveContinuous = RunHelper::IsFFOrTSRun(run);
    const std::int32_t columns = charts.curveContinuous ? appInt("Run.CurveFitting.Columns.Continuous", 500)
                                                        : appInt("Run.CurveFitting.Columns.NonContinuous", 50);
    // The last index and not the count: 80 samples with room for 500 give 79. No samples give -1,
    // and the target stays empty.
    curveLastIndex_ = std::min(intParameter("data#train_Samples", run), columns) - 1;
    charts.target.clear();
    if (training && curveLastIndex_ >= 0) {
        // The parameter may promise more samples than the data set has, so its real rows limit the
        // index again.
        curveLastIndex_ = std::min(curveLastIndex_, training->Rows() - 1);
        // The target is the last column of the training set.
        const std::int32_t column = training->Columns() - 1;
        for (std::int32_t i = 0; i <= curveLastIndex_; ++i) charts.target.push_back(training->GetItem(column, i));
    }
    if (charts.curveContinuous) {
        double max = 0, min = 0;
        if (!charts.target.empty()) {
            max = *std::max_element(charts.target.begin(), charts.target.end());
            min = *std::min_element(charts.target.begin(), charts.target.end());
        }
        // Zero bounds are moved so that the axis has some height. Targets from 0 to 10 give -1 to
        // 10, and targets that are all 0 give -0.01 to 0.1.
        if (max == 0) max = 0.1;
        if (min == 0) min = -0.1 * max;
        if (min == max) {
            // A constant target of 5 gets the range 4.5 to 5.5.
            min *= 0.9;
            max *= 1.1;
            // A negative constant: 0.9 c lies above 1.1 c.
            if (min > max) std::swap(min, max);
        }
        // For targets from 0 to 10 the range is 11 after the step above, so the default margin is
        // 0.55 and the curve is drawn from -1.55 to 10.55.
        const double margin = appReal("Run.CurveFitting.Margin", 0.05) * (max - min);
        charts.targetMin = min;
        charts.targetMax = max;
        charts.curveMin = min - margin;
        charts.curveMax = max + margin;
    } else {
        charts.curveMin = charts.targetMin = appReal("Run.CurveFitting.MinValue.NonContinuous", -0.2);
        charts.curveMax = charts.targetMax = appReal("Run.CurveFitting.MaxValue.NonContinuous", 1.2);
    }
    // As long as the target, because UpdateCurveChart asks the engine for exactly as many values
    // as this array holds.
    charts.model.assign(charts.target.size(), 0.0);
    charts.modelReady = false;
    ++charts.setups;
}

void RunController::UpdateCurveChart()
{
    if (charts.model.empty()) return;
    Engines::exportsFor(RunAlgorithm).GetModelValues(0, static_cast<std::int32_t>(charts.model.size()) - 1,
                                                     charts.model.data());
    charts.modelReady = true;
}

void RunController::UpdateStatistics()
{
    // The figures must come from the engine that is running, which RunAlgorithm selects; Restore
    // takes it from the run.
    const auto& engine = Engines::exportsFor(RunAlgorithm);
    double average = 0;
    if (!charts.geneSizes.empty()) {
        engine.GetProgramSizes(static_cast<std::int32_t>(charts.geneSizes.size()), &average, charts.geneSizes.data());
        ShowProgramSizes(charts.geneSizes, average);
    }
    if (!charts.usage.empty()) {
        engine.GetBestUsage(charts.usage.data());
        std::int32_t used = 0, literals = 0;
        for (const auto u : charts.usage) {
            // Usage counts of 2, 0 and 3 mean 2 variables used and 5 literals.
            used += u != 0;
            literals += u;
        }
        lblVal[vUsedVariables] = std::to_string(used) + " ";
        lblVal[vLiterals] = std::to_string(literals) + " ";
    }
    UpdatePopulationCharts(false);
}

void RunController::BeforeResults()
{
    // The last generation's population, still the engine's: the charts of
    // every program's fitness and size stored with the run show it, whether
    // they showed during the run or not.
    UpdatePopulationCharts(true);
}

void RunController::UpdatePopulationCharts(bool hiddenToo)
{
    // Every program's fitness and size: at every report for the chart that
    // shows, and for both when the engine is about to free its population
    // (BeforeResults). Fetching the hidden chart's 2 x population values
    // at every report would cost the evolution for nothing anyone sees.
    const auto& engine = Engines::exportsFor(RunAlgorithm);
    if (!charts.allFitnesses.empty() && (hiddenToo || charts.left == 2)) {
        engine.GetAllFitnesses(static_cast<std::int32_t>(charts.allFitnesses.size()), charts.allFitnesses.data());
        charts.allFitnessesReady = true;
    }
    if (!charts.allSizes.empty() && (hiddenToo || charts.left == 1)) {
        engine.GetAllSizes(static_cast<std::int32_t>(charts.geneSizes.size()),
                           static_cast<std::int32_t>(charts.allSizes.size()), charts.allSizes.data());
        charts.allSizesReady = true;
    }
}

void RunController::ShowProgramSizes(const std::vector<std::int32_t>& sizes, double average)
{
    std::int32_t total = 0;
    for (const auto s : sizes) total += s;
    // UpdateStatistics passes this very array, which then needs no copy; ShowSeedCurve passes one
    // of its own.
    if (&sizes != &charts.geneSizes) charts.geneSizes = sizes;
    charts.totalSize = total;
    lblVal[vProgramSize] = std::to_string(total) + " ";
    // An average of -1 comes from ShowSeedCurve, where there is no population. The bars are
    // updated, but the size history gets no point.
    if (average != -1) {
        charts.bestSize.push_back(total);
        charts.averageSize.push_back(average);
    }
}

void RunController::ShowSeedCurve()
{
    if (!run_ || !run_->HasModels()) return;
    auto model = run_->RunModels()->CurrentModel();
    if (!model->IsReady()) return;
    std::vector<std::int32_t> sizes;
    model->GetModelGeneSize(sizes);
    ShowProgramSizes(sizes, -1);
    std::vector<double> outputs;
    model->GetModelResults(outputs);
    // Cut or filled with zeros to the number of target points, so both curves have the same
    // length.
    outputs.resize(charts.target.size(), 0.0);
    charts.model = outputs;
    charts.modelReady = true;
    ++charts.updates;
}

void RunController::ToggleLeftCharts(std::int32_t index)
{
    if (index < 0 || index > 2) return;
    charts.left = index;
    // A population chart shown while the engine reports shows this generation.
    if (inReport_) {
        try {
            UpdatePopulationCharts(false);
        } catch (const qlm::Error&) {
        }
    }
    paint(true);
    // A person's choice (not a command) is announced and stored.
    if (eventsSuspended_ > 0) return;
    // The three left charts have the consecutive menu numbers 1119 to 1121, which ProcessCommand
    // turns back into an index.
    if (SetMenuOptionItem) SetMenuOptionItem(1119 + index);
    NotifySettingsChanged();
}

void RunController::ToggleRightCharts(std::int32_t index)
{
    if (index < 0 || index > 1) return;
    charts.right = index;
    paint(true);
    if (eventsSuspended_ > 0) return;
    // The numbers run against the index here: chart 0 is 1090 and chart 1 is 1089.
    if (SetMenuOptionItem) SetMenuOptionItem(index == 0 ? 1090 : 1089);
    NotifySettingsChanged();
}

void RunController::AnnounceChartViews()
{
    // The host may answer a menu check by showing the Run view again, which
    // restores the panel and would announce the views once more, for ever.
    if (!SetMenuOptionItem || announcing_) return;
    announcing_ = true;
    try {
        if (charts.right == 0 || charts.right == 1) SetMenuOptionItem(charts.right == 0 ? 1090 : 1089);
        if (charts.left >= 0 && charts.left <= 2) SetMenuOptionItem(1119 + charts.left);
    } catch (...) {
        // Reset on the error path too, as a flag left on would silence all later announcements.
        announcing_ = false;
        throw;
    }
    announcing_ = false;
}

void RunController::setEventsSuspended(bool suspend) { InterfaceHelpers::UpdateSuspendCount(suspend, eventsSuspended_); }

void RunController::PanelHidden()
{
    if (waitForm_) WaitHelpers::CloseWaitForm(waitForm_);
}

void RunController::RelayMenuOption(std::int32_t commandId)
{
    if (SetMenuOptionItem) SetMenuOptionItem(commandId);
    NotifySettingsChanged();
}

void RunController::CategoryChanged()
{
    stopIndex_ = 3;
    charts.left = charts.right = 0;
    if (!run_ || !run_->Parameters()) return;
    auto& p = *run_->Parameters();
    // Written straight to the parameters, so that the next LoadBoundValues does not bring back the
    // choices made for the old category.
    for (const char* key : {"run_status#EvolveUntil", "run_status#LeftChartsSelection", "run_status#RightChartsSelection"})
        p.SetValueEx(key, typeOf(key), qlm::Variant(std::string(key) == "run_status#EvolveUntil" ? stopIndex_ : 0));
}

void RunController::ProcessCommand(std::int32_t commandId)
{
    switch (commandId) {
    case -13:
        if (run_) {
            StateHelper::ApplyRunState(run_);
            StateHelper::ShowRunStatus(run_, 1);
        }
        break;
    // A menu command starts what its button would, when its button is on.
    case 1065: Evolve(); break;
    case 1066:
        // The command is ignored while the button is off, as the menu may send it in any state.
        if (canOptimize_) Optimize();
        break;
    case 1067:
        if (canSimplify_) Simplify();
        break;
    case 1076: Stop(); break;
    case 1087:
        if (run_) {
            SetupBarCharts();
            if (run_->HasModels()) ShowSeedCurve();
            SaveBoundValues();
        }
        break;
    case 1089: case 1090: {
        // The menu itself sent this choice. Suspending keeps the toggle from announcing it back
        // and from storing it as a change made on the panel.
        ++eventsSuspended_;
        ToggleRightCharts(commandId == 1090 ? 0 : 1);
        --eventsSuspended_;
        break;
    }
    case 1119: case 1120: case 1121: {
        ++eventsSuspended_;
        ToggleLeftCharts(commandId - 1119);
        --eventsSuspended_;
        break;
    }
    default: break;
    }
}

}  // namespace TAL4BaseControl
