/*
 * Defines the data shapes and calls through which a model evaluation becomes decile, ROC,
 * log-odds, gains, lift and confusion-matrix results. A view event starts the work, the presenter
 * drives the model interface with what the view's getters answer, and the model reports back
 * through its events, many of which have a view member with the same arguments. Results travel as
 * Grid or vector references whose positions are named by the enumerations, so producers and
 * consumers must agree on their order. A few non-const references carry an answer back to the
 * caller, such as a cancel flag or an area.
 */
#pragma once
// The contracts of the logistic-regression analysis: the enumerations that
// index its result arrays, the result arrays themselves and the interfaces of
// its three presenter triads (decile load, calculation, model changed).
//
// Each triad is a presenter, a model and a view. The presenter implements the
// view-events and model-events interfaces and hands itself to its view and
// to its model through IListener::SetListener; each receiver keeps the
// listener only when it implements the events interface it expects. Every
// event is a plain call; nothing here uses threads or platform events.

#include "qlm/Error.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QLMAnalysis {

// The source name that goes with errors raised here, such as the subscript error of Grid.
inline constexpr const char* kSource = "QLMAnalysis";
// The number of a failed calculation step.
inline constexpr std::int32_t kStepFailed = 121212;

// Compare with crOK explicitly: crCancelled is 1, so a plain truth test would take a cancelled
// step for a finished one.
enum CalculationResultEnum : std::int32_t { crError = 0, crCancelled = 1, crOK = 2 };
// Integer flags for ICalculator::Notify, whose pCancel is a 32-bit integer and not a bool.
enum CBoolean : std::int32_t { CFALSE = 0, CTRUE = 1 };

// Like the other column enumerations, it counts from 0 to match Grid columns. cvId is 4, so a row
// holding every column needs five. Inserting a name in the middle moves all later columns.
enum CachedValuesEnum : std::int32_t { cvRecordId, cvTargetvalue, cvModelValue, cvCalculationError, cvId };
// dcLogOdds is 12, so a full row has 13 columns. Bucket, high score and low score sit at 0, 1 and
// 2 here, in GainsColumnsEnum and in LogOddsColumnsEnum; from column 3 on the three layouts differ
// and their names cannot be exchanged.
enum DecileColumnsEnum : std::int32_t {
    dcBucket, dcScoreHigh, dcScoreLow, dcPositiveCases, dcNegativeCases, dcItemsPerBucket,
    dcItemsPerBucketCumulative, dcPositiveCasesPercent, dcLaplaceRepPercentPositiveCases, dcNegativeCasesPercent,
    dcPositiveCasesCumulative, dcPositiveCasesCumulativePercent, dcLogOdds
};
enum DecileStatsEnum : std::int32_t {
    dsTotalCases, dsBuckets, dsPositiveCases, dsNegativeCases, dsAvgPositiveRate, dsAvgNegativeRate,
    dsChangeFromTopToBottom, dsChangeFromTopToMiddle, dsChangeFromMiddleToBottom
};
// Sixteen columns, 0 to 15. In a DoubleGrid even ids, classes and the match and type columns are
// stored as double.
enum ROCColumnsEnum : std::int32_t {
    rcId, rcTarget, rcModel, rcTP, rcTN, rcFP, rcFN, rcTNR, rcTPR, rcFPR, rcFNR, rcSumTPRFPR, rcCalculationError,
    rcPredictedClass, rcMatch, rcType
};
// The same order as ConfMatrixIndexeEnum: TP, TN, FP, FN as 0 to 3. ConfMatrixStatsEnum uses TP,
// FN, FP, TN instead, so counts must be copied by name and not by position.
enum ROCConfMatrixTypeEnum : std::int32_t { rcmTP, rcmTN, rcmFP, rcmFN };
// rs_ENUMCOUNT is no statistic but the number of them, 16, because numbering starts at 0. New
// entries belong before it.
enum ROCStatsEnum : std::int32_t {
    rsAUC, rsOptimalCutoffPoint, rsModelValue, rsCorrect, rsWrong, rsTotal, rsTP, rsTN, rsFP, rsFN, rsTPR, rsTNR,
    rsFPR, rsFNR, rsPPV, rsNPV, rs_ENUMCOUNT
};
// Positions matter beyond the names: the four counts are 3 to 6 and the six rates derived from
// them 8 to 13, the ranges that ConfMatrixHelper::FillRates is documented to work on.
enum ConfMatrixStatsEnum : std::int32_t {
    cmsAccuracy, cmsClassificationError, cmsTotal1, cmsTP, cmsFN, cmsFP, cmsTN, cmsTotal2, cmsTPR, cmsFNR, cmsFPR,
    cmsTNR, cmsPPV, cmsNPV, cmsYouden, cmsOptimalThreshold
};
enum GainsColumnsEnum : std::int32_t {
    gcBucket, gcScoreHigh, gcScoreLow, gcRecordCount, gcTP, gcTPPerc, gcLift, gcTPCumulative, gcTPCumulativePerc,
    gcGain, gcLiftCumulative, gcOptimal, gcCountPerBucket, gcCumTotalCases
};
enum LogOddsColumnsEnum : std::int32_t {
    loBuckets, loScoreHigh, loScoreLow, loTP, loTN, loCount, loTPPercent, loTNPercent, loOddsRatio, loLogOdds, loLine
};
// The columns of one analysed record, not of a bucket; lfCalculationError is 9, so a full row has
// ten.
enum LogisticFitColumnsEnum : std::int32_t {
    lfId, lfTarget, lfModel, lfLogOdds, lfOddsRatio, lfProbability1, lfProbability0, lfLikelyClass, lfMatch,
    lfCalculationError
};
enum ConfMatrixColumnsEnum : std::int32_t {
    cmId, cmTarget, cmModel, cmProbability1, cmProbability0, cmMostLikelyClass, cmMatch, cmType
};
enum ConfMatrixIndexeEnum : std::int32_t { cmiTP, cmiTN, cmiFP, cmiFN };
enum CutoffSeriesEnum : std::int32_t { csModelValue, csTPR, csTNR, csFPR, csFNR };
// Shares the prefix ls with LiftStatsEnum. Both are unscoped, so their names must stay distinct,
// and the compiler accepts one in place of the other as an index: lsLift is column 3 of a series,
// lsLiftArea element 2 of the statistics.
enum LiftSeriesEnum : std::int32_t { lsPercentCTR, lsBaseline, lsOptimum, lsLift, lsCumulLift };
enum LiftStatsEnum : std::int32_t { lsABC, lsCumLiftArea, lsLiftArea, lsLiftRankingQuality };

// One row of cumulative ROC counts.
struct ROCValue {
    // Before the first record is passed, all positives count as FN and all negatives as TN: with 3
    // positives and 2 negatives the counts start at FNSum 3, TNSum 2, TPSum 0 and FPSum 0.
    std::int32_t TargetValue = 0;
    std::int32_t TPSum = 0;
    std::int32_t TNSum = 0;
    std::int32_t FPSum = 0;
    std::int32_t FNSum = 0;
};

// A two-dimensional result array indexed (row, column); rows run from
// FirstRow() to LastRow(), columns from 0. Every access is bounds-checked
// (error 9, "Subscript out of range").
template <class T>
class Grid {
public:
    Grid() = default;
    // A negative row count becomes 0 and gives an empty grid that still knows its column count.
    // The size of cells_ is computed from rows_ and columns_, so both must stay declared before
    // it, as members are initialised in declaration order. Numeric cells start at 0.
    Grid(std::int32_t firstRow, std::int32_t rows, std::int32_t columns)
        : first_(firstRow), rows_(rows < 0 ? 0 : rows), columns_(columns),
          cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_))
    {
    }
    std::int32_t FirstRow() const { return first_; }
    // An empty grid answers FirstRow() - 1, so a loop from FirstRow() to LastRow() does not run.
    std::int32_t LastRow() const { return first_ + rows_ - 1; }
    std::int32_t RowCount() const { return rows_; }
    std::int32_t ColumnCount() const { return columns_; }
    // Looks at rows only: a grid with rows but no columns is not empty, although it has no cell to
    // read.
    bool empty() const { return rows_ == 0; }
    // For Grid(1, 3, 2) the valid rows are 1 to 3 and the valid columns 0 and 1; row 0 is outside.
    bool contains(std::int32_t row, std::int32_t column) const
    {
        return row >= first_ && row < first_ + rows_ && column >= 0 && column < columns_;
    }
    // The reference points into the grid's own storage, so it must not be kept beyond the grid's
    // life or across an assignment to the grid.
    T& at(std::int32_t row, std::int32_t column) { return cells_[index(row, column)]; }
    const T& at(std::int32_t row, std::int32_t column) const { return cells_[index(row, column)]; }

private:
    // Small enough to be inlined into every access; the error is raised out
    // of line.
    std::size_t index(std::int32_t row, std::int32_t column) const
    {
        if (!contains(row, column)) [[unlikely]]
            outOfRange();
        // Cells lie row by row. With first row 1 and 13 columns, cell (2, 3) is (2 - 1) * 13 + 3 =
        // 16. Both factors are widened before the multiplication, so the product is not limited to
        // 32 bits.
        return static_cast<std::size_t>(row - first_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void outOfRange() { qlm::raise(9, kSource, "Subscript out of range"); }
    std::int32_t first_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
    std::vector<T> cells_;
};

using VariantGrid = Grid<qlm::Variant>;
using DoubleGrid = Grid<double>;
using LongGrid = Grid<std::int32_t>;
using VariantList = std::vector<qlm::Variant>;

// Every view and every model implements it.
class IListener {
public:
    // Virtual here and in the interfaces below, so that deleting an object through an interface
    // pointer runs its full destructor.
    virtual ~IListener() = default;
    virtual void SetListener(const qlm::ObjectPtr& listener) = 0;
};

// ---- decile load

class DecileLoadViewInter {
public:
    virtual ~DecileLoadViewInter() = default;
    virtual void SelectDataSet(std::int32_t pDataSet) = 0;
    virtual void SetBuckets(std::int32_t pBuckets) = 0;
    virtual void SetDecileTable(const VariantGrid& pValues) = 0;
    virtual void SetModels(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pItemData,
                           std::int32_t pSelectedId) = 0;
};

class DecileLoadModelInter {
public:
    virtual ~DecileLoadModelInter() = default;
    // The run comes as a plain qlm::ObjectPtr, which keeps this header free of the TAL4objs types;
    // an implementation has to cast it to what it needs.
    virtual void LoadDecile(const qlm::ObjectPtr& pRun) = 0;
};

class DecileLoadViewEvents {
public:
    virtual ~DecileLoadViewEvents() = default;
    virtual void Load(const qlm::ObjectPtr& pRun) = 0;
};

class DecileLoadModelEvents {
public:
    virtual ~DecileLoadModelEvents() = default;
    virtual void DataSetSelected(std::int32_t pDataSet) = 0;
    virtual void SetDefaultBuckets(std::int32_t pBuckets) = 0;
    virtual void SetDecileTable(const VariantGrid& pValues) = 0;
    // Matches the view's SetModels argument for argument: the texts, their ids, and the selection
    // given as an id, not as a position in the lists.
    virtual void ModelsLoaded(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pIds,
                              std::int32_t pSelectedId) = 0;
};

// ---- calculation

class CalculateViewInter {
public:
    virtual ~CalculateViewInter() = default;
    virtual void CurrentModelChanged(const qlm::ObjectPtr& pModel) = 0;
    virtual void SetCalculationMode() = 0;
    virtual void ClearProperties() = 0;
    virtual void SetCalculationMessage(const std::string& pMessage) = 0;
    virtual void SetTotalRows(std::int32_t pTotalRows) = 0;
    virtual void NotifyProgress(std::int32_t pCurrentRow) = 0;
    virtual void CalculationCancelled() = 0;
    // With no threads involved, a cancel is noticed only when somebody asks, so a long step has to
    // come back to this question through its progress events.
    virtual bool GetUserCancelled() = 0;
    virtual std::int32_t GetModelId() = 0;
    virtual void SetIdleMode() = 0;
    virtual void SetDecileResults(std::int32_t pCalculatedRows, const VariantGrid& pResults) = 0;
    virtual void SetDecileWeightedLinearRegression(double pSlope, double pIntercept, double pRSquare,
                                                   bool pIsInverted) = 0;
    virtual void ShowBucketValueError(const std::string& pError) = 0;
    // Text and not a number, so that CalculateModelInter::BucketsValueIsValid can judge the raw
    // entry before it is converted and ShowBucketValueError can report a bad one.
    virtual std::string GetBuckets() = 0;
    virtual void SetBuckets(std::int32_t pBuckets) = 0;
    virtual std::int32_t GetDataSet() = 0;
    virtual void ShowROC(const DoubleGrid& pROCResults, double pAUC, std::int32_t pThresholdId) = 0;
    virtual void ShowCutoffPoints(const DoubleGrid& pResults) = 0;
    virtual void SetLogOddsStats(double pSlope, double pIntercept, double pRSquare, bool pIsInverted) = 0;
    virtual void ShowSlopeInterceptChart(const VariantGrid& pValues) = 0;
    virtual void SetProbabilities(const DoubleGrid& pResults) = 0;
    virtual void SetZeroOnes(const DoubleGrid& pResults) = 0;
    // The last two arguments are writable, as in AfterGainsCalculation, so an implementation can
    // change the caller's values.
    virtual void SetGainsChart(const VariantGrid& pResults, double& pAUCGain, double& pRankingQuality) = 0;
    virtual void SetLiftChart(const VariantGrid& pResults, const std::vector<double>& pStats) = 0;
    // Two pairs of the same types: the plain matrices, then those counted with the optimal ROC
    // threshold. Swapping them compiles without complaint. In the per-bucket grids a row stands
    // for a bucket and a column for one of the four counts.
    virtual void SetConfusionMatrix(const std::vector<std::int32_t>& pConfMatrix, const LongGrid& pConfMatrixPerBucket,
                                    const std::vector<std::int32_t>& pROCConfMatrix,
                                    const LongGrid& pROCConfMatrixPerBucket) = 0;
    virtual void SetDecileStats(const VariantList& pStats) = 0;
    virtual void SetROCStats(const VariantList& pStats) = 0;
    // Variants and not doubles, because a rate with a zero denominator is the text "UNDEFINED".
    virtual void SetConfMatrixStats(const VariantList& pStats, const VariantList& pROCStats) = 0;
    virtual void InvalidateModelFitness(std::int32_t pModelId, std::int32_t pDataSet) = 0;
    virtual void SetCalculationErrorsCount(std::int32_t pCount) = 0;
    virtual void ShowError(const std::string& pMessage) = 0;
};

// The member that evaluates the model and stores its values is
// CalculateModelValues: C++ does not allow a member named as the class
// CalculateModel that implements it.
class CalculateModelInter {
public:
    virtual ~CalculateModelInter() = default;
    virtual void Init(const qlm::ObjectPtr& pRun, std::int32_t pDataSet) = 0;
    // Each begin needs exactly one Commit or RollBack on every way out, including a cancelled or
    // failed step; the fuzz target aborts when a transaction is still open after StartCalculation.
    virtual void BeginTransaction() = 0;
    virtual void RollBack() = 0;
    virtual void Commit() = 0;
    virtual void SetCurrentModel(std::int32_t pModelId) = 0;
    virtual bool BucketsValueIsValid(const std::string& pBucketsData) = 0;
    // The other steps work on the values stored here, so this one has to come first for a model
    // and data set without stored values.
    virtual CalculationResultEnum CalculateModelValues(std::int32_t pModelId, std::int32_t pDataSet) = 0;
    // CalculationResultEnum carries no text, so the reason for a crError has to be fetched
    // separately.
    virtual std::string GetLastError() = 0;
    virtual CalculationResultEnum CalculateDecile(std::int32_t pModelId, std::int32_t pDataSet,
                                                  std::int32_t pBuckets) = 0;
    virtual CalculationResultEnum CalculateROC(std::int32_t pModelId, std::int32_t pDataSet,
                                               std::int32_t pRowCount) = 0;
    virtual CalculationResultEnum CalculateCutoffPoints(std::int32_t pModelId, std::int32_t pDataSet,
                                                        std::int32_t pRowCount) = 0;
    virtual CalculationResultEnum CalculateLogOdds(std::int32_t pModelId, std::int32_t pDataSet,
                                                   std::int32_t pRowCount, std::int32_t pBuckets) = 0;
    virtual CalculationResultEnum CalculateGainsChart(std::int32_t pModelId, std::int32_t pDataSet,
                                                      std::int32_t pBuckets, std::int32_t pRowCount) = 0;
    virtual CalculationResultEnum CalculateLift(std::int32_t pModelId, std::int32_t pDataSet, std::int32_t pBuckets,
                                                std::int32_t pRowCount) = 0;
    // The threshold and the Youden index are results of the ROC statistics, the values
    // GetOptimalThreshold and GetYouden answer, so the ROC step has to precede this one.
    virtual CalculationResultEnum CalculateConfusionMatrix(std::int32_t pModelId, std::int32_t pDataSet,
                                                           std::int32_t pBuckets, double pOptimalThreshold,
                                                           double pYouden) = 0;
    virtual std::int32_t GetRowCount() = 0;
    virtual double GetOptimalThreshold() = 0;
    virtual double GetYouden() = 0;
    virtual bool HasCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet) = 0;
    virtual std::int32_t GetCalculationErrors(std::int32_t pModelId, std::int32_t pDataSet) = 0;
};

class CalculateViewEvents {
public:
    virtual ~CalculateViewEvents() = default;
    // Takes no arguments: the model id, data set and bucket text are asked from the view through
    // its getters, so the view must be ready to answer them when it raises this.
    virtual void StartCalculation() = 0;
};

class CalculateModelEvents {
public:
    virtual ~CalculateModelEvents() = default;
    virtual void CurrentModelChanged(const qlm::ObjectPtr& pModel) = 0;
    virtual void BeforeModelCalculation(std::int32_t pTotalRows) = 0;
    // The flag is a bool for the listener to answer in, unlike the integer pCancel of
    // ICalculator::Notify, where 0 stops the pass. The two must be translated, not copied.
    virtual void NotifyProgress(std::int32_t pCurrentRow, bool& pCancel) = 0;
    virtual void AfterModelCalculation() = 0;
    virtual void CalculationCancelled() = 0;
    virtual void BeforeDecileCalculation(std::int32_t pTotalRows) = 0;
    virtual void AfterDecileCalculation(std::int32_t pCalculatedRows, const VariantGrid& pResults) = 0;
    virtual void DecileCalculationFailed() = 0;
    virtual void BeforeROCCalculation(std::int32_t pTotalRows) = 0;
    // pThresholdId identifies a curve point by its record Id; it is neither the cutoff's score nor
    // a row index.
    virtual void AfterROCCalculation(std::int32_t pCalculatedRows, const DoubleGrid& pResults, double pAUC,
                                     std::int32_t pThresholdId) = 0;
    virtual void BeforeCutoffCalculation(std::int32_t pTotalRows) = 0;
    virtual void AfterCutoffCalculation(std::int32_t pCalculatedRows, const DoubleGrid& pResults) = 0;
    virtual void CalculationFinished() = 0;
    // Belongs to the line of the percentage of positives against score; the log-odds event below
    // belongs to the line of log odds against score. Their signatures are identical, so a mix-up
    // would go unnoticed by the compiler.
    virtual void DecileWeightedLinearRegressionChanged(double pSlope, double pIntercept, double pRSquare,
                                                       bool pIsInverted) = 0;
    virtual void LogOddsWeightedLinearRegressionChanged(double pSlope, double pIntercept, double pRSquare,
                                                        bool pIsInverted) = 0;
    virtual void AfterProbabilityCalculation(const DoubleGrid& pResults) = 0;
    virtual void AfterZeroOnesCalculation(const DoubleGrid& pResults) = 0;
    virtual void BeforeGainsCalculation(std::int32_t pTotalRows) = 0;
    virtual void NotifyProgressGains(std::int32_t pCurrentRow, bool& pCancel) = 0;
    virtual void AfterGainsCalculation(const VariantGrid& pResults, double& pAUCGain, double& pRankingQuality) = 0;
    // pStats is indexed by LiftStatsEnum and pResults by LiftSeriesEnum columns.
    virtual void AfterLiftCalculation(const VariantGrid& pResults, const std::vector<double>& pStats) = 0;
    virtual void BeforeLiftCalculation(std::int32_t pTotalRows) = 0;
    virtual void AfterSlopeCalculation(const VariantGrid& pResults) = 0;
    virtual void AfterConfusionMatrixCalculation(const std::vector<std::int32_t>& pConfMatrix,
                                                 const LongGrid& pConfMatrixPerBucket,
                                                 const std::vector<std::int32_t>& pROCConfMatrix,
                                                 const LongGrid& pROCConfMatrixPerBucket) = 0;
    virtual void AfterDecileStats(const VariantList& pStats) = 0;
    virtual void AfterROCStats(const VariantList& pStats) = 0;
    virtual void AfterConfusionMatrixStats(const VariantList& pStats, const VariantList& pROCStats) = 0;
};

// ---- model changed

class ModelChangedViewInter {
public:
    virtual ~ModelChangedViewInter() = default;
    virtual void SetModelBuckets(std::int32_t pBuckets) = 0;
};

class ModelChangedModelInter {
public:
    virtual ~ModelChangedModelInter() = default;
    // Takes a path where the other two triads take a run object, so selecting a model here does
    // not depend on a loaded run.
    virtual void Init(const std::string& pRunPath) = 0;
    virtual void SelectModel(std::int32_t pModelId, std::int32_t pDataSet) = 0;
};

class ModelChangedViewEvents {
public:
    virtual ~ModelChangedViewEvents() = default;
    // Starts a short round trip: SelectModel on the model, SetBuckets back to the presenter,
    // SetModelBuckets on the view.
    virtual void ModelChanged(std::int32_t pNewModelId, std::int32_t pNewDataSet) = 0;
};

class ModelChangedModelEvents {
public:
    virtual ~ModelChangedModelEvents() = default;
    virtual void SetBuckets(std::int32_t pBuckets) = 0;
};

// ---- model evaluation

// Receives the evaluation of a model record by record. pCancel is the
// engine's continue flag: writing CFALSE stops the pass.
class ICalculator {
public:
    // Calculator::Init takes the listener as a raw pointer, so its owner must keep it alive until
    // the pass is over.
    virtual ~ICalculator() = default;
    virtual void Notify(std::int32_t pCurrentItem, double& pValue, std::int32_t pIsError, std::int32_t& pCancel) = 0;
    virtual void CalculationStoppped(std::int32_t pStatus) = 0;
};

}  // namespace QLMAnalysis
