/*
 * Checks number texts, colour lookup, report texts, bucket choices, the first tab and chart
 * thinning through direct calls, without opening a window. Expected texts pass through local(), so
 * that one table of cases serves whatever decimal separator the system uses. The colour tests work
 * on a configuration shared by the process: they install a FakeConfig, read colours through Helper
 * and ChartsHelper, and set it back to null at the end so that later tests start without one.
 * Failures are compared by error number, which qlmtest::errorNumber takes from the call it is
 * given.
 */
#include "QLMAnalysisViews/ChartAdapter.h"
#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/WindowChoices.h"
#include "RunFixtures.h"
#include "ViewsFixtures.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace QLMAnalysisViews;
using viewstest::local;

TEST(Helper, FormatNumberTrimmedDropsTrailingZerosInTheUsersLocale)
{
    // A run that sets this variable is meant to prove the comma form. The assertion stops it when
    // the system locale has another separator, since the cases below would then pass without a
    // comma ever being tried.
    if (std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE")) {
        ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    }
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The number of decimals decides how a tiny value reads. 1E-9 would vanish at 8 decimals and
    // turns to exponent form, yet fits into 15 and is written out. 1E-16 does not fit into 15
    // either, but there it becomes 0, and its negative keeps the sign as -0. NaN reads as 0, and
    // 1234567.5 gets no group separators.
    for (const Case& c : std::initializer_list<Case>{{1, 8, "1"},
                                                     {0, 8, "0"},
                                                     {nan, 8, "0"},
                                                     {100, 8, "100"},
                                                     {1.5, 8, local("1.5")},
                                                     {0.25, 8, local("0.25")},
                                                     {2, 2, "2"},
                                                     {1234567.5, 8, local("1234567.5")},
                                                     {1E-9, 8, local("1.00E-09")},
                                                     {1E-9, 15, local("0.000000001")},
                                                     {1E-16, 15, "0"},
                                                     {-1E-16, 15, "-0"},
                                                     {0.123456789, 6, local("0.123457")}}) {
        EXPECT_EQ(Helper::FormatNumberTrimmed(c.value, c.decimals), c.text) << c.value << " / " << c.decimals;
    }
    // The two short forms must agree with the rows above for 8 and 15 decimals: exponent form for
    // the first, plain 0 for the second.
    EXPECT_EQ(Helper::FormatNumber8(1E-9), local("1.00E-09"));
    EXPECT_EQ(Helper::FormatNumber15(1E-16), "0");
}

TEST(Helper, InvalidNumbersAreTheInfinitiesAndNaN)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(Helper::IsInvalidNumber(inf));
    EXPECT_TRUE(Helper::IsInvalidNumber(-inf));
    EXPECT_TRUE(Helper::IsInvalidNumber(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Helper::IsInvalidNumber(0));
    // Close to the largest finite double, about 1.797E308: size alone does not make a number
    // invalid.
    EXPECT_FALSE(Helper::IsInvalidNumber(1.7E308));
}

TEST(Helper, ColoursComeFromTheConfigurationRedInTheLowByte)
{
    // Without a configuration the two readers differ: the chart colour falls back to 0, while the
    // calculation error colour raises an error.
    SetConfiguration(nullptr);
    EXPECT_EQ(ChartsHelper::GetConfigColor("LogisticRegression.Cutoff.Chart.Threshold.Backcolor"), 0u);
    EXPECT_NE(qlmtest::errorNumber([] { Helper::GetCalculationErrorColor(); }), 0);

    auto settings = viewstest::colourSettings();
    // Green alone is changed. With red 255 and blue 0 the result is 255 + 256 * 128 = 33023, which
    // shows red in the low byte and green in the next. The threshold colour below is pure blue,
    // 65536 * 255.
    settings["LogisticRegression.Grid.RowColor.CalculationError.G"] = "128";
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
    EXPECT_EQ(Helper::GetCalculationErrorColor(), 255u + 256u * 128u);
    EXPECT_EQ(ChartsHelper::GetConfigColor("LogisticRegression.Logistic.Threshold.Backcolor"), 65536u * 255u);

    // Two kinds of broken setting give two errors: a component that is absent raises 5, a
    // component that is no number raises 13. The second comes from GetConfigColor, which answered
    // 0 when there was no configuration at all.
    settings.erase("LogisticRegression.Grid.RowColor.CalculationError.B");
    settings["LogisticRegression.Cutoff.Chart.Threshold.Backcolor.R"] = "red";
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
    EXPECT_EQ(qlmtest::errorNumber([] { Helper::GetCalculationErrorColor(); }), 5);
    EXPECT_EQ(qlmtest::errorNumber([] { ChartsHelper::GetConfigColor("LogisticRegression.Cutoff.Chart.Threshold.Backcolor"); }), 13);
    SetConfiguration(nullptr);
}

TEST(Helper, ColourComponentsOutOfRangeCountAsTheNearestEnd)
{
    struct Case {
        const char *r, *g, *b;
        std::uint32_t colour;
    };
    // Values are clamped before they are combined, so no component can spill into its neighbour.
    // Taking only the low byte would make 256 into 0 and -1 into 255, hence the two notes. In the
    // last row -300 counts as 0, leaving 256 * 12 + 65536 * 7 = 461824.
    const Case cases[] = {
        {"256", "0", "0", 255u},                            // not 0
        {"300", "1000", "255", 255u + 256u * 255u + 65536u * 255u},
        {"0", "255", "-1", 256u * 255u},                    // not 255 in blue
        {"-300", "12", "7", 256u * 12u + 65536u * 7u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.r) + " " + c.g + " " + c.b);
        auto settings = viewstest::colourSettings();
        // Both colours get the same three components, so one expected value covers the two
        // readers.
        settings["LogisticRegression.Grid.RowColor.CalculationError.R"] = c.r;
        settings["LogisticRegression.Grid.RowColor.CalculationError.G"] = c.g;
        settings["LogisticRegression.Grid.RowColor.CalculationError.B"] = c.b;
        settings["LogisticRegression.Logistic.Threshold.Backcolor.R"] = c.r;
        settings["LogisticRegression.Logistic.Threshold.Backcolor.G"] = c.g;
        settings["LogisticRegression.Logistic.Threshold.Backcolor.B"] = c.b;
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(settings));
        EXPECT_EQ(Helper::GetCalculationErrorColor(), c.colour);
        EXPECT_EQ(ChartsHelper::GetConfigColor("LogisticRegression.Logistic.Threshold.Backcolor"), c.colour);
    }
    SetConfiguration(nullptr);
}

TEST(Helper, TrainingSamplesAreTheRunsCountOrZero)
{
    qlm::RunFixture::Rows rows;
    // Twelve rows whose last value alternates between 0 and 1, so both outcomes occur six times.
    for (int i = 0; i < 12; ++i) rows.push_back({1.0 * i, 2.0, i % 2 ? 1.0 : 0.0});
    analysis_test::AnalysisRun counted(analysis_test::logisticRun(rows), analysis_test::modelD0());
    EXPECT_EQ(Helper::GetTrainingSamples(counted.run()), 12);
    // A count that is no number, and a run without parameters.
    auto fixture = analysis_test::logisticRun(rows);
    analysis_test::AnalysisRun unreadable(fixture.set("data#train_Samples", "many"), analysis_test::modelD0());
    EXPECT_EQ(Helper::GetTrainingSamples(unreadable.run()), 0);
    TAL4objs::Run empty;
    EXPECT_EQ(Helper::GetTrainingSamples(empty), 0);
    // A parameter the run does not have yields the fallback passed by the caller, here 7, and no
    // error.
    EXPECT_EQ(Helper::GetRunParameter("data#nothing", counted.run(), qlm::Variant(7)).toInt32(), 7);
    EXPECT_NO_THROW(Helper::DisposeObject(nullptr));
}

TEST(ClipboardHelpers, ReportTextIsTabsAndCrLfWithNoneAtTheEnd)
{
    // Rows of this grid count from 1 and columns from 0. Row r holds r, r * 1.5 and the text t
    // followed by r.
    QLMAnalysis::VariantGrid data(1, 3, 3);
    for (int r = 1; r <= 3; ++r) {
        data.at(r, 0) = qlm::Variant(static_cast<double>(r));
        data.at(r, 1) = qlm::Variant(r * 1.5);
        data.at(r, 2) = qlm::Variant(std::string("t") + std::to_string(r));
    }
    // The fourth argument is the row to start from, and -1 means the first one. Starting at 2,
    // column 1 gives 3 and 4.5 and leaves out the 1.5 of row 1. A title becomes a line of its own;
    // an empty title adds no line.
    EXPECT_EQ(ClipboardHelpers::ReportText({0, 2}, data, nullptr, -1, false, ""), "1\tt1\r\n2\tt2\r\n3\tt3");
    EXPECT_EQ(ClipboardHelpers::ReportText({1}, data, nullptr, 2, false, "Lift"),
              "Lift\r\n" + local("3\r\n4.5"));
    QLMAnalysis::DoubleGrid numbers(0, 2, 2);
    // In binary this sum is slightly more than 0.3, about 0.30000000000000004. The text must read
    // 0.3, so the rounding noise may not reach the report. The column list {1, 0} also shows that
    // columns come out in the order asked for.
    numbers.at(1, 1) = 0.1 + 0.2;
    EXPECT_EQ(ClipboardHelpers::RocReportText({1, 0}, numbers, nullptr, -1, false, ""),
              "0\t0\r\n" + local("0.3") + "\t0");
    // A grid without cells raises error 9 instead of giving an empty text.
    EXPECT_EQ(qlmtest::errorNumber([] {
                  ClipboardHelpers::RocReportText({0}, QLMAnalysis::DoubleGrid(), nullptr, -1, false, "");
              }),
              9);
}

TEST(ClipboardHelpers, PageFullAtTheLastEighth)
{
    // Seven eighths of 1000 is 875, and the limit itself already counts as full.
    EXPECT_FALSE(ClipboardHelpers::PageFull(874.9, 1000));
    EXPECT_TRUE(ClipboardHelpers::PageFull(875, 1000));
}

TEST(WindowChoices, BucketCountsFollowHalfTheTrainingSamples)
{
    // These eight choices are offered whatever the sample count, even for 0 samples. Larger ones
    // join while they do not exceed half the samples: 30 gives 15 and adds nothing, 40 gives 20
    // and adds 20, 2000 gives 1000 and adds twelve more up to 1000 itself.
    const std::vector<std::string> base = {"2", "4", "5", "8", "9", "10", "12", "15"};
    EXPECT_EQ(BucketChoices(30), base);
    auto forty = base;
    forty.push_back("20");
    EXPECT_EQ(BucketChoices(40), forty);  // 20, not 25
    const auto all = BucketChoices(2000);
    EXPECT_EQ(all.size(), base.size() + 12);
    EXPECT_EQ(all.back(), "1000");
    EXPECT_EQ(BucketChoices(0), base);
}

TEST(WindowChoices, TheCommandChoosesTheFirstReportTab)
{
    // The result is an index from 0 into the captions, so these checks fail if either the command
    // mapping or the tab order changes alone.
    EXPECT_EQ(ReportTabCaptions()[static_cast<std::size_t>(FirstReportTab(1133))], "Lift");
    EXPECT_EQ(ReportTabCaptions()[static_cast<std::size_t>(FirstReportTab(1136))], "Confusion Matrix");
    EXPECT_EQ(FirstReportTab(1130), 1);
    // 1129 and 1137 lie just outside the codes tried above; such commands open the first tab.
    for (std::int32_t other : {0, 1129, 1137, -1}) EXPECT_EQ(FirstReportTab(other), 0) << other;
}

TEST(ChartAdapter, ThinningKeepsTheFirstAndLastRowsAndPadsWithTheLast)
{
    // Column 1 mirrors column 0 with the sign turned, so a row put together from two different
    // source rows would be noticed.
    auto numbered = [](int rows) {
        QLMAnalysis::DoubleGrid g(0, rows, 2);
        for (int r = 0; r < rows; ++r) {
            g.at(r, 0) = r;
            g.at(r, 1) = -r;
        }
        return g;
    };
    // A limit of 100 gives 101 rows: with a step of 10, rows 0, 10 and so on up to 1000 fit
    // exactly. With 1000 rows the last step would land on row 1000, one past the end, so row 999
    // takes its place.
    const auto a = ChartAdapter::PointsFor(numbered(1001), 100);
    ASSERT_EQ(a.RowCount(), 101);
    for (int r = 0; r <= 100; ++r) EXPECT_EQ(a.at(r, 0), r * 10) << r;
    EXPECT_EQ(a.at(100, 1), -1000);

    const auto b = ChartAdapter::PointsFor(numbered(1000), 100);
    ASSERT_EQ(b.RowCount(), 101);
    EXPECT_EQ(b.at(99, 0), 990);
    EXPECT_EQ(b.at(100, 0), 999);  // the last row repeated

    EXPECT_EQ(ChartAdapter::PointsFor(numbered(50), 50).RowCount(), 50);  // unchanged
    // Even a limit of 0 leaves two rows, enough for a first and a last point.
    EXPECT_EQ(ChartAdapter::PointsFor(numbered(5), 0).RowCount(), 2);

    // The thinned grid keeps the source's first row number, 1. With a limit of 2 the step is 2:
    // rows 1 and 3 are taken, and the third place, which would be row 5, is filled with row 4.
    QLMAnalysis::VariantGrid v(1, 4, 1);
    for (int r = 1; r <= 4; ++r) v.at(r, 0) = qlm::Variant(r == 4 ? std::string("#ERROR") : std::to_string(r));
    const auto thin = ChartAdapter::PointsFor(v, 2);
    ASSERT_EQ(thin.FirstRow(), 1);
    ASSERT_EQ(thin.RowCount(), 3);
    EXPECT_EQ(thin.at(1, 0).toText(), "1");
    EXPECT_EQ(thin.at(3, 0).toText(), "#ERROR");  // text cells stay text
}
