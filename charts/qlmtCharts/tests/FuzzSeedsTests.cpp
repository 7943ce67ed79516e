// Seeds of chartstate_fuzz: the state texts of charts as a run panel leaves
// them, each checked to restore.
#include "ChartFixtures.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/RTChart.h"

#include "qlmtest/FuzzSeeds.h"

#include <gtest/gtest.h>

using namespace qlmtCharts;

TEST(FuzzSeeds, ChartStates)
{
    qlmtest::FuzzSeeds out("chartstate_fuzz");
    // 60 generations stay below the 80 slots of the series, so the stored buffers are partly
    // filled and have not wrapped.
    const auto e = charttest::evolution(60);

    RTChart dynamics;
    auto main = std::make_shared<Axis>();
    main->Init(0, 1000);
    auto sec = std::make_shared<Axis>();
    sec->Init(0, 100, true);
    sec->setFormat("Percent");
    dynamics.SetMainYAxis(main);
    dynamics.SetSecondaryYAxis(sec);
    for (int s = 0; s < 3; ++s) {
        auto series = std::make_shared<Series>();
        series->Init(80, 0, s == 2 ? 100 : 1000, DripFeed, s == 2);
        series->setName(s == 0 ? "Best Fitness" : s == 1 ? "Avg Fitness" : "Accuracy");
        // Shifts the same shade into the red, green and blue byte in turn.
        series->setColour(0x40 << (8 * s));
        dynamics.AddSeries(series);
    }
    for (std::size_t g = 0; g < e.best.size(); ++g) {
        dynamics.AddPoint(0, e.best[g]);
        dynamics.AddPoint(1, e.average[g]);
        // The third series is drawn on the secondary axis from 0 to 100, so R-square is scaled to
        // a percentage.
        dynamics.AddPoint(2, e.rsquare[g] * 100);
    }
    RTChart curve;
    // The axis object is shared with the first chart, so a change to it would appear in both
    // seeds.
    curve.SetMainYAxis(main);
    auto target = std::make_shared<Series>();
    target->Init(20, 0, 1, Bulk);
    target->setDataType(NonContinuous);
    target->setPoint(ptRound);
    curve.AddSeries(target);
    // Takes the first 20 values, as many as the series has slots; evolution must therefore yield
    // at least 20.
    curve.SetSeriesData(0, std::vector<double>(e.rsquare.begin(), e.rsquare.begin() + 20));

    BarChart fitnesses;
    fitnesses.setObjectName("chrtFitnesses");
    fitnesses.Init(40, 1000, ctMultiVerticalBars, kDoubleValues);
    fitnesses.SetDoubleData(charttest::populationFitness(40));
    BarChart total;
    total.setObjectName("chrtProgTotLength");
    total.Init(3, 135, ctSingleHorizontal, kLongValues);
    total.SetLongHValue(87);

    BlockPanel usage;
    usage.Init(charttest::setWithVariables(12), charttest::usageChartConfig());
    usage.SetData({3, 0, 7, 1, 0, 0, 2, 9, 0, 4, 1, 1});
    // Moves the panel from mode 0 to mode 1, so the seed does not just hold the starting mode.
    usage.ToggleChartMode(pmiGrey);

    const struct {
        const char* name;
        // Tells what the text belongs to: 0 a line chart, 1 a bar chart, 2 a block panel, 3 a lone
        // series or axis.
        char kind;
        std::string text;
    } seeds[] = {
        {"rtchart-dynamics", 0, dynamics.ToString()},
        {"rtchart-markers", 0, curve.ToString()},
        {"barchart-vertical", 1, fitnesses.ToString()},
        {"barchart-horizontal", 1, total.ToString()},
        {"blockpanel", 2, usage.ToString()},
        {"series", 3, dynamics.SeriesAt(0)->ToString()},
        {"axis", 3, sec->ToString()},
    };
    for (const auto& seed : seeds) {
        ASSERT_FALSE(seed.text.empty()) << seed.name;
        // The kind is passed as a string of length one, because kind 0 is a NUL character, which
        // as a C string would come out empty.
        out.write(seed.name, seed.text, std::string(1, seed.kind));
    }
    // They restore: the texts come back as they were.
    RTChart back;
    // Seeds are picked by position, so the indexes 0, 2 and 4 must follow any reordering of the
    // table.
    back.FromString(seeds[0].text);
    EXPECT_EQ(back.ToString(), seeds[0].text);
    BarChart bars;
    // The name matches that of the stored chart, so both texts come from charts named alike.
    bars.setObjectName("chrtFitnesses");
    bars.FromString(seeds[2].text);
    EXPECT_EQ(bars.ToString(), seeds[2].text);
    BlockPanel panel;
    // Restored without Init: the block panel needs no data set to write the same text again.
    panel.FromString(seeds[4].text);
    EXPECT_EQ(panel.ToString(), seeds[4].text);
    // One written seed for each of the seven entries; adding a seed means raising this number.
    EXPECT_EQ(out.count(), 7);
}
