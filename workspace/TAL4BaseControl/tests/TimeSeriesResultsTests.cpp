// The time-series results rules without a window: the predictions box, the
// rows of the chart's three series and the view table in both modes.
#include "TAL4BaseControl/TimeSeriesResults.h"

#include <gtest/gtest.h>

namespace tsr = TAL4BaseControl::TimeSeriesResults;

TEST(TimeSeriesResults, PredictionsRepairTheBoxAndAreZeroWithTestingSamples)
{
    // With no testing samples, an empty or non-numeric box is rewritten to "1" and gives 1, while
    // a plain "0" is kept and gives 0. With one or more testing samples the result is 0 and the
    // box keeps its text, even when empty.
    struct Case {
        const char* text;
        std::int32_t testSamples;
        std::int32_t expected;
        const char* boxAfter;
    };
    for (const Case c : {Case{"", 0, 1, "1"}, Case{"abc", 0, 1, "1"}, Case{"20", 0, 20, "20"},
                         Case{"0", 0, 0, "0"}, Case{"20", 1, 0, "20"}, Case{"", 5, 0, ""}}) {
        // Predictions may rewrite the string it is given, so each case works on its own copy and
        // the second check reads what was left there.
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
    // The last row is N + K = 110, so a line has 11 points: the shared row 100 and ten rows after
    // it.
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
    // View 3 depends most on the mode: the first series joins the third only in testing mode,
    // where the statistics also switch to the testing part. Views outside 0 to 3, here 7 and -1,
    // hide all three series and select no statistics.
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
        // ApplyView writes the Visible flags into these ranges, so they are built afresh for each
        // case.
        auto ranges = tsr::SeriesRanges(100, 10, 3, c.prediction);
        const auto v = tsr::ApplyView(c.view, c.prediction, 100, 10, ranges);
        SCOPED_TRACE(std::to_string(c.view) + (c.prediction ? " prediction" : " testing"));
        EXPECT_EQ(v.visible, c.visible);
        // Visibility comes back twice, in the returned view and in the ranges, and the two must
        // agree.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ranges[i].Visible, c.visible[i]);
        EXPECT_EQ(v.stats, c.stats);
        EXPECT_EQ(v.range.First, c.range.First);
        EXPECT_EQ(v.range.Last, c.range.Last);
    }
}
