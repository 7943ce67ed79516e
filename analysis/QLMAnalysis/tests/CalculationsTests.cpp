// The calculations of the analysis over stored (target, model value) pairs:
// the tables, buckets and quantiles, ROC and cutoff, confusion matrices,
// gains and lift, log odds and the weighted fits.
#include "AnalysisFixtures.h"
#include "SqlSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

using namespace analysis_test;

namespace {

// Reads the sizes of buckets 1 to the given number over the whole table, without regard to model
// or data set, so it suits a database that holds one of each. A bucket that got no record gives 0,
// and records without a bucket do not show up.
std::vector<std::int32_t> bucketSizes(StoredValues& s, int buckets)
{
    std::vector<std::int32_t> sizes;
    for (int b = 1; b <= buckets; ++b)
        sizes.push_back(Helper::ScalarInt(s.conn(), "SELECT COUNT(*) FROM ModelDecileValues WHERE BucketNumber = ?1",
                                          {qlm::Variant(b)}));
    return sizes;
}

// Values fall by 1 from 1000, so no two records tie and the rank equals the record number plus
// one. The targets are 1 at every third place by default: spread(5) gives targets 1, 0, 0, 1, 0
// with values 1000 to 996.
std::vector<Pair> spread(int n, int every = 3)
{
    std::vector<Pair> rows;
    for (int i = 0; i < n; ++i) rows.emplace_back(i % every == 0 ? 1 : 0, 1000.0 - i);
    return rows;
}

// The decile step's routines in their order, as the calculation runs them.
VariantGrid quantiles(StoredValues& s, int buckets, RecordingEvents& events, bool* laplace = nullptr)
{
    EXPECT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, buckets, 0), crOK);
    VariantGrid results;
    // LoadQuantileTable sets this flag and SetBucketLogOdds is given it, so the log odds are taken
    // from the smoothed percentage when the load found that the plain one will not do.
    bool useLaplace = false;
    DecileHelper::LoadQuantileTable(s.conn(), 1, 1, buckets, useLaplace, results);
    DecileHelper::AddCumulativeColumns(results);
    DecileHelper::SetBucketLogOdds(s.conn(), results, 1, 1, useLaplace);
    DecileHelper::FillDecileTable(s.conn(), 1, 1, results);
    if (laplace) *laplace = useLaplace;
    return results;
}

}  // namespace

// The constructor of StoredValues runs Create, so the six objects must be there at once. The
// stored text of ModelROCValues is compared with statement 2, the first of the second table and
// view pair.
TEST(AnalysisTables, CreatedFromTheSchemaTextsPerTable)
{
    StoredValues s;
    for (const char* name : {"ModelDecileValues", "ModelROCValues", "ModelDecileTable", "QuantileTable",
                             "ModelROCValuesWithStats", "LiftView"})
        EXPECT_TRUE(Helper::SchemaObjectExists(s.conn(), name)) << name;
    const auto stored = s.conn().ExecuteReader("SELECT sql FROM sqlite_master WHERE name = 'ModelROCValues'");
    ASSERT_TRUE(stored->Read());
    EXPECT_EQ(stored->GetTextAt(0), AnalysisTables::CreationStatements()[2]);
    stored->Close();
    // A view dropped on its own stays missing: creation is decided per table.
    s.conn().Execute("DROP VIEW QuantileTable");
    // The three tables exist, so the loop in Create passes over them, and with no stored view text
    // there is nothing to replace.
    AnalysisTables::Create(s.conn());
    EXPECT_FALSE(Helper::SchemaObjectExists(s.conn(), "QuantileTable"));
}

// Create makes ModelDecileValues, then fails on its view because the name is taken by a table. The
// rollback must take the new table away again, which is what the checks on missing tables show.
TEST(AnalysisTables, ATableIsNeverLeftWithoutItsView)
{
    qlmtest::TempDir dir;
    auto conn = Vellumdb::createConnection();
    ASSERT_TRUE(conn->Create(dir.file("taken.evx")));
    // Another object already has the view's name.
    conn->Execute("CREATE TABLE QuantileTable (x NUMERIC)");
    EXPECT_THROW(AnalysisTables::Create(*conn), qlm::Error);
    EXPECT_FALSE(conn->TableExists("ModelDecileValues"));
    EXPECT_FALSE(conn->TableExists("ModelROCValues"));
    // Depth 0 means the failed call left no transaction open on the connection.
    EXPECT_EQ(conn->TransactionDepth(), 0);
}

// One row with TP 0, TN 5, FP 0 and FN 3: PPV is 0 / 0 and so NULL, TPR is 0 / 3 = 0 and TNR is 5
// / 5 = 1.
TEST(AnalysisTables, RatesOfTheROCViewAreNullWithAZeroDenominator)
{
    StoredValues s;
    s.conn().Execute("INSERT INTO ModelROCValues (DataSet, RecordId, ModelId, TP, TN, FP, FN) VALUES (1, 0, 1, 0, 5, 0, 3)");
    const auto r = s.conn().ExecuteReader("SELECT PPV, TPR, TNR FROM ModelROCValuesWithStats");
    ASSERT_TRUE(r->Read());
    EXPECT_TRUE(r->FieldAt(0).isNull());
    EXPECT_DOUBLE_EQ(r->FieldAt(1).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(r->FieldAt(2).toDouble(), 1.0);
    r->Close();
}

// Data set 1 leads to TrainingSet, whose last column is row; that one is passed over and d2 is the
// target. Data set 2 names a table that is not in the schema, so the lookup raises.
TEST(Helper, TargetColumnAndCompletenessOfStoredValues)
{
    StoredValues s(spread(5));
    s.conn().Execute("CREATE TABLE DataSets (DataSetId NUMERIC, DataSetName TEXT, TableName TEXT)");
    s.conn().Execute("INSERT INTO DataSets VALUES (1, 'Training Set', 'TrainingSet')");
    s.conn().Execute("INSERT INTO DataSets VALUES (2, 'Testing Set', 'Missing; DROP TABLE DataSets')");
    s.conn().Execute("CREATE TABLE TrainingSet (d0 FLOAT, d1 FLOAT, d2 FLOAT, row INTEGER PRIMARY KEY)");
    EXPECT_EQ(Helper::GetTargetColumnName(s.conn(), 1), "d2");
    // A name the file gives for a table that does not exist is refused, not run.
    EXPECT_THROW(Helper::GetTargetColumnName(s.conn(), 2), qlm::Error);
    // DataSets still being there shows that the DROP inside the stored name was treated as text.
    EXPECT_TRUE(s.conn().TableExists("DataSets"));
    EXPECT_TRUE(Helper::ModelValuesComplete(s.conn(), 1, 1, 5));
    EXPECT_FALSE(Helper::ModelValuesComplete(s.conn(), 1, 1, 6));
}

struct BucketCase {
    int records;
    int buckets;
    std::vector<std::int32_t> sizes;
};

// Names the case in the test list ("105 records in 10 buckets").
[[maybe_unused]] void PrintTo(const BucketCase& c, std::ostream* os)
{
    *os << c.records << " records in " << c.buckets << " buckets";
}

class BucketSizes : public ::testing::TestWithParam<BucketCase> {};

// The sizes differ by at most one and the surplus goes to the front: 105 = 10 * 10 + 5 makes the
// first five buckets take 11, 103 makes it the first three, and 20 in 2 leaves no surplus.
TEST_P(BucketSizes, FirstBucketsTakeTheRemainder)
{
    const auto& c = GetParam();
    StoredValues s(spread(c.records));
    RecordingEvents events;
    ASSERT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, c.buckets, c.records), crOK);
    EXPECT_EQ(bucketSizes(s, c.buckets), c.sizes);
    std::vector<std::int32_t> reports;
    // One progress report per bucket is expected, carrying the bucket number from 1 up.
    for (int i = 1; i <= c.buckets; ++i) reports.push_back(i);
    EXPECT_EQ(events.progress, reports);
    // Bucket 1 holds the highest model values.
    EXPECT_EQ(s.scalar("SELECT MIN(ModelValue) FROM ModelDecileValues WHERE BucketNumber = 1"),
              1000.0 - (c.sizes[0] - 1));
}

INSTANTIATE_TEST_SUITE_P(Examples, BucketSizes,
                         ::testing::Values(BucketCase{105, 10, {11, 11, 11, 11, 11, 10, 10, 10, 10, 10}},
                                           BucketCase{103, 10, {11, 11, 11, 10, 10, 10, 10, 10, 10, 10}},
                                           BucketCase{20, 2, {10, 10}}));

// Four records share the value 5 and a bucket takes three. Ids 1 to 3 fill bucket 1, and Id 4 goes
// to bucket 2 with the two records of value 1, although its value equals those in bucket 1.
TEST(Buckets, EqualValuesAcrossABoundaryAreSplitByCountInIdOrder)
{
    StoredValues s({{1, 5}, {0, 5}, {1, 5}, {0, 5}, {0, 1}, {1, 1}});
    RecordingEvents events;
    ASSERT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, 2, 6), crOK);
    const auto r = s.conn().ExecuteReader("SELECT BucketNumber FROM ModelDecileValues ORDER BY Id");
    std::vector<int> buckets;
    while (r->Read()) buckets.push_back(r->FieldAt(0).toInt32());
    r->Close();
    EXPECT_EQ(buckets, (std::vector<int>{1, 1, 1, 2, 2, 2}));
}

// The ranking holds the analysed records in SQLite's order (model value
// descending, then Id), each value of the storage class it has in the
// table, and the ranked records read as the table's rows do: for numbers
// with ties, whole reals and integers mixed, and for values that are no
// plain number (a whole value beyond 32 bits, a text, a NULL target).
TEST(Buckets, TheRankingHoldsTheRecordsInSQLitesOrder)
{
    struct Case {
        const char* name;
        const char* change;  // applied to the stored values before ranking
        bool numbers;        // every value reads as a number
    };
    const Case cases[] = {
        {"ties and mixed classes", "", true},
        {"a whole value beyond 32 bits", "UPDATE ModelDecileValues SET ModelValue = 1e15 WHERE RecordId = 3", true},
        {"a NULL target", "UPDATE ModelDecileValues SET TargetValue = NULL WHERE RecordId = 5", true},
        {"a text value", "UPDATE ModelDecileValues SET ModelValue = 'x' WHERE RecordId = 4", false},
        {"a text record", "UPDATE ModelDecileValues SET RecordId = 'r' WHERE RecordId = 5", false},
    };
    // 2.5 occurs three times and 2 and -1.25 twice, so ties must fall back to Id. The column turns
    // 2, 7 and 3 into integers and keeps 2.5, -1.25 and 0.1 as reals, which gives the mixed
    // storage classes.
    const std::vector<Pair> rows{{1, 2.5}, {0, 2}, {1, 2.5}, {0, -1.25}, {1, 2}, {0, 7}, {1, -1.25}, {0, 0.1}, {1, 2.5}, {0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues s(rows);
        // Its stored value 0 would stand between 0.1 and -1.25, so a ranking that took it in would
        // have 11 rows and fail the size check below.
        s.add({{1, 9}}, 1, 1, {0});  // a failed record takes no rank
        if (*c.change) s.conn().Execute(c.change);
        // The scope opens before the buckets are assigned and stays open to the end of the case,
        // because the ranking in temp.BucketOrder is read after that step.
        const DecileHelper::RankingScope scope(s.conn());
        RecordingEvents events;
        ASSERT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, 2, 10), crOK);
        // Rows become one text with a bar after each column. The typeof columns are part of it, so
        // a real 2.0 in place of an integer 2 would show as a difference.
        auto rowsOf = [&](const std::string& sql) {
            std::vector<std::string> out;
            auto r = s.conn().ExecuteReader(sql);
            while (r->Read()) {
                std::string line;
                for (int k = 0; k < r->ColumnCount(); ++k) line += r->GetTextAt(k) + "|";
                out.push_back(line);
            }
            r->Close();
            return out;
        };
        const auto ranking = rowsOf("SELECT Rank, RowId, RecordId, typeof(RecordId), TargetValue, typeof(TargetValue), "
                                    "ModelValue, typeof(ModelValue) FROM temp.BucketOrder ORDER BY Rank");
        const auto sorted = rowsOf("SELECT ROW_NUMBER() OVER (ORDER BY ModelValue DESC, Id), Id, RecordId, "
                                   "typeof(RecordId), TargetValue, typeof(TargetValue), ModelValue, typeof(ModelValue) "
                                   "FROM ModelDecileValues WHERE CalculationError = 0 ORDER BY ModelValue DESC, Id");
        EXPECT_EQ(ranking, sorted);
        ASSERT_EQ(ranking.size(), 10u);
        // The ranked records are compared as numbers, so this part is left out for the two cases
        // that hold a text.
        if (!c.numbers) continue;
        const auto& records = DecileHelper::RankedRecords(s.conn(), 1, 1);
        auto r = s.conn().ExecuteReader("SELECT RowId, RecordId, TargetValue, ModelValue, CalculationError FROM "
                                        "temp.BucketOrder ORDER BY Rank");
        for (const auto& record : records) {
            ASSERT_TRUE(r->Read());
            EXPECT_EQ(record.id, r->GetInt64At(0));
            EXPECT_EQ(record.recordId, detail::columnDouble(*r, 1));
            EXPECT_EQ(record.target, detail::columnDouble(*r, 2));
            EXPECT_EQ(record.modelValue, detail::columnDouble(*r, 3));
            EXPECT_EQ(record.calculationError, detail::columnDouble(*r, 4));
        }
        EXPECT_FALSE(r->Read());
        r->Close();
    }
}

// Within a calculation the buckets wait for the probability step's pass;
// a calculation that ends before it (a commit after the quantiles) still
// stores every record's bucket with its log odds.
TEST(Buckets, PendingBucketsAreWrittenWithTheirLogOddsWhenNoProbabilityStepComes)
{
    StoredValues s(spread(40));
    auto& c = s.conn();
    c.BeginTransaction();
    {
        // The scope lies in an inner block so that it ends before the commit.
        const DecileHelper::RankingScope scope(c);
        RecordingEvents events;
        const auto results = quantiles(s, 4, events);
        // Nothing has reached the table yet: with a scope open the numbers are held back until
        // they are written with the log odds.
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE BucketNumber IS NOT NULL"), 0);
        DecileHelper::WritePendingBuckets(c);
        for (std::int32_t b = 1; b <= 4; ++b) {
            SCOPED_TRACE(b);
            // Matching on the number and the log odds together shows that both were stored, and
            // that the value is the very one in the result table.
            EXPECT_EQ(Helper::ScalarInt(c, "SELECT COUNT(*) FROM ModelDecileValues WHERE BucketNumber = ?1 AND LogOdds = ?2",
                                        {qlm::Variant(b), results.at(b, dcLogOdds)}),
                      10);
        }
        // Written once: the probability step then writes probabilities alone.
        EXPECT_FALSE(DecileHelper::WritePendingBucketsWith(c, 1, 1, "Probability = 0.5", {qlm::Variant(1), qlm::Variant(1)}));
    }
    c.Commit();
}

TEST(Buckets, StopAtTheFirstOrLastReport)
{
    for (const int at : {1, 2}) {
        StoredValues s(spread(20));
        // Old numbers are put in first, so the checks can tell clearing from never having been
        // set.
        s.conn().Execute("UPDATE ModelDecileValues SET BucketNumber = 7, LogOdds = 3.5");
        RecordingEvents events;
        events.cancelAtReport = at;
        EXPECT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, 2, 20), crCancelled);
        // The earlier numbers and log odds are cleared together.
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE LogOdds IS NOT NULL"), 0);
        // 20 records in 2 buckets: a stop at report 1 leaves neither bucket stored, while a stop
        // at report 2, the last, finds both written, 10 records in each. Both stops answer
        // crCancelled, so that code alone does not say whether numbers were stored.
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE BucketNumber = 2"), at == 1 ? 0 : 10) << at;
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE BucketNumber = 1"), at == 1 ? 0 : 10);
    }
}

// Two of 22 records failed, so 20 are shared out as 10 and 10, although the call is given 22 as
// the count. The failed ones keep a NULL bucket.
TEST(Buckets, FailedRecordsTakeNoBucket)
{
    StoredValues s;
    s.add(spread(22), 1, 1, {3, 4});
    RecordingEvents events;
    ASSERT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, 2, 22), crOK);
    EXPECT_EQ(bucketSizes(s, 2), (std::vector<std::int32_t>{10, 10}));
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE CalculationError = 1 AND BucketNumber IS NULL"), 2);
}

namespace {

// The run file's quantile view beside the analysis's own table, bucket by
// bucket.
void expectViewAgrees(StoredValues& s, const VariantGrid& q, int buckets)
{
    // The view's own ORDER BY gives the buckets in rising order, and r, counted from 1, is the
    // matching row of q.
    const auto view = s.conn().ExecuteReader(
        "SELECT Bucket, ItemsPerBucket, PositiveCases, PercentPositiveCases, LaplaceRepPercentPositiveCases, "
        "HighScore, LowScore FROM QuantileTable WHERE ModelId = 1 AND DataSet = 1");
    int r = 0;
    while (view->Read()) {
        ++r;
        SCOPED_TRACE(r);
        ASSERT_LE(r, buckets) << "no bucket beyond the analysis's";
        ASSERT_FALSE(view->FieldAt(0).isNull()) << "failed records make no bucket of their own";
        EXPECT_EQ(view->GetDoubleAt(0), q.at(r, dcBucket).toDouble());
        EXPECT_EQ(view->GetDoubleAt(1), q.at(r, dcItemsPerBucket).toDouble());
        EXPECT_EQ(view->GetDoubleAt(2), q.at(r, dcPositiveCases).toDouble());
        // The percentages are worked out in SQL on one side and by the analysis on the other,
        // hence the small tolerance; counts and scores must match exactly.
        EXPECT_NEAR(view->GetDoubleAt(3), q.at(r, dcPositiveCasesPercent).toDouble(), 1e-9);
        EXPECT_NEAR(view->GetDoubleAt(4), q.at(r, dcLaplaceRepPercentPositiveCases).toDouble(), 1e-9);
        EXPECT_EQ(view->GetDoubleAt(5), q.at(r, dcScoreHigh).toDouble());
        EXPECT_EQ(view->GetDoubleAt(6), q.at(r, dcScoreLow).toDouble());
    }
    view->Close();
    // Catches a view with too few buckets, which the loop would pass over.
    EXPECT_EQ(r, buckets);
}

}  // namespace

TEST(Quantiles, TheRunFilesViewAgreesWithTheAnalysisWhenRecordsFailed)
{
    // Record 3 is a positive whose evaluation failed, record 4 a negative.
    StoredValues s;
    // Of the 22 targets 8 are positive. With the failed records out it is 7 of 20, an overall rate
    // of 0.35 for the smoothed percentage, against 8 of 22 = 0.364 if they counted.
    s.add(spread(22), 1, 1, {3, 4});
    RecordingEvents events;
    const auto q = quantiles(s, 2, events);
    EXPECT_EQ(q.at(1, dcItemsPerBucket).toInt32() + q.at(2, dcItemsPerBucket).toInt32(), 20);
    expectViewAgrees(s, q, 2);

    // A file of an earlier version holds the view that counted every record:
    // opening it for an analysis replaces that view, and its data stay.
    s.conn().Execute("DROP VIEW QuantileTable");
    // This text has no filter on CalculationError: the two failed records group under a NULL
    // bucket, which makes three rows, and both subqueries count them into the overall rate.
    s.conn().Execute(
        "CREATE VIEW QuantileTable AS SELECT BucketNumber AS Bucket, COUNT(*) AS ItemsPerBucket, SUM(TargetValue) AS "
        "PositiveCases, 100.0 * SUM(TargetValue) / COUNT(*) AS PercentPositiveCases, (SUM(TargetValue) + 0.01 *     "
        "(     1.0 * (SELECT SUM(TargetValue) FROM ModelDecileValues sub WHERE sub.ModelId = m.ModelId AND sub.DataSet "
        "= m.DataSet)     / (SELECT COUNT(*) FROM ModelDecileValues sub WHERE sub.ModelId = m.ModelId AND sub.DataSet "
        "= m.DataSet)     ) ) / (COUNT(*) + 0.01) * 100.0 AS LaplaceRepPercentPositiveCases, MAX(ModelValue) AS "
        "HighScore, MIN(ModelValue) AS LowScore, ModelId, DataSet FROM ModelDecileValues m GROUP BY m.ModelId, "
        "m.Dataset, BucketNumber ORDER BY m.ModelId, m.Dataset, m.BucketNumber");
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM QuantileTable"), 3) << "the earlier view: a bucket of NULL";
    // The tables exist, so none is created, but the stored view text differs from the constant and
    // the view is dropped and made anew.
    AnalysisTables::Create(s.conn());
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues"), 22);
    expectViewAgrees(s, q, 2);
    const auto stored = s.conn().ExecuteReader("SELECT sql FROM sqlite_master WHERE name = 'QuantileTable'");
    ASSERT_TRUE(stored->Read());
    EXPECT_EQ(stored->GetTextAt(0), AnalysisTables::CreationStatements()[1]);
    stored->Close();
}

TEST(Quantiles, TableColumnsAndLogOdds)
{
    // Ten buckets of ten: 4, 3, 3, 2, 2, 2, 1, 1, 1, 1 positives.
    std::vector<Pair> rows;
    const int positives[] = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    // Positives stand first within each bucket, and values fall by 1 from 100 to 1, so bucket 1
    // runs from 100 to 91 and bucket 10 from 10 to 1.
    for (int b = 0; b < 10; ++b)
        for (int k = 0; k < 10; ++k) rows.emplace_back(k < positives[b] ? 1 : 0, 100.0 - (10 * b + k));
    StoredValues s(rows);
    RecordingEvents events;
    // Starts as true, so that the false expected below must come from the call. No bucket here is
    // pure, hence no smoothing.
    bool laplace = true;
    const auto q = quantiles(s, 10, events, &laplace);
    EXPECT_FALSE(laplace);
    EXPECT_EQ(q.at(1, dcItemsPerBucket).toInt32(), 10);
    EXPECT_EQ(q.at(1, dcPositiveCases).toInt32(), 4);
    EXPECT_EQ(q.at(1, dcNegativeCases).toInt32(), 6);
    EXPECT_DOUBLE_EQ(q.at(1, dcScoreHigh).toDouble(), 100);
    EXPECT_DOUBLE_EQ(q.at(1, dcScoreLow).toDouble(), 91);
    // Buckets 1 to 3 hold 4 + 3 + 3 = 10 positives among 30 records, which is 33.3 percent.
    EXPECT_EQ(q.at(3, dcPositiveCasesCumulative).toInt32(), 10);
    EXPECT_EQ(q.at(3, dcItemsPerBucketCumulative).toInt32(), 30);
    EXPECT_NEAR(q.at(3, dcPositiveCasesCumulativePercent).toDouble(), 100.0 / 3, 1e-12);
    EXPECT_NEAR(q.at(10, dcNegativeCasesPercent).toDouble(), 90, 1e-12);
    // 25 % positives (bucket 4 has 2 of 10 = 20 %; bucket 1 has 40 %).
    EXPECT_NEAR(q.at(1, dcLogOdds).toDouble(), std::log(0.4 / 0.6), 1e-12);
    EXPECT_NEAR(s.scalar("SELECT LogOdds FROM ModelDecileValues WHERE BucketNumber = 7 LIMIT 1"), std::log(1.0 / 9),
                1e-12);
    EXPECT_EQ(s.scalar("SELECT SUM(RecordCount) FROM ModelDecileTable"), 100);
    EXPECT_EQ(s.scalar("SELECT CumulativeCount FROM ModelDecileTable WHERE Bucket = 10"), 100);
}

// Six records in two buckets: the first is 3 of 3 positive, and 100 percent has no log odds.
// Smoothing pulls it towards the overall share of 4 / 6: (3 + 0.00667) / 3.01 is 99.889 percent,
// with log odds near 6.8.
TEST(Quantiles, OnePureBucketSwitchesEveryBucketToTheSmoothedShare)
{
    // Bucket 1 holds only positives.
    StoredValues s({{1, 8}, {1, 7}, {1, 6}, {0, 5}, {0, 4}, {1, 3}});
    RecordingEvents events;
    bool laplace = false;
    const auto q = quantiles(s, 2, events, &laplace);
    EXPECT_TRUE(laplace);
    const double overall = 4.0 / 6;
    const double smoothed = (3 + 0.01 * overall) / (3 + 0.01) * 100;
    EXPECT_NEAR(q.at(1, dcLaplaceRepPercentPositiveCases).toDouble(), smoothed, 1e-12);
    EXPECT_NEAR(q.at(1, dcLogOdds).toDouble(), std::log(smoothed / (100 - smoothed)), 1e-12);
}

// With no positive at all even the smoothed share is 0, so there are no log odds to give. The
// decile table takes the text #ERROR, which a NUMERIC column keeps as text, while the records' own
// LogOdds stay NULL.
TEST(Quantiles, ASingleClassGivesErrorMarkers)
{
    StoredValues s({{0, 4}, {0, 3}, {0, 2}, {0, 1}});
    RecordingEvents events;
    const auto q = quantiles(s, 2, events);
    EXPECT_EQ(q.at(1, dcLogOdds).toText(), "#ERROR");
    const auto r = s.conn().ExecuteReader("SELECT LogOdds FROM ModelDecileTable WHERE Bucket = 1");
    ASSERT_TRUE(r->Read());
    EXPECT_EQ(r->GetTextAt(0), "#ERROR");
    r->Close();
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE LogOdds IS NOT NULL"), 0);
}

// 25 percent gives ln(0.25 / 0.75) = ln(1/3) and 50 gives 0. Shares of 0, 100, below 0 and NaN
// have no finite log odds, and the function answers false for them.
TEST(Quantiles, PercentToLogOdds)
{
    const std::vector<std::pair<double, std::optional<double>>> cases = {
        {25, std::log(1.0 / 3)}, {50, 0.0}, {100, std::nullopt}, {0, std::nullopt}, {-5, std::nullopt},
        {std::nan(""), std::nullopt}};
    for (const auto& [percent, expected] : cases) {
        double value = 99;
        EXPECT_EQ(DecileHelper::PercentToLogOdds(percent, value), expected.has_value()) << percent;
        if (expected) {
            EXPECT_NEAR(value, *expected, 1e-15) << percent;
        }
    }
}

// Top to bottom, top to middle and middle to bottom, as fractions. With ten buckets the middle is
// the mean of the fifth and sixth, (15 + 10) / 2 = 12.5, so 40 - 12.5 gives 0.275; with five it is
// the third. In the last case a top share of 0 counts as 1, while the other shares are used as
// they are.
TEST(Quantiles, Spreads)
{
    struct Case {
        std::vector<double> percents;
        double t2b, t2m, m2b;
    };
    const std::vector<Case> cases = {{{40, 30, 25, 20, 15, 10, 8, 5, 4, 2}, 0.38, 0.275, 0.105},
                                     {{40, 30, 20, 10, 5}, 0.35, 0.2, 0.15},
                                     {{0, 10, 20}, (1 - 20) / 100.0, (1 - 10) / 100.0, (10 - 20) / 100.0}};
    for (const auto& c : cases) {
        double t2b = 0, t2m = 0, m2b = 0;
        DecileHelper::SpreadsOf(c.percents, t2b, t2m, m2b);
        EXPECT_NEAR(t2b, c.t2b, 1e-12);
        EXPECT_NEAR(t2m, c.t2m, 1e-12);
        EXPECT_NEAR(m2b, c.m2b, 1e-12);
    }
}

// 30 records with 10 positives give rates of 1/3 and 2/3. The buckets hold 4, 3 and 3 positives,
// so the top share of 40 percent is above the bottom one of 30.
TEST(Quantiles, DecileStatisticsAndDirection)
{
    StoredValues s(spread(30));
    RecordingEvents events;
    quantiles(s, 3, events);
    DecileHelper::CalculateDecileStats(s.conn(), events, 1, 1);
    ASSERT_EQ(events.decileStats.size(), 9u);
    EXPECT_EQ(events.decileStats[dsTotalCases].toDouble(), 30);
    EXPECT_EQ(events.decileStats[dsPositiveCases].toDouble(), 10);
    EXPECT_NEAR(events.decileStats[dsAvgPositiveRate].toDouble(), 1.0 / 3, 1e-12);
    EXPECT_NEAR(events.decileStats[dsAvgNegativeRate].toDouble(), 2.0 / 3, 1e-12);
    // Positives a minority, top share >= bottom share: "inverted" by spread.
    EXPECT_TRUE(DecileHelper::IsInvertedBySpread(s.conn(), 1, 1, 3));
}

TEST(ROC, RankedExamples)
{
    struct Case {
        std::string classes;
        double auc;
        std::vector<double> youden;
        std::vector<double> predicted;
        std::int32_t thresholdId;
    };
    // In PNPN three of the four positive-negative pairs are in the right order, so the area is
    // 0.75; TPR minus FPR runs 0.5 - 0, 0.5 - 0.5, 1 - 0.5, 1 - 1. In PPNPN five of six pairs are
    // right.
    const std::vector<Case> cases = {
        {"PNPN", 0.75, {0.5, 0, 0.5, 0}, {1, 0, 0, 0}, 1},
        {"PPNPN", 5.0 / 6, {1.0 / 3, 2.0 / 3, 1.0 / 6, 0.5, 0}, {1, 1, 0, 0, 0}, 2},
        // Inverted: the smallest Youden index, positive below its value.
        {"NNPP", 0.0, {-0.5, -1, -0.5, 0}, {0, 0, 1, 1}, 2},
    };
    // Within a calculation's memo the area and the optimal point come from
    // one pass; ties of the Youden index ("PNPN") go to the first row both ways.
    for (const bool memo : {false, true})
    for (const auto& c : cases) {
        SCOPED_TRACE(memo ? "within a memo" : "without a memo");
        std::optional<ROCHelpers::AUCMemo> scope;
        if (memo) scope.emplace();
        StoredValues s(ranked(c.classes));
        RecordingEvents events;
        const auto n = static_cast<std::int32_t>(c.classes.size());
        ASSERT_EQ(ROCHelpers::CreateROC(s.conn(), events, 1, 1, n), crOK);
        EXPECT_NEAR(events.auc, c.auc, 1e-12) << c.classes;
        EXPECT_EQ(events.thresholdId, c.thresholdId) << c.classes;
        for (std::int32_t k = 0; k < n; ++k) {
            EXPECT_NEAR(events.roc.at(k, rcSumTPRFPR), c.youden[k], 1e-12) << c.classes << k;
            EXPECT_EQ(events.roc.at(k, rcPredictedClass), c.predicted[k]) << c.classes << k;
        }
        // An inverted model calls the records below the threshold value positive, which is right
        // for both N and both P.
        if (c.classes == "NNPP") {
            for (std::int32_t k = 0; k < n; ++k) EXPECT_EQ(events.roc.at(k, rcMatch), 1);
        }
        if (c.classes == "PPNPN") {
            // Records 1 and 2 are called positive. The P in fourth place is therefore missed and
            // becomes the FN, and the two N are TN.
            const std::vector<double> types = {rcmTP, rcmTP, rcmTN, rcmFN, rcmTN};
            for (std::int32_t k = 0; k < n; ++k) EXPECT_EQ(events.roc.at(k, rcType), types[k]);
            double threshold = 0, youden = 0;
            ROCHelpers::CalculateROCStats(s.conn(), events, 1, 1, n, threshold, youden);
            EXPECT_DOUBLE_EQ(threshold, 4);  // the second record's value
            EXPECT_NEAR(youden, 2.0 / 3, 1e-12);
            EXPECT_NEAR(events.rocStats[rsAUC].toDouble(), 5.0 / 6, 1e-12);
            EXPECT_EQ(events.rocStats[rsTP].toDouble(), 2);
            EXPECT_EQ(events.rocStats[rsTotal].toDouble(), 5);
        }
    }
}

// The one P of value 3 wins 0.5 + 1 + 1 against the N of values 3, 2 and 1, and each P of value 2
// wins 0 + 0.5 + 1, together 5.5 of 9, an area of 0.611. Counting by pairs in the test gives a
// reference that does not use the curve.
TEST(ROC, TiedValuesFormOnePointAndTheAreaCountsTiesHalf)
{
    // Values 3: P N; 2: P P N; 1: N. Mann-Whitney over 3 x 3 pairs, ties half.
    StoredValues s({{1, 3}, {0, 3}, {1, 2}, {1, 2}, {0, 2}, {0, 1}});
    RecordingEvents events;
    ASSERT_EQ(ROCHelpers::CreateROC(s.conn(), events, 1, 1, 6), crOK);
    double wins = 0;
    const std::vector<Pair> rows = {{1, 3}, {0, 3}, {1, 2}, {1, 2}, {0, 2}, {0, 1}};
    for (const auto& p : rows)
        for (const auto& n : rows)
            if (p.first == 1 && n.first == 0) wins += p.second > n.second ? 1 : p.second == n.second ? 0.5 : 0;
    EXPECT_NEAR(events.auc, wins / 9, 1e-12);
    // Both rows of a tie group carry the counts after the whole group.
    EXPECT_EQ(events.roc.at(0, rcTP), 1);
    EXPECT_EQ(events.roc.at(0, rcFP), 1);
    EXPECT_EQ(events.roc.at(1, rcTP), 1);
    // After the values 3 and 2 the counts are 1 + 2 positives and 1 + 1 negatives, the same for
    // the three rows of the second group.
    for (std::int32_t k = 2; k <= 4; ++k) {
        EXPECT_EQ(events.roc.at(k, rcTP), 3);
        EXPECT_EQ(events.roc.at(k, rcFP), 2);
    }
    // A reloaded curve gives the same rows.
    RecordingEvents again;
    ASSERT_TRUE(ROCHelpers::ROCValuesExist(s.conn(), 1, 1, 6));
    ASSERT_EQ(ROCHelpers::LoadROC(s.conn(), again, 1, 1, 6), crOK);
    for (std::int32_t k = 0; k < 6; ++k)
        for (int c = 0; c < 16; ++c) EXPECT_DOUBLE_EQ(again.roc.at(k, c), events.roc.at(k, c)) << k << " " << c;
}

TEST(ROC, TheCalculationsAreaAndOptimalPointAreTheStatementsBitForBit)
{
    // Within a calculation the ROC step keeps the area and the optimal point
    // of the points it wrote; the statement over the stored rows answers the
    // same doubles. Many ties and uneven classes make the sum's roundings
    // count; a single class leaves the view's rates NULL.
    std::vector<Pair> mixed;
    // A fixed start value and unsigned arithmetic, which wraps at 32 bits, give the same records
    // in each run. 3000 records share at most 700 different values, so ties are certain.
    std::uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1664525u + 1013904223u;
        const double value = static_cast<double>((state >> 8) % 700) / 7.0;
        mixed.emplace_back((state >> 20) % 3 == 0 ? 1 : 0, value);
    }
    std::vector<Pair> single;
    for (int i = 0; i < 20; ++i) single.emplace_back(0, i % 4);
    for (const auto& rows : {mixed, single, ranked("PNPN")}) {
        const auto n = static_cast<std::int32_t>(rows.size());
        SCOPED_TRACE(n);
        StoredValues s(rows);
        auto& c = s.conn();
        RecordingEvents events;
        {
            // Both scopes end with this block. GetAUC and GetOptimalRecordId below then have no
            // kept result to use and must read the stored rows, so the buckets still pending are
            // written before the block ends.
            const DecileHelper::RankingScope scope(c);
            const ROCHelpers::AUCMemo memo;
            ASSERT_EQ(DecileHelper::AssignBuckets(c, events, 1, 1, 2, n), crOK);
            ASSERT_EQ(ROCHelpers::CreateROC(c, events, 1, 1, n), crOK);
            DecileHelper::WritePendingBuckets(c);
        }
        const double area = ROCHelpers::GetAUC(c, 1, 1);
        // Compares the bytes and not the values, so a difference in the last bit fails and two
        // equal NaN patterns would pass.
        EXPECT_EQ(std::memcmp(&area, &events.auc, sizeof area), 0) << area << " " << events.auc;
        // Record numbers start at 0 and the threshold id at 1, hence the + 1.
        EXPECT_EQ(ROCHelpers::GetOptimalRecordId(c, 1, 1, false) + 1, events.thresholdId);
    }
}

// The failed record is the last P of PNPNNP, which leaves PNPNN. At the last point the 2 positives
// and 3 negatives are all called positive, so FN and TN are 0 and both rates reach 1; had the
// failed P been counted in the class size, TPR would stop at 2/3.
TEST(ROC, ClassSizesComeFromTheAnalysedRows)
{
    StoredValues s;
    s.add(ranked("PNPNNP"), 1, 1, {5});
    RecordingEvents events;
    ASSERT_EQ(ROCHelpers::CreateROC(s.conn(), events, 1, 1, 5), crOK);
    // Two positives and three negatives: the last point is (1, 1).
    EXPECT_EQ(events.roc.at(4, rcTP), 2);
    EXPECT_EQ(events.roc.at(4, rcFN), 0);
    EXPECT_EQ(events.roc.at(4, rcTN), 0);
    EXPECT_DOUBLE_EQ(events.roc.at(4, rcTPR), 1);
    EXPECT_DOUBLE_EQ(events.roc.at(4, rcFPR), 1);
}

// The stop at the first report leaves the one point stored so far, and CreateROC itself sends
// CalculationCancelled.
TEST(ROC, StopAtTheFirstReport)
{
    StoredValues s(ranked("PNPN"));
    RecordingEvents events;
    events.cancelAtReport = 1;
    EXPECT_EQ(ROCHelpers::CreateROC(s.conn(), events, 1, 1, 4), crCancelled);
    EXPECT_EQ(events.count("CalculationCancelled"), 1);
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelROCValues"), 1);
}

// The targets 1, 0, 0 have probabilities 0.5, 0.5 and 0.2. With 0.5 taken as positive that makes
// one TP, one FP and one TN; the matrix holds the two right counts first, then FP, then FN.
TEST(ConfusionMatrix, ProbabilityOneHalfIsPositiveAndRatesStandAlone)
{
    StoredValues s({{1, 3}, {0, 2}, {0, 1}});
    s.conn().Execute("UPDATE ModelDecileValues SET Probability = CASE RecordId WHEN 0 THEN 0.5 WHEN 1 THEN 0.5 ELSE 0.2 END, BucketNumber = 1");
    std::vector<std::int32_t> m;
    ASSERT_EQ(ConfMatrixHelper::GetConfMatrix(s.conn(), 1, 1, m), crOK);
    EXPECT_EQ(m, (std::vector<std::int32_t>{1, 1, 1, 0}));
    VariantList stats;
    ConfMatrixHelper::GetConfMatrixStats(s.conn(), 1, 1, stats);
    // Accuracy is a count here, TP 1 + TN 1 = 2, not a share.
    EXPECT_EQ(stats[cmsAccuracy].toDouble(), 2);
    EXPECT_EQ(stats[cmsTP].toDouble(), 1);
    EXPECT_EQ(stats[cmsFP].toDouble(), 1);

    // With TP and FN both 0 there are no positives, so TPR and FNR would divide by zero and carry
    // the text UNDEFINED. The others are defined: FPR 2 / 5, TNR 3 / 5, PPV 0 / 2 and NPV 3 / 3.
    VariantList counts(16);
    counts[cmsTP] = qlm::Variant(0.0), counts[cmsFN] = qlm::Variant(0.0);
    counts[cmsFP] = qlm::Variant(2.0), counts[cmsTN] = qlm::Variant(3.0);
    ConfMatrixHelper::FillRates(counts);
    EXPECT_EQ(counts[cmsTPR].toText(), "UNDEFINED");
    EXPECT_EQ(counts[cmsFNR].toText(), "UNDEFINED");
    EXPECT_DOUBLE_EQ(counts[cmsFPR].toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(counts[cmsTNR].toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(counts[cmsPPV].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(counts[cmsNPV].toDouble(), 1.0);
}

// Rows inserted many at a time go in in their order, each with the fixed
// columns, whether they fill the last statement or not.
TEST(RowBatch, InsertsEveryRowInOrderWithItsFixedColumns)
{
    // With three rows to a statement these counts mean no row, one unfilled statement, one exactly
    // full, and two full ones with one row over.
    for (const int count : {0, 2, 3, 7}) {
        SCOPED_TRACE(count);
        StoredValues s;
        std::int64_t first = 0, last = 0;
        {
            // The fixed columns are given by their place counted from 1, ModelId 4 and DataSet 2,
            // so add passes the four others in column order.
            detail::RowBatch batch(s.conn(),
                                   "INSERT INTO ModelDecileValues (RecordId, ModelId, DataSet, TargetValue, ModelValue, "
                                   "CalculationError) VALUES ",
                                   6, {{2, qlm::Variant(4)}, {3, qlm::Variant(2)}}, 3);
            for (int i = 0; i < count; ++i)
                batch.add({qlm::Variant(i), qlm::Variant(i % 2), qlm::Variant(0.5 * i), qlm::Variant(0)});
            batch.flush();
            first = batch.firstId(), last = batch.lastId();
        }
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE ModelId = 4 AND DataSet = 2"), count);
        // In an empty table Id starts at 1, so RecordId = Id - 1 holds for every row if the rows
        // went in in the order they were added.
        EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM ModelDecileValues WHERE RecordId = Id - 1 AND TargetValue = RecordId "
                           "% 2 AND ModelValue = 0.5 * RecordId AND CalculationError = 0"),
                  count);
        EXPECT_EQ(first, count == 0 ? 0 : 1);
        EXPECT_EQ(last, count);
    }
}

// Within a calculation the matrices are counted over the ranking's buckets;
// they answer as each procedure's own statement over the table, also when a
// probability rounds to another class than the matrix by probability gives
// it (just below one half).
TEST(ConfusionMatrix, TheRankedCountsAnswerAsEachStatement)
{
    // The last case holds a target other than 0 and 1, which the counts by
    // class alone cannot tell.
    const std::vector<std::vector<double>> cases{{0.9, 0.2, 0.45, 0.5, 0.7, 0.1, 0.6, 0.3},
                                                 {0.9, 0.2, 0.49999999999999994, 0.5, 0.7, 0.1, 0.6, 0.3},
                                                 {0.9, 0.2, 0.45, 0.5, 0.7, 0.1, 0.6, 0.3, 2}};
    for (auto probabilities : cases) {
        SCOPED_TRACE(probabilities[2]);
        // A ninth entry is no probability but marks the case that gets a target of 2.
        const bool otherTarget = probabilities.size() > 8;
        probabilities.resize(8);
        StoredValues s(ranked("PNPPNNPN"));
        auto& c = s.conn();
        if (otherTarget) c.Execute("UPDATE ModelDecileValues SET TargetValue = 2 WHERE RecordId = 1");
        const DecileHelper::RankingScope scope(c);
        const ROCHelpers::AUCMemo memo;
        RecordingEvents events;
        ASSERT_EQ(DecileHelper::AssignBuckets(c, events, 1, 1, 2, 8), crOK);
        DecileHelper::WritePendingBuckets(c);
        ASSERT_EQ(ROCHelpers::CreateROC(c, events, 1, 1, 8), crOK);
        auto set = c.Prepare("UPDATE ModelDecileValues SET Probability = ?1 WHERE RecordId = ?2");
        for (std::size_t i = 0; i < probabilities.size(); ++i) {
            set->reset();
            set->bind(1, probabilities[i]).bind(2, static_cast<std::int32_t>(i)).execute();
        }
        set.reset();
        // The probabilities were set in the table alone; the ranking's copy has to match before
        // counts over the ranking can be compared with those over the table.
        c.Execute("UPDATE temp.BucketOrder SET Probability = (SELECT v.Probability FROM ModelDecileValues v WHERE v.Id "
                  "= BucketOrder.RowId)");
        DecileHelper::SetRankedProbabilities(c, 1, 1);

        ConfMatrixHelper::AllMatrices all;
        ASSERT_EQ(ConfMatrixHelper::CountAll(c, 1, 1, 2, 5.0, 0.25, all), crOK);
        std::vector<std::int32_t> matrix, rocMatrix;
        LongGrid perBucket, rocPerBucket;
        VariantList stats, rocStats;
        ASSERT_EQ(ConfMatrixHelper::GetConfMatrix(c, 1, 1, matrix), crOK);
        ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrix(c, 1, 1, 5.0, rocMatrix), crOK);
        ASSERT_EQ(ConfMatrixHelper::GetConfMatrixPerBucket(c, 1, 1, 2, perBucket), crOK);
        ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrixPerBucket(c, 1, 1, 5.0, 2, rocPerBucket), crOK);
        ConfMatrixHelper::GetConfMatrixStats(c, 1, 1, stats);
        ConfMatrixHelper::GetROCConfMatrixStats(c, 1, 1, 5.0, 0.25, rocStats);
        EXPECT_EQ(all.matrix, matrix);
        EXPECT_EQ(all.rocMatrix, rocMatrix);
        for (std::int32_t b = 0; b < 2; ++b)
            for (int col = 0; col < 4; ++col) {
                EXPECT_EQ(all.perBucket.at(b, col), perBucket.at(b, col));
                EXPECT_EQ(all.rocPerBucket.at(b, col), rocPerBucket.at(b, col));
            }
        EXPECT_EQ(all.stats, stats);
        EXPECT_EQ(all.rocStats, rocStats);
    }
}

TEST(ConfusionMatrix, TheProbabilitiesKeptForTheRankingAnswerAsTheStoredOnes)
{
    // Within a calculation the probability pass keeps each record's value
    // for the ranking: the matrices and the random points then answer as the
    // statements over the stored probabilities do. A steep line makes some
    // probabilities 0 and 1 (stored as whole numbers).
    for (const double slope : {0.35, 400.0}) {
        SCOPED_TRACE(slope);
        StoredValues s(spread(240, 3));
        auto& c = s.conn();
        const DecileHelper::RankingScope scope(c);
        const ROCHelpers::AUCMemo memo;
        RecordingEvents events;
        quantiles(s, 4, events);
        ASSERT_EQ(ROCHelpers::CreateROC(c, events, 1, 1, 240), crOK);
        // The line crosses zero at 880.5, between two values: 120 of the 240 records lie above it
        // and 120 below, so both classes are predicted with either slope.
        const double intercept = -slope * 880.5;
        LogOddsHelper::CalculateProbability(c, events, 1, 1, 240, slope, intercept);
        ASSERT_TRUE(DecileHelper::HasKeptProbabilities(c, 1, 1));
        // Each ranked record's kept value is its stored probability.
        auto kept = c.ExecuteReader("SELECT " + DecileHelper::RankedProbability(c, 1, 1) +
                                    ", v.Probability FROM temp.BucketOrder o INNER JOIN ModelDecileValues v ON v.Id = "
                                    "o.RowId ORDER BY o.Rank");
        std::int32_t ranks = 0;
        while (kept->Read()) {
            // Exact equality: the kept value must be the same double that the table gives back,
            // also when 0 or 1 went through storage as an integer.
            EXPECT_EQ(kept->GetDoubleAt(0), kept->GetDoubleAt(1)) << ranks;
            ++ranks;
        }
        kept->Close();
        EXPECT_EQ(ranks, 240);

        ConfMatrixHelper::AllMatrices all;
        ASSERT_EQ(ConfMatrixHelper::CountAll(c, 1, 1, 4, 900.0, 0.25, all), crOK);
        std::vector<std::int32_t> matrix;
        LongGrid perBucket;
        VariantList stats;
        ASSERT_EQ(ConfMatrixHelper::GetConfMatrix(c, 1, 1, matrix), crOK);
        ASSERT_EQ(ConfMatrixHelper::GetConfMatrixPerBucket(c, 1, 1, 4, perBucket), crOK);
        ConfMatrixHelper::GetConfMatrixStats(c, 1, 1, stats);
        EXPECT_EQ(all.matrix, matrix);
        for (std::int32_t b = 0; b < 4; ++b)
            for (int col = 0; col < 4; ++col) EXPECT_EQ(all.perBucket.at(b, col), perBucket.at(b, col));
        EXPECT_EQ(all.stats, stats);
        // Makes sure that both kinds of right answer occur, so the equal matrices above are not
        // merely equal zeros.
        EXPECT_GT(matrix[0], 0);
        EXPECT_GT(matrix[1], 0);

        // Each point's result against the stored probability of its record
        // (ranked: value descending).
        auto stored = c.ExecuteReader("SELECT Probability, ModelValue FROM ModelDecileValues ORDER BY ModelValue DESC, Id");
        // zeroOnes holds the random number, the model value and the result in columns 0 to 2, with
        // its rows from 0. The result is 1 when the random number is not below the stored
        // probability. The values have no ties, so the order of the statement is the ranking's.
        std::int32_t k = 0;
        while (stored->Read()) {
            const double p = stored->GetDoubleAt(0);
            EXPECT_EQ(events.zeroOnes.at(k, 1), stored->GetDoubleAt(1)) << k;
            EXPECT_EQ(events.zeroOnes.at(k, 2), events.zeroOnes.at(k, 0) >= p ? 1 : 0) << k;
            ++k;
        }
        stored->Close();
        EXPECT_EQ(k, 240);
    }
}

// NNPP has the values 4, 3, 2, 1. Read inverted, the records below 3 are positive: the two P
// become TP and the two N become TN, as 3 itself is not below 3. Bucket 1 holds the two N and
// bucket 2 the two P; the grid's rows count from 0 here.
TEST(ConfusionMatrix, ThresholdAndInvertedModelPerBucket)
{
    StoredValues s(ranked("NNPP"));
    RecordingEvents events;
    ASSERT_EQ(DecileHelper::AssignBuckets(s.conn(), events, 1, 1, 2, 4), crOK);
    ASSERT_EQ(ROCHelpers::CreateROC(s.conn(), events, 1, 1, 4), crOK);
    std::vector<std::int32_t> m;
    // Inverted (AUC 0): positive below the threshold 3.
    ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrix(s.conn(), 1, 1, 3.0, m), crOK);
    EXPECT_EQ(m, (std::vector<std::int32_t>{2, 2, 0, 0}));
    LongGrid perBucket;
    ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrixPerBucket(s.conn(), 1, 1, 3.0, 2, perBucket), crOK);
    EXPECT_EQ(perBucket.at(0, cmiTN), 2);
    EXPECT_EQ(perBucket.at(1, cmiTP), 2);
}

// A gain equal to the share of records gives half of the square, 5000 of 10000, and a quality of
// 0. With 30 percent positives the best curve rises to 100 at 30: 30 * 100 / 2 + 70 * 100 = 8500.
TEST(GainsAndLift, AreasOfTheDiagonalTheOptimumAndALift)
{
    // The diagonal: gain equals the share of records.
    VariantGrid gains(0, 11, 14);
    for (int r = 0; r <= 10; ++r) {
        gains.at(r, gcCumTotalCases) = qlm::Variant(10.0 * r);
        gains.at(r, gcGain) = qlm::Variant(10.0 * r);
        gains.at(r, gcTPCumulativePerc) = qlm::Variant(0.3);
    }
    double area = 0, quality = 0;
    LiftGainsHelper::GetGainsArea(gains, area, quality);
    EXPECT_NEAR(area * 10000, 5000, 1e-9);
    EXPECT_NEAR(area, 0.5, 1e-12);
    EXPECT_NEAR(quality, 0, 1e-12);
    EXPECT_NEAR(LiftGainsHelper::GetOptimalGainsArea(gains), 8500, 1e-9);
    // Every record positive: the optimal area is the diagonal's.
    gains.at(10, gcTPCumulativePerc) = qlm::Variant(1.0);
    // With a share of 1 the optimum is no larger than the diagonal, so there is nothing to measure
    // the quality against and the call raises.
    EXPECT_THROW(LiftGainsHelper::GetGainsArea(gains, area, quality), qlm::Error);

    // The -1 of the first row counts as 0 in the areas: the lift runs 0, 2, 0 and gives 50 + 50 =
    // 100, the cumulative lift runs 0, 2, 1 and gives 50 + 75 = 125, so 25 lies between them.
    VariantGrid lift(0, 3, 5);
    lift.at(0, lsPercentCTR) = qlm::Variant(0), lift.at(0, lsLift) = qlm::Variant(-1), lift.at(0, lsCumulLift) = qlm::Variant(-1);
    lift.at(1, lsPercentCTR) = qlm::Variant(50.0), lift.at(1, lsLift) = qlm::Variant(2.0), lift.at(1, lsCumulLift) = qlm::Variant(2.0);
    lift.at(2, lsPercentCTR) = qlm::Variant(100.0), lift.at(2, lsLift) = qlm::Variant(0.0), lift.at(2, lsCumulLift) = qlm::Variant(1.0);
    double between = 0, cumulative = 0, liftArea = 0;
    LiftGainsHelper::GetLiftAreas(lift, between, cumulative, liftArea);
    EXPECT_DOUBLE_EQ(liftArea, 50 * 2 / 2.0 + 50 * 2 / 2.0);
    EXPECT_DOUBLE_EQ(cumulative, 50 * 2 / 2.0 + 50 * 1.5);
    EXPECT_DOUBLE_EQ(between, cumulative - liftArea);
    EXPECT_DOUBLE_EQ(LiftGainsHelper::TrapezoidArea(0, 2, 3, 1), 4);
}

// Buckets 1 and 3 exist and 2 does not. A count written by reading order would land in row 2;
// placed by number, row 2 stays empty.
TEST(GainsAndLift, CountsPerBucketArePlacedByBucketNumber)
{
    StoredValues s(spread(6));
    s.conn().Execute("UPDATE ModelDecileValues SET BucketNumber = CASE WHEN RecordId < 2 THEN 1 ELSE 3 END");
    VariantGrid gains(0, 4, 14);
    LiftGainsHelper::FillCountPerBucket(s.conn(), 1, 1, gains);
    EXPECT_EQ(gains.at(1, gcCountPerBucket).toInt32(), 2);
    EXPECT_TRUE(gains.at(2, gcCountPerBucket).isEmpty());
    EXPECT_EQ(gains.at(3, gcCountPerBucket).toInt32(), 4);
}

// The buckets hold 3, 2, 3 and 2 positives in 10, so the points are (1000, 30), (990, 20), (980,
// 30) and (970, 20) with equal weights. The slope is 100 / 500 = 0.2 and the intercept 25 - 0.2 *
// 985 = -172.
TEST(LogOdds, WeightedLinesOverTheBucketPoints)
{
    StoredValues s(spread(40, 4));
    RecordingEvents events;
    quantiles(s, 4, events);
    double slope = 0, intercept = 0;
    WeightedLinearRegressionHelper::CalculateFromQuantiles(s.conn(), 1, 1, 40, false, slope, intercept);
    // By hand over the buckets (score HighScore, y percent, weight count).
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    const auto r = s.conn().ExecuteReader("SELECT HighScore, PercentPositiveCases, ItemsPerBucket FROM QuantileTable");
    while (r->Read()) {
        const double x = r->GetDoubleAt(0), y = r->GetDoubleAt(1), w = r->GetDoubleAt(2);
        sw += w, swx += w * x, swy += w * y, swxx += w * x * x, swxy += w * x * y;
    }
    r->Close();
    const double expectedSlope = (sw * swxy - swx * swy) / (sw * swxx - swx * swx);
    EXPECT_NEAR(slope, expectedSlope, 1e-12);
    EXPECT_NEAR(intercept, (swy - swx * expectedSlope) / sw, 1e-9);
}

// With score 1 in both buckets, the denominator of the slope is 4 * 4 - 4 * 4 = 0. The step raises
// kStepFailed and leaves the slope at its preset 7, so a failed fit does not overwrite the
// caller's slope.
TEST(LogOdds, AFitWithoutALineFailsItsStep)
{
    // Every bucket with the same highest score.
    StoredValues s({{1, 1}, {0, 1}, {1, 1}, {0, 1}});
    RecordingEvents events;
    quantiles(s, 2, events);
    double slope = 7, intercept = 8;
    std::string description;
    try {
        WeightedLinearRegressionHelper::CalculateFromValues(s.conn(), 1, 1, 4, false, slope, intercept);
        FAIL() << "no error";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), kStepFailed);
    }
    EXPECT_EQ(slope, 7);
    // The work table is gone and a second fit starts afresh.
    EXPECT_FALSE(Helper::SchemaObjectExists(s.conn(), "Tempo"));
}

// Three nearly straight points give an R square of about 0.998. Row 4 is unfilled in the first
// call and holds #ERROR in the second; the equal results show that neither state counts as a
// point.
TEST(LogOdds, RSquareUsesOnlyTheBucketsWithLogOdds)
{
    VariantGrid table(1, 4, 11);
    const double xs[] = {4, 3, 2};
    const double ys[] = {1.0, 0.4, -0.3};
    for (int r = 1; r <= 3; ++r) {
        table.at(r, loScoreHigh) = qlm::Variant(xs[r - 1]);
        table.at(r, loLogOdds) = qlm::Variant(ys[r - 1]);
    }
    const double three = LogOddsHelper::GetLogOddsRSquare(table, false);
    table.at(4, loScoreHigh) = qlm::Variant(1.0);
    table.at(4, loLogOdds) = qlm::Variant("#ERROR");
    EXPECT_DOUBLE_EQ(LogOddsHelper::GetLogOddsRSquare(table, false), three);
    EXPECT_GT(three, 0.9);
}
