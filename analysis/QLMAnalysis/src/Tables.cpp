// The analysis tables and views of the run file and the lookups of the run,
// its data sets and the stored model values.
#include "QLMAnalysis/Helpers.h"

#include "TAL4Utilities/RegistryShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/NumberForm.h"

#include <cmath>

namespace QLMAnalysis {

namespace {

// NUMERIC columns store a whole real such as 1.0 as the integer 1 and keep text that is no number
// as text. Sums over TargetValue can therefore be integers, which is why the view below multiplies
// by 100.0 or 1.0 before it divides.
const std::string kDecileValues =
    std::string("CREATE TABLE ModelDecileValues (Id INTEGER PRIMARY KEY, DataSet NUMERIC, RecordId NUMERIC, ") +
    "ModelId NUMERIC, BucketNumber NUMERIC, TargetValue NUMERIC, ModelValue NUMERIC, LogOdds NUMERIC, Probability "
    "NUMERIC, CalculationError NUMERIC)";

// The buckets as the analysis computes them: records whose evaluation failed
// take no bucket and count neither in a bucket nor in the overall positive
// rate of the smoothed percentage.
const std::string kQuantileView =
    std::string("CREATE VIEW QuantileTable AS ") + "SELECT " + "BucketNumber AS Bucket, " +
    "COUNT(*) AS ItemsPerBucket, " + "SUM(TargetValue) AS PositiveCases, " +
    "100.0 * SUM(TargetValue) / COUNT(*) AS PercentPositiveCases, " + "(SUM(TargetValue) + 0.01 * " + "    ( " +
    "    1.0 * (SELECT SUM(TargetValue) FROM ModelDecileValues sub WHERE sub.ModelId = m.ModelId AND sub.DataSet = "
    "m.DataSet AND sub.CalculationError = 0) " +
    "    / (SELECT COUNT(*) FROM ModelDecileValues sub WHERE sub.ModelId = m.ModelId AND sub.DataSet = m.DataSet "
    "AND sub.CalculationError = 0) " +
    "    ) " + ") / (COUNT(*) + 0.01) * 100.0 AS LaplaceRepPercentPositiveCases, " + "MAX(ModelValue) AS HighScore, " +
    "MIN(ModelValue) AS LowScore, " +
    "ModelId, DataSet FROM ModelDecileValues m WHERE m.CalculationError = 0 AND m.BucketNumber IS NOT NULL "
    "GROUP BY m.ModelId, m.Dataset, BucketNumber ORDER BY m.ModelId, m.Dataset, m.BucketNumber";

const std::string kROCValues =
    std::string("CREATE TABLE ModelROCValues (Id INTEGER PRIMARY KEY, DataSet NUMERIC, RecordId NUMERIC, ") +
    "ModelId NUMERIC, TP NUMERIC, TN NUMERIC, FP NUMERIC, FN NUMERIC, " +
    "ModelDecileValuesId NUMERIC CONSTRAINT fk_DEC_id REFERENCES ModelDecileValues(Id)   )";

// The factor 1.0 makes the divisions real ones: TN 1 and FP 3 give TNR 0.25, where integers would
// give 0. A zero denominator gives NULL in SQLite, not an error.
const std::string kROCView = std::string("CREATE VIEW ModelROCValuesWithStats AS ") + "SELECT" + "*," +
                             "1.0 * TN / (TN + FP) AS TNR," + "1.0 * TP / (TP + FN) AS TPR," +
                             "1.0 * FP / (FP + TN) AS FPR," + "1.0 * FN / (FN + TP) AS FNR," +
                             "1.0 * TP / (TP + FP) AS PPV," + "1.0 * TN / (TN + FN) AS NPV" + " FROM ModelROCValues";

const std::string kDecileTable =
    std::string("CREATE TABLE ModelDecileTable (Id INTEGER PRIMARY KEY, DataSet NUMERIC, ModelId NUMERIC, ") +
    "Bucket NUMERIC, RecordCount NUMERIC, CumulativeCount NUMERIC, PositiveCases NUMERIC, " +
    "PositiveCasesPercent NUMERIC, PositiveCasesCumulative NUMERIC, " +
    "PositiveCasesCumulativePercent NUMERIC, ScoreLow NUMERIC, ScoreHigh NUMERIC, LogOdds NUMERIC)";

// PositiveCasesPercent runs to 100, hence the last division by 100.0: a bucket with 40 percent
// positives under an overall share of 0.2 has Lift 40 / 0.2 / 100 = 2. In CumulLift the
// RecordCount cancels out, which leaves the cumulative share over the overall one: 7 positives in
// the first 20 records give 0.35 / 0.2 = 1.75.
const std::string kLiftView =
    std::string("CREATE VIEW LiftView AS ") + "SELECT " + "Bucket, " +
    "PositiveCasesPercent / ( SELECT 1.0 * SUM (PositiveCases) / SUM(RecordCount) FROM ModelDecileTable WHERE ModelId "
    "= m.ModelId AND DataSet = m.DataSet)/ 100.0 AS Lift, " +
    "(1.0 * PositiveCasesCumulative * RecordCount / CumulativeCount) /(SELECT 1.0 * Sum(PositiveCases) / "
    "SUM(RecordCount) FROM ModelDecileTable WHERE ModelId = m.ModelId AND DataSet = m.DataSet)/ RecordCount AS "
    "CumulLift, " +
    "CumulativeCount * 100 / (SELECT 1.0 * SUM(RecordCount) FROM ModelDecileTable WHERE ModelId = m.ModelId AND "
    "DataSet = m.DataSet) AS PercentOveralPopulation , " +
    "ModelId , DataSet " + "FROM ModelDecileTable m";

}  // namespace

namespace AnalysisTables {

// Order matters: statement 2t makes a table and 2t + 1 the view that reads it, and Create picks
// them by that position.
const std::vector<std::string>& CreationStatements()
{
    static const std::vector<std::string> statements{kDecileValues, kQuantileView, kROCValues,
                                                     kROCView,      kDecileTable,  kLiftView};
    return statements;
}

// Makes the missing tables with their views in one transaction, then brings an outdated quantile
// view up to the current text. On a file that has the tables and an equal view text it changes
// nothing.
void Create(Connection& conn)
{
    const auto& s = CreationStatements();
    const char* tables[] = {"ModelDecileValues", "ModelROCValues", "ModelDecileTable"};
    // All of them or none: a table never stays without the view made with it.
    conn.BeginTransaction();
    try {
        for (int t = 0; t < 3; ++t) {
            if (conn.TableExists(tables[t])) continue;
            conn.Execute(s[static_cast<std::size_t>(2 * t)]);
            conn.Execute(s[static_cast<std::size_t>(2 * t + 1)]);
        }
        // Files written by earlier versions hold a quantile view that also
        // counted the records whose evaluation failed; it is replaced by the
        // current one. A view holds no data, and a file without the view
        // keeps lacking it.
        std::string stored;
        {
            // SQLite keeps the text of the CREATE statement, which makes it comparable with the
            // constant; no row leaves the string empty.
            auto reader =
                conn.ExecuteReader("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = 'QuantileTable'");
            if (reader->Read()) stored = reader->FieldAt(0).toText();
            reader->Close();
        }
        // A view just made in the loop equals the constant and is left alone. The comparison is by
        // text, so a change to kQuantileView, even of spacing, makes existing files take the new
        // view.
        if (!stored.empty() && stored != kQuantileView) {
            conn.Execute("DROP VIEW QuantileTable");
            conn.Execute(kQuantileView);
        }
    } catch (...) {
        conn.Rollback();
        throw;
    }
    conn.Commit();
}

}  // namespace AnalysisTables

namespace Helper {

// Takes the first column of the first row. No row, a NULL and an empty field all come back as 0,
// so a caller cannot tell a missing value from a stored zero.
double ScalarDouble(Connection& conn, std::string_view sql, const Vellumdb::Params& params)
{
    auto reader = conn.ExecuteReader(sql, params);
    double value = 0;
    if (reader->Read()) {
        const auto field = reader->FieldAt(0);
        value = field.isNull() || field.isEmpty() ? 0.0 : field.toDouble();
    }
    reader->Close();
    return value;
}

// Goes through a double, which holds 32-bit counts exactly; a fraction is rounded to the nearest
// whole number, halves away from zero, so 2.5 becomes 3.
std::int32_t ScalarInt(Connection& conn, std::string_view sql, const Vellumdb::Params& params)
{
    return static_cast<std::int32_t>(std::llround(ScalarDouble(conn, sql, params)));
}

qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& fallback)
{
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return fallback;
    const auto value = parameters->GetValue(key);
    // A value of type 5 is handed out as a double; other types go out as they are stored.
    if (value.Type == 5) return qlm::Variant(value.Value.toDouble());
    return value.Value;
}

// Data set 1 reads the training count and any other number the test count; a run without the
// parameter gives 0.
std::int32_t GetSampleCount(TAL4objs::Run& run, std::int32_t dataSet)
{
    return GetRunParameter(dataSet == 1 ? "data#train_Samples" : "data#test_Samples", run, qlm::Variant(0))
        .toInt32();
}

bool SchemaObjectExists(Connection& conn, const std::string& name)
{
    return ScalarInt(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?1",
                     {qlm::Variant(name)}) > 0;
}

bool ColumnExists(Connection& conn, const std::string& table, const std::string& column)
{
    return ScalarInt(conn, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2",
                     {qlm::Variant(table), qlm::Variant(column)}) > 0;
}

// Returns a name that was found in this file's schema. A data set without an entry and an entry
// whose table is gone both raise error 5, with different texts.
std::string GetDataSetTableName(Connection& conn, std::int32_t dataSet)
{
    auto reader = conn.ExecuteReader("SELECT TableName FROM DataSets WHERE DataSetId = ?1", {qlm::Variant(dataSet)});
    std::string name;
    const bool found = reader->Read();
    if (found) name = reader->GetTextAt(0);
    reader->Close();
    if (!found) qlm::raise(5, kSource, "The run file names no table for data set " + std::to_string(dataSet) + ".");
    if (!SchemaObjectExists(conn, name))
        qlm::raise(5, kSource, "The table of data set " + std::to_string(dataSet) + " is missing: " +
                                   qlm::outsideText(name));
    return name;
}

// The target is the last column in table order that is not named row: d0, d1, d2, row gives d2. A
// table with no other column gives an empty string.
std::string GetTargetColumnName(Connection& conn, std::int32_t dataSet)
{
    const std::string table = GetDataSetTableName(conn, dataSet);
    auto reader = conn.ExecuteReader("SELECT name FROM pragma_table_info(?1) ORDER BY cid", {qlm::Variant(table)});
    std::string column;
    while (reader->Read()) {
        const std::string name = reader->GetTextAt(0);
        if (name != "row") column = name;
    }
    reader->Close();
    return column;
}

// Counts failed records too, since they are stored as well, and wants the exact number: a surplus
// is as incomplete as a gap.
bool ModelValuesComplete(Connection& conn, std::int32_t model, std::int32_t dataSet, std::int32_t expected)
{
    return ScalarInt(conn, "SELECT COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2",
                     {qlm::Variant(model), qlm::Variant(dataSet)}) == expected;
}

std::int32_t AnalysedCount(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    return ScalarInt(conn,
                     "SELECT COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 AND DataSet = ?2 AND "
                     "CalculationError = 0",
                     {qlm::Variant(model), qlm::Variant(dataSet)});
}

std::int32_t DefaultBuckets()
{
    TAL4Utilities::RegistryShared registry;
    const std::string text = registry.RegGetSetting("Logistic Regression", "Buckets", qlm::Variant(10));
    const auto value = qlm::number::parse(text);
    // The check comes before the rounding, so 1.6 falls back to 10 though it is nearer to 2 than
    // to 1, and the upper bound keeps the result inside 32 bits. Text that is no number, NaN and
    // infinity give 10 as well.
    if (!value || !std::isfinite(*value) || *value < 2 || *value > 1e9) return 10;
    return static_cast<std::int32_t>(qlm::roundHalfEven(*value));
}

}  // namespace Helper

}  // namespace QLMAnalysis
