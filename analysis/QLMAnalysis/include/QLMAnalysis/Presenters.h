#pragma once
// The three presenter triads of the analysis window and the calculation
// model. The window (the view) creates a presenter and calls its Init; the
// presenter creates its model and hands itself to view and model through
// IListener::SetListener.
//
// A calculation runs inside one transaction of the calculation model's own
// connection to the run file: it is committed when every step has run, and
// rolled back, with the view cleared, when a step is stopped by the user,
// fails, or raises anything unexpected.

#include "QLMAnalysis/Contracts.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "Vellumdb/Vellumdb.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TAL4objs {
class Run;
}
namespace TALInterfaces {
class IDataSet;
}

namespace QLMAnalysis {

namespace ROCHelpers {
class AUCMemo;
}
namespace DecileHelper {
class RankingScope;
}
namespace detail {
class RowBatch;
}

// ---- calculation

class CalculateModel : public qlm::Object,
                       public IListener,
                       public CalculateModelInter,
                       public ICalculator,
                       public CoreInterfaces::IDisposable {
public:
    CalculateModel();
    ~CalculateModel() override;

    void SetListener(const qlm::ObjectPtr& listener) override;

    // Raises when the run file does not open.
    void Init(const qlm::ObjectPtr& pRun, std::int32_t pDataSet) override;
    void BeginTransaction() override;
    void RollBack() override;
    void Commit() override;
    void SetCurrentModel(std::int32_t pModelId) override;
    bool BucketsValueIsValid(const std::string& pBucketsData) override;
    CalculationResultEnum CalculateModelValues(std::int32_t pModelId, std::int32_t pDataSet) override;
    std::string GetLastError() override;
    CalculationResultEnum CalculateDecile(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pBuckets) override;
    CalculationResultEnum CalculateROC(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pRowCount) override;
    CalculationResultEnum CalculateCutoffPoints(std::int32_t pModelId, std::int32_t pDataSet,
                                                std::int32_t pRowCount) override;
    CalculationResultEnum CalculateLogOdds(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pRowCount,
                                           std::int32_t pBuckets) override;
    CalculationResultEnum CalculateGainsChart(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pBuckets,
                                              std::int32_t pRowCount) override;
    CalculationResultEnum CalculateLift(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pBuckets,
                                        std::int32_t pRowCount) override;
    CalculationResultEnum CalculateConfusionMatrix(std::int32_t pModelId, std::int32_t pDataSet,
                                                   std::int32_t pBuckets, double pOptimalThreshold,
                                                   double pYouden) override;
    // The records of the data set; once the model values are stored, the
    // records whose evaluation succeeded (the rows every later step uses).
    std::int32_t GetRowCount() override;
    double GetOptimalThreshold() override { return optimalThreshold_; }
    double GetYouden() override { return youden_; }
    bool HasCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet) override;
    std::int32_t GetCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet) override;

    void Notify(std::int32_t pCurrentItem, double& pValue, std::int32_t pIsError, std::int32_t& pCancel) override;
    void CalculationStoppped(std::int32_t pStatus) override;

    void Dispose() override;

    // The connection, for tests and the services.
    Vellumdb::IConnection* Connection() const { return connection_.get(); }

private:
    std::shared_ptr<CalculateModelEvents> events() const;
    void recodeTargets();
    void countTarget(const qlm::Variant& target);
    // Whether the analysed rows hold two classes; when they do, their count
    // becomes the analysed count.
    // recoded: the targets were just recoded to 0 and 1 (recodeTargets).
    bool checkTwoClasses(std::int32_t model, std::int32_t dataSet, bool recoded = false);
    void endTransaction();

    // The presenter owns this model; the model holds it weakly.
    std::weak_ptr<CalculateModelEvents> listener_;
    std::shared_ptr<TAL4objs::Run> run_;
    std::shared_ptr<TALInterfaces::IDataSet> dataSet_;
    std::int32_t rowCount_ = 0;
    std::int32_t analysedCount_ = -1;
    // What checkTwoClasses asks of the recoded targets (classes, analysed
    // rows), when recodeTargets answered it in its own pass.
    std::optional<std::pair<std::int32_t, std::int32_t>> recodedClasses_;
    // The distinct targets of the running evaluation, up to three, while
    // every target is a finite number or NULL (targetsCounted_): as many as
    // the stored column holds, without SQLite's set of distinct values.
    std::vector<double> targetClasses_;
    bool targetsCounted_ = false;
    std::int32_t targetColumn_ = 0;
    std::vector<double> modelValues_;
    std::vector<char> seen_;
    std::int32_t notified_ = 0;
    std::shared_ptr<Vellumdb::IConnection> connection_;
    // The records' values of a running evaluation, inserted many at a time.
    std::unique_ptr<detail::RowBatch> insert_;
    // While the transaction is open: the ROC area of each model and data
    // set, the ranking of the records, and the page cache the connection
    // had before.
    std::unique_ptr<ROCHelpers::AUCMemo> areas_;
    std::unique_ptr<DecileHelper::RankingScope> ranking_;
    std::int64_t cacheSize_ = 0;
    std::int32_t currentModel_ = 0;
    std::int32_t currentDataSet_ = 0;
    CalculationResultEnum status_ = crError;
    std::string lastError_;
    double optimalThreshold_ = 0;
    double youden_ = 0;
    bool cancelled_ = false;
};

class CalculatePresenter : public qlm::Object,
                           public CalculateViewEvents,
                           public CalculateModelEvents,
                           public CoreInterfaces::IDisposable,
                           public std::enable_shared_from_this<CalculatePresenter> {
public:
    void Init(const std::shared_ptr<CalculateViewInter>& view, const qlm::ObjectPtr& pRun);
    void StartCalculation() override;
    void Dispose() override;
    // The bucket count a text gives, as the calculation reads it: a number
    // as the user types it (or in the fixed form) rounded half to even;
    // nothing for a text that is no number or beyond 32 bits.
    static std::optional<std::int32_t> BucketCount(const std::string& text);

    void CurrentModelChanged(const qlm::ObjectPtr& pModel) override;
    void BeforeModelCalculation(std::int32_t pTotalRows) override;
    void NotifyProgress(std::int32_t pCurrentRow, bool& pCancel) override;
    void AfterModelCalculation() override {}
    void CalculationCancelled() override;
    void BeforeDecileCalculation(std::int32_t pTotalRows) override;
    void AfterDecileCalculation(std::int32_t pCalculatedRows, const VariantGrid& pResults) override;
    void DecileCalculationFailed() override;
    void BeforeROCCalculation(std::int32_t pTotalRows) override;
    void AfterROCCalculation(std::int32_t pCalculatedRows, const DoubleGrid& pResults, double pAUC,
                             std::int32_t pThresholdId) override;
    void BeforeCutoffCalculation(std::int32_t pTotalRows) override;
    void AfterCutoffCalculation(std::int32_t pCalculatedRows, const DoubleGrid& pResults) override;
    void CalculationFinished() override;
    void DecileWeightedLinearRegressionChanged(double pSlope, double pIntercept, double pRSquare,
                                               bool pIsInverted) override;
    void LogOddsWeightedLinearRegressionChanged(double pSlope, double pIntercept, double pRSquare,
                                                bool pIsInverted) override;
    void AfterProbabilityCalculation(const DoubleGrid& pResults) override;
    void AfterZeroOnesCalculation(const DoubleGrid& pResults) override;
    void BeforeGainsCalculation(std::int32_t pTotalRows) override;
    void NotifyProgressGains(std::int32_t pCurrentRow, bool& pCancel) override;
    void AfterGainsCalculation(const VariantGrid& pResults, double& pAUCGain, double& pRankingQuality) override;
    void AfterLiftCalculation(const VariantGrid& pResults, const std::vector<double>& pStats) override;
    void BeforeLiftCalculation(std::int32_t pTotalRows) override;
    void AfterSlopeCalculation(const VariantGrid& pResults) override;
    void AfterConfusionMatrixCalculation(const std::vector<std::int32_t>& pConfMatrix,
                                         const LongGrid& pConfMatrixPerBucket,
                                         const std::vector<std::int32_t>& pROCConfMatrix,
                                         const LongGrid& pROCConfMatrixPerBucket) override;
    void AfterDecileStats(const VariantList& pStats) override;
    void AfterROCStats(const VariantList& pStats) override;
    void AfterConfusionMatrixStats(const VariantList& pStats, const VariantList& pROCStats) override;

    std::shared_ptr<CalculateModelInter> Model() const { return model_; }

private:
    bool runSteps(std::int32_t dataSet);
    std::int32_t buckets();
    void progress(const std::string& message, std::int32_t total, bool calculationMode);

    std::shared_ptr<CalculateViewInter> view_;
    std::shared_ptr<CalculateModelInter> model_;
};

// ---- decile load

class DecileLoadModel : public qlm::Object, public IListener, public DecileLoadModelInter {
public:
    void SetListener(const qlm::ObjectPtr& listener) override;
    void LoadDecile(const qlm::ObjectPtr& pRun) override;

private:
    std::weak_ptr<DecileLoadModelEvents> listener_;
    qlm::ObjectPtr run_;
};

class DecileLoadPresenter : public qlm::Object,
                            public DecileLoadViewEvents,
                            public DecileLoadModelEvents,
                            public std::enable_shared_from_this<DecileLoadPresenter> {
public:
    void Init(const std::shared_ptr<DecileLoadViewInter>& view);
    void Load(const qlm::ObjectPtr& pRun) override;
    void DataSetSelected(std::int32_t pDataSet) override;
    void SetDefaultBuckets(std::int32_t pBuckets) override;
    void SetDecileTable(const VariantGrid& pValues) override;
    void ModelsLoaded(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pIds,
                      std::int32_t pSelectedId) override;

private:
    std::shared_ptr<DecileLoadViewInter> view_;
    std::shared_ptr<DecileLoadModel> model_;
};

// ---- model changed

class ModelChangedModel : public qlm::Object, public IListener, public ModelChangedModelInter {
public:
    void SetListener(const qlm::ObjectPtr& listener) override;
    void Init(const std::string& pRunPath) override;
    void SelectModel(std::int32_t pModelId, std::int32_t pDataSet) override;

private:
    std::weak_ptr<ModelChangedModelEvents> listener_;
    std::string path_;
};

class ModelChangedPresenter : public qlm::Object,
                              public ModelChangedViewEvents,
                              public ModelChangedModelEvents,
                              public std::enable_shared_from_this<ModelChangedPresenter> {
public:
    void Init(const std::shared_ptr<ModelChangedViewInter>& view, const std::string& pRunPath);
    void ModelChanged(std::int32_t pNewModelId, std::int32_t pNewDataSet) override;
    void SetBuckets(std::int32_t pBuckets) override;

private:
    std::shared_ptr<ModelChangedViewInter> view_;
    std::shared_ptr<ModelChangedModel> model_;
};

}  // namespace QLMAnalysis
