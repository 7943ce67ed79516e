/*
 * Feeds figures to a PropertyGridAdapter and reads back the categories and items it writes into
 * the PropertyGrid. Init comes first and creates the eleven categories; the Set calls then fill
 * one category each or change items already there. Some of them build on earlier calls: the gains
 * and lift figures need the quantile figures, and the logistic confusion matrix shows the cutoff
 * left by the log odds. Figures that cannot be worked out appear as texts such as -- or UNDEFINED.
 */
#include "QLMAnalysisViews/PropertyGrid.h"
#include "TAL4objs/Model.h"
#include "ViewsFixtures.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

using namespace QLMAnalysisViews;
using viewstest::local;

namespace {

// The adapter tells the figures apart by their place in the list, so the order of the values
// matters.
std::vector<qlm::Variant> vars(std::initializer_list<double> values)
{
    std::vector<qlm::Variant> out;
    for (double v : values) out.emplace_back(v);
    return out;
}

// Positions count from 1, as the category numbers in these tests do; at() throws when the position
// is outside the list.
const PropertyGrid::Category& cat(const PropertyGrid& grid, int position)
{
    return grid.Categories().at(static_cast<std::size_t>(position - 1));
}

}  // namespace

TEST(PropertyGridAdapter, AFreshGridListsElevenCategoriesAndTheModelUnderTheFirst)
{
    PropertyGrid grid;
    PropertyGridAdapter adapter;
    adapter.Init(&grid, nullptr);
    EXPECT_EQ(adapter.ToString(),
              "Current Model\r\n\r\nGeneral\r\n\r\nQuantiles\r\n\r\nROC\r\n\r\nCutoff Points\r\n\r\nGains\r\n\r\n"
              "Lift\r\n\r\nLog Odds\r\n\r\nLogistic Fit\r\n\r\nLogistic Confusion Matrix\r\n\r\n"
              "ROC Confusion Matrix\r\n");

    TAL4objs::Model model;
    model.setId(7);
    // A fitness of -1 stands for no value and is shown as two dashes.
    model.setTrainingFitness(-1);
    model.setTrainingRSquare(0.5);
    adapter.SetModelStats(&model);
    // Without a testing set: four items, the error count hidden.
    ASSERT_EQ(cat(grid, 1).items.size(), 4u);
    // The error count appears in the text although its item is hidden in the grid. The comparison
    // stops after General because the later categories are still empty.
    const std::string expected = "Current Model\r\nId\t7\r\nTraining Fitness\t--\r\nTraining R-square\t" +
                                 local("0.5") + "\r\nCalculation Errors Training\t0\r\n\r\nGeneral\r\n";
    EXPECT_EQ(adapter.ToString().substr(0, expected.size()), expected);
    EXPECT_TRUE(cat(grid, 1).items[3].hidden);
    EXPECT_TRUE(cat(grid, 1).items[0].readOnly);

    // The second argument picks the data set, 1 for training and 2 for testing. Invalidating an
    // absent testing set is ignored, whereas setting its error count, at the end of this test,
    // raises error 9.
    adapter.InvalidateModel(7, 2);  // no testing items: nothing
    adapter.InvalidateModel(7, 1);
    EXPECT_EQ(cat(grid, 1).items[2].value, "--");
    adapter.SetCalculationErrors(3, 1);
    EXPECT_FALSE(cat(grid, 1).items[3].hidden);
    EXPECT_EQ(cat(grid, 1).items[3].value, "3");
    // The item comes and goes with its count: 3 shows it, 0 hides it again.
    adapter.SetCalculationErrors(0, 1);
    EXPECT_TRUE(cat(grid, 1).items[3].hidden);
    EXPECT_EQ(qlmtest::errorNumber([&] { adapter.SetCalculationErrors(2, 2); }), 9);
}

TEST(PropertyGridAdapter, SelectCategoryOpensGeneralAndTheChosenOne)
{
    PropertyGrid grid;
    PropertyGridAdapter adapter;
    adapter.Init(&grid, nullptr);
    // The lowest and highest index. Index 0 is position 3, since Current Model and General come
    // before it, and 8 is position 11. Index 9 would be position 12, which does not exist.
    for (int index : {0, 8}) {
        adapter.SelectCategory(index);
        EXPECT_EQ(grid.Selected(), index + 3);
        for (int position = 1; position <= 11; ++position)
            EXPECT_EQ(cat(grid, position).open, position == 2 || position == index + 3) << index << "/" << position;
    }
    EXPECT_EQ(cat(grid, 3).caption, "Quantiles");
    EXPECT_EQ(cat(grid, 11).caption, "ROC Confusion Matrix");
    EXPECT_NE(qlmtest::errorNumber([&] { adapter.SelectCategory(9); }), 0);
}

TEST(PropertyGridAdapter, PercentTextsAndATotalOfZero)
{
    PropertyGrid grid;
    PropertyGridAdapter adapter;
    adapter.Init(&grid, nullptr);
    // Percentages are taken of the first value: 40 of 50 is 80.00%. With a total of 0 the count
    // stays and dashes replace the percentage.
    adapter.SetGeneralStats(vars({50, 5, 40, 10}));
    EXPECT_EQ(cat(grid, 2).items[2].value, local("40 (80.00%)"));
    EXPECT_EQ(cat(grid, 2).items[1].value, "5");
    adapter.SetGeneralStats(vars({0, 2, 0, 0}));
    EXPECT_EQ(cat(grid, 2).items[2].value, "0 (--)");

    // The infinite last figure is shown as a division error.
    adapter.SetDecileStats(vars({50, 5, 40, 10, 0.8, 0.2, 0.5, 0.25, std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(cat(grid, 3).items[0].value, local("80.00%"));
    EXPECT_EQ(cat(grid, 3).items[3].value, "#DIV/0");
    adapter.SetWeightedLinearRegression(2, 3, 0.75);
    // The regression adds three items behind the four quantile items.
    ASSERT_EQ(cat(grid, 3).items.size(), 7u);
    EXPECT_EQ(cat(grid, 3).items[4].caption, "R-square");
    adapter.SetGainsStats(0.6, 0.7);
    // Neither 0.6 nor 0.7 gives this text; it is the 0.8 passed to SetDecileStats before.
    EXPECT_EQ(cat(grid, 6).items[0].value, local("80.00%"));
    EXPECT_EQ(cat(grid, 6).items[5].value, local("0.7"));

    // A total of 0 in the confusion matrix: no percent, no failure.
    auto stats = vars({0, 0, 0, 0, 0, 0, 0, 0});
    // Eight counts, six undefined ratios and two more figures make the sixteen values of a
    // confusion matrix. An undefined ratio arrives as text and is shown unchanged.
    for (const char* undefined : {"UNDEFINED", "UNDEFINED", "UNDEFINED", "UNDEFINED", "UNDEFINED", "UNDEFINED"})
        stats.emplace_back(undefined);
    stats.emplace_back(0.0);
    stats.emplace_back(0.0);
    adapter.SetROCConfusionMatrixStats(stats);
    EXPECT_EQ(cat(grid, 11).items[2].value, "0 (--)");
    EXPECT_EQ(cat(grid, 11).items[9].caption, "TPR (Sens)");
    EXPECT_EQ(cat(grid, 11).items[9].value, "UNDEFINED");
}

TEST(PropertyGridAdapter, LogOddsWithASlopeOfZeroOrOneThousand)
{
    PropertyGrid grid;
    PropertyGridAdapter adapter;
    adapter.Init(&grid, nullptr);
    // The cutoff is the negated intercept divided by the slope, so a slope of 0 leaves it
    // undefined. Further down, slope 2 and intercept -1 give 1 / 2 = 0.5.
    adapter.SetLogOddsStats(0, 1, 0.5);
    EXPECT_EQ(cat(grid, 9).items[0].value, "UNDEFINED");
    EXPECT_TRUE(cat(grid, 9).items[0].constraintEdit);
    adapter.SetConfusionMatrixStats(vars({8, 2, 10, 5, 1, 1, 3, 10, 0.8, 0.2, 0.25, 0.75, 0.8, 0.75, 0.5, 0.4}));
    // This cutoff is not among the values just passed; it follows the undefined one from the log
    // odds.
    EXPECT_EQ(cat(grid, 10).items[0].value, "UNDEFINED");
    EXPECT_EQ(cat(grid, 10).items[1].value, local("8 (80.00%)"));
    adapter.SetLogOddsStats(1000, 1, 0.5);
    EXPECT_EQ(cat(grid, 8).items[3].value, "UNDEFINED");
    adapter.SetLogOddsStats(2, -1, 0.5);
    EXPECT_EQ(cat(grid, 9).items[0].value, local("0.5"));

    adapter.SetCutoffPointsStats(vars({0.9, 0.5, 0.3, 8, 2, 10, 4, 4, 1, 1, 0.8, 0.8, 0.2, 0.2, 0.8, 0.8}));
    EXPECT_EQ(cat(grid, 5).items[0].caption, "Optimal Cutoff Point (Youden Index)");
    EXPECT_FALSE(cat(grid, 5).items[0].readOnly);  // locked by the next filling member only
    // The lift category needs the quantile figures, so this call fails with error 9 until
    // SetDecileStats has run.
    EXPECT_EQ(qlmtest::errorNumber([&] { adapter.SetLiftStats({1, 2, 3, 4}); }), 9);  // no quantile figures yet
    adapter.SetDecileStats(vars({50, 5, 40, 10, 0.8, 0.2, 0.5, 0.25, 0.1}));
    adapter.SetLiftStats({1, 2, 3, 4});
    EXPECT_TRUE(cat(grid, 5).items[0].readOnly);
    EXPECT_EQ(cat(grid, 7).items[4].value, "4");
}
