// The ROC curve, its area, the optimal cutoff by Youden's index and the
// statistics of the optimal point.
//
// Records of equal model value form one point of the curve: every row of a
// tie group carries the counts after the whole group, and the area is the
// trapezoid sum over the points, so it equals the Mann-Whitney statistic
// with ties counted half. Without ties every record is its own point and the
// trapezoids are the rectangles of the step curve.
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"

#include <map>
#include <optional>
#include <tuple>

namespace QLMAnalysis::ROCHelpers {

using detail::columnDouble;
using detail::columnInt;
using detail::key;
using detail::rate;

bool ROCValuesExist(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount)
{
    return Helper::ScalarInt(conn, "SELECT COUNT(*) FROM ModelRocValues WHERE ModelId = ?1 AND DataSet = ?2",
                             key(model, dataSet)) == rowCount;
}

void LoadCachedValues(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t rowCount,
                      DoubleGrid& cache)
{
    cache = DoubleGrid(0, rowCount, 5);
    std::int32_t k = 0;
    auto store = [&](double recordId, double target, double value, double error, double id) {
        if (k >= rowCount) qlm::raise(9, kSource, "The run file holds more model values than the data set has records.");
        cache.at(k, cvRecordId) = detail::wholeNumber(recordId);
        cache.at(k, cvTargetvalue) = detail::wholeNumber(target);
        cache.at(k, cvModelValue) = value;
        cache.at(k, cvCalculationError) = detail::wholeNumber(error);
        cache.at(k, cvId) = detail::wholeNumber(id);
        ++k;
    };
    if (DecileHelper::HasRanking(conn, model, dataSet)) {
        for (const auto& r : DecileHelper::RankedRecords(conn, model, dataSet))
            store(r.recordId, r.target, r.modelValue, r.calculationError, static_cast<double>(r.id));
    } else {
        auto reader = conn.ExecuteReader("SELECT RecordId, TargetValue, ModelValue, CalculationError, Id FROM "
                                         "ModelDecileValues WHERE ModelId = ?1 AND Dataset = ?2 AND CalculationError = "
                                         "0 ORDER BY ModelValue DESC, Id",
                                         key(model, dataSet));
        detail::eachRow(*reader, [&](const Vellumdb::IReader& row) {
            store(columnDouble(row, 0), columnDouble(row, 1), columnDouble(row, 2), columnDouble(row, 3),
                  columnDouble(row, 4));
        });
    }
    if (k != rowCount) qlm::raise(9, kSource, "The run file holds fewer model values than the data set has records.");
}

void CountTargetClasses(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t firstTarget,
                        ROCValue& counts)
{
    counts = ROCValue{};
    counts.TargetValue = firstTarget;
    // The ranking holds the analysed records, with their targets as stored;
    // its grouped buckets counted them over every rank (sums of whole
    // numbers: the same totals).
    const std::string classes = "SELECT SUM(CASE WHEN TargetValue = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN TargetValue <> 0 "
                               "THEN 1 ELSE 0 END) FROM ";
    auto reader = DecileHelper::HasBucketClassCounts(conn, model, dataSet)
                      ? conn.ExecuteReader("SELECT SUM(Zeros), SUM(Others) FROM temp.BucketRows")
                  : DecileHelper::HasRanking(conn, model, dataSet)
                      ? conn.ExecuteReader(classes + "temp.BucketOrder")
                      : conn.ExecuteReader(classes + "ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND "
                                                    "CalculationError = 0",
                                           key(model, dataSet));
    if (reader->Read()) {
        counts.TNSum = columnInt(*reader, 0);
        counts.FNSum = columnInt(*reader, 1);
    }
    reader->Close();
}

void NextROCValue(std::int32_t target, const ROCValue& previous, ROCValue& next)
{
    next = previous;
    if (target != 0) {
        next.TargetValue = 1;
        ++next.TPSum;
        --next.FNSum;
    } else {
        next.TargetValue = 0;
        ++next.FPSum;
        --next.TNSum;
    }
}

namespace {

// The areas by connection, model and data set.
using MemoKey = std::tuple<const Connection*, std::int32_t, std::int32_t>;
int memoDepth = 0;
std::optional<std::map<MemoKey, double>> memo;
// The optimal point's record by connection, model, data set and direction.
std::optional<std::map<std::tuple<const Connection*, std::int32_t, std::int32_t, bool>, std::int32_t>> optimalMemo;

// The first Id of ROC values that the ROC step wrote without a gap, by
// connection, model and data set.
std::optional<std::map<MemoKey, std::int64_t>> gapMemo;
// Their rates, by the same key.
std::optional<std::map<MemoKey, std::vector<ROCRates>>> ratesMemo;

// The ROC values of the model and data set have Ids without a gap.
bool idsWithoutGap(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (gapMemo && gapMemo->count({&conn, model, dataSet})) return true;
    return Helper::ScalarInt(conn,
                             "SELECT COUNT(*) = MAX(Id) - MIN(Id) + 1 FROM ModelROCValues WHERE ModelId = ?1 AND "
                             "Dataset = ?2",
                             key(model, dataSet)) == 1;
}

void fillRates(DoubleGrid& results, std::int32_t k, const ROCValue& c)
{
    results.at(k, rcTP) = c.TPSum;
    results.at(k, rcTN) = c.TNSum;
    results.at(k, rcFP) = c.FPSum;
    results.at(k, rcFN) = c.FNSum;
    results.at(k, rcFNR) = rate(c.FNSum, c.TPSum + c.FNSum);
    results.at(k, rcFPR) = rate(c.FPSum, c.TNSum + c.FPSum);
    results.at(k, rcTPR) = rate(c.TPSum, c.TPSum + c.FNSum);
    results.at(k, rcTNR) = rate(c.TNSum, c.TNSum + c.FPSum);
    results.at(k, rcSumTPRFPR) = results.at(k, rcTPR) - results.at(k, rcFPR);
}

// The area and the optimal point of the points just written without a gap,
// as GetAUC's statement computes them from the rows: the view's rates are
// the same quotients of the same whole numbers (fillRates), each trapezoid
// the same operations in the same order ((FPR - FPR before) * (TPR + TPR
// before) / 2.0, 0 before the first point), summed in Id order as SQLite's
// SUM adds reals (one double, from 0); the optimal point is the first of
// the greatest Youden index in that order, as MAX keeps it. A class without
// records makes the view's rates NULL: the statement then answers.
void rememberArea(const Connection& conn, std::int32_t model, std::int32_t dataSet, const DoubleGrid& results,
                  const ROCValue& counts)
{
    if (!memo || !optimalMemo) return;
    if (counts.TPSum + counts.FNSum == 0 || counts.TNSum + counts.FPSum == 0) return;
    double area = 0, best = 0;
    std::optional<std::int32_t> optimal;
    for (std::int32_t j = results.FirstRow(); j <= results.LastRow(); ++j) {
        const bool first = j == results.FirstRow();
        const double fpr = results.at(j, rcFPR), tpr = results.at(j, rcTPR);
        const double fprBefore = first ? 0.0 : results.at(j - 1, rcFPR);
        const double tprBefore = first ? 0.0 : results.at(j - 1, rcTPR);
        const double width = fpr - fprBefore;
        const double height = tpr + tprBefore;
        const double trapezoid = width * height;
        area += trapezoid / 2.0;
        const double youden = tpr - (1.0 - results.at(j, rcTNR));
        if (!optimal || youden > best) {
            best = youden;
            optimal = static_cast<std::int32_t>(results.at(j, rcId)) - 1;
        }
    }
    memo->insert_or_assign({&conn, model, dataSet}, area);
    if (optimal) optimalMemo->insert_or_assign({&conn, model, dataSet, false}, *optimal);
}

CalculationResultEnum finish(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                             std::int32_t dataSet, std::int32_t rowCount, DoubleGrid& results, bool cancel)
{
    const double auc = GetAUC(conn, model, dataSet);
    const std::int32_t optimal = GetOptimalRecordId(conn, model, dataSet, auc < 0.5);
    SetPredictedClasses(results, auc, optimal);
    if (cancel) {
        listener.CalculationCancelled();
        return crCancelled;
    }
    listener.AfterROCCalculation(rowCount, results, auc, optimal + 1);
    return crOK;
}

}  // namespace

CalculationResultEnum CreateROC(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                                std::int32_t dataSet, std::int32_t rowCount)
{
    DoubleGrid results(0, rowCount, 16);
    DoubleGrid cache;
    const bool ranked = DecileHelper::HasRanking(conn, model, dataSet);
    LoadCachedValues(conn, model, dataSet, rowCount, cache);
    listener.BeforeROCCalculation(rowCount);
    conn.Execute("DELETE FROM ModelROCValues WHERE ModelId = ?1 AND Dataset = ?2", key(model, dataSet));
    ROCValue counts;
    CountTargetClasses(conn, model, dataSet, rowCount > 0 ? static_cast<std::int32_t>(cache.at(0, cvTargetvalue)) : 0,
                       counts);
    detail::RowBatch insert(conn,
                            "INSERT INTO ModelROCValues (Dataset, RecordId, ModelId, TP, TN, FP, FN, "
                            "ModelDecileValuesId) VALUES ",
                            8, {{1, qlm::Variant(dataSet)}, {3, qlm::Variant(model)}});
    bool cancel = false;
    std::int32_t k = 0;
    while (k < rowCount && !cancel) {
        // One tie group: the records of equal model value from k on.
        std::int32_t end = k;
        const double value = cache.at(k, cvModelValue);
        while (end < rowCount && cache.at(end, cvModelValue) == value) {
            if (end >= 1) {
                listener.NotifyProgress(end, cancel);
                if (cancel) break;
            }
            ROCValue next;
            NextROCValue(static_cast<std::int32_t>(cache.at(end, cvTargetvalue)), counts, next);
            counts = next;
            ++end;
        }
        for (std::int32_t j = k; j < end; ++j) {
            insert.add({static_cast<std::int32_t>(cache.at(j, cvRecordId)), counts.TPSum, counts.TNSum, counts.FPSum,
                        counts.FNSum, static_cast<std::int32_t>(cache.at(j, cvId))});
            results.at(j, rcTarget) = cache.at(j, cvTargetvalue) != 0 ? 1 : 0;
            results.at(j, rcModel) = cache.at(j, cvModelValue);
            results.at(j, rcId) = cache.at(j, cvRecordId) + 1;
            results.at(j, rcCalculationError) = cache.at(j, cvCalculationError);
            fillRates(results, j, counts);
        }
        k = end;
    }
    insert.flush();
    const std::int64_t firstId = insert.firstId(), lastId = insert.lastId();
    ForgetAUC(conn, model, dataSet);
    // The model's and data set's only ROC values (the others were deleted
    // above), written one after the other: their Ids run without a gap when
    // the last is the first plus the count less one.
    const bool consecutive = !cancel && k == rowCount && rowCount > 0 && lastId - firstId + 1 == rowCount;
    if (consecutive && gapMemo) {
        gapMemo->insert_or_assign({&conn, model, dataSet}, firstId);
        // The rates the view computes from these counts: the same quotients
        // of whole numbers (fillRates).
        std::vector<ROCRates> rates(static_cast<std::size_t>(rowCount));
        for (std::int32_t j = 0; j < rowCount; ++j)
            rates[static_cast<std::size_t>(j)] = {results.at(j, rcTPR), results.at(j, rcTNR), results.at(j, rcFPR),
                                                  results.at(j, rcFNR)};
        ratesMemo->insert_or_assign({&conn, model, dataSet}, std::move(rates));
        rememberArea(conn, model, dataSet, results, counts);
    }
    // Written from the ranking without a gap: the k-th point is rank k.
    if (ranked && consecutive) DecileHelper::SetROCRanked(conn, model, dataSet);
    if (!cancel) listener.NotifyProgress(k, cancel);
    return finish(conn, listener, model, dataSet, rowCount, results, cancel);
}

CalculationResultEnum LoadROC(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                              std::int32_t dataSet, std::int32_t rowCount)
{
    DoubleGrid results(0, rowCount, 16);
    listener.BeforeROCCalculation(rowCount);
    auto reader = conn.ExecuteReader(
        "SELECT v.RecordId, TargetValue, ModelValue, TP, TN, FP, FN, TNR, TPR, FPR, FNR, TPR - FPR AS SUMTPRFPR, "
        "v.CalculationError FROM ModelROCValuesWithStats r INNER JOIN ModelDecileValues v ON r.ModelDecileValuesId = "
        "v.Id WHERE v.ModelId = ?1 And v.DataSet = ?2 ORDER BY r.Id",
        key(model, dataSet));
    bool cancel = false;
    std::int32_t k = 0;
    try {
        while (reader->Read()) {
            results.at(k, rcId) = columnInt(*reader, 0) + 1;
            results.at(k, rcTarget) = columnInt(*reader, 1);
            results.at(k, rcModel) = columnDouble(*reader, 2);
            for (int c = 0; c < 4; ++c) results.at(k, rcTP + c) = columnInt(*reader, 3 + c);
            for (int c = 0; c < 4; ++c) results.at(k, rcTNR + c) = columnDouble(*reader, 7 + c);
            results.at(k, rcSumTPRFPR) = columnDouble(*reader, 11);
            results.at(k, rcCalculationError) = columnInt(*reader, 12);
            ++k;
            listener.NotifyProgress(k, cancel);
            if (cancel) break;
        }
        reader->Close();
    } catch (...) {
        reader->Close();
        throw;
    }
    if (!cancel) listener.NotifyProgress(k, cancel);
    return finish(conn, listener, model, dataSet, rowCount, results, cancel);
}

AUCMemo::AUCMemo()
{
    if (memoDepth++ == 0) {
        memo.emplace();
        optimalMemo.emplace();
        gapMemo.emplace();
        ratesMemo.emplace();
    }
}

AUCMemo::~AUCMemo()
{
    if (--memoDepth == 0) {
        memo.reset();
        optimalMemo.reset();
        gapMemo.reset();
        ratesMemo.reset();
    }
}

std::optional<std::int64_t> ConsecutiveFirstId(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!gapMemo) return std::nullopt;
    const auto found = gapMemo->find({&conn, model, dataSet});
    if (found == gapMemo->end()) return std::nullopt;
    return found->second;
}

const std::vector<ROCRates>* WrittenRates(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (!ratesMemo) return nullptr;
    const auto found = ratesMemo->find({&conn, model, dataSet});
    return found == ratesMemo->end() ? nullptr : &found->second;
}

void ForgetAUC(const Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    if (memo) memo->erase({&conn, model, dataSet});
    if (gapMemo) gapMemo->erase({&conn, model, dataSet});
    if (ratesMemo) ratesMemo->erase({&conn, model, dataSet});
    if (optimalMemo)
        for (const bool inverted : {false, true}) optimalMemo->erase({&conn, model, dataSet, inverted});
}

double GetAUC(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    const MemoKey memoKey{&conn, model, dataSet};
    if (memo) {
        if (const auto found = memo->find(memoKey); found != memo->end()) return found->second;
    }
    // The trapezoids between each point and the one before it in Id order
    // (none before the first), summed in Id order. The point before is
    // found through the primary key: the same pairs as LAG() over the rows
    // in Id order, without the window's copy of every row. When the Ids run
    // without a gap (as the ROC step writes them) it is the Id before.
    const bool consecutive = idsWithoutGap(conn, model, dataSet);
    const std::string before = consecutive ? "r.Id - 1 AND p.ModelId = ?1 AND p.Dataset = ?2"
                                           : "(SELECT MAX(q.Id) FROM ModelROCValues q WHERE q.Id < r.Id AND q.ModelId "
                                             "= ?1 AND q.Dataset = ?2)";
    // The same pass finds the optimal point of the curve read upwards (the
    // greatest Youden index; SQLite's MAX keeps the first row of the
    // greatest value in the order of the scan, Id order, as the ordered
    // query does).
    double auc = 0;
    std::optional<std::int32_t> optimal;
    auto reader = conn.ExecuteReader(
        "SELECT SUM((r.FPR - COALESCE(p.FPR, 0)) * (r.TPR + COALESCE(p.TPR, 0)) / 2.0), r.RecordId, MAX(r.TPR - (1.0 - "
        "r.TNR)) FROM ModelROCValuesWithStats r LEFT JOIN ModelROCValuesWithStats p ON p.Id = " + before +
            " WHERE r.ModelId = ?1 AND r.Dataset = ?2",
        key(model, dataSet));
    detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
        auc = columnDouble(row, 0);
        if (!row.FieldAt(2).isNull()) optimal = columnInt(row, 1);
    });
    if (memo) memo->emplace(memoKey, auc);
    if (optimal && optimalMemo) optimalMemo->emplace(std::make_tuple(&static_cast<const Connection&>(conn), model, dataSet, false), *optimal);
    return auc;
}

std::int32_t GetOptimalRecordId(Connection& conn, std::int32_t model, std::int32_t dataSet, bool inverted)
{
    const auto memoKey = std::make_tuple(&static_cast<const Connection&>(conn), model, dataSet, inverted);
    if (optimalMemo) {
        if (const auto found = optimalMemo->find(memoKey); found != optimalMemo->end()) return found->second;
    }
    std::int32_t id = 0;
    try {
        auto reader = conn.ExecuteReader(std::string("SELECT RecordId, TPR - (1.0 - TNR) AS Optimal FROM "
                                                     "ModelROCValuesWithStats m WHERE ModelId = ?1 AND Dataset = ?2") +
                                             (inverted ? " ORDER BY Optimal, Id LIMIT 1" : " ORDER BY Optimal DESC, Id LIMIT 1"),
                                         key(model, dataSet));
        if (reader->Read()) id = columnInt(*reader, 0);
        reader->Close();
        if (optimalMemo) optimalMemo->emplace(memoKey, id);
    } catch (...) {
    }
    return id;
}

void SetPredictedClasses(DoubleGrid& results, double auc, std::int32_t optimalRecordId)
{
    double cutoff = 0;
    for (std::int32_t k = results.FirstRow(); k <= results.LastRow(); ++k) {
        if (results.at(k, rcId) == optimalRecordId + 1) {
            cutoff = results.at(k, rcModel);
            break;
        }
    }
    for (std::int32_t k = results.FirstRow(); k <= results.LastRow(); ++k) {
        const double value = results.at(k, rcModel);
        const bool positive = auc >= 0.5 ? value >= cutoff : value < cutoff;
        const bool target = results.at(k, rcTarget) == 1;
        results.at(k, rcPredictedClass) = positive ? 1 : 0;
        results.at(k, rcMatch) = positive == target ? 1 : 0;
        results.at(k, rcType) = target ? (positive ? rcmTP : rcmFN) : (positive ? rcmFP : rcmTN);
    }
}

bool GetROCStats(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantList& stats)
{
    if (stats.size() < 17) stats.resize(17);
    bool found = false;
    try {
        stats[rsAUC] = qlm::Variant(GetAUC(conn, model, dataSet));
        const std::int32_t optimal = GetOptimalRecordId(conn, model, dataSet, stats[rsAUC].toDouble() < 0.5);
        auto reader = conn.ExecuteReader(
            "SELECT  TPR - (1.0 - TNR) AS OptimalCutoff,(SELECT s.Modelvalue FROM ModelDecileValues s WHERE s.ModelId "
            "= ?1 AND s.Dataset = ?2 AND s.RecordId = m.RecordId) AS ModelValue, TP + TN AS Correct, FP + FN as Wrong, "
            "TP + TN + FP + FN AS Total, TP, TN, FP, FN, TPR,TNR,FPR,FNR,PPV,NPV FROM ModelROCValuesWithStats m WHERE "
            "ModelId = ?1 AND Dataset = ?2 AND RecordId = ?3",
            {qlm::Variant(model), qlm::Variant(dataSet), qlm::Variant(optimal)});
        if (reader->Read()) {
            for (int c = 1; c <= reader->ColumnCount(); ++c)
                stats[static_cast<std::size_t>(c)] = qlm::Variant(columnDouble(*reader, c - 1));
            found = true;
        }
        reader->Close();
    } catch (...) {
    }
    return found;
}

void CalculateROCStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       std::int32_t /*rowCount*/, double& optimalThreshold, double& youden)
{
    VariantList stats(17);
    if (!GetROCStats(conn, model, dataSet, stats)) return;
    listener.AfterROCStats(stats);
    optimalThreshold = stats[rsModelValue].toDouble();
    youden = stats[rsOptimalCutoffPoint].toDouble();
}

}  // namespace QLMAnalysis::ROCHelpers
