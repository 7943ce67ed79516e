// Confusion matrices: by the logistic probability against 0.5 and by the
// model value against the optimal ROC threshold, over the analysed records
// and per bucket, and their statistics.
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"

#include <array>

namespace QLMAnalysis::ConfMatrixHelper {

using detail::columnDouble;
using detail::columnInt;

namespace {

// The predicted-class condition; ?3 is the threshold.
std::string condition(bool byProbability, bool inverted)
{
    // The direction plays no part for probabilities. A NULL on the left makes the comparison NULL,
    // so the CASE built around it falls to ELSE and the record counts as predicted 0.
    if (byProbability) return "Probability >= ?3";
    return inverted ? "ModelValue < ?3" : "ModelValue >= ?3";
}

// Each sum tests the target first and then whether the predicted class p equals it. With target 0
// and probability 0.7, p is 1, so the record fails the TN test and counts in FP. Targets other
// than 0 and 1 count in none of the four. The order TP, TN, FP, FN is the column order of the
// matrices.
std::string countingStatement(const std::string& cond, bool perBucket)
{
    const std::string p = "(CASE WHEN " + cond + " THEN 1 ELSE 0 END)";
    std::string sql = "SELECT \r\n";
    sql += "SUM(CASE WHEN TargetValue = 1 AND TargetValue = " + p + " THEN 1 ELSE 0 END) AS TP, \r\n";
    sql += "SUM(CASE WHEN TargetValue = 0 AND TargetValue = " + p + " THEN 1 ELSE 0 END) AS TN, \r\n";
    sql += "SUM(CASE WHEN TargetValue = 0 AND TargetValue <> " + p + " THEN 1 ELSE 0 END) AS FP, \r\n";
    sql += "SUM(CASE WHEN TargetValue = 1 AND TargetValue <> " + p + " THEN 1 ELSE 0 END) AS FN";
    // BucketNumber must stay the fifth column: readPerBucket reads it at index 4.
    sql += perBucket ? ", BucketNumber " : " ";
    sql += " FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0";
    if (perBucket) sql += " AND BucketNumber IS NOT NULL GROUP BY BucketNumber ORDER BY BucketNumber";
    return sql;
}

Vellumdb::Params params(std::int32_t model, std::int32_t dataSet, double threshold)
{
    return {qlm::Variant(model), qlm::Variant(dataSet), qlm::Variant(threshold)};
}

// Fills the four counts by column position. The matrix is sized before the query, so a caller that
// gets crError still has four entries to index.
CalculationResultEnum readMatrix(Connection& conn, const std::string& sql, const Vellumdb::Params& p,
                                 std::vector<std::int32_t>& matrix)
{
    matrix.assign(4, 0);
    try {
        auto reader = conn.ExecuteReader(sql, p);
        if (reader->Read())
            for (int c = 0; c < 4; ++c) matrix[static_cast<std::size_t>(c)] = columnInt(*reader, c);
        reader->Close();
    } catch (...) {
        return crError;
    }
    return crOK;
}

// Row k of the array is bucket k + 1.
CalculationResultEnum readPerBucket(Connection& conn, const std::string& sql, const Vellumdb::Params& p,
                                    std::int32_t buckets, LongGrid& matrix)
{
    matrix = LongGrid(0, buckets, 4);
    try {
        // The bucket numbers may still be held beside the table, waiting to be written with their
        // log odds. The statement groups by the table's BucketNumber, so they have to be written
        // first.
        DecileHelper::WritePendingBuckets(conn);
        auto reader = conn.ExecuteReader(sql, p);
        while (reader->Read()) {
            const std::int32_t row = columnInt(*reader, 4) - 1;
            // A bucket number with no row in the grid ends the reading with crError; the rows
            // filled before it keep their counts.
            if (!matrix.contains(row, 0)) {
                reader->Close();
                return crError;
            }
            for (int c = 0; c < 4; ++c) matrix.at(row, c) = columnInt(*reader, c);
        }
        reader->Close();
    } catch (...) {
        return crError;
    }
    return crOK;
}

// Reads eight counts into the first eight entries, so the SELECT has to list them in the order of
// the cms indexes: accuracy, error, total, TP, FN, FP, TN, total. This is not the matrices' order.
// A failure is not reported: entries not reached stay empty.
void readStats(Connection& conn, const std::string& sql, const Vellumdb::Params& p, VariantList& stats)
{
    stats.assign(16, qlm::Variant());
    try {
        auto reader = conn.ExecuteReader(sql, p);
        if (reader->Read()) {
            for (int c = 0; c < 8; ++c) stats[static_cast<std::size_t>(c)] = qlm::Variant(columnDouble(*reader, c));
            FillRates(stats);
        }
        reader->Close();
    } catch (...) {
    }
}

}  // namespace

// Derives the six rates from the four counts already in the list. With TP 40, FN 10, FP 20 and TN
// 30: TPR 0.8, FNR 0.2, FPR 0.4, TNR 0.6, PPV 40/60 = 0.667 and NPV 30/40 = 0.75.
void FillRates(VariantList& stats)
{
    if (stats.size() < 16) stats.resize(16);
    const double tp = stats[cmsTP].toDouble(), fn = stats[cmsFN].toDouble();
    const double fp = stats[cmsFP].toDouble(), tn = stats[cmsTN].toDouble();
    // A zero denominator gives the text UNDEFINED in place of a number, so readers of a rate must
    // expect text. Without positive records TP + FN is 0, and both TPR and FNR become text.
    auto quotient = [](double a, double b) { return b == 0 ? qlm::Variant("UNDEFINED") : qlm::Variant(a / b); };
    stats[cmsTPR] = quotient(tp, tp + fn);
    stats[cmsFNR] = quotient(fn, fn + tp);
    stats[cmsFPR] = quotient(fp, fp + tn);
    stats[cmsTNR] = quotient(tn, tn + fp);
    stats[cmsPPV] = quotient(tp, tp + fp);
    stats[cmsNPV] = quotient(tn, tn + fn);
}

// An AUC below 0.5 means that low model values go with target 1, so the threshold condition turns
// from >= to <. Exactly 0.5 keeps >=. DecileHelper::IsInvertedByAUC is a different test, which
// also depends on whether positives are the majority.
bool IsInverted(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return ROCHelpers::GetAUC(conn, model, dataSet) < 0.5;
}

CalculationResultEnum GetConfMatrix(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                    std::vector<std::int32_t>& matrix)
{
    return readMatrix(conn, countingStatement(condition(true, false), false), params(model, dataSet, 0.5), matrix);
}

CalculationResultEnum GetROCConfMatrix(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                       double optimalThreshold, std::vector<std::int32_t>& matrix)
{
    // Looked up before readMatrix enters its try block, so an exception from the AUC reaches the
    // caller and does not become crError.
    const bool inverted = IsInverted(conn, model, dataSet);
    return readMatrix(conn, countingStatement(condition(false, inverted), false),
                      params(model, dataSet, optimalThreshold), matrix);
}

CalculationResultEnum GetConfMatrixPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                             std::int32_t buckets, LongGrid& matrix)
{
    return readPerBucket(conn, countingStatement(condition(true, false), true), params(model, dataSet, 0.5), buckets,
                         matrix);
}

CalculationResultEnum GetROCConfMatrixPerBucket(Connection& conn, std::int32_t model, std::int32_t dataSet,
                                                double optimalThreshold, std::int32_t buckets, LongGrid& matrix)
{
    // The direction comes from the whole data set, not from each bucket, so that all buckets are
    // counted with the same comparison and their counts add up to one matrix.
    const bool inverted = IsInverted(conn, model, dataSet);
    return readPerBucket(conn, countingStatement(condition(false, inverted), true),
                         params(model, dataSet, optimalThreshold), buckets, matrix);
}

// The predicted class here is the rounded probability, not a comparison with 0.5. SQLite rounds
// halves away from zero, so for probabilities from 0 to 1 both agree: 0.5 gives 1 and 0.49 gives
// 0. A target of 2 counts as a classification error but neither as FN nor as FP.
void GetConfMatrixStats(Connection& conn, std::int32_t model, std::int32_t dataSet, VariantList& stats)
{
    readStats(conn,
              "SELECT SUM(CASE WHEN Round(Probability) = TargetValue THEN 1 ELSE 0 END) AS Accuracy, SUM(CASE WHEN "
              "Round(Probability) <> TargetValue THEN 1 ELSE 0 END) AS ClassificationError, COUNT(*) AS Total1, "
              "SUM(CASE WHEN Round(Probability) = TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END) AS TP, SUM(CASE "
              "WHEN Round(Probability) <> TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END) AS FN, SUM(CASE WHEN "
              "Round(Probability) <> TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END) AS FP, SUM(CASE WHEN "
              "Round(Probability) = TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END) AS TN, COUNT(*) AS Total2 FROM "
              "ModelDecileValues WHERE ModelId = ?1 AND Dataset = ?2 AND CalculationError = 0",
              {qlm::Variant(model), qlm::Variant(dataSet)}, stats);
}

void GetROCConfMatrixStats(Connection& conn, std::int32_t model, std::int32_t dataSet, double optimalThreshold,
                           double youden, VariantList& stats)
{
    const std::string p = "(CASE WHEN " + condition(false, IsInverted(conn, model, dataSet)) + " THEN 1 ELSE 0 END)";
    readStats(conn,
              "SELECT SUM(CASE WHEN " + p + " = TargetValue THEN 1 ELSE 0 END) AS Accuracy, SUM(CASE WHEN " + p +
                  " <> TargetValue THEN 1 ELSE 0 END) AS ClassificationError, COUNT(*) AS Total1, SUM(CASE WHEN " + p +
                  " =  TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END) AS TP, SUM(CASE WHEN " + p +
                  " <> TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END) AS FN, SUM(CASE WHEN " + p +
                  " <> TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END) AS FP, SUM(CASE WHEN " + p +
                  " =  TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END) AS TN, COUNT(*) AS Total2 FROM "
                  "ModelDecileValues WHERE ModelId = ?1 AND Dataset = ?2 AND CalculationError = 0",
              params(model, dataSet, optimalThreshold), stats);
    // Has to follow readStats, which assigns the list anew. Both values are therefore present even
    // when the query failed.
    stats[cmsYouden] = qlm::Variant(youden);
    stats[cmsOptimalThreshold] = qlm::Variant(optimalThreshold);
}

// Gathers in one go what the two overall matrices, the two per-bucket matrices and the two
// statistics lists otherwise take separate statements for. There are three ways to the same
// sixteen columns: derived from a few sums per rank range, counted in full per rank range, or
// grouped by bucket over the table. Each hands its buckets to add, and the results are built from
// the totals at the end.
CalculationResultEnum CountAll(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t buckets,
                               double optimalThreshold, double youden, AllMatrices& all)
{
    // The columns of the four counting statements and of the two statistics
    // statements, per bucket; the records without a bucket form one more
    // group, which counts only over all records. Sums of whole numbers:
    // the totals are the same whatever the grouping.
    const std::string byProbability = "(CASE WHEN Probability >= ?4 THEN 1 ELSE 0 END)";
    // Both predictions stand in one statement here, so they need separate parameters: condition()
    // fixes the threshold at ?3, and the 0.5 for probabilities takes ?4.
    const std::string byThreshold = "(CASE WHEN " + condition(false, IsInverted(conn, model, dataSet)) + " THEN 1 ELSE 0 END)";
    auto matrixColumns = [](const std::string& p) {
        return "SUM(CASE WHEN TargetValue = 1 AND TargetValue = " + p + " THEN 1 ELSE 0 END), SUM(CASE WHEN TargetValue "
               "= 0 AND TargetValue = " + p + " THEN 1 ELSE 0 END), SUM(CASE WHEN TargetValue = 0 AND TargetValue <> " +
               p + " THEN 1 ELSE 0 END), SUM(CASE WHEN TargetValue = 1 AND TargetValue <> " + p + " THEN 1 ELSE 0 END)";
    };
    // The statistics by probability round it, so they have their own
    // counts; those by threshold are the threshold matrix's (p = t counts
    // only targets 0 and 1, as the matrix does) but for the wrong ones,
    // which count every other target too.
    const std::string rounded = "Round(Probability)";
    const std::string statsColumns =
        "SUM(CASE WHEN " + rounded + " = TargetValue THEN 1 ELSE 0 END), SUM(CASE WHEN " + rounded +
        " <> TargetValue THEN 1 ELSE 0 END), COUNT(*), SUM(CASE WHEN " + rounded +
        " = TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN " + rounded +
        " <> TargetValue AND TargetValue = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN " + rounded +
        " <> TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN " + rounded +
        " = TargetValue AND TargetValue = 0 THEN 1 ELSE 0 END), SUM(CASE WHEN " + byThreshold +
        " <> TargetValue THEN 1 ELSE 0 END)";
    // The order is a contract with the index arithmetic below: columns 0 to 3 are the matrix by
    // probability, 4 to 7 the matrix by threshold, 8 to 14 the statistics by probability, and 15
    // the wrong predictions by threshold.
    const std::string columns = matrixColumns(byProbability) + ", " + matrixColumns(byThreshold) + ", " + statsColumns;
    all.matrix.assign(4, 0);
    all.rocMatrix.assign(4, 0);
    all.perBucket = LongGrid(0, buckets, 4);
    all.rocPerBucket = LongGrid(0, buckets, 4);
    all.stats.assign(16, qlm::Variant());
    all.rocStats.assign(16, qlm::Variant());
    constexpr int kColumns = 16;
    std::vector<std::int64_t> totals(kColumns, 0);
    bool outside = false;
    // One bucket's counts, the sixteen columns above.
    auto add = [&](std::int32_t bucket, const std::vector<std::int64_t>& counts) {
        // Added before the bucket is checked, so records of a bucket outside the grid still count
        // in the overall matrices and statistics.
        for (int c = 0; c < kColumns; ++c) totals[static_cast<std::size_t>(c)] += counts[static_cast<std::size_t>(c)];
        const std::int32_t r = bucket - 1;
        if (!all.perBucket.contains(r, 0)) {
            // Only noted, so that the remaining buckets are still counted; the function answers
            // crError at the end.
            outside = true;
            return;
        }
        for (int c = 0; c < 4; ++c) {
            all.perBucket.at(r, c) = static_cast<std::int32_t>(counts[static_cast<std::size_t>(c)]);
            all.rocPerBucket.at(r, c) = static_cast<std::int32_t>(counts[static_cast<std::size_t>(4 + c)]);
        }
    };
    std::vector<std::int64_t> counts(kColumns, 0);
    auto read = [&](const Vellumdb::IRowReader& row, int count) {
        // Column 0 of the grouped statement is BucketNumber, so the counts start one column later.
        for (int c = 0; c < count; ++c) counts[static_cast<std::size_t>(c)] = columnInt(row, 1 + c);
    };
    try {
        bool ranged = false;
        // True only once the probability step has marked the ranking. Until then its Probability
        // column holds a default, and counts taken from it would be wrong.
        if (DecileHelper::HasRankedProbabilities(conn, model, dataSet)) {
            // The ranking holds every analysed record with the values the
            // table holds, each bucket a range of ranks: the buckets are
            // counted range by range, without grouping the records again.
            // Its probabilities are the logistic curve's, between 0 and 1,
            // so that rounding one gives the class the matrix by probability
            // gives it, and its targets are the classes 0 and 1: each matrix
            // then follows from the records, the positives, the predicted
            // positives and the true positives (sums of whole numbers), and
            // the statistics by probability are that matrix's counts. The
            // last column counts the records for which this does not hold;
            // with any, every column is counted on its own.
            // The records and positives of each range are its grouped
            // bucket's (COUNT(*) and SUM(TargetValue) of the same ranks).
            const std::string predicted = "CASE WHEN " + condition(false, IsInverted(conn, model, dataSet)) + " THEN ";
            // This refers to the ranges inside the kept ranking. Forgetting or resetting the
            // ranking while the loops below run would leave it dangling.
            const auto& ranges = DecileHelper::BucketRanges(conn, model, dataSet);
            const auto grouped = DecileHelper::HasBucketRows(conn, model, dataSet)
                                     ? DecileHelper::QuantileRows(conn, model, dataSet)
                                     : std::vector<DecileHelper::QuantileRow>{};
            // Grouped rows are matched to ranges by position, so they are used only when there is
            // one for each range. Otherwise the statement counts records and positives itself, as
            // two more leading columns.
            const bool counted = grouped.size() == ranges.size();
            const std::string rangedColumns =
                std::string(counted ? "" : "COUNT(*), SUM(TargetValue), ") +
                "SUM(CASE WHEN Probability >= ?4 THEN 1 ELSE 0 END), SUM(CASE WHEN Probability >= ?4 THEN TargetValue "
                "ELSE 0 END), SUM(" + predicted + "1 ELSE 0 END), SUM(" + predicted + "TargetValue ELSE 0 END), SUM(CASE "
                "WHEN " + rounded + " = " + byProbability + " AND TargetValue IN (0, 1) THEN 0 ELSE 1 END)";
            // The ranking's probabilities: its column, or the values kept,
            // each looked up once per record (the subquery's LIMIT keeps
            // SQLite from copying the lookup into every column that reads it).
            const std::string range =
                DecileHelper::HasKeptProbabilities(conn, model, dataSet)
                    ? " FROM (SELECT TargetValue, ModelValue, " + DecileHelper::RankedProbability(conn, model, dataSet) +
                          " AS Probability FROM temp.BucketOrder WHERE Rank >= ?5 AND Rank <= ?6 LIMIT -1)"
                    : std::string(" FROM temp.BucketOrder WHERE Rank >= ?5 AND Rank <= ?6");
            auto count = conn.Prepare("SELECT " + rangedColumns + range);
            // These two hold for all ranges and are bound once; the loop binds only the range
            // limits, ?5 and ?6, after each reset.
            count->bind(3, optimalThreshold).bind(4, 0.5);
            std::vector<std::vector<std::int64_t>> perRange;
            std::int64_t unlike = 0;
            for (const auto& [first, last] : ranges) {
                count->reset();
                count->bind(5, first).bind(6, last);
                // Leaves perRange shorter than ranges, which the size check after the loop takes
                // as a reason to count in full.
                if (!count->step()) break;
                std::int64_t c[7];
                const int answered = counted ? 5 : 7;
                // Aligns the answers to the end of c. With five columns the first lands in c[7 - 5
                // + 0] = c[2], leaving c[0] and c[1] for the grouped values; with seven it lands
                // in c[0].
                for (int k = 0; k < answered; ++k) c[7 - answered + k] = columnInt(*count, k);
                if (counted) {
                    // The size of perRange is the index of the current range, because a range is
                    // appended only at the end of its pass.
                    c[0] = grouped[perRange.size()].items;
                    c[1] = grouped[perRange.size()].positives;
                }
                const std::int64_t records = c[0], positives = c[1];
                // TP, TN, FP, FN by probability, then by threshold.
                auto matrixOf = [&](std::int64_t predictedPositives, std::int64_t truePositives) {
                    // With 100 records, 40 positives, 50 predicted positives and 30 true
                    // positives: TP is 30, TN is 100 - 40 - 50 + 30 = 40, FP is 20 and FN is 10,
                    // together 100 again. The 30 is added back because those records were
                    // subtracted twice.
                    return std::array<std::int64_t, 4>{truePositives,
                                                       records - positives - predictedPositives + truePositives,
                                                       predictedPositives - truePositives, positives - truePositives};
                };
                const auto p = matrixOf(c[2], c[3]), t = matrixOf(c[4], c[5]);
                // Entries 0 to 7 are the two matrices, 8 the wrong predictions by probability, 9
                // the records, 10 the wrong predictions by threshold, and 11 the records that
                // break the shortcut's assumptions.
                std::vector<std::int64_t> v{p[0], p[1], p[2], p[3], t[0], t[1], t[2], t[3],
                                            p[2] + p[3], records, t[2] + t[3], c[6]};
                unlike += v[11];
                perRange.push_back(std::move(v));
            }
            // Releases the statement itself, unlike count->reset() in the loop, which only makes
            // it ready to run again.
            count.reset();
            // Nothing has gone to add yet, so the full count can still start from zero totals. One
            // unlike record in one range is enough to discard the derived counts of all ranges.
            if (unlike == 0 && perRange.size() == ranges.size()) {
                enum { tp, tn, fp, fn };  // the matrix by probability's columns
                std::int32_t bucket = 0;
                for (const auto& v : perRange) {
                    // Spreads the twelve kept values over the sixteen columns. The matrices keep
                    // their places, while the statistics take the order TP, FN, FP, TN, so the
                    // four counts change places there.
                    for (int c = 0; c < 8; ++c) counts[static_cast<std::size_t>(c)] = v[static_cast<std::size_t>(c)];
                    counts[8] = v[tp] + v[tn];  // rounded as the target
                    counts[9] = v[8];
                    counts[10] = v[9];
                    counts[11] = v[tp];
                    counts[12] = v[fn];
                    counts[13] = v[fp];
                    counts[14] = v[tn];
                    counts[15] = v[10];
                    // The ranges are held with bucket 1 first, so counting them gives the bucket
                    // number.
                    add(++bucket, counts);
                }
                ranged = true;
            } else {
                auto full = conn.Prepare("SELECT " + columns + range);
                full->bind(3, optimalThreshold).bind(4, 0.5);
                std::int32_t bucket = 0;
                for (const auto& [first, last] : ranges) {
                    full->reset();
                    full->bind(5, first).bind(6, last);
                    if (!full->step()) break;
                    // This statement selects no bucket number, so its columns start at 0 and the
                    // read helper, which skips one, does not fit.
                    for (int c = 0; c < kColumns; ++c) counts[static_cast<std::size_t>(c)] = columnInt(*full, c);
                    add(++bucket, counts);
                }
                ranged = true;
            }
        }
        if (!ranged) {
            // The grouping below reads BucketNumber from the table, so buckets still pending must
            // reach it first.
            DecileHelper::WritePendingBuckets(conn);
            const std::string sql = "SELECT BucketNumber, " + columns +
                                    " FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = "
                                    "0 GROUP BY BucketNumber ORDER BY BucketNumber";
            auto reader = conn.ExecuteReader(
                sql, {qlm::Variant(model), qlm::Variant(dataSet), qlm::Variant(optimalThreshold), qlm::Variant(0.5)});
            detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
                read(row, kColumns);
                if (row.FieldAt(0).isNull()) {
                    // The records without a bucket count over all records only.
                    for (int c = 0; c < kColumns; ++c)
                        totals[static_cast<std::size_t>(c)] += counts[static_cast<std::size_t>(c)];
                    return;
                }
                add(columnInt(row, 0), counts);
            });
        }
    } catch (...) {
        // The totals have not been copied yet, so both overall matrices stay zero and the other
        // statistics stay empty. The two inputs are still handed back, as GetROCConfMatrixStats
        // does.
        all.rocStats[cmsYouden] = qlm::Variant(youden);
        all.rocStats[cmsOptimalThreshold] = qlm::Variant(optimalThreshold);
        return crError;
    }
    for (int c = 0; c < 4; ++c) {
        all.matrix[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(totals[static_cast<std::size_t>(c)]);
        all.rocMatrix[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(totals[static_cast<std::size_t>(4 + c)]);
    }
    const auto total = [&](int c) { return qlm::Variant(static_cast<double>(totals[static_cast<std::size_t>(c)])); };
    // Columns 8 to 14 go straight to entries 0 to 6, which relies on the cms indexes beginning in
    // the order of the statistics columns.
    for (int c = 0; c < 7; ++c) all.stats[static_cast<std::size_t>(c)] = total(8 + c);
    all.stats[cmsTotal2] = total(10);
    // Starting at 4 gives TP 4, TN 5, FP 6 and FN 7, the places of the threshold matrix in totals.
    // The order differs from that of the statistics, so these entries are set by name.
    enum { tp = 4, tn, fp, fn };  // the threshold matrix's columns
    all.rocStats[cmsAccuracy] = qlm::Variant(static_cast<double>(totals[tp] + totals[tn]));
    all.rocStats[cmsClassificationError] = total(15);
    all.rocStats[cmsTotal1] = total(10);
    all.rocStats[cmsTP] = total(tp);
    all.rocStats[cmsFN] = total(fn);
    all.rocStats[cmsFP] = total(fp);
    all.rocStats[cmsTN] = total(tn);
    all.rocStats[cmsTotal2] = total(10);
    // The rates are computed from the counts in the lists, so this has to come after TP, FN, FP
    // and TN are set.
    FillRates(all.stats);
    FillRates(all.rocStats);
    all.rocStats[cmsYouden] = qlm::Variant(youden);
    all.rocStats[cmsOptimalThreshold] = qlm::Variant(optimalThreshold);
    return outside ? crError : crOK;
}

// Runs the two statistics statements separately and reports both lists in one event. readStats
// swallows query errors, so the listener is then still called, with the unread entries empty.
void CalculateConfMatrixStats(Connection& conn, CalculateModelEvents& listener, std::int32_t model,
                              std::int32_t dataSet, double optimalThreshold, double youden)
{
    VariantList stats, rocStats;
    GetConfMatrixStats(conn, model, dataSet, stats);
    GetROCConfMatrixStats(conn, model, dataSet, optimalThreshold, youden, rocStats);
    listener.AfterConfusionMatrixStats(stats, rocStats);
}

}  // namespace QLMAnalysis::ConfMatrixHelper
