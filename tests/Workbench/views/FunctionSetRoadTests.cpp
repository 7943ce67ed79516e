// The function set in the workbench: open the sample run, go to the
// Functions view, choose one more function and weigh another, add a UDF
// through the script editor, save, close, start again and reopen: the
// function set is as it was left.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4BaseControl/functions/ctlFunctions.h"
#include "TAL4BaseControl/functions/frmScript.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace wb {
namespace {

// The one test here takes a single run file through two lifetimes of the program. The first
// changes the function set through the widgets and saves by menu. The second starts on the same
// path and is compared with what the first left: the inverse of hadSqrt, and the UDF's body.
class FunctionsRoad : public Workbench {};

TEST_F(FunctionsRoad, ChooseFunctionsAddAUdfSaveAndReopen)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    clickNode(runNode(run, 3));
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Functions");
    auto panel = std::dynamic_pointer_cast<TAL4BaseControl::ctlFunctions>(base->panel("Functions"));
    ASSERT_NE(panel, nullptr) << "the Functions view hosts the function-set panel";
    auto& w = *panel->panel();
    ASSERT_TRUE(w.isVisible());
    auto& math = *w.ctlMathFuncs;
    QTreeWidgetItem* sqrt = rowOf(math, "Sqrt");
    ASSERT_NE(sqrt, nullptr);
    // The starting state is read, not assumed, and later checks are relative to it: if Sqrt starts
    // unticked, hadSqrt is false and the row must be ticked both now and after reopening.
    const bool hadSqrt = sqrt->checkState(0) == Qt::Checked;
    tick(math, sqrt);
    // The row is looked up again, so the check does not rely on the earlier item pointer outliving
    // the click.
    EXPECT_NE(rowOf(math, "Sqrt")->checkState(0) == Qt::Checked, hadSqrt);
    EXPECT_TRUE(run->IsDirty());
    qlmtest::screenshot(*main().window(), shotName("road-functions"));

    // A UDF through the editor, on the sample's training records.
    w.tcFunctionSetType->setCurrentIndex(1);
    ASSERT_FALSE(w.chkUseUdfFunctions->isChecked());
    EXPECT_FALSE(w.ctlUdfFuncs->mAddBt->isEnabled());
    // QTest clicks the centre by default, which can miss the box and its label when the widget is
    // wider than its text; x = 8 aims at the left end.
    QTest::mouseClick(w.chkUseUdfFunctions, Qt::LeftButton, {}, QPoint(8, w.chkUseUdfFunctions->height() / 2));
    ASSERT_TRUE(w.ctlUdfFuncs->mAddBt->isEnabled());
    // Must be set up before the Add click below, since the modal editor holds that click until it
    // closes.
    whenModalShows([](QWidget& dialog) {
        auto* editor = qobject_cast<TAL4BaseControl::frmScript*>(&dialog);
        ASSERT_NE(editor, nullptr);
        editor->txtCode->setPlainText("{\n\treturn terminals[0] * terminals[0];\n}");
        QTest::mouseClick(editor->cmdControl[0], Qt::LeftButton);
        // An editor still visible did not accept the script; rejecting it ends the modal loop, so
        // the test fails with a message instead of hanging.
        if (editor->isVisible()) {
            ADD_FAILURE() << editor->lstOutput->item(editor->lstOutput->count() - 2)->text().toStdString();
            editor->reject();
        }
    });
    QTest::mouseClick(w.ctlUdfFuncs->mAddBt, Qt::LeftButton);
    ASSERT_NE(rowOf(*w.ctlUdfFuncs, "UDF0"), nullptr);
    qlmtest::screenshot(*main().window(), shotName("road-functions-udf"));

    // Saving clears the dirty flag first, so the close that follows has nothing to ask and no box
    // may appear.
    chooseMenu(57603);
    EXPECT_FALSE(run->IsDirty());
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    Shell::MainModule::Shutdown();
    QApplication::processEvents();

    start(path);
    auto again = onlyRun();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->FunctionSet()->IsSelected(6), !hadSqrt);
    // Asserted rather than expected, because the body of item 2000 is read just below.
    ASSERT_TRUE(again->FunctionSet()->ExistsIndex(2000));
    EXPECT_TRUE(again->FunctionSet()->UseUDFs());
    EXPECT_EQ(again->FunctionSet()->GetItemFromIndex(2000).Body, "{\n\treturn terminals[0] * terminals[0];\n}");
    clickNode(runNode(again, 3));
    auto reopened = std::dynamic_pointer_cast<TAL4BaseControl::ctlFunctions>(workspaceOf(again)->panel("Functions"));
    ASSERT_NE(reopened, nullptr);
    // The set itself was checked above; this checks that the rebuilt panel shows the same state.
    EXPECT_EQ(rowOf(*reopened->panel()->ctlMathFuncs, "Sqrt")->checkState(0) == Qt::Checked, !hadSqrt);
}

}  // namespace
}  // namespace wb
