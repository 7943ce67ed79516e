// The main road, as a person walks it: open a run from the command line, go
// to the Run panel, evolve to the stop condition while the progress texts
// and charts update, save, close, start again, reopen: the models are there
// and the history shows them.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/Workspace.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace wb {
namespace {

class Road : public Workbench {};

QAbstractButton* evolveButton(QWidget& panel)
{
    for (auto* button : panel.findChildren<QAbstractButton*>()) {
        const QString text = button->text().remove(QLatin1Char('&'));
        if (text.compare(QLatin1String("Evolve"), Qt::CaseInsensitive) == 0) return button;
    }
    return nullptr;
}

// Disabled until the run panel is part of the workspace: the Run view is
// still a placeholder, so there is nothing to evolve from.
TEST_F(Road, DISABLED_EvolveFromTheRunPanelSaveCloseAndReopen)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    if (std::dynamic_pointer_cast<TAL4BaseControl::PanelPlaceholder>(base->panel("Run")))
        GTEST_SKIP() << "the run panel is not part of the workspace yet";
    clickNode(runNode(run, 4));
    QWidget* panel = qlm::query<CoreInterfaces::IWindow>(base->panel("Run"))->widget();
    QAbstractButton* evolve = evolveButton(*panel);
    ASSERT_NE(evolve, nullptr);
    qlmtest::screenshot(*main().window(), shotName("road-before-evolve"));
    QTest::mouseClick(evolve, Qt::LeftButton);
    for (int i = 0; i < 3000 && !run->HasModels(); ++i) QTest::qWait(20);
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(tree().imageKeyOf(runNode(run, 4)), "RESULTSON");
    qlmtest::screenshot(*main().window(), shotName("road-after-evolve"));
    chooseMenu(57603);
    chooseMenu(57602);
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    Shell::MainModule::Shutdown();
    QApplication::processEvents();

    start(path);
    auto again = onlyRun();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->HasModels());
    clickNode(runNode(again, 5));
    EXPECT_EQ(workspaceOf(again)->ActivePanel()->FeatureName(), "History");
    qlmtest::screenshot(*main().window(), shotName("road-history"));
}

}  // namespace
}  // namespace wb
