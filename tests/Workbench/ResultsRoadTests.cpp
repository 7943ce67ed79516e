// The road on to the results: evolve the sample from the Run panel, then
// View > Results shows how the model does on the records, as a grid and as
// a chart, and Copy puts the grid's text on the clipboard.

#include "WorkbenchFixture.h"

#include "ChartControl/DataChart.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/Workspace.h"
#include "TAL4BaseControl/ctlResults.h"
#include "TAL4BaseControl/ctlRun.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace wb {
namespace {

class RoadResults : public Workbench {};

TEST_F(RoadResults, TheEvolvedModelsResultsAsGridAndChart)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    clickNode(runNode(run, 4));
    auto* panel = runner->panel();
    panel->cmbStopCondition->setFocus();
    // Home picks the first stop condition; below, selectAll makes the typed 60 replace the old
    // value instead of joining it.
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "60");
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    // Checked with no wait: the test counts on the click returning only once the evolution has
    // left models.
    ASSERT_TRUE(run->HasModels());

    chooseMenu(1042);  // View > Results
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Results");
    auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
    // The cast gives null for any other kind of panel, so this must hold before results->panel()
    // is called.
    ASSERT_NE(results, nullptr) << "the Results view hosts the results panel";
    auto* w = results->panel();
    ASSERT_TRUE(w->isVisible());
    const auto records = run->GetDataSet(1) ? qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows() : 0;
    EXPECT_EQ(results->sampleCount(), records);
    // One row more than there are records, as row 0 holds the headings: 8 records make 9 rows.
    EXPECT_EQ(w->dgData->Rows(), records + 1);
    EXPECT_EQ(w->dgData->TextMatrix(0, 1), "Target");
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(1));
    EXPECT_NE(w->lblStats.at(1)->text(), " --");
    qlmtest::screenshot(*main().window(), shotName("road-results-grid"));

    results->Copy();
    // The first 20 characters are Target, a tab, Model, a tab and seven letters of the third
    // heading (6 + 1 + 5 + 1 + 7), so the expected text ends inside a word.
    EXPECT_EQ(QGuiApplication::clipboard()->text().left(20), QStringLiteral("Target\tModel\tResidua"));

    // The second mode button brings up the chart, so its visibility and printing are checked only
    // after this click.
    QTest::mouseClick(w->optMode.at(1), Qt::LeftButton);
    EXPECT_TRUE(w->chrtChart->isVisible());
    EXPECT_TRUE(results->CanPrint());
    qlmtest::screenshot(*main().window(), shotName("road-results-chart"));
}

}  // namespace
}  // namespace wb
