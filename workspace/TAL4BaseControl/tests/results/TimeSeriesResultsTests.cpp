// The time-series results rules without a window: the predictions box, the
// rows of the chart's three series and the view table in both modes.
#include "TAL4BaseControl/results/TimeSeriesResults.h"
#include "TAL4BaseControl/engine/EngineAccess.h"

#include "qlm/Error.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tsr = TAL4BaseControl::TimeSeriesResults;

// Predictions takes the box text by reference and may rewrite it. Without testing samples, text
// that is empty or no number becomes "1" and counts as 1, while "0" stands as a valid zero. With
// testing samples the result is 0 and the text stays untouched, so an empty box remains empty.
TEST(TimeSeriesResults, PredictionsRepairTheBoxAndAreZeroWithTestingSamples)
{
    struct Case {
        const char* text;
        std::int32_t testSamples;
        std::int32_t expected;
        const char* boxAfter;
    };
    for (const Case c : {Case{"", 0, 1, "1"}, Case{"abc", 0, 1, "1"}, Case{"20", 0, 20, "20"},
                         Case{"0", 0, 0, "0"}, Case{"20", 1, 0, "20"}, Case{"", 5, 0, ""}}) {
        std::string box = c.text;
        EXPECT_EQ(tsr::Predictions(box, c.testSamples), c.expected) << c.text << " " << c.testSamples;
        EXPECT_EQ(box, c.boxAfter) << c.text;
    }
}

TEST(TimeSeriesResults, SeriesRangesOverTheFittedRowsAndTheContinuation)
{
    // N = 100, K = 10: a line joins the fit at row 100, bars start after it.
    auto line = tsr::SeriesRanges(100, 10, 3, true);
    EXPECT_EQ(line[0].FirstRow, 1);
    EXPECT_EQ(line[0].LastRow, 100);
    EXPECT_EQ(line[1].LastRow, 100);
    EXPECT_EQ(line[1].GridColumn, 2);
    EXPECT_EQ(line[2].FirstRow, 100);
    EXPECT_EQ(line[2].LastRow, 110);
    EXPECT_EQ(line[2].GridColumn, 2);
    for (std::int32_t type : {2, 4, 5}) EXPECT_EQ(tsr::SeriesRanges(100, 10, type, true)[2].FirstRow, 100) << type;
    auto bar = tsr::SeriesRanges(100, 10, 1, true);
    EXPECT_EQ(bar[2].FirstRow, 101);
    EXPECT_EQ(bar[2].LastRow, 110);
    // Testing mode: the target runs on over the held-out rows.
    EXPECT_EQ(tsr::SeriesRanges(100, 10, 3, false)[0].LastRow, 110);
    // K = 1 covers row N + 1 alone whatever the type.
    for (std::int32_t type : {1, 3}) {
        // With N = 100 the single prediction is row 101. A type 3 series would otherwise begin at
        // row 100 as above, so K = 1 is a special case for it; for type 1 the general rule gives
        // the same row.
        auto one = tsr::SeriesRanges(100, 1, type, true);
        EXPECT_EQ(one[2].FirstRow, 101) << type;
        EXPECT_EQ(one[2].LastRow, 101) << type;
    }
}

TEST(TimeSeriesResults, TheViewTableInBothModes)
{
    using tsr::StatsPart;
    struct Case {
        std::int32_t view;
        bool prediction;
        std::array<bool, 3> visible;
        StatsPart stats;
        TAL4BaseControl::RowRange range;
    };
    // A view number outside the table hides the three series and selects no statistics instead of
    // failing. View 3 depends on the mode: in testing the target shows beside the continuation and
    // the statistics change to the testing part.
    const Case cases[] = {
        {0, true, {true, true, true}, StatsPart::Fitted, {0, 0}},
        {1, true, {true, false, false}, StatsPart::Fitted, {1, 101}},
        {2, true, {false, true, true}, StatsPart::Fitted, {0, 0}},
        {3, true, {false, false, true}, StatsPart::Fitted, {100, 110}},
        {0, false, {true, true, true}, StatsPart::Fitted, {0, 0}},
        {1, false, {true, false, false}, StatsPart::Fitted, {0, 0}},
        {2, false, {false, true, true}, StatsPart::Fitted, {0, 0}},
        {3, false, {true, false, true}, StatsPart::Testing, {100, 110}},
        {7, true, {false, false, false}, StatsPart::None, {0, 0}},
        {-1, false, {false, false, false}, StatsPart::None, {0, 0}},
    };
    for (const Case& c : cases) {
        // ApplyView writes the visibility into the ranges it is given, so they are built afresh
        // for each case and carry no flags over from the one before.
        auto ranges = tsr::SeriesRanges(100, 10, 3, c.prediction);
        const auto v = tsr::ApplyView(c.view, c.prediction, 100, 10, ranges);
        SCOPED_TRACE(std::to_string(c.view) + (c.prediction ? " prediction" : " testing"));
        EXPECT_EQ(v.visible, c.visible);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ranges[i].Visible, c.visible[i]);
        EXPECT_EQ(v.stats, c.stats);
        EXPECT_EQ(v.range.First, c.range.First);
        EXPECT_EQ(v.range.Last, c.range.Last);
    }
}

namespace {

// A part with targets t and outputs o, as the panel holds them.
std::vector<tsr::SeriesRow> rowsOf(const std::vector<double>& t, const std::vector<double>& o)
{
    std::vector<tsr::SeriesRow> rows;
    for (std::size_t i = 0; i < t.size(); ++i) rows.push_back({t[i], true, o[i], false, false});
    return rows;
}

}  // namespace

TEST(TimeSeriesResults, ErrorMeasuresAgreeWithAnIndependentComputation)
{
    TAL4BaseControl::Engines::setFolder("");
    // The first rows of a fitted part, then a held-out part that is not read.
    const std::vector<double> t = {3.1, 4.7, 2.2, 8.9, 6.4, 5.5, 7.3, 1.8, 99, 99};
    const std::vector<double> o = {2.9, 5.1, 2.0, 8.1, 6.9, 5.0, 7.9, 2.4, 0, 0};
    const auto rows = rowsOf(t, o);
    // The part is given as a zero-based start and a row count. Reading beyond the eighth row would
    // bring in targets of 99 against outputs of 0, errors large enough to upset the expected
    // values.
    const auto s = tsr::ErrorMeasures(rows, 0, 8);
    ASSERT_TRUE(s.has_value());
    const int n = 8;
    double mean = 0, meanO = 0;
    for (int i = 0; i < n; ++i) {
        mean += t[i] / n;
        meanO += o[i] / n;
    }
    // Squared and absolute errors, squared and absolute deviations of the targets from their mean,
    // then the products for the correlation. The deviations are the divisors of the relative
    // measures, which compare the model with one that answers the mean.
    double sse = 0, sae = 0, ssd = 0, sad = 0, sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        const double d = o[i] - t[i];
        sse += d * d;
        sae += std::abs(d);
        ssd += (t[i] - mean) * (t[i] - mean);
        sad += std::abs(t[i] - mean);
        sxy += (t[i] - mean) * (o[i] - meanO);
        sxx += (t[i] - mean) * (t[i] - mean);
        syy += (o[i] - meanO) * (o[i] - meanO);
    }
    const double tolerance = 1e-9;
    // Entries 16 to 22 hold, in this order, the mean squared error, its root, the mean absolute
    // error, the relative absolute error, the relative squared error, its root and the correlation
    // coefficient.
    EXPECT_NEAR((*s)[16], sse / n, tolerance);
    EXPECT_NEAR((*s)[17], std::sqrt(sse / n), tolerance);
    EXPECT_NEAR((*s)[18], sae / n, tolerance);
    EXPECT_NEAR((*s)[19], sae / sad, tolerance);
    EXPECT_NEAR((*s)[20], sse / ssd, tolerance);
    EXPECT_NEAR((*s)[21], std::sqrt(sse / ssd), tolerance);
    EXPECT_NEAR((*s)[22], sxy / std::sqrt(sxx * syy), 1e-6);
}

TEST(TimeSeriesResults, APartWithCalculationErrorsHasNoMeasuresAndOutliersComeFromTheFlags)
{
    TAL4BaseControl::Engines::setFolder("");
    auto rows = rowsOf({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    rows[4].isError = true;
    rows[1].outOfRange = true;
    rows[5].outOfRange = true;
    // Start 3 and count 3 cover rows 3 to 5, with the error in row 4. The next call stops at row
    // 3, so the same error does not touch it.
    EXPECT_FALSE(tsr::ErrorMeasures(rows, 3, 3).has_value());
    EXPECT_TRUE(tsr::ErrorMeasures(rows, 0, 4).has_value());
    const auto testing = tsr::CountPart(rows, 3, 3);
    EXPECT_EQ(testing.calculationErrors, 1);
    EXPECT_EQ(testing.outliers, 1);
    EXPECT_EQ(tsr::CountPart(rows, 0, 3).outliers, 1);
    // A part past the rows is refused, not read.
    EXPECT_THROW(tsr::CountPart(rows, 4, 3), qlm::Error);
    EXPECT_THROW(tsr::ErrorMeasures(rows, -1, 2), qlm::Error);
    // Targets without variation: the relative measures are undefined (-1).
    const auto flat = tsr::ErrorMeasures(rowsOf({2, 2, 2}, {1, 2, 3}), 0, 3);
    // Targets all equal to 2 have deviation sums of 0, which cannot serve as divisors. The part
    // still has measures; the relative ones carry -1.
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ((*flat)[20], -1);
    EXPECT_EQ((*flat)[19], -1);
}

TEST(TimeSeriesResults, FitnessIdsThatShowOutliers)
{
    // The second group is the first shifted by 34, the same distance Simplify puts between a
    // fitness function and its parsimony variant. The refused ids include the neighbours 4, 33 and
    // 38.
    for (std::int32_t id : {0, 1, 2, 3, 34, 35, 36, 37}) EXPECT_TRUE(tsr::ShowsOutliers(id)) << id;
    for (std::int32_t id : {4, 5, 10, 33, 38}) EXPECT_FALSE(tsr::ShowsOutliers(id)) << id;
}
