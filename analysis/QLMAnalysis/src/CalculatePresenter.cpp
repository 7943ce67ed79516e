// The calculation presenter: checks the bucket count, runs the steps of the
// calculation model in order inside one transaction and forwards every
// progress report and result to the view.
#include "QLMAnalysis/Presenters.h"

#include "UserNumber.h"

#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <cmath>

namespace QLMAnalysis {

namespace {

// Shown when CalculateModelValues returns crError, alone or with the model's last error on a
// second line.
constexpr const char* kProcessingError =
    "The processing cannot continue due to a calculation error. Please check the dataset for invalid entries.";

// Hands the presenter to a view that listens.
template <class View>
void wire(const std::shared_ptr<View>& view, const qlm::ObjectPtr& self)
{
    // A view that does not implement IListener is skipped without an error.
    if (auto* listener = dynamic_cast<IListener*>(view.get())) listener->SetListener(self);
}

}  // namespace

// The view is stored first because refuse talks to it. StartCalculation dereferences model_, which
// is assigned only once the data set check has passed.
void CalculatePresenter::Init(const std::shared_ptr<CalculateViewInter>& view, const qlm::ObjectPtr& pRun)
{
    view_ = view;
    // What keeps the calculation from starting is told here, in the user's
    // words; the presenter then stays unwired and nothing is calculated.
    const auto refuse = [&](const std::string& message) {
        view_->ShowError(message);
        view_->SetIdleMode();
    };
    const std::int32_t d = view_->GetDataSet();
    // The check applies only when pRun really is a Run; another object, or null, goes straight to
    // the model's own Init. Any number other than 2 gets the training set message.
    if (const auto run = std::dynamic_pointer_cast<TAL4objs::Run>(pRun); run && !run->GetDataSet(d))
        return refuse(d == 2 ? "This run has no testing set." : "This run has no training set.");
    auto model = std::make_shared<CalculateModel>();
    model_ = model;
    try {
        // A qlm::Error from here becomes a message in the view; other exceptions pass through to
        // the caller of Init.
        model->Init(pRun, d);
    } catch (const qlm::Error& e) {
        return refuse(e.description());
    }
    // shared_from_this needs a presenter already owned by a shared_ptr, so Init cannot be called
    // from a constructor or on a stack object. Wiring comes last, so a refused Init registers no
    // listener.
    const qlm::ObjectPtr self = std::static_pointer_cast<qlm::Object>(shared_from_this());
    wire(view_, self);
    model->SetListener(self);
}

void CalculatePresenter::Dispose()
{
    // The cast of an empty model_ gives null, so calling this before Init does nothing.
    if (auto disposable = std::dynamic_pointer_cast<CoreInterfaces::IDisposable>(model_)) disposable->Dispose();
}

// Turns the typed text into a whole number, or nullopt when it is unreadable or does not fit 32
// bits.
std::optional<std::int32_t> CalculatePresenter::BucketCount(const std::string& text)
{
    const auto value = readUserNumber(text);
    if (!value) return std::nullopt;
    const double rounded = qlm::roundHalfEven(*value);
    // The range is tested after rounding, because casting an out-of-range double is undefined
    // behaviour. The negated form also rejects NaN, for which both comparisons are false.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// Reads the view afresh on each call; unreadable text counts as 0.
std::int32_t CalculatePresenter::buckets() { return BucketCount(view_->GetBuckets()).value_or(0); }

void CalculatePresenter::StartCalculation()
{
    const std::int32_t n = model_->GetRowCount();
    if (const auto value = readUserNumber(view_->GetBuckets())) {
        // The upper limit is half the rows, compared as a fraction but written back as an integer.
        // With 15 rows, 8 exceeds 7.5 and becomes 7, while 7 stays. The minimum of 2 is tried only
        // when this cap did not apply.
        if (n / 2.0 < *value) {
            view_->SetBuckets(n / 2);
        } else if (const auto again = readUserNumber(view_->GetBuckets()); again && *again < 2) {
            view_->SetBuckets(2);
        }
    }
    // The text is read again since it may just have been replaced. An unreadable entry reaches
    // this check as it was typed.
    if (model_->BucketsValueIsValid(view_->GetBuckets())) {
        view_->SetCalculationMode();
        view_->ClearProperties();
        model_->SetCurrentModel(view_->GetModelId());
        // The result can be ignored: runSteps has already told the view about a failure, and idle
        // mode follows either way.
        runSteps(view_->GetDataSet());
    } else {
        view_->ShowBucketValueError(model_->GetLastError());
    }
    view_->SetIdleMode();
}

// Returns true only after the commit. A cancel or an error rolls back everything since
// BeginTransaction, so no partial set of steps is committed.
bool CalculatePresenter::runSteps(std::int32_t d)
{
    auto& m = *model_;
    // The way out for a cancel: no message is shown, and the view's properties are cleared because
    // earlier steps may already have sent it results.
    auto stopped = [&] {
        m.RollBack();
        view_->ClearProperties();
        return false;
    };
    try {
        m.BeginTransaction();
        const auto r = m.CalculateModelValues(view_->GetModelId(), d);
        if (r == crCancelled) return stopped();
        if (r == crError) {
            m.RollBack();
            // Read after the rollback, so RollBack in the model must leave the last error intact.
            const std::string detail = m.GetLastError();
            view_->ShowError(detail.empty() ? std::string(kProcessingError) : std::string(kProcessingError) + "\n" + detail);
            return false;
        }
        // Each step: crError fails the calculation with its message, a Stop
        // ends it.
        // The step's own message is followed by the cause the model kept.
        auto step = [&](CalculationResultEnum result, const std::string& message) {
            // A cause equal to the message is not repeated. The ROC and log odds steps rely on
            // this, as they pass the last error itself as their message.
            if (result == crError) {
                const std::string cause = m.GetLastError();
                // The number kStepFailed lets the handler below show this text without its general
                // prefix.
                qlm::raise(kStepFailed, kSource, cause.empty() || cause == message ? message : message + "\n" + cause);
            }
            // Any result other than crOK and crError counts as a stop.
            return result == crOK;
        };
        // Mind the argument order in these calls: log odds takes rows before buckets, gains and
        // lift take buckets before rows, and a swap of two integers would still compile.
        if (!step(m.CalculateDecile(view_->GetModelId(), d, buckets()), "Quantile calculation failed.")) return stopped();
        {
            // The result is held first so that GetLastError is read after the step has run; inside
            // one call the order of evaluating arguments is not fixed.
            const auto result = m.CalculateROC(view_->GetModelId(), d, m.GetRowCount());
            if (!step(result, result == crError ? m.GetLastError() : std::string())) return stopped();
        }
        if (!step(m.CalculateCutoffPoints(view_->GetModelId(), d, m.GetRowCount()), "Cutoff Points calculation failed."))
            return stopped();
        {
            const auto result = m.CalculateLogOdds(view_->GetModelId(), d, m.GetRowCount(), buckets());
            if (!step(result, result == crError ? m.GetLastError() : std::string())) return stopped();
        }
        if (!step(m.CalculateGainsChart(view_->GetModelId(), d, buckets(), m.GetRowCount()), "Gain calculation failed."))
            return stopped();
        if (!step(m.CalculateLift(view_->GetModelId(), d, buckets(), m.GetRowCount()), "Lift calculation failed."))
            return stopped();
        // The threshold and Youden value are fetched here, after the preceding steps, so moving
        // this step up could feed it different values.
        if (!step(m.CalculateConfusionMatrix(view_->GetModelId(), d, buckets(), m.GetOptimalThreshold(), m.GetYouden()),
                  "Confusion Matrix calculation failed."))
            return stopped();
        const std::int32_t id = view_->GetModelId();
        // Calculation errors counted by the model do not fail the run: the fitness is invalidated,
        // the count shown, and the results are still committed.
        if (m.HasCalculationErrors(id, d)) {
            view_->InvalidateModelFitness(id, d);
            view_->SetCalculationErrorsCount(m.GetCalculationErrors(id, d));
        } else {
            view_->SetCalculationErrorsCount(0);
        }
        m.Commit();
        return true;
    } catch (const qlm::Error& e) {
        // A throwing rollback is swallowed, otherwise it would replace the original error and the
        // user would never see that message.
        try {
            m.RollBack();
        } catch (...) {
        }
        view_->ShowError(e.number() == kStepFailed ? e.description() : "The calculation failed: " + e.description());
    } catch (const std::exception& e) {
        try {
            m.RollBack();
        } catch (...) {
        }
        view_->ShowError(std::string("The calculation failed: ") + e.what());
    }
    return false;
}

void CalculatePresenter::progress(const std::string& message, std::int32_t total, bool calculationMode)
{
    // The {0} stays in the text and only the total is appended: 500 records give "Processing ROC,
    // record {0} of 500".
    view_->SetCalculationMessage(message + std::to_string(total));
    if (calculationMode) view_->SetCalculationMode();
    view_->SetTotalRows(total);
}

void CalculatePresenter::CurrentModelChanged(const qlm::ObjectPtr& pModel) { view_->CurrentModelChanged(pModel); }
// Passes false because StartCalculation has already set calculation mode before this first step.
void CalculatePresenter::BeforeModelCalculation(std::int32_t n) { progress("Processing Model, record {0} of ", n, false); }
void CalculatePresenter::NotifyProgress(std::int32_t i, bool& pCancel)
{
    // Progress goes out first, then the user's Stop is read back through pCancel, which is
    // overwritten on each call.
    view_->NotifyProgress(i);
    pCancel = view_->GetUserCancelled();
}
void CalculatePresenter::CalculationCancelled() { view_->CalculationCancelled(); }
void CalculatePresenter::BeforeDecileCalculation(std::int32_t n) { progress("Processing Quantiles, bucket {0} of ", n, true); }
void CalculatePresenter::AfterDecileCalculation(std::int32_t rows, const VariantGrid& results)
{
    view_->SetDecileResults(rows, results);
}
void CalculatePresenter::DecileCalculationFailed()
{
    // This comes in addition to whatever runSteps reports if the quantile step then returns
    // crError.
    view_->ShowError("There was an error in the calculation of the Quantiles.");
    view_->SetIdleMode();
}
void CalculatePresenter::BeforeROCCalculation(std::int32_t n) { progress("Processing ROC, record {0} of ", n, true); }
void CalculatePresenter::AfterROCCalculation(std::int32_t, const DoubleGrid& results, double auc, std::int32_t id)
{
    view_->ShowROC(results, auc, id);
}
void CalculatePresenter::BeforeCutoffCalculation(std::int32_t n)
{
    progress("Processing Cutoff Points, record {0} of ", n, true);
}
void CalculatePresenter::AfterCutoffCalculation(std::int32_t, const DoubleGrid& results) { view_->ShowCutoffPoints(results); }
void CalculatePresenter::CalculationFinished() { view_->SetIdleMode(); }
void CalculatePresenter::DecileWeightedLinearRegressionChanged(double s, double i, double r, bool inv)
{
    view_->SetDecileWeightedLinearRegression(s, i, r, inv);
}
void CalculatePresenter::LogOddsWeightedLinearRegressionChanged(double s, double i, double r, bool inv)
{
    view_->SetLogOddsStats(s, i, r, inv);
}
void CalculatePresenter::AfterProbabilityCalculation(const DoubleGrid& results) { view_->SetProbabilities(results); }
void CalculatePresenter::AfterZeroOnesCalculation(const DoubleGrid& results) { view_->SetZeroOnes(results); }
void CalculatePresenter::BeforeGainsCalculation(std::int32_t n)
{
    progress("Processing Gains Chart, quantile {0} of ", n, true);
}
// Gains progress shares the cancel handling of the other steps.
void CalculatePresenter::NotifyProgressGains(std::int32_t i, bool& pCancel) { NotifyProgress(i, pCancel); }
void CalculatePresenter::AfterGainsCalculation(const VariantGrid& results, double& area, double& quality)
{
    view_->SetGainsChart(results, area, quality);
}
void CalculatePresenter::AfterLiftCalculation(const VariantGrid& results, const std::vector<double>& stats)
{
    view_->SetLiftChart(results, stats);
}
void CalculatePresenter::BeforeLiftCalculation(std::int32_t n) { progress("Processing Lift Chart, quantile {0} of ", n, true); }
void CalculatePresenter::AfterSlopeCalculation(const VariantGrid& values) { view_->ShowSlopeInterceptChart(values); }
void CalculatePresenter::AfterConfusionMatrixCalculation(const std::vector<std::int32_t>& a, const LongGrid& b,
                                                         const std::vector<std::int32_t>& c, const LongGrid& d)
{
    view_->SetConfusionMatrix(a, b, c, d);
}
void CalculatePresenter::AfterDecileStats(const VariantList& stats) { view_->SetDecileStats(stats); }
void CalculatePresenter::AfterROCStats(const VariantList& stats) { view_->SetROCStats(stats); }
void CalculatePresenter::AfterConfusionMatrixStats(const VariantList& stats, const VariantList& rocStats)
{
    view_->SetConfMatrixStats(stats, rocStats);
}

}  // namespace QLMAnalysis
