// The report tables and the property grid filled from the real calculation
// on scikit-learn's breast cancer set, as the window would fill them, and
// photographed.

#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/PropertyGrid.h"
#include "QLMAnalysisViews/Reports.h"
#include "QLMAnalysisViews/Views.h"
#include "RunFixtures.h"
#include "ViewsFixtures.h"
#include "BreastCancer.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/NumberForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace QLMAnalysisViews;
using namespace analysis_test;


// One logistic calculation is recorded by view, and its tables then feed eight reports and the
// property grid. The reports write into one shared grid, so each is checked and photographed right
// after its own Init and Refresh, before the next takes the grid over.
TEST(BreastCancerViews, EveryReportAndThePropertyGridShowTheCalculation)
{
    // Without this check a missing file would go unnoticed at first: breastCancer() then returns
    // no rows instead of failing.
    ASSERT_TRUE(std::filesystem::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
    SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings()));
    AnalysisRun run(logisticRun(breastCancer()), {1, -1, -2, -1, -1, -1, -1});  // radius - texture
    auto view = std::make_shared<RecordingView>();
    calculate(run, view);
    ASSERT_TRUE(view->errors.empty()) << view->errors.front();
    // The ROC table has one row per record, not one per distinct score.
    ASSERT_EQ(view->roc.RowCount(), 569);

    // The window's order: quantiles, ROC with its threshold, probabilities, log odds, gains.
    auto reports = CreateReports();
    // The indexes follow the order of names below: 0 is the quantile table, 7 the confusion
    // matrix.
    reports[0]->SetDataSourceVar(view->decile);
    for (int i : {1, 2}) {
        reports[static_cast<std::size_t>(i)]->SetDataSourceDbl(view->roc);
        reports[static_cast<std::size_t>(i)]->SetThresholdId(view->thresholdId);
    }
    // Here the threshold goes in before the data, while reports 1 and 2 get it after theirs;
    // either order must end with one marked row.
    reports[7]->SetThresholdId(view->thresholdId);
    reports[6]->SetDataSourceDbl(view->probabilities);
    reports[7]->SetDataSourceDbl(view->probabilities);
    reports[5]->SetDataSourceVar(view->slopeTable);
    reports[3]->SetDataSourceVar(view->gains);

    ReportGrid grid;
    ReportView table(&grid);
    table.resize(1000, 330);
    // Bucket tables have 10 rows, tables by record 569.
    const int expectedRows[] = {10, 569, 569, 10, 10, 10, 569, 569};
    const char* names[] = {"quantiles", "roc", "cutoff", "gains", "gains_tab5", "log_odds", "logistic_fit",
                           "confusion_matrix"};
    table.show();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i]->Init(&grid);
        reports[i]->Refresh();
        EXPECT_EQ(grid.RecordCount(), expectedRows[i]) << names[i];
        // Only these three reports were given a threshold.
        if (i == 1 || i == 2 || i == 7) {
            // Exactly one row, the optimal threshold's record, takes the threshold colour; it is scrolled into view.
            int row = -1, marked = 0;
            // Column 0 holds the record id, so row ends as the threshold's place in this report's
            // own sorting, or stays -1 if the id is absent. Each coloured row adds one to marked.
            for (int r = 0; r < grid.RecordCount(); ++r) {
                if (grid.Value(r, 0).toDouble() == view->thresholdId) row = r;
                marked += grid.BackColor(r) == viewstest::kThresholdColour;
            }
            ASSERT_GE(row, 0) << names[i];
            EXPECT_EQ(marked, 1) << names[i];
            // For the confusion matrix only the number of marked rows is checked, not which row it
            // is.
            if (i != 7) {
                EXPECT_EQ(grid.BackColor(row), viewstest::kThresholdColour) << names[i];
            }
            QApplication::processEvents();
            // Three rows of context stay above the marked one; max keeps the index valid when it
            // is among the first three.
            table.scrollTo(grid.index(std::max(0, row - 3), 0), QAbstractItemView::PositionAtTop);
        } else {
            table.scrollToTop();
        }
        QApplication::processEvents();
        qlmtest::screenshot(table, std::string("analysis_report_") + names[i]);
    }
    // The quantile table's buckets add up to the records, their positives to the benign cases.
    double records = 0;
    // The grid still holds the last report of the loop, so the quantile table has to be filled in
    // again.
    reports[0]->Init(&grid);
    reports[0]->Refresh();
    for (int r = 0; r < grid.RecordCount(); ++r) records += grid.Value(r, 5).toDouble();
    // The counts are whole numbers, so their sum can be compared exactly.
    EXPECT_EQ(records, 569);
    EXPECT_EQ(grid.Value(9, 8).toDouble(), view->decileStats.at(2).toDouble());

    // The adapter gets the grid and the run first, then the statistics. decileStats and rocStats
    // each fill two categories.
    PropertyGrid properties;
    PropertyGridAdapter adapter;
    adapter.Init(&properties, run.shared());
    adapter.SetGeneralStats(view->decileStats);
    adapter.SetDecileStats(view->decileStats);
    adapter.SetWeightedLinearRegression(view->decileSlope, view->decileIntercept, 0.5);
    adapter.SetROCStats(view->rocStats);
    adapter.SetCutoffPointsStats(view->rocStats);
    adapter.SetGainsStats(view->gainsArea, view->rankingQuality);
    adapter.SetLiftStats(view->liftStats);
    adapter.SetLogOddsStats(view->logOddsSlope, view->logOddsIntercept, view->logOddsRSquare);
    adapter.SetConfusionMatrixStats(view->confStats);
    adapter.SetROCConfusionMatrixStats(view->confRocStats);
    adapter.SelectCategory(1);  // ROC
    PropertyGridView tree;
    tree.Show(properties);
    tree.resize(420, 700);
    tree.show();
    QApplication::processEvents();
    qlmtest::screenshot(tree, "analysis_property_grid");
    const std::string text = adapter.ToString();
    // Name and value are parted by a tab, and the expected value passes through the display
    // formatter, since the text holds the rounded form rather than the raw double.
    EXPECT_NE(text.find("Area Under the ROC Curve\t" + TAL4UtilitiesUI::DisplayNumbers::General(view->auc)),
              std::string::npos);
    // The configuration is shared by the whole process, so it is cleared for the tests that
    // follow.
    SetConfiguration(nullptr);
}
