// The data view in the workbench: View > Data on the sample run shows
// Kepler's planets in the grid and the charts; the samples box, typed into,
// narrows the rows used, and Reset (by keys) puts all of them back.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>

namespace wb {
namespace {

class DataRoad : public Workbench {};

TEST_F(DataRoad, ViewDataNarrowTheSamplesAndResetByKeys)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    chooseMenu(1030);  // View > Data
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Data");
    auto panel = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(base->panel("Data"));
    ASSERT_NE(panel, nullptr) << "the Data view hosts the data panel";
    auto& w = *panel->panel();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.tabStrip->count(), 1);
    EXPECT_EQ(w.tabStrip->tabText(0), "Training Set");
    QAbstractItemModel& grid = *w.dgData->model();
    ASSERT_EQ(grid.rowCount(), 8);  // the eight planets of the sample
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "D.V.");
    EXPECT_EQ(w.chrtSamples[0]->Chart().ToolTipText(), " Rows 1 to 8 ");

    // Keys: into the grid, to its last row.
    QTest::mouseClick(w.dgData->viewport(), Qt::LeftButton, {}, w.dgData->visualRect(grid.index(0, 1)).center());
    QTest::keyClick(w.dgData, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.dgData->currentIndex().row(), 7);

    // Five samples typed over the box's text.
    QTest::mouseClick(w.txtSamples, Qt::LeftButton);
    QTest::keyClick(w.txtSamples, Qt::Key_End);
    QTest::keyClick(w.txtSamples, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(w.txtSamples, "5");
    EXPECT_EQ(w.txtSamples->text().toStdString(), "5");
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("data#train_Samples", *run), 5);
    EXPECT_EQ(w.chrtSamples[0]->Chart().ToolTipText(), " Rows 1 to 5 ");
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shotName("data-five-samples"));

    // Reset, pressed with the space bar: all eight again, saved with the run's parameters.
    w.cmdReset->setFocus();
    QTest::keyClick(w.cmdReset, Qt::Key_Space);
    EXPECT_EQ(w.txtSamples->text(), "8");
    EXPECT_EQ(grid.rowCount(), 8);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("data#train_Samples", *run), 8);
}

}  // namespace
}  // namespace wb
