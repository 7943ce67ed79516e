#pragma once
// The stateless procedures of the analysis: the run-file tables, the lookups
// of the run and its data sets, buckets and quantiles, the ROC curve and its
// optimal cutoff, confusion matrices, gains and lift, the weighted fits and
// log odds, and the R-square through the engine.
//
// They work by SQL on the analysis tables of the run file through the
// caller's open connection, inside the caller's transaction, and report to
// the caller's CalculateModelEvents listener. Every value is bound; a table
// or column name read from the run file is checked against the file's schema
// and quoted. Records whose evaluation failed (CalculationError = 1) stay in
// ModelDecileValues, where they count for the completeness test, and take
// part in nothing else: the analysed rows of a model and data set are those
// with CalculationError = 0.

#include "QLMAnalysis/Contracts.h"

#include "Vellumdb/Vellumdb.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace QLMAnalysis {

using Connection = Vellumdb::IConnection;

namespace AnalysisTables {
// Creates each analysis table that the run file lacks, with its view right
// after it.
void Create(Connection& conn);
// The creation statements of the three tables and their views.
const std::vector<std::string>& CreationStatements();
}  // namespace AnalysisTables

namespace Helper {
// A run parameter's value, or the default when the run lacks the key.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& fallback);
std::int32_t GetSampleCount(TAL4objs::Run& run, std::int32_t dataSet);
// The data set's table, checked against the run file's schema (errors 5
// when the DataSets row or the table is missing).
std::string GetDataSetTableName(Connection& conn, std::int32_t dataSet);
// The last column other than "row" of the data set's table; empty when none.
std::string GetTargetColumnName(Connection& conn, std::int32_t dataSet);
bool ModelValuesComplete(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t expected);
// The rows of the model and data set whose evaluation succeeded.
std::int32_t AnalysedCount(Connection& conn, std::int32_t model, std::int32_t dataSet);
// The default bucket count of the per-user setting.
std::int32_t DefaultBuckets();
// Whether a table, view or column of that name exists (plain names only).
bool SchemaObjectExists(Connection& conn, const std::string& name);
bool ColumnExists(Connection& conn, const std::string& table, const std::string& column);
// One value of a query that yields one row (an aggregate); NULL reads as 0.
double ScalarDouble(Connection& conn, std::string_view sql, const Vellumdb::Params& params = {});
std::int32_t ScalarInt(Connection& conn, std::string_view sql, const Vellumdb::Params& params = {});
}  // namespace Helper

namespace StatsCalculations {
// The squared correlation of the first n pairs through the engine's
// CalcularRSquare; -1 when it fails.
double RSquare(std::int32_t n, const std::vector<double>& a, const std::vector<double>& b);
}  // namespace StatsCalculations

namespace DecileHelper {
// One bucket of the analysed records, as the run file's QuantileTable view
// describes it (read in one grouped scan, without the view's per-group
// subqueries).
struct QuantileRow {
    std::int32_t bucket = 0;
    std::int32_t items = 0;
    std::int32_t positives = 0;
    double percent = 0;
    double high = 0;
    double low = 0;
};
std::vector<QuantileRow> QuantileRows(Connection& conn, std::int32_t model, std::int32_t dataSet);
// While one lives for a connection, AssignBuckets keeps its ranking of the
// analysed records (model value descending, then Id) in the temporary table
// BucketOrder, and the steps that read the records in that order (the ROC,
// the logistic fit and its random points) read them through it instead of
// sorting them again. A calculation holds one for its transaction; removing
// the model values forgets the ranking (ForgetRanking), and the scope's end
// drops it.
class RankingScope {
public:
    explicit RankingScope(Connection& conn);
    ~RankingScope();
    RankingScope(const RankingScope&) = delete;
    RankingScope& operator=(const RankingScope&) = delete;

private:
    Connection& conn_;
};
void ForgetRanking(Connection& conn);
// Within a scope: the model's and data set's records were just inserted, so
// that none holds a bucket or log odds yet; the next AssignBuckets then
// has none to clear.
void SetFreshValues(Connection& conn, std::int32_t model, std::int32_t dataSet);
// Within a scope, AssignBuckets leaves the records' buckets pending:
// SetBucketLogOdds gives the pending buckets their log odds, and the
// probability step writes both with the records' probabilities in one pass
// (WritePendingBucketsWith). This writes them (with the log odds they hold,
// if any) when that has not happened yet; whatever reads the buckets or log
// odds of ModelDecileValues within a scope calls it first.
void WritePendingBuckets(Connection& conn);
// Writes the pending buckets of the model and data set together with the
// assignment `also` (a column = expression of ModelDecileValues, over the
// same records: the analysed ones), params starting with ?1 model and ?2
// data set. False, writing nothing, when none are pending.
bool WritePendingBucketsWith(Connection& conn, std::int32_t model, std::int32_t dataSet, const std::string& also,
                             const Vellumdb::Params& params);
// True when BucketOrder ranks the analysed records of this model and data
// set (rowid = rank from 1, RowId = the record's Id).
bool HasRanking(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// The ranked records as a reader of each column answers them (NULL as 0),
// read through the ranking once per scope. Only while HasRanking.
struct RankedRecord {
    std::int64_t id = 0;
    double recordId = 0;
    double target = 0;
    double modelValue = 0;
    double calculationError = 0;
};
const std::vector<RankedRecord>& RankedRecords(Connection& conn, std::int32_t model, std::int32_t dataSet);
// The grouped buckets of the ranked records are in temp.BucketRows
// (BucketNumber, Items, Positives, High, Low: COUNT, SUM(TargetValue),
// MAX and MIN(ModelValue) as SQLite answered them; LogOdds), in bucket
// order.
bool HasBucketRows(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// ... and their column LogOdds holds the log odds SetBucketLogOdds gave the
// records of each bucket (NULL where it gave none).
bool HasBucketLogOdds(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// ... grouped over every rank, with each bucket's count of targets 0 (Zeros)
// and of the other targets (Others).
bool HasBucketClassCounts(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// The ROC values of the model and data set were written from the ranking
// with Ids without a gap (the point of Id MIN(Id) + k - 1 is rank k), so
// that the points of one tie group, which hold the same counts, lie
// together in Id order.
void SetROCRanked(const Connection& conn, std::int32_t model, std::int32_t dataSet);
bool ROCRanked(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// The ranking's Probability column holds what the probability step stored
// in ModelDecileValues (set by that step, only while HasRanking).
void SetRankedProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet);
bool HasRankedProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// The probability step's assignment of ModelDecileValues.Probability from
// `expression` (SQL over the record's row): when the ranking indexes its
// records, the same value also kept for the ranking by the record's Id (the
// ranking then holds the probabilities without a pass of its own:
// HasKeptProbabilities); otherwise the expression itself.
std::string KeepingProbability(Connection& conn, std::int32_t model, std::int32_t dataSet,
                               const std::string& expression);
// After that assignment ran: the ranking's probabilities are the kept ones.
void SetKeptProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet);
bool HasKeptProbabilities(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// SQL over a row of temp.BucketOrder for the record's probability: the
// column, or the kept value of its rank.
std::string RankedProbability(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// The first and last rank of each bucket of the ranking, bucket 1 first
// (only while HasRanking; error 5 otherwise).
const std::vector<std::pair<std::int32_t, std::int32_t>>& BucketRanges(const Connection& conn, std::int32_t model,
                                                                      std::int32_t dataSet);
bool HasPureBuckets(const std::vector<QuantileRow>& rows);
CalculationResultEnum AssignBuckets(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                                    std::int32_t dataSet, std::int32_t buckets, std::int32_t rowCount);
void LoadQuantileTable(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets,
                       bool& useLaplace, VariantGrid& results);
bool HasPureBuckets(Connection& conn, std::int32_t model, std::int32_t dataSet);
void AddCumulativeColumns(VariantGrid& results);
void SetBucketLogOdds(Connection& conn, VariantGrid& results, std::int32_t model, std::int32_t dataSet,
                      bool useLaplace);
bool PercentToLogOdds(double percent, double& logOdds);
void FillDecileTable(Connection& conn, std::int32_t model, std::int32_t dataSet, const VariantGrid& results);
void CalculateDecileStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet);
void GetSpreads(Connection& conn, double& topToBottom, double& topToMiddle, double& middleToBottom,
                std::int32_t model, std::int32_t dataSet, std::int32_t buckets);
// The spreads of given bucket percentages (the arithmetic of GetSpreads).
void SpreadsOf(std::vector<double> percents, double& topToBottom, double& topToMiddle, double& middleToBottom);
bool PositivesAreMajority(Connection& conn, std::int32_t model, std::int32_t dataSet);
bool IsInvertedBySpread(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets);
bool IsInvertedByAUC(Connection& conn, std::int32_t model, std::int32_t dataSet);
double GetDecileRSquare(const VariantGrid& results, bool inverted);
}  // namespace DecileHelper

namespace ROCHelpers {
bool ROCValuesExist(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount);
CalculationResultEnum CreateROC(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                                std::int32_t dataSet, std::int32_t rowCount);
CalculationResultEnum LoadROC(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                              std::int32_t dataSet, std::int32_t rowCount);
double GetAUC(Connection& conn, std::int32_t model, std::int32_t dataSet);
// While one lives, GetAUC answers each model and data set of a connection
// from its first computation; building a curve or removing its values
// forgets them (ForgetAUC). A calculation opens one for its transaction, so
// that the area is summed once for the curve, its statistics and every
// inversion test; a step opens one too.
class AUCMemo {
public:
    AUCMemo();
    ~AUCMemo();
    AUCMemo(const AUCMemo&) = delete;
    AUCMemo& operator=(const AUCMemo&) = delete;
};
void ForgetAUC(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// While an AUCMemo lives: the first Id of the ROC values that CreateROC
// wrote for the model and data set without a gap in their Ids (the only ROC
// values of both), or none.
std::optional<std::int64_t> ConsecutiveFirstId(const Connection& conn, std::int32_t model, std::int32_t dataSet);
// ... and the rates of those values, as the view ModelROCValuesWithStats
// answers them (TPR, TNR, FPR, FNR; a rate with a zero denominator 0, as a
// reader reads the view's NULL), point by point in Id order; null without.
using ROCRates = std::array<double, 4>;
const std::vector<ROCRates>* WrittenRates(const Connection& conn, std::int32_t model, std::int32_t dataSet);
std::int32_t GetOptimalRecordId(Connection& conn, std::int32_t model, std::int32_t dataSet, bool inverted);
void SetPredictedClasses(DoubleGrid& results, double auc, std::int32_t optimalRecordId);
bool GetROCStats(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantList& stats);
void CalculateROCStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       std::int32_t rowCount, double& optimalThreshold, double& youden);
void LoadCachedValues(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount,
                      DoubleGrid& cache);
// The class sizes of the analysed rows: TNSum the negatives, FNSum the
// positives, the other counts 0.
void CountTargetClasses(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t firstTarget,
                        ROCValue& counts);
void NextROCValue(std::int32_t target, const ROCValue& previous, ROCValue& next);
}  // namespace ROCHelpers

namespace ConfMatrixHelper {
CalculationResultEnum GetConfMatrix(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                    std::vector<std::int32_t>& matrix);
CalculationResultEnum GetROCConfMatrix(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                       double optimalThreshold, std::vector<std::int32_t>& matrix);
CalculationResultEnum GetConfMatrixPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                             std::int32_t buckets, LongGrid& matrix);
CalculationResultEnum GetROCConfMatrixPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                                double optimalThreshold, std::int32_t buckets, LongGrid& matrix);
void CalculateConfMatrixStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                              std::int32_t dataSet, double optimalThreshold, double youden);
void GetConfMatrixStats(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantList& stats);
void GetROCConfMatrixStats(Connection& conn, std::int32_t model, std::int32_t dataSet, double optimalThreshold,
                           double youden, VariantList& stats);
// Elements 8 to 13 from the counts in 3 to 6: each rate with a zero
// denominator is "UNDEFINED" on its own.
void FillRates(VariantList& stats);
bool IsInverted(Connection& conn, std::int32_t model, std::int32_t dataSet);
// Everything the procedures above count, in one grouped pass over the
// analysed records: both matrices over all records and per bucket (row k is
// bucket k + 1), and both statistics arrays. Answers crError when the pass
// fails (the statistics then hold only the Youden index and the threshold)
// or a bucket lies outside the arrays.
struct AllMatrices {
    std::vector<std::int32_t> matrix, rocMatrix;
    LongGrid perBucket, rocPerBucket;
    VariantList stats, rocStats;
};
CalculationResultEnum CountAll(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets,
                               double optimalThreshold, double youden, AllMatrices& all);
}  // namespace ConfMatrixHelper

namespace LiftGainsHelper {
void FillCountPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantGrid& gains);
void GetGainsArea(const VariantGrid& gains, double& aucGain, double& rankingQuality);
double GetOptimalGainsArea(const VariantGrid& gains);
void GetLiftAreas(const VariantGrid& lift, double& areaBetween, double& cumulativeLiftArea, double& liftArea);
double TrapezoidArea(double x1, double x2, double y1, double y2);
}  // namespace LiftGainsHelper

namespace WeightedLinearRegressionHelper {
// The weighted least-squares line through the bucket points: log odds
// against score (from the records) or percentage of positives against score
// (from the quantile table), weighted by the buckets' record counts. Raises
// a step failure (121212) when the line does not exist (every bucket with
// the same score, or no bucket with log odds).
void CalculateFromValues(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount,
                         bool inverted, double& slope, double& intercept);
void CalculateFromQuantiles(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount,
                            bool inverted, double& slope, double& intercept);
void CreateTempo(Connection& conn);
void DropTempo(Connection& conn);
}  // namespace WeightedLinearRegressionHelper

namespace LogOddsHelper {
void CalculateProbability(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                          std::int32_t rowCount, double slope, double intercept);
void CalculateZeroOnes(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       std::int32_t rowCount);
void GetLogOddsResults(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       double slope, double intercept, std::int32_t buckets, double& rSquare);
// The R-square over the buckets that have log odds.
double GetLogOddsRSquare(const VariantGrid& table, bool inverted);
}  // namespace LogOddsHelper

}  // namespace QLMAnalysis
