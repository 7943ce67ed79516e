// The calculation model: one connection to the run file, the evaluation of
// the chosen model through the engine into ModelDecileValues, and the steps
// of the analysis on request of its presenter.
#include "QLMAnalysis/Presenters.h"

#include "QLMAnalysis/Calculator.h"
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"
#include "UserNumber.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/NumberForm.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace QLMAnalysis {

namespace {

// Shown in place of the real message when an evaluation ends in an error whose own text is not
// meant for the user. CalculateModelValues lets only the kTargetNotBinary error through with its
// description.
constexpr const char* kCalculationError = "There was an error in the calculations. The results may be incorrect.";
// Error number that recodeTargets raises for a target without exactly two classes. Together with
// kSource it lets CalculateModelValues tell this error from whatever else comes out of the engine
// pass.
constexpr std::int32_t kTargetNotBinary = 5;
// The page cache of a calculation's transaction: room for the analysis
// tables of about a million records.
constexpr std::int64_t kCalculationCacheKiB = 256 * 1024;

// Listens to nothing: stands in while no presenter is wired.
class NullEvents final : public CalculateModelEvents {
public:
    void CurrentModelChanged(const qlm::ObjectPtr&) override {}
    void BeforeModelCalculation(std::int32_t) override {}
    // Leaves the cancel flag as the caller set it. The steps start it at false, so a calculation
    // without a presenter runs to its end.
    void NotifyProgress(std::int32_t, bool&) override {}
    void AfterModelCalculation() override {}
    void CalculationCancelled() override {}
    void BeforeDecileCalculation(std::int32_t) override {}
    void AfterDecileCalculation(std::int32_t, const VariantGrid&) override {}
    void DecileCalculationFailed() override {}
    void BeforeROCCalculation(std::int32_t) override {}
    void AfterROCCalculation(std::int32_t, const DoubleGrid&, double, std::int32_t) override {}
    void BeforeCutoffCalculation(std::int32_t) override {}
    void AfterCutoffCalculation(std::int32_t, const DoubleGrid&) override {}
    void CalculationFinished() override {}
    void DecileWeightedLinearRegressionChanged(double, double, double, bool) override {}
    void LogOddsWeightedLinearRegressionChanged(double, double, double, bool) override {}
    void AfterProbabilityCalculation(const DoubleGrid&) override {}
    void AfterZeroOnesCalculation(const DoubleGrid&) override {}
    void BeforeGainsCalculation(std::int32_t) override {}
    void NotifyProgressGains(std::int32_t, bool&) override {}
    void AfterGainsCalculation(const VariantGrid&, double&, double&) override {}
    void AfterLiftCalculation(const VariantGrid&, const std::vector<double>&) override {}
    void BeforeLiftCalculation(std::int32_t) override {}
    void AfterSlopeCalculation(const VariantGrid&) override {}
    void AfterConfusionMatrixCalculation(const std::vector<std::int32_t>&, const LongGrid&,
                                         const std::vector<std::int32_t>&, const LongGrid&) override
    {
    }
    void AfterDecileStats(const VariantList&) override {}
    void AfterROCStats(const VariantList&) override {}
    void AfterConfusionMatrixStats(const VariantList&, const VariantList&) override {}
};

std::string describe(const std::exception& e)
{
    // The project's own error carries its text in description(); other exceptions have only
    // what().
    if (const auto* error = dynamic_cast<const qlm::Error*>(&e)) return error->description();
    return e.what();
}

}  // namespace

// A bucket text read as the user types numbers, or in the fixed form.
std::optional<double> readUserNumber(const std::string& text)
{
    bool ok = false;
    // The user's locale goes first, so a text both readings accept takes the locale's meaning:
    // "1.234" is 1234 under a German locale. The fixed form is tried only when the locale rejects
    // the text or gives a value that is not finite.
    const double value = QLocale().toDouble(QString::fromStdString(text).trimmed(), &ok);
    if (ok && std::isfinite(value)) return value;
    const auto fixed = qlm::number::parse(text);
    if (fixed && std::isfinite(*fixed)) return fixed;
    return std::nullopt;
}

CalculateModel::CalculateModel() = default;

// An exception leaving a destructor ends the program, so a failure while closing the connection is
// swallowed here. Callers that want to see it call Dispose themselves first.
CalculateModel::~CalculateModel()
{
    try {
        Dispose();
    } catch (...) {
    }
}

// Turns the weak listener into a strong pointer, or into one shared NullEvents once the presenter
// is gone, so callers never test for null. The steps keep the result in a local, which also keeps
// the presenter alive until the step ends.
std::shared_ptr<CalculateModelEvents> CalculateModel::events() const
{
    if (auto listener = listener_.lock()) return listener;
    static const auto none = std::make_shared<NullEvents>();
    return none;
}

void CalculateModel::SetListener(const qlm::ObjectPtr& listener)
{
    // A null object, or one that does not implement CalculateModelEvents, is ignored and the
    // listener set before stays in place.
    if (auto events = std::dynamic_pointer_cast<CalculateModelEvents>(listener)) listener_ = events;
}

// Must succeed before any other step: it sets the run, the data set and the connection that the
// rest of the class uses without testing them. Calls made earlier would dereference null pointers.
void CalculateModel::Init(const qlm::ObjectPtr& pRun, std::int32_t pDataSet)
{
    run_ = qlm::require<TAL4objs::Run>(pRun, "Run");
    dataSet_ = qlm::require<TALInterfaces::IDataSet>(run_->GetDataSet(pDataSet), "IDataSet");
    rowCount_ = Helper::GetSampleCount(*run_, pDataSet);
    if (rowCount_ < 0) rowCount_ = 0;
    // Nothing is sized beyond the set's records: a damaged or hand-edited
    // file can name a billion samples (the engine then refuses to score them).
    rowCount_ = std::min(rowCount_, dataSet_->Rows());
    // The column index equal to the terminal count is the one Notify reads each record's target
    // from.
    targetColumn_ = dataSet_->TerminalCount();
    modelValues_.assign(static_cast<std::size_t>(rowCount_), 0.0);
    connection_ = Vellumdb::createConnection();
    if (!connection_->Open(run_->Path())) {
        // Dropped before raising, so that a later Dispose does not try to roll back or close a
        // connection that never opened.
        connection_.reset();
        qlm::raise(53, kSource, "The run file could not be opened for the analysis: " + qlm::outsideText(run_->Path()));
    }
    // The ranking, the fits and the random points are working tables of
    // the calculation: they stay in memory.
    connection_->Execute("PRAGMA temp_store = MEMORY");
    // Creates the analysis tables before a step can query them. CalculateModelValues reads and
    // deletes from them first thing, even on a run file that has not been analysed before.
    AnalysisTables::Create(*connection_);
}

// The transaction holds every analysis table of the model and data set in
// the page cache (instead of SQLite's 2 MB, which the rewrites of 100,000
// records overflow again and again) and keeps the ROC area it computed.
void CalculateModel::BeginTransaction()
{
    // Only the outermost call saves the cache size. A nested call would save the enlarged value,
    // and endTransaction would then restore that instead of the connection's own setting.
    if (connection_->TransactionDepth() == 0) {
        cacheSize_ = Helper::ScalarInt(*connection_, "PRAGMA cache_size");
        // SQLite reads a negative cache_size as KiB and a positive one as pages. Here it becomes
        // -262144, which is 256 MiB whatever the page size. The saved value keeps its sign, so
        // restoring it also restores its unit.
        connection_->Execute("PRAGMA cache_size = -" + std::to_string(kCalculationCacheKiB));
    }
    connection_->BeginTransaction();
    if (!areas_) areas_ = std::make_unique<ROCHelpers::AUCMemo>();
    if (!ranking_) ranking_ = std::make_unique<DecileHelper::RankingScope>(*connection_);
}

// Runs after every commit and rollback but acts only once the depth is back to zero. Inner levels
// must leave the memo, the ranking and the large cache in place for the steps still running in the
// outer transaction.
void CalculateModel::endTransaction()
{
    if (connection_->TransactionDepth() > 0) return;
    areas_.reset();
    ranking_.reset();
    connection_->Execute("PRAGMA cache_size = " + std::to_string(cacheSize_));
}

void CalculateModel::Commit()
{
    // Depth 1 means that this commit ends the outermost transaction. Bucket assignments still
    // pending must be written before it, so that they are stored with the rest. If writing them
    // raises, nothing has been committed and the transaction is still open for RollBack.
    if (connection_->TransactionDepth() == 1) DecileHelper::WritePendingBuckets(*connection_);
    connection_->Commit();
    endTransaction();
}

void CalculateModel::RollBack()
{
    // Does nothing without a connection or an open transaction, so an error path may call it
    // without knowing how far the calculation got.
    if (connection_ && connection_->TransactionDepth() > 0) {
        connection_->Rollback();
        endTransaction();
    }
}

void CalculateModel::SetCurrentModel(std::int32_t pModelId)
{
    const auto models = run_->RunModels();
    if (models) {
        // The collection counts from 1. An id that is not found leaves the current model
        // unchanged, and the listener is still told which model is current, or null when the run
        // has no models.
        for (std::int32_t i = 1; i <= models->count(); ++i) {
            if (models->Item(qlm::Variant(i))->Id() == pModelId) {
                models->SetModelCurrent(i);
                break;
            }
        }
    }
    events()->CurrentModelChanged(models ? qlm::ObjectPtr(models->CurrentModel()) : nullptr);
}

bool CalculateModel::BucketsValueIsValid(const std::string& pBucketsData)
{
    lastError_.clear();
    try {
        if (QString::fromStdString(pBucketsData).trimmed().isEmpty()) {
            lastError_ = "The Buckets' value cannot be empty.";
            return false;
        }
        const auto value = readUserNumber(pBucketsData);
        if (!value) {
            lastError_ = "The Buckets' value must be a number.";
            return false;
        }
        if (*value < 2) {
            lastError_ = "The Buckets' value must be at least 2.";
            return false;
        }
        // Each bucket needs two records on average. With 101 records the limit is 50.5, so 50
        // passes and 51 is refused. The division by 2.0 keeps the half that an integer division
        // would lose.
        if (GetRowCount() / 2.0 < *value) {
            lastError_ = "The Buckets' value must be at most half the number of records in the dataset.";
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::string CalculateModel::GetLastError()
{
    // Hands the message over once: the swap empties lastError_, so a second call answers an empty
    // string and an old message cannot be shown for a later failure.
    std::string error;
    error.swap(lastError_);
    return error;
}

// analysedCount_ stays at -1 until checkTwoClasses has found two classes. Until then the count is
// that of the whole data set, and it can shrink afterwards when records failed to evaluate.
std::int32_t CalculateModel::GetRowCount() { return analysedCount_ >= 0 ? analysedCount_ : rowCount_; }

bool CalculateModel::checkTwoClasses(std::int32_t model, std::int32_t dataSet, bool recoded)
{
    // The classes and the count of the analysed rows in one pass. Targets
    // just recoded are 0, 1 or NULL: the classes are then told by their sum
    // and count, without SQLite's set of distinct values.
    std::int32_t classes = 0, analysed = 0;
    if (recoded && recodedClasses_) {
        std::tie(classes, analysed) = *recodedClasses_;
    } else {
        // The recoded form adds two comparisons. Targets 0, 1, 1 give sum 2 and count 3, so both
        // "2 > 0" and "2 < 3" hold and the answer is 2. Three ones give 1 + 0, three zeros 0 + 1.
        // COUNT(*) also counts analysed rows whose target is NULL, while COUNT(TargetValue) leaves
        // them out.
        auto reader = connection_->ExecuteReader(
            recoded ? "SELECT (SUM(TargetValue) > 0) + (SUM(TargetValue) < COUNT(TargetValue)), COUNT(*) FROM "
                      "ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0"
                    : "SELECT COUNT(DISTINCT TargetValue), COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 AND "
                      "DataSet = ?2 AND CalculationError = 0",
            detail::key(model, dataSet));
        detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
            classes = detail::columnInt(row, 0);
            analysed = detail::columnInt(row, 1);
        });
    }
    // The answer from recodeTargets serves one check only. Kept longer, it could be taken for the
    // classes of another model or data set.
    recodedClasses_.reset();
    if (classes == 2) {
        analysedCount_ = analysed;
        return true;
    }
    if (analysed == 0) {
        // Records that all failed: the model is the cause, not the target.
        std::int32_t failed = 0;
        auto all = connection_->ExecuteReader(
            "SELECT COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2", detail::key(model, dataSet));
        detail::eachRow(*all, [&](const Vellumdb::IRowReader& row) { failed = detail::columnInt(row, 0); });
        if (failed > 0) {
            lastError_ = "The model gives no value on any record of the data set.";
            return false;
        }
    }
    lastError_ = "The target of the data set must hold exactly two classes; the records analysed hold " +
                 std::to_string(classes) + ".";
    return false;
}

void CalculateModel::countTarget(const qlm::Variant& target)
{
    // Once the count is given up it stays so until CalculateModelValues starts the next
    // evaluation, since the values passed over in between would be missing from it.
    if (!targetsCounted_) return;
    double value = 0;
    switch (target.type()) {
    case qlm::VarType::Empty:
    case qlm::VarType::Null: return;  // stored as NULL, no class
    case qlm::VarType::Int16:
    case qlm::VarType::Int32:
    case qlm::VarType::Double: value = target.toDouble(); break;
    default: targetsCounted_ = false; return;  // SQLite's affinity decides
    }
    // Stored numbers are equal exactly when their doubles are (a whole one
    // is stored as an integer, compared exactly).
    if (!std::isfinite(value)) {
        // A value that is not finite need not be stored as it stands (SQLite turns NaN into NULL),
        // so the classes can no longer be told from the values seen here.
        targetsCounted_ = false;
        return;
    }
    // A linear search is enough: the list holds at most two values whenever this line is reached,
    // because a third one ends the counting below.
    if (std::find(targetClasses_.begin(), targetClasses_.end(), value) != targetClasses_.end()) return;
    targetClasses_.push_back(value);
    // Two classes can be vouched for here, more cannot. With targets 0, 1, 2 the third value ends
    // the counting, and recodeTargets asks SQLite for the exact number, which its error message
    // names.
    if (targetClasses_.size() > 2) targetsCounted_ = false;  // the exact count from SQLite
}

// Turns the two target values into 0 for the smaller and 1 for the larger. It reads the stored
// rows, so the batch must have been flushed before. The number of classes is judged over all
// records, including those whose evaluation failed; checkTwoClasses later judges the analysed rows
// alone.
void CalculateModel::recodeTargets()
{
    const auto key = detail::key(currentModel_, currentDataSet_);
    // The classes and the two values in one pass, and what checkTwoClasses
    // asks of the analysed rows (their classes, told by the targets' sum and
    // count, and their number), which hold for the recoded targets when no
    // record changes.
    std::int32_t classes = 0, analysedClasses = 0, analysed = 0;
    double low = 0, high = 0;
    recodedClasses_.reset();
    const std::string analysedTarget = "CASE WHEN CalculationError = 0 THEN TargetValue END";
    const bool counted = targetsCounted_;
    auto reader = connection_->ExecuteReader(
        "SELECT " + std::string(counted ? "NULL" : "COUNT(DISTINCT TargetValue)") +
            ", MIN(TargetValue), MAX(TargetValue), (SUM(" + analysedTarget +
            ") > 0) + (SUM(" + analysedTarget + ") < COUNT(" + analysedTarget +
            ")), SUM(CASE WHEN CalculationError = 0 THEN 1 ELSE 0 END) FROM ModelDecileValues WHERE ModelId = ?1 AND "
            "DataSet = ?2",
        key);
    detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
        // When every target could be counted in memory the statement selects NULL in this column,
        // which spares SQLite its set of distinct values. The size of targetClasses_ is then the
        // answer.
        classes = counted ? static_cast<std::int32_t>(targetClasses_.size()) : detail::columnInt(row, 0);
        low = detail::columnDouble(row, 1);
        high = detail::columnDouble(row, 2);
        analysedClasses = detail::columnInt(row, 3);
        analysed = detail::columnInt(row, 4);
    });
    // Raised from within the engine pass, through CalculationStoppped, and caught in
    // CalculateModelValues. status_ is still crError at this point, so the evaluation counts as
    // failed.
    if (classes != 2)
        qlm::raise(kTargetNotBinary, kSource,
                   "The target of the data set must hold exactly two classes; it holds " + std::to_string(classes) +
                       (classes == 1 ? " value." : " distinct values."));
    // Only the records whose class changes are rewritten: none when the
    // classes are 0 and 1 already.
    if (low == 0 && high == 1) {
        // No row changes, so the sums just read hold for the final targets and checkTwoClasses can
        // skip its query. When rows are rewritten below, recodedClasses_ stays empty and the query
        // runs.
        recodedClasses_.emplace(analysedClasses, analysed);
        return;
    }
    // One statement is needed because the old and new values can overlap. For classes 1 and 2, the
    // 2s become 1 and the 1s become 0, both judged by the old value; two updates in a row would
    // turn the fresh 1s into 0 as well. For classes -1 and 1 only the -1 rows are written. A NULL
    // target fails the comparison and stays NULL.
    connection_->Execute("UPDATE ModelDecileValues SET TargetValue = CASE WHEN TargetValue = ?3 THEN 1 WHEN "
                         "TargetValue = ?4 THEN 0 ELSE TargetValue END WHERE ModelId = ?1 AND DataSet = ?2 AND "
                         "TargetValue <> CASE WHEN TargetValue = ?3 THEN 1 WHEN TargetValue = ?4 THEN 0 ELSE "
                         "TargetValue END",
                         {qlm::Variant(currentModel_), qlm::Variant(currentDataSet_), qlm::Variant(high),
                          qlm::Variant(low)});
}

// Reuses stored values when they are complete for the data set. Otherwise it clears them, lets the
// engine report each record to Notify and the end to CalculationStoppped, and reads the outcome
// from status_. It deletes and inserts many rows, so it belongs inside the transaction that
// BeginTransaction opens.
CalculationResultEnum CalculateModel::CalculateModelValues(std::int32_t pModelId, std::int32_t pDataSet)
{
    try {
        currentModel_ = pModelId;
        currentDataSet_ = pDataSet;
        // Stored values skip the engine pass and its progress events. The two classes are still
        // checked, since that check also sets the analysed count the later steps work with.
        if (Helper::ModelValuesComplete(*connection_, pModelId, pDataSet, rowCount_)) {
            if (!checkTwoClasses(pModelId, pDataSet)) return crError;
            return crOK;
        }
        events()->BeforeModelCalculation(rowCount_);
        const auto key = detail::key(pModelId, pDataSet);
        connection_->Execute("DELETE FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2", key);
        connection_->Execute("DELETE FROM ModelROCValues WHERE ModelId = ?1 AND DataSet = ?2", key);
        // The remembered area and ranking describe the rows just deleted. Left in place, later
        // steps would work from the old model values.
        ROCHelpers::ForgetAUC(*connection_, pModelId, pDataSet);
        DecileHelper::ForgetRanking(*connection_);
        connection_->Execute("DELETE FROM ModelDecileTable WHERE ModelId = ?1 AND DataSet = ?2", key);
        lastError_.clear();
        cancelled_ = false;
        // Failure is assumed until CalculationStoppped says otherwise, so an engine pass that
        // returns without reporting its end is treated as an error.
        status_ = crError;
        notified_ = 0;
        seen_.assign(static_cast<std::size_t>(rowCount_), 0);
        targetClasses_.clear();
        targetsCounted_ = true;
        // Six columns make a row, and the second and third (ModelId and DataSet) are the same for
        // all of them. They are given once here, so Notify adds only the record, the target, the
        // value and the error flag.
        insert_ = std::make_unique<detail::RowBatch>(
            *connection_,
            "INSERT INTO ModelDecileValues (RecordId, ModelId, DataSet, TargetValue, ModelValue, CalculationError) "
            "VALUES ",
            6, std::vector<std::pair<int, qlm::Variant>>{{2, qlm::Variant(currentModel_)}, {3, qlm::Variant(currentDataSet_)}});
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
    bool failed = false;
    try {
        // The calculator is given this model as the receiver of its callbacks. Release below must
        // follow on every path, which is why the exceptions are caught here and not passed on.
        Calculator::Init(this);
        Calculator::Calculate(*run_, pDataSet);
    } catch (const qlm::Error& e) {
        failed = true;
        lastError_ = e.number() == kTargetNotBinary && e.source() == kSource ? e.description() : kCalculationError;
    } catch (...) {
        failed = true;
        lastError_ = kCalculationError;
    }
    Calculator::Release();
    // Ends the evaluation: from here on Notify refuses a record. The rows were already written by
    // the flush in CalculationStoppped.
    insert_.reset();
    if (failed || status_ == crError) {
        if (lastError_.empty()) lastError_ = kCalculationError;
        return crError;
    }
    if (status_ == crOK) {
        try {
            DecileHelper::SetFreshValues(*connection_, pModelId, pDataSet);
            // The flag says that the targets were recoded in this pass, so the cheaper 0/1 test
            // applies. A model that fails on all records of one class is caught here, although the
            // target itself holds two classes.
            if (!checkTwoClasses(pModelId, pDataSet, true)) return crError;
        } catch (const std::exception& e) {
            lastError_ = describe(e);
            return crError;
        }
    }
    return status_;
}

// Called by the engine for each record of a running evaluation. It stores the value with its
// target, then asks the listener whether to go on. Indexes start at 0, and errors are raised to
// the engine pass, where CalculateModelValues catches them.
void CalculateModel::Notify(std::int32_t pCurrentItem, double& pValue, std::int32_t pIsError, std::int32_t& pCancel)
{
    if (!insert_) qlm::raise(5, kSource, "No model evaluation is running.");
    // Refuses an index outside the set and a record reported twice. With 100 records the valid
    // indexes are 0 to 99. Because duplicates are refused, notified_ equal to rowCount_ later
    // proves that every record arrived exactly once.
    if (pCurrentItem < 0 || static_cast<std::size_t>(pCurrentItem) >= seen_.size() ||
        seen_[static_cast<std::size_t>(pCurrentItem)])
        qlm::raise(9, kSource,
                   "The engine reported record " + std::to_string(pCurrentItem) + " of a data set of " +
                       std::to_string(rowCount_) + " records.");
    seen_[static_cast<std::size_t>(pCurrentItem)] = 1;
    ++notified_;
    // NaN and infinity count as calculation errors even when the engine reports none. The record
    // is stored with value 0 and the error flag set, so the table stays complete while the
    // analysis queries leave the row out.
    const bool error = pIsError == 1 || !std::isfinite(pValue);
    const double value = error ? 0.0 : pValue;
    modelValues_[static_cast<std::size_t>(pCurrentItem)] = value;
    const auto target = dataSet_->GetItem(targetColumn_, pCurrentItem);
    // Must see the same target that is inserted on the next line: recodeTargets relies on the
    // classes counted here being those in the table.
    countTarget(target);
    insert_->add({pCurrentItem, target, value, error ? 1 : 0});
    bool cancel = false;
    events()->NotifyProgress(pCurrentItem, cancel);
    if (cancel) {
        pCancel = CFALSE;
        // Remembered separately because the engine may still report status 0 at its end.
        // CalculationStoppped then takes the run as cancelled and not as finished.
        cancelled_ = true;
    }
}

void CalculateModel::CalculationStoppped(std::int32_t pStatus)
{
    // The records evaluated so far are all in the table, however the pass ended.
    if (insert_) insert_->flush();
    if ((pStatus == 0 && cancelled_) || pStatus == 1) {
        events()->CalculationCancelled();
        status_ = crCancelled;
    } else if (pStatus == 0) {
        // A pass that ends normally but skipped records would leave an incomplete table, so it
        // counts as an error and the targets are not recoded.
        if (notified_ != rowCount_) {
            lastError_ = "The engine evaluated " + std::to_string(notified_) + " records of a data set of " +
                         std::to_string(rowCount_) + ".";
            status_ = crError;
            return;
        }
        // Comes before the listener is told and before status_ becomes crOK. If the target is not
        // binary this raises, and the evaluation ends as an error without an AfterModelCalculation
        // event.
        recodeTargets();
        events()->AfterModelCalculation();
        status_ = crOK;
    } else {
        lastError_ = kCalculationError;
        status_ = crError;
    }
}

// Splits the ranked records into buckets, builds the decile table and fits the line through the
// bucket values. It must run before the gains and lift steps, which read the ModelDecileTable rows
// written here.
CalculationResultEnum CalculateModel::CalculateDecile(std::int32_t pModelId, std::int32_t pDataSet,
                                                      std::int32_t pBuckets)
{
    const auto listener = events();
    try {
        auto& conn = *connection_;
        const auto assigned = DecileHelper::AssignBuckets(conn, *listener, pModelId, pDataSet, pBuckets, GetRowCount());
        if (assigned == crCancelled) {
            listener->CalculationCancelled();
            return crCancelled;
        }
        if (assigned != crOK) {
            // The buckets are made of the records without calculation errors.
            const std::int32_t analysed = Helper::AnalysedCount(conn, pModelId, pDataSet);
            // Explains the common cause: 10 buckets with only 8 analysed records cannot be filled.
            // The count is taken from the table, so records with calculation errors do not help to
            // reach it.
            if (analysed < pBuckets)
                lastError_ = std::to_string(pBuckets) + " buckets need at least " + std::to_string(pBuckets) +
                             " records without calculation errors; the model has " + std::to_string(analysed) +
                             " on this data set. Choose fewer buckets.";
            return crError;
        }
        VariantGrid results;
        bool laplace = false;
        DecileHelper::LoadQuantileTable(conn, pModelId, pDataSet, pBuckets, laplace, results);
        // The order matters from here on. The grid is completed with its cumulative and log odds
        // columns first, then stored, and only then are the statistics calculated, because that
        // call is given the model and data set but not the grid.
        DecileHelper::AddCumulativeColumns(results);
        DecileHelper::SetBucketLogOdds(conn, results, pModelId, pDataSet, laplace);
        DecileHelper::FillDecileTable(conn, pModelId, pDataSet, results);
        DecileHelper::CalculateDecileStats(conn, *listener, pModelId, pDataSet);
        const bool inverted = DecileHelper::IsInvertedBySpread(conn, pModelId, pDataSet, pBuckets);
        double slope = 0, intercept = 0;
        WeightedLinearRegressionHelper::CalculateFromQuantiles(conn, pModelId, pDataSet, GetRowCount(), inverted, slope,
                                                               intercept);
        // The fit is measured on the grid in memory, while the slope and intercept come from the
        // stored rows. Both use the same inversion flag, so they describe the line in the same
        // direction.
        const double rSquare = DecileHelper::GetDecileRSquare(results, inverted);
        listener->DecileWeightedLinearRegressionChanged(slope, intercept, rSquare, inverted);
        listener->AfterDecileCalculation(0, results);
        return crOK;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        listener->DecileCalculationFailed();
        return crError;
    }
}

CalculationResultEnum CalculateModel::CalculateROC(std::int32_t pModelId, std::int32_t pDataSet,
                                                   std::int32_t pRowCount)
{
    const ROCHelpers::AUCMemo memo;
    const auto listener = events();
    // Records how far the step got, so the handler can name the part that failed. A failure before
    // the choice between loading and creating keeps its own text; later ones get a fixed message.
    enum class Phase { None, Load, Create, Stats } phase = Phase::None;
    try {
        auto& conn = *connection_;
        CalculationResultEnum result;
        // Stored points are loaded when they exist for this row count and created otherwise.
        // CalculateModelValues deletes them with the old model values, so points of an earlier
        // evaluation are not taken up again.
        if (ROCHelpers::ROCValuesExist(conn, pModelId, pDataSet, pRowCount)) {
            phase = Phase::Load;
            result = ROCHelpers::LoadROC(conn, *listener, pModelId, pDataSet, pRowCount);
        } else {
            phase = Phase::Create;
            result = ROCHelpers::CreateROC(conn, *listener, pModelId, pDataSet, pRowCount);
        }
        if (result != crOK) return result;
        phase = Phase::Stats;
        // Fills optimalThreshold_ and youden_, which the getters hand out and which
        // CalculateConfusionMatrix takes as arguments. The ROC step therefore has to come before
        // the confusion matrix.
        ROCHelpers::CalculateROCStats(conn, *listener, pModelId, pDataSet, pRowCount, optimalThreshold_, youden_);
        return crOK;
    } catch (const std::exception& e) {
        switch (phase) {
        case Phase::None: lastError_ = describe(e); break;
        case Phase::Load: lastError_ = "Error loading the ROC values from the Run. Reset the run and try again."; break;
        case Phase::Create: lastError_ = "Error creating the ROC."; break;
        case Phase::Stats: lastError_ = "Error creating the stats for the ROC."; break;
        }
        return crError;
    }
}

CalculationResultEnum CalculateModel::CalculateCutoffPoints(std::int32_t pModelId, std::int32_t pDataSet,
                                                            std::int32_t pRowCount)
{
    const auto listener = events();
    try {
        // One row for each point: the model value, then TPR, TNR, FPR and FNR. The points are
        // written from row 0 upward, and n ends as the number of rows in use, which may be below
        // pRowCount.
        DoubleGrid results(0, pRowCount, 5);
        listener->BeforeCutoffCalculation(pRowCount);
        // Ascending model values. ROC values written from the ranking lie in
        // descending order of the model value, each tie group's points
        // together and alike: read backwards, they are the same rows as
        // sorted, without the sort.
        // Their points' records are then the ranking's, rank by rank, which
        // holds the model values too: the point of Id first + k is the
        // record of rank k + 1 (a point whose record is another is left
        // out, as a join on both would leave it).
        const auto first = ROCHelpers::ConsecutiveFirstId(*connection_, pModelId, pDataSet);
        const std::vector<DecileHelper::RankedRecord>* ranked = nullptr;
        std::string sql = "SELECT v.ModelValue, TPR, TNR, FPR, FNR FROM ModelROCValuesWithStats r INNER JOIN "
                          "ModelDecileValues v ON r.ModelDecileValuesId = v.Id WHERE r.ModelId = ?1 AND r.DataSet = ?2 "
                          "ORDER BY v.ModelValue, v.Id";
        Vellumdb::Params params = detail::key(pModelId, pDataSet);
        // The quickest source available is chosen. Consecutive Ids allow a lookup in the ranking
        // in memory: with first = 501, Id 503 gives k = 2, the record of rank 3. Without them the
        // ranking table is joined by rank, and without a ranked ROC the statement above sorts by
        // model value.
        if (DecileHelper::ROCRanked(*connection_, pModelId, pDataSet) && first) {
            ranked = &DecileHelper::RankedRecords(*connection_, pModelId, pDataSet);
            sql = "SELECT CAST(r.Id - ?3 AS INTEGER), r.ModelDecileValuesId, TPR, TNR, FPR, FNR FROM ModelROCValuesWithStats r WHERE "
                  "r.ModelId = ?1 AND r.DataSet = ?2 ORDER BY r.Id DESC";
            // Bound as a double, so the subtraction in the statement gives a real number; the CAST
            // there turns the offset back into an integer for GetInt64At.
            params.emplace_back(static_cast<double>(*first));
        } else if (DecileHelper::ROCRanked(*connection_, pModelId, pDataSet)) {
            sql = "SELECT o.ModelValue, TPR, TNR, FPR, FNR FROM ModelROCValuesWithStats r INNER JOIN temp.BucketOrder o "
                  "ON o.Rank = r.Id - (SELECT MIN(Id) FROM ModelROCValues WHERE ModelId = ?1 AND DataSet = ?2) + 1 AND "
                  "o.RowId = r.ModelDecileValuesId WHERE r.ModelId = ?1 AND r.DataSet = ?2 ORDER BY r.Id DESC";
        }
        std::int32_t n = 0;
        bool cancel = false;
        // The points this transaction's ROC step wrote from the ranking are
        // the ranked records' with the rates it wrote: read backwards, they
        // are the rows the statement answers.
        const auto* rates = ranked ? ROCHelpers::WrittenRates(*connection_, pModelId, pDataSet) : nullptr;
        // The rates are used only when they match the ranking one to one and fit the grid.
        // Otherwise the statement is run and each point is checked against its record.
        if (rates && rates->size() == ranked->size() && static_cast<std::int64_t>(rates->size()) <= pRowCount) {
            // Counts down from the last index to 0, and an empty list does not enter the loop.
            // With three points, k = 2 fills row 0 and k = 0 fills row 2, which turns the
            // descending ranking into ascending model values.
            for (std::size_t k = rates->size(); k-- > 0 && !cancel;) {
                results.at(n, 0) = (*ranked)[k].modelValue;
                for (int c = 1; c < 5; ++c) results.at(n, c) = (*rates)[k][static_cast<std::size_t>(c - 1)];
                ++n;
                listener->NotifyProgress(n, cancel);
            }
            if (cancel) {
                listener->CalculationCancelled();
                return crCancelled;
            }
            listener->AfterCutoffCalculation(n, results);
            return crOK;
        }
        auto reader = connection_->ExecuteReader(sql, params);
        try {
            while (reader->Read()) {
                if (ranked) {
                    const std::int64_t k = reader->GetInt64At(0);
                    if (k < 0 || static_cast<std::size_t>(k) >= ranked->size() ||
                        (*ranked)[static_cast<std::size_t>(k)].id != reader->GetInt64At(1))
                        continue;
                    results.at(n, 0) = (*ranked)[static_cast<std::size_t>(k)].modelValue;
                    // The columns are one further on than in the other statements, because the
                    // offset and the record id come first: c = 1 reads column 2, the TPR.
                    for (int c = 1; c < 5; ++c) results.at(n, c) = detail::columnDouble(*reader, c + 1);
                } else {
                    for (int c = 0; c < 5; ++c) results.at(n, c) = detail::columnDouble(*reader, c);
                }
                ++n;
                listener->NotifyProgress(n, cancel);
                if (cancel) break;
            }
        } catch (...) {
            // Closes the reader before the error travels on, so that no open statement stands in
            // the way of the rollback that follows a failed step.
            reader->Close();
            throw;
        }
        reader->Close();
        if (cancel) {
            listener->CalculationCancelled();
            return crCancelled;
        }
        listener->AfterCutoffCalculation(n, results);
        return crOK;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
}

// Fits the logistic line on the single records and turns it into probabilities and log odds for
// each bucket. The direction comes from the ROC area here, while CalculateDecile takes it from the
// spread of the buckets, so the two steps decide it independently.
CalculationResultEnum CalculateModel::CalculateLogOdds(std::int32_t pModelId, std::int32_t pDataSet,
                                                       std::int32_t pRowCount, std::int32_t pBuckets)
{
    const ROCHelpers::AUCMemo memo;
    const auto listener = events();
    try {
        auto& conn = *connection_;
        const bool inverted = DecileHelper::IsInvertedByAUC(conn, pModelId, pDataSet);
        double slope = 0, intercept = 0;
        WeightedLinearRegressionHelper::CalculateFromValues(conn, pModelId, pDataSet, pRowCount, inverted, slope,
                                                            intercept);
        LogOddsHelper::CalculateProbability(conn, *listener, pModelId, pDataSet, pRowCount, slope, intercept);
        // Starts at -1, a value outside the range from 0 to 1, before GetLogOddsResults receives
        // it by reference.
        double rSquare = -1;
        LogOddsHelper::GetLogOddsResults(conn, *listener, pModelId, pDataSet, slope, intercept, pBuckets, rSquare);
        listener->LogOddsWeightedLinearRegressionChanged(slope, intercept, rSquare, inverted);
        return crOK;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
}

CalculationResultEnum CalculateModel::CalculateGainsChart(std::int32_t pModelId, std::int32_t pDataSet,
                                                          std::int32_t pBuckets, std::int32_t pRowCount)
{
    const auto listener = events();
    try {
        // Row 0 is the starting point of the curves, with all columns 0, and rows 1 to pBuckets
        // hold the buckets. The table must therefore not hold more than pBuckets rows for this
        // model and data set.
        VariantGrid results(0, pBuckets + 1, 14);
        for (int c = 0; c < 14; ++c) results.at(0, c) = qlm::Variant(0);
        listener->BeforeGainsCalculation(pBuckets);
        auto reader = connection_->ExecuteReader(
            "SELECT m.Bucket, ScoreHigh, ScoreLow, RecordCount, PositiveCases, PositiveCasesPercent, v.Lift, "
            "PositiveCasesCumulative, PositiveCasesCumulativePercent, 100.0 * PositiveCasesCumulative / (SELECT "
            "MAX(PositiveCasesCumulative) FROM ModelDecileTable WHERE ModelId = m.ModelId AND DataSet = m.DataSet) AS "
            "Gain, v.CumulLift FROM ModelDecileTable m INNER JOIN LiftView v ON m.ModelId = v.ModelId AND m.DataSet = "
            "v.DataSet AND m.Bucket = v.Bucket WHERE m.ModelId = ?1 AND m.DataSet = ?2 ORDER BY m.Bucket",
            detail::key(pModelId, pDataSet));
        std::int32_t j = 1;
        double cumulative = 0;
        bool cancel = false;
        try {
            while (reader->Read()) {
                listener->NotifyProgress(j, cancel);
                if (cancel) break;
                using detail::columnDouble;
                using detail::columnInt;
                results.at(j, gcBucket) = qlm::Variant(columnInt(*reader, 0));
                results.at(j, gcScoreHigh) = qlm::Variant(columnDouble(*reader, 1));
                results.at(j, gcScoreLow) = qlm::Variant(columnDouble(*reader, 2));
                results.at(j, gcTP) = qlm::Variant(columnInt(*reader, 4));
                // Stored as a percentage but passed on as a fraction, so 25 becomes 0.25. The gain
                // and the cumulative share of cases in the same row stay percentages.
                results.at(j, gcTPPerc) = qlm::Variant(columnDouble(*reader, 5) / 100);
                results.at(j, gcLift) = qlm::Variant(columnDouble(*reader, 6));
                results.at(j, gcTPCumulative) = qlm::Variant(columnInt(*reader, 7));
                cumulative += columnDouble(*reader, 3);
                // With 1000 records in buckets of 100, the third bucket brings cumulative to 300
                // and this column to 30 percent. If 120 positives were found so far, the next
                // column is 120 / 300 = 0.4.
                results.at(j, gcCumTotalCases) = qlm::Variant(cumulative * 100 / pRowCount);
                results.at(j, gcTPCumulativePerc) = qlm::Variant(columnDouble(*reader, 7) / cumulative);
                results.at(j, gcGain) = qlm::Variant(columnDouble(*reader, 9));
                results.at(j, gcLiftCumulative) = qlm::Variant(columnDouble(*reader, 10));
                ++j;
            }
        } catch (...) {
            reader->Close();
            throw;
        }
        reader->Close();
        LiftGainsHelper::FillCountPerBucket(*connection_, pModelId, pDataSet, results);
        double area = 0, quality = 0;
        LiftGainsHelper::GetGainsArea(results, area, quality);
        // Tested after the reader is closed. A cancelled step reports the cancel and does not hand
        // the partly filled grid to the listener.
        if (cancel) {
            listener->CalculationCancelled();
            return crCancelled;
        }
        listener->AfterGainsCalculation(results, area, quality);
        return crOK;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
}

CalculationResultEnum CalculateModel::CalculateLift(std::int32_t pModelId, std::int32_t pDataSet,
                                                    std::int32_t pBuckets, std::int32_t /*pRowCount*/)
{
    const auto listener = events();
    try {
        std::vector<double> stats(4, 0.0);
        VariantGrid results(0, pBuckets + 1, 5);
        listener->BeforeLiftCalculation(pBuckets);
        // Optimum is the lift of a perfect ranking. With 200 positives in 1000 records the
        // positive rate is 0.2, and with equal buckets of 100 it is 100 / 0.2 / 100 = 5. A smaller
        // bucket gets a higher value, since the first bucket's size is divided by its own.
        auto reader = connection_->ExecuteReader(
            "SELECT 1.0 * (SELECT RecordCount FROM ModelDecileTable WHERE ModelId = m.ModelId AND DataSet = m.DataSet "
            "ORDER BY Bucket LIMIT 1) / (1.0 * (SELECT MAX(PositiveCasesCumulative) FROM ModelDecileTable WHERE ModelId "
            "= m.ModelId AND DataSet = m.DataSet) / (SELECT SUM(RecordCount) FROM ModelDecileTable WHERE ModelId = "
            "m.ModelId AND DataSet = m.DataSet) ) / RecordCount  AS Optimum, v.Lift, v.CumulLift, "
            "v.PercentOveralPopulation FROM ModelDecileTable m INNER JOIN LiftView v ON m.ModelId = v.ModelId AND "
            "m.DataSet = v.DataSet AND m.Bucket = v.Bucket WHERE m.ModelId = ?1 AND m.DataSet = ?2 ORDER BY m.Bucket",
            detail::key(pModelId, pDataSet));
        std::int32_t j = 1;
        bool cancel = false;
        try {
            while (reader->Read()) {
                listener->NotifyProgress(j, cancel);
                if (cancel) break;
                results.at(j, lsPercentCTR) = qlm::Variant(detail::columnDouble(*reader, 3));
                results.at(j, lsBaseline) = qlm::Variant(1.0);
                results.at(j, lsOptimum) = qlm::Variant(detail::columnDouble(*reader, 0));
                results.at(j, lsLift) = qlm::Variant(detail::columnDouble(*reader, 1));
                results.at(j, lsCumulLift) = qlm::Variant(detail::columnDouble(*reader, 2));
                ++j;
            }
        } catch (...) {
            reader->Close();
            throw;
        }
        reader->Close();
        results.at(0, lsPercentCTR) = qlm::Variant(0);
        results.at(0, lsBaseline) = qlm::Variant(1.0);
        // The optimum line starts at the height of the first bucket, so this must follow the loop
        // that fills row 1. The two lift columns get -1 in row 0, because there is no lift before
        // the first bucket.
        results.at(0, lsOptimum) = results.at(1, lsOptimum);
        results.at(0, lsLift) = qlm::Variant(-1);
        results.at(0, lsCumulLift) = qlm::Variant(-1);
        if (cancel) {
            listener->CalculationCancelled();
            return crCancelled;
        }
        double between = 0, cumulativeArea = 0, liftArea = 0;
        LiftGainsHelper::GetLiftAreas(results, between, cumulativeArea, liftArea);
        stats[lsABC] = cumulativeArea - liftArea;
        stats[lsCumLiftArea] = cumulativeArea;
        stats[lsLiftArea] = liftArea;
        // Relates the area between the two lift curves to the optimum over a width of 100 percent.
        // An optimum of 5 and an area of 50 give 50 / 500 = 0.1.
        stats[lsLiftRankingQuality] = stats[lsABC] / (results.at(0, lsOptimum).toDouble() * 100);
        listener->AfterLiftCalculation(results, stats);
        return crOK;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
}

// Counts the matrices for the bucket cutoffs and for the two ROC cutoffs together. The thresholds
// are passed in and not read from the members, so the caller decides which ROC result they belong
// to.
CalculationResultEnum CalculateModel::CalculateConfusionMatrix(std::int32_t pModelId, std::int32_t pDataSet,
                                                               std::int32_t pBuckets, double pOptimalThreshold,
                                                               double pYouden)
{
    const ROCHelpers::AUCMemo memo;
    const auto listener = events();
    try {
        // The matrices and their statistics in one pass over the records.
        ConfMatrixHelper::AllMatrices all;
        const auto result =
            ConfMatrixHelper::CountAll(*connection_, pModelId, pDataSet, pBuckets, pOptimalThreshold, pYouden, all);
        // The matrices reach the listener only after a full count, while the statistics event is
        // sent for every result that CountAll returns.
        if (result == crOK)
            listener->AfterConfusionMatrixCalculation(all.matrix, all.perBucket, all.rocMatrix, all.rocPerBucket);
        listener->AfterConfusionMatrixStats(all.stats, all.rocStats);
        return result;
    } catch (const std::exception& e) {
        lastError_ = describe(e);
        return crError;
    }
}

std::int32_t CalculateModel::GetCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet)
{
    return Helper::ScalarInt(*connection_,
                             "SELECT COUNT(*) FROM ModelDecileValues WHERE CalculationError = 1 AND ModelId = ?1 AND "
                             "DataSet = ?2",
                             detail::key(pModelId, pDataSet));
}

bool CalculateModel::HasCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet)
{
    return GetCalculationErrors(pModelId, pDataSet) >= 1;
}

// Order matters: the listener goes first so that nothing more is reported, then the batch, so that
// no buffered row is written. Open transactions are rolled back, and the ranking, which was built
// on the connection, goes before the connection closes. A second call, such as the destructor's,
// finds no connection and only repeats the resets and the release.
void CalculateModel::Dispose()
{
    dataSet_.reset();
    listener_.reset();
    insert_.reset();
    if (connection_) {
        // Transactions can be nested, so the rollback is repeated until the depth is zero. If one
        // fails the loop ends and the connection is closed all the same, and SQLite discards what
        // was not committed.
        if (connection_->TransactionDepth() > 0) {
            try {
                while (connection_->TransactionDepth() > 0) connection_->Rollback();
            } catch (...) {
            }
        }
        areas_.reset();
        ranking_.reset();
        connection_->Close();
        connection_.reset();
    }
    Calculator::Release();
}

}  // namespace QLMAnalysis
