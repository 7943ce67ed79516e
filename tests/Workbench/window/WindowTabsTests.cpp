// The work area's tabs as a person sees them while runs evolve beside the
// start page: every tab's window fills the area, the run's tab stays in front
// and active while the run evolves and afterwards, and nothing floats over it.

#include "WorkbenchFixture.h"

#include "BaseChild.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <string>

namespace wb {
namespace {

class WindowTabs : public Workbench {
protected:
    QMdiArea& area() { return *main().mdiArea(); }
    QMdiSubWindow* windowOf(const std::shared_ptr<TAL4objs::Run>& run)
    {
        const auto child = main().FindChildByHandle(std::stoi(run->HashCode()));
        return child ? child->window() : nullptr;
    }
    // What is wrong with the tabs, when `front` should be the tab in use;
    // empty when they look right.
    std::string tabsWrong(QMdiSubWindow* front)
    {
        std::string wrong;
        const QRect fill = area().viewport()->rect();
        for (QMdiSubWindow* sub : area().subWindowList()) {
            const std::string name = sub->windowTitle().toStdString();
            if (!sub->isMaximized()) wrong += name + " is not maximised; ";
            if (sub->geometry() != fill)
                wrong += name + " is " + std::to_string(sub->width()) + " x " + std::to_string(sub->height()) +
                         ", not the area's " + std::to_string(fill.width()) + " x " + std::to_string(fill.height()) +
                         "; ";
        }
        if (area().activeSubWindow() != front) wrong += "another window is active; ";
        if (area().currentSubWindow() != front) wrong += "another window is current; ";
        const auto stacked = area().subWindowList(QMdiArea::StackingOrder);
        if (stacked.isEmpty() || stacked.back() != front)
            wrong += (stacked.isEmpty() ? std::string("nothing") : stacked.back()->windowTitle().toStdString()) +
                     " is on top; ";
        const QTabBar* tabs = area().findChild<QTabBar*>();
        if (!tabs || tabs->currentIndex() != area().subWindowList().indexOf(front)) wrong += "another tab is chosen; ";
        return wrong;
    }
    // Evolves the run from its Run view and checks the tabs while it runs:
    // the first fault seen, or empty.
    std::string evolveWatchingTabs(const std::shared_ptr<TAL4objs::Run>& run, const std::string& shot)
    {
        QMdiSubWindow* front = windowOf(run);
        std::string during;
        int activations = 0, looks = 0;
        auto watch = std::make_unique<QTimer>();
        watch->setInterval(1);
        QObject::connect(watch.get(), &QTimer::timeout, [&] {
            auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
            if (!runner || !runner->controller().running()) return;
            if (looks++ == 3) qlmtest::screenshot(*main().window(), shotName(shot + "-mid-run"));
            if (during.empty()) during = tabsWrong(front);
        });
        const auto activated = QObject::connect(&area(), &QMdiArea::subWindowActivated,
                                                [&](QMdiSubWindow* sub) { activations += sub != front; });
        watch->start();
        evolveFromRunPanel(run, "60");
        watch->stop();
        QObject::disconnect(activated);
        EXPECT_GT(looks, 0) << "the tabs were looked at while the run evolved";
        if (activations > 0) during += std::to_string(activations) + " activations of another window; ";
        qlmtest::screenshot(*main().window(), shotName(shot + "-evolved"));
        return during;
    }
};

// scripts/run's start: the start page and a sample beside it. Two evolutions,
// File > Close, File > Open and a third: the run's tab is in front, active
// and filling the area all along, the start page filling it behind, and in
// front once the run is closed.
TEST_F(WindowTabs, TheRunsTabStaysInFrontAndEveryTabFillsTheAreaThroughEvolutionsCloseAndOpen)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(area().subWindowList().size(), 2) << "the start page and the run";
    EXPECT_EQ(tabsWrong(windowOf(run)), "") << "opened";

    EXPECT_EQ(evolveWatchingTabs(run, "tabs-first"), "") << "during the first evolution";
    EXPECT_TRUE(run->HasModels());
    EXPECT_EQ(tabsWrong(windowOf(run)), "") << "after the first evolution";

    EXPECT_EQ(evolveWatchingTabs(run, "tabs-second"), "") << "during the second evolution";
    EXPECT_EQ(tabsWrong(windowOf(run)), "") << "after the second evolution";

    // Save and Save All lock the frame while they write.
    for (std::int32_t save : {57603, 1097}) {
        run->setIsDirty(true);
        chooseMenu(save);
        EXPECT_FALSE(run->IsDirty()) << save;
        EXPECT_EQ(tabsWrong(windowOf(run)), "") << "after the command " << save;
    }

    chooseMenu(57602);
    ASSERT_EQ(area().subWindowList().size(), 1);
    EXPECT_EQ(tabsWrong(area().subWindowList().front()), "") << "the start page after the close";
    qlmtest::screenshot(*main().window(), shotName("tabs-closed"));

    ASSERT_NE(openThroughMenu(path), 0);
    auto again = onlyRun();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tabsWrong(windowOf(again)), "") << "opened again";
    EXPECT_EQ(evolveWatchingTabs(again, "tabs-reopened"), "") << "during the evolution of the reopened run";
    EXPECT_EQ(tabsWrong(windowOf(again)), "") << "after it";

    // The start page's tab brings it forward, filling the area too.
    QTabBar* tabs = area().findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QApplication::processEvents();
    EXPECT_EQ(tabsWrong(area().subWindowList().front()), "") << "the start page chosen by its tab";
    qlmtest::screenshot(*main().window(), shotName("tabs-home-chosen"));
}

}  // namespace
}  // namespace wb

namespace wb {
namespace {

class ClosingTabs : public WindowTabs {};

// Two runs beside the start page. The run behind closed by its tab's close
// button leaves the run in front where it is; the run in front closed
// brings forward the one that was in front before it, not the start page.
TEST_F(ClosingTabs, ClosingATabBringsForwardTheWindowThatWasInFrontBeforeIt)
{
    start(sampleRun());
    auto first = onlyRun();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(openThroughMenu(fixtureRun("Second.evx", false)), 0);
    ASSERT_NE(openThroughMenu(fixtureRun("Third.evx", false)), 0);
    ASSERT_EQ(area().subWindowList().size(), 4);
    QMdiSubWindow* third = area().subWindowList().at(3);
    QMdiSubWindow* second = area().subWindowList().at(2);
    EXPECT_EQ(tabsWrong(third), "");

    // The second run's tab, then the third's again: the second was in front before it.
    QTabBar* tabs = area().findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    QApplication::processEvents();
    EXPECT_EQ(tabsWrong(third), "");

    // The first run's window closed behind the third's.
    QMdiSubWindow* kepler = area().subWindowList().at(1);
    ASSERT_TRUE(kepler->windowTitle().startsWith(QStringLiteral("Kepler")));
    QWidget* close = tabs->tabButton(1, QTabBar::RightSide) ? tabs->tabButton(1, QTabBar::RightSide)
                                                            : tabs->tabButton(1, QTabBar::LeftSide);
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(area().subWindowList().size(), 3);
    EXPECT_EQ(tabsWrong(third), "") << "the run in front stays in front";

    chooseMenu(57602);  // File > Close: the third run
    ASSERT_EQ(area().subWindowList().size(), 2);
    EXPECT_EQ(tabsWrong(second), "") << "the run in front before it comes forward";
    EXPECT_TRUE(main().commandBars()->statusBar().paneAt(1).text().startsWith(QStringLiteral("Current Run: ")));
    qlmtest::screenshot(*main().window(), shotName("tabs-closed-in-turn"));
}

}  // namespace
}  // namespace wb
