// The weighted least-squares lines, the per-record logistic fit and its
// random points, and the log-odds table with its R-square.
#include "QLMAnalysis/Helpers.h"

#include "SqlSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace QLMAnalysis {

using detail::columnDouble;
using detail::columnInt;
using detail::key;

namespace WeightedLinearRegressionHelper {

void CreateTempo(Connection& conn)
{
    // A table left by an earlier failure is replaced.
    conn.Execute("DROP TABLE IF EXISTS temp.Tempo");
    conn.Execute("CREATE TEMP TABLE Tempo (Bucket NUMERIC, xy NUMERIC, xx NUMERIC, sumWeightedHS NUMERIC, "
                 "sumWeightedLO NUMERIC, totalRows NUMERIC);");
}

void DropTempo(Connection& conn)
{
    try {
        conn.Execute("DROP TABLE IF EXISTS temp.Tempo;");
    } catch (...) {
    }
}

namespace {

// slope = (N Σwxy − Σwx Σwy) / (N Σwx² − (Σwx)²), intercept = (Σwy − Σwx slope) / N,
// with N the sum of the weights.
void querySlopeIntercept(Connection& conn, double& slope, double& intercept)
{
    const std::string s = "(1.0 * (MAX(totalRows) * SUM(xy) - SUM(sumWeightedHS) * SUM(sumWeightedLO)) / "
                          "(MAX(totalRows) * SUM(xx) - SUM(sumWeightedHS) * SUM(sumWeightedHS)))";
    auto reader = conn.ExecuteReader("SELECT " + s + " AS slope, (1.0 / MAX(totalRows)) * (SUM(sumWeightedLO) - " +
                                     "SUM(sumWeightedHS) * " + s + ") AS intercept FROM Tempo");
    bool found = false;
    qlm::Variant a, b;
    if (reader->Read()) {
        found = true;
        a = reader->FieldAt(0);
        b = reader->FieldAt(1);
    }
    reader->Close();
    if (!found || a.isNull() || b.isNull() || !std::isfinite(a.toDouble()) || !std::isfinite(b.toDouble()))
        qlm::raise(kStepFailed, "WeightedLinearRegression",
                   "The weighted linear regression has no solution: the buckets do not span more than one score.");
    slope = a.toDouble();
    intercept = b.toDouble();
}

void fit(Connection& conn, const std::string& insert, const Vellumdb::Params& params, double& slope,
         double& intercept)
{
    try {
        CreateTempo(conn);
        conn.Execute(insert, params);
        querySlopeIntercept(conn, slope, intercept);
    } catch (...) {
        DropTempo(conn);
        throw;
    }
    DropTempo(conn);
}

}  // namespace

void CalculateFromValues(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t /*rowCount*/,
                         bool inverted, double& slope, double& intercept)
{
    // The buckets that have log odds; N counts their records.
    if (DecileHelper::HasBucketLogOdds(conn, model, dataSet)) {
        // One group per bucket, as the records' grouping by bucket and log
        // odds makes it, with the same expressions.
        const std::string score = inverted ? "Low" : "High";
        fit(conn,
            "INSERT INTO Tempo SELECT BucketNumber, " + score + " * Items * LogOdds, " + score + " * " + score +
                " * Items, " + score + " * Items, Items * LogOdds, (SELECT SUM(Items) FROM temp.BucketRows WHERE "
                "LogOdds IS NOT NULL) FROM temp.BucketRows WHERE LogOdds IS NOT NULL ORDER BY BucketNumber",
            {}, slope, intercept);
        return;
    }
    DecileHelper::WritePendingBuckets(conn);
    const std::string where = " FROM ModelDecileValues WHERE ModelId = ?1 AND Dataset = ?2 AND CalculationError = 0 "
                              "AND BucketNumber IS NOT NULL AND LogOdds IS NOT NULL";
    const std::string score = inverted ? "MIN(ModelValue)" : "MAX(ModelValue)";
    fit(conn,
        "INSERT INTO Tempo SELECT BucketNumber, " + score + " * COUNT(*) * LogOdds, " + score + " * " + score +
            " * COUNT(*), " + score + " * COUNT(*), COUNT(*) * LogOdds, (SELECT COUNT(*)" + where + ")" + where +
            " GROUP BY BucketNumber, DataSet, LogOdds",
        key(model, dataSet), slope, intercept);
}

void CalculateFromQuantiles(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t /*rowCount*/,
                            bool inverted, double& slope, double& intercept)
{
    // The quantile table's points (score, percentage of positives, records),
    // grouped from the records in one scan.
    if (DecileHelper::HasBucketRows(conn, model, dataSet)) {
        // The same expressions over the grouped rows the quantile table read.
        const std::string score = inverted ? "Low" : "High";
        const std::string percent = "(100.0 * Positives / Items)";
        fit(conn,
            "INSERT INTO Tempo SELECT BucketNumber, " + score + " * Items * " + percent + ", " + score + " * " + score +
                " * Items, " + score + " * Items, Items * " + percent +
                " , (SELECT SUM(Items) FROM temp.BucketRows) FROM temp.BucketRows ORDER BY rowid",
            {}, slope, intercept);
        return;
    }
    DecileHelper::WritePendingBuckets(conn);
    const std::string where = " FROM ModelDecileValues WHERE ModelId = ?1 AND Dataset = ?2 AND CalculationError = 0 "
                              "AND BucketNumber IS NOT NULL";
    const std::string score = inverted ? "MIN(ModelValue)" : "MAX(ModelValue)";
    const std::string percent = "(100.0 * SUM(TargetValue) / COUNT(*))";
    fit(conn,
        "INSERT INTO Tempo SELECT BucketNumber, " + score + " * COUNT(*) * " + percent + ", " + score + " * " + score +
            " * COUNT(*), " + score + " * COUNT(*), COUNT(*) * " + percent + " , (SELECT COUNT(*)" + where + ")" +
            where + " GROUP BY BucketNumber",
        key(model, dataSet), slope, intercept);
}

}  // namespace WeightedLinearRegressionHelper

namespace LogOddsHelper {

namespace {

[[noreturn]] void failStep(const char* source, const char* description) { qlm::raise(kStepFailed, source, description); }

}  // namespace

void CalculateZeroOnes(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       std::int32_t rowCount)
{
    DoubleGrid points(0, rowCount, 3);
    // Each point's result: 1 when its height is at or above the record's
    // probability, 0 below it, none for a record without a probability.
    if (DecileHelper::HasRankedProbabilities(conn, model, dataSet)) {
        // The ranking holds the records' probabilities in rank order: each
        // record draws its point's height as it is read (as the points' own
        // table drew them, in the same order), and the result compares the
        // two numbers as read.
        auto reader = conn.ExecuteReader("SELECT ABS((random() % 1000000)/1000000.0), ModelValue, " +
                                         DecileHelper::RankedProbability(conn, model, dataSet) +
                                         " FROM temp.BucketOrder ORDER BY Rank");
        std::int32_t i = 0;
        detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
            const double height = columnDouble(row, 0);
            points.at(i, 0) = height;
            points.at(i, 1) = columnDouble(row, 1);
            const auto probability = row.FieldAt(2);
            if (!probability.isNull()) points.at(i, 2) = height >= probability.toDouble() ? 1 : 0;
            ++i;
        });
        listener.AfterZeroOnesCalculation(points);
        return;
    }
    // The heights are drawn once, into a table of their own, and the results
    // computed as the points are read back.
    auto readPoints = [&](const std::string& sql) {
        auto reader = conn.ExecuteReader(sql);
        std::int32_t i = 0;
        detail::eachRow(*reader, [&](const Vellumdb::IRowReader& row) {
            for (int c = 0; c < 3; ++c) points.at(i, c) = columnDouble(row, c);
            ++i;
        });
    };
    conn.Execute("DROP TABLE IF EXISTS temp.Randoms");
    conn.Execute("CREATE TEMP TABLE Randoms(RandomProbability NUMERIC, Probability NUMERIC, ModelValue NUMERIC)");
    try {
        // Ranked records go in in their order, so that the points are read
        // back in it (model value descending, then Id) without a sort.
        const bool ranked = DecileHelper::HasRanking(conn, model, dataSet);
        if (ranked)
            conn.Execute("INSERT INTO Randoms SELECT ABS((random() % 1000000)/1000000.0) , v.Probability, v.ModelValue "
                         "FROM temp.BucketOrder o INNER JOIN ModelDecileValues v ON v.Id = o.RowId ORDER BY o.Rank");
        else
            conn.Execute("INSERT INTO Randoms SELECT ABS((random() % 1000000)/1000000.0) , Probability, ModelValue "
                         "FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0",
                         key(model, dataSet));
        readPoints(std::string("SELECT RandomProbability, ModelValue, CASE WHEN RandomProbability >= Probability THEN 1 "
                               "WHEN RandomProbability < Probability THEN 0 END FROM Randoms ORDER BY ") +
                   (ranked ? "rowid" : "ModelValue DESC, rowid"));
    } catch (...) {
        try {
            conn.Execute("DROP TABLE IF EXISTS temp.Randoms");
        } catch (...) {
        }
        throw;
    }
    try {
        conn.Execute("DROP TABLE IF EXISTS temp.Randoms");
    } catch (...) {
    }
    listener.AfterZeroOnesCalculation(points);
}

void CalculateProbability(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                          std::int32_t rowCount, double slope, double intercept)
{
    try {
        DoubleGrid fit(0, rowCount, 10);
        std::vector<std::int64_t> ids;
        std::int32_t i = 0;
        auto add = [&](std::int64_t id, double recordId, double target, double value, double error) {
            if (i >= rowCount) qlm::raise(9, kSource, "Subscript out of range");
            ids.push_back(id);
            fit.at(i, lfId) = detail::wholeNumber(recordId) + 1;
            fit.at(i, lfTarget) = target;
            fit.at(i, lfModel) = value;
            const double x = slope * fit.at(i, lfModel) + intercept;
            fit.at(i, lfLogOdds) = x;
            fit.at(i, lfOddsRatio) = std::exp(x);
            fit.at(i, lfProbability1) = 1.0 / (std::exp(-x) + 1.0);
            fit.at(i, lfProbability0) = 1.0 - fit.at(i, lfProbability1);
            fit.at(i, lfLikelyClass) = fit.at(i, lfProbability1) >= 0.5 ? 1 : 0;
            fit.at(i, lfMatch) = fit.at(i, lfLikelyClass) == fit.at(i, lfTarget) ? 1 : 0;
            fit.at(i, lfCalculationError) = detail::wholeNumber(error);
            ++i;
        };
        if (DecileHelper::HasRanking(conn, model, dataSet)) {
            // The records as the ROC read them, in the same order.
            for (const auto& r : DecileHelper::RankedRecords(conn, model, dataSet))
                add(r.id, r.recordId, r.target, r.modelValue, r.calculationError);
        } else {
            auto reader = conn.ExecuteReader("SELECT Id, ModelValue, TargetValue, RecordId, CalculationError FROM "
                                             "ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND "
                                             "CalculationError = 0 ORDER BY ModelValue DESC, Id",
                                             key(model, dataSet));
            detail::eachRow(*reader, [&](const Vellumdb::IReader& row) {
                add(row.GetInt64At(0), columnDouble(row, 3), columnDouble(row, 2), columnDouble(row, 1),
                    columnDouble(row, 4));
            });
        }
        // One pass over the table: each analysed record's probability
        // computed by SQLite with the operations the fit above uses (libm's
        // exp), in the order of the records in the file.
        const std::string probability = "1.0 / (exp(-(?3 * ModelValue + ?4)) + 1.0)";
        const Vellumdb::Params params{qlm::Variant(model), qlm::Variant(dataSet), qlm::Variant(slope),
                                      qlm::Variant(intercept)};
        bool written = false;
        // A ranking that indexes its records keeps each value as the pass
        // writes it.
        const std::string assigned = DecileHelper::KeepingProbability(conn, model, dataSet, probability);
        try {
            // The pending buckets and log odds of a calculation go in the
            // same pass.
            if (!DecileHelper::WritePendingBucketsWith(conn, model, dataSet, "Probability = " + assigned, params))
                conn.Execute("UPDATE ModelDecileValues SET Probability = " + assigned +
                                 " WHERE ModelId = ?1 AND DataSet = ?2 AND CalculationError = 0",
                             params);
            written = true;
        } catch (const qlm::Error&) {
            // An SQLite built without its math functions: the fit's values,
            // one record at a time.
        }
        if (!written) {
            std::vector<std::pair<std::int64_t, double>> probabilities;
            probabilities.reserve(ids.size());
            for (std::size_t k = 0; k < ids.size(); ++k)
                probabilities.emplace_back(ids[k], fit.at(static_cast<std::int32_t>(k), lfProbability1));
            std::sort(probabilities.begin(), probabilities.end());
            auto update = conn.Prepare("UPDATE ModelDecileValues SET Probability = ?1 WHERE Id = ?2");
            for (const auto& [id, p] : probabilities) {
                update->reset();
                update->bind(1, p).bind(2, id);
                update->execute();
            }
        } else if (assigned != probability) {
            // The ranking holds the values the pass kept, for the random
            // points and the confusion matrices.
            DecileHelper::SetKeptProbabilities(conn, model, dataSet);
        } else if (DecileHelper::HasRanking(conn, model, dataSet)) {
            // The ranking takes the same values (a column of the same
            // affinity), for the random points and the confusion matrices.
            conn.Execute("UPDATE temp.BucketOrder SET Probability = " + probability, params);
            DecileHelper::SetRankedProbabilities(conn, model, dataSet);
        }
        listener.AfterProbabilityCalculation(fit);
        CalculateZeroOnes(conn, listener, model, dataSet, rowCount);
    } catch (...) {
        failStep("CalculateProbability", "Probabilities calculation failed.");
    }
}

double GetLogOddsRSquare(const VariantGrid& table, bool inverted)
{
    std::vector<double> x, y;
    for (std::int32_t r = table.FirstRow(); r <= table.LastRow(); ++r) {
        const auto& logOdds = table.at(r, loLogOdds);
        if (logOdds.isEmpty() || logOdds.isText()) continue;
        x.push_back(table.at(r, inverted ? loScoreLow : loScoreHigh).toDouble());
        y.push_back(logOdds.toDouble());
    }
    return StatsCalculations::RSquare(static_cast<std::int32_t>(x.size()), x, y);
}

void GetLogOddsResults(Connection& conn, CalculateModelEvents& listener, std::int32_t model, std::int32_t dataSet,
                       double slope, double intercept, std::int32_t buckets, double& rSquare)
{
    try {
        const bool inverted = DecileHelper::IsInvertedByAUC(conn, model, dataSet);
        const auto rows = DecileHelper::QuantileRows(conn, model, dataSet);
        const bool laplace = DecileHelper::HasPureBuckets(rows);
        const double overall = detail::overallPositiveRate(conn, model, dataSet);
        VariantGrid table(1, buckets, 11);
        std::int32_t k = 0;
        {
            for (const auto& q : rows) {
                ++k;
                const double percent = laplace ? detail::laplacePercent(q.positives, q.items, overall) : q.percent;
                table.at(k, loBuckets) = qlm::Variant(q.bucket);
                table.at(k, loScoreHigh) = qlm::Variant(q.high);
                table.at(k, loScoreLow) = qlm::Variant(q.low);
                table.at(k, loTP) = qlm::Variant(q.positives);
                table.at(k, loTN) = qlm::Variant(q.items - q.positives);
                table.at(k, loCount) = qlm::Variant(q.items);
                table.at(k, loTPPercent) = qlm::Variant(percent);
                table.at(k, loTNPercent) = qlm::Variant(100.0 - percent);
                const double odds = (percent / 100.0) / (1.0 - percent / 100.0);
                if (std::isfinite(odds)) table.at(k, loOddsRatio) = qlm::Variant(odds);
                double logOdds = 0;
                table.at(k, loLogOdds) = DecileHelper::PercentToLogOdds(percent, logOdds) ? qlm::Variant(logOdds)
                                                                                          : qlm::Variant("#ERROR");
                const double score = inverted ? table.at(k, loScoreLow).toDouble() : table.at(k, loScoreHigh).toDouble();
                table.at(k, loLine) = qlm::Variant(slope * score + intercept);
            }
        }
        listener.AfterSlopeCalculation(table);
        rSquare = GetLogOddsRSquare(table, inverted);
    } catch (...) {
        failStep("GetLogOddsResults", "LogOdds calculation failed.");
    }
}

}  // namespace LogOddsHelper

}  // namespace QLMAnalysis
