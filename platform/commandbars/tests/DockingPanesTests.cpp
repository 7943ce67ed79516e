/*
 * Checks docking panes against real Qt main windows: panes are created through a
 * DockingPaneManager, and the outcome is mostly read back from the QDockWidget and QMainWindow
 * behind them. The fixture supplies one window with its manager, and tests that need a fresh or
 * second window build their own. Sizes and positions are read only after the window is shown and
 * events are processed, because the dock layout is not settled before that. Refused calls are
 * checked by error number, often followed by a check that the earlier state still stands.
 */
#include "CommandBars/CommandBars.h"
#include "CommandBars/DockingPanes.h"
#include "TestHelpers.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace CommandBars;
using cbtest::errorNumber;

namespace {

class Panes : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setCentralWidget(new QLabel("documents"));
        window.resize(1000, 700);
    }

    // Kept apart from SetUp so that a test can create its panes first and have them laid out
    // together when the window appears.
    void showWindow()
    {
        window.show();
        QApplication::processEvents();
    }

    // The manager is constructed from the window, so the window must be declared first; it is then
    // also destroyed last.
    QMainWindow window;
    DockingPaneManager panes{window};
};

}  // namespace

TEST_F(Panes, APaneDocksAtTheSideOfTheWindowItIsToldWithItsSize)
{
    Pane& tree = panes.createPane(101, 240, 400, PaneDirection::Left);
    Pane& output = panes.createPane(102, 300, 150, 3);  // bottom, by number
    tree.setTitle("Runs");
    EXPECT_EQ(tree.title(), "Runs");
    EXPECT_EQ(tree.dockWidget()->windowTitle(), "Runs");
    EXPECT_EQ(tree.dockWidget()->objectName(), "Pane.101");
    EXPECT_EQ(window.dockWidgetArea(tree.dockWidget()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(output.dockWidget()), Qt::BottomDockWidgetArea);
    showWindow();
    // The layout may shift a dock by some pixels, so a width from 220 to 260 passes for the 240
    // asked.
    EXPECT_NEAR(tree.dockWidget()->width(), 240, 20);
    EXPECT_NEAR(output.dockWidget()->height(), 150, 30);

    EXPECT_EQ(panes.count(), 2);
    // Positions count from 1 in order of creation: 2 is the output pane, and with two panes 3 is
    // already out of range.
    EXPECT_EQ(&panes.item(2), &output);
    EXPECT_EQ(panes.findPane(101), &tree);
    EXPECT_EQ(panes.findPane(7), nullptr);
    EXPECT_EQ(errorNumber([&] { panes.item(3); }), qlm::errc::SubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { panes.createPane(101, 1, 1, PaneDirection::Right); }), qlm::errc::KeyAlreadyExists);
    // A plain number is accepted as direction, as the 3 above shows, but 4 and -1 are refused. Ids
    // 103 and 104 are unused, so the error cannot come from a duplicate.
    EXPECT_EQ(errorNumber([&] { panes.createPane(103, 1, 1, 4); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { panes.createPane(104, 1, 1, -1); }), qlm::errc::InvalidProcedureCall);
    // None of the refused calls may leave a pane behind.
    EXPECT_EQ(panes.count(), 2);
}

TEST_F(Panes, APaneWithANeighbourDocksAtThatSideOfIt)
{
    struct Case {
        PaneDirection direction;
        bool before;       // the new pane left of / above its neighbour
        bool horizontal;   // side by side rather than one above the other
    };
    for (const Case c : {Case{PaneDirection::Left, true, true}, Case{PaneDirection::Right, false, true},
                         Case{PaneDirection::Top, true, false}, Case{PaneDirection::Bottom, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // A new window for every case lets ids 1 and 2 be used again and keeps docks of the
        // previous case out of the layout.
        QMainWindow w;
        w.setCentralWidget(new QLabel("documents"));
        w.resize(1000, 700);
        DockingPaneManager m(w);
        Pane& first = m.createPane(1, 200, 200, PaneDirection::Right);
        Pane& second = m.createPane(2, 200, 200, c.direction, &first);
        // With a neighbour the direction is relative to that pane, so the new one joins the
        // neighbour's right-hand area even when the direction is Left.
        EXPECT_EQ(w.dockWidgetArea(second.dockWidget()), Qt::RightDockWidgetArea);
        w.show();
        QApplication::processEvents();
        const QRect a = first.dockWidget()->geometry(), b = second.dockWidget()->geometry();
        if (c.horizontal) {
            // For Left, b.x() < a.x() must hold; for Right it must not. The tops must also line up
            // within 2 pixels, which rules out stacking.
            EXPECT_EQ(c.before, b.x() < a.x()) << b.x() << " " << a.x();
            EXPECT_NEAR(a.y(), b.y(), 2);
        } else {
            EXPECT_EQ(c.before, b.y() < a.y()) << b.y() << " " << a.y();
            EXPECT_NEAR(a.x(), b.x(), 2);
        }
    }
}

TEST_F(Panes, TheNeighbourMustBeAPaneOfTheSameWindow)
{
    QMainWindow other;
    DockingPaneManager otherPanes(other);
    Pane& foreign = otherPanes.createPane(1, 100, 100, PaneDirection::Left);
    // Id 2 is free in this manager, so the error can only concern the neighbour.
    EXPECT_EQ(errorNumber([&] { panes.createPane(2, 100, 100, PaneDirection::Left, &foreign); }),
              qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(panes.count(), 0);
}

TEST_F(Panes, OptionsBecomeTheDockWidgetsFeatures)
{
    Pane& pane = panes.createPane(1, 200, 200, PaneDirection::Left);
    QDockWidget* dock = pane.dockWidget();
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetMovable);
    pane.setOptions(PaneOptions::NoCloseable | PaneOptions::NoFloatable | PaneOptions::NoCaption);
    // The options read back as combined bits: 1 | 4 | 8 is 13.
    EXPECT_EQ(pane.options(), 1 | 4 | 8);
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetClosable);
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetFloatable);
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetMovable);
    // Qt draws its own title bar as long as no title bar widget is set, so a widget in its place
    // is what removes the caption.
    EXPECT_NE(dock->titleBarWidget(), nullptr);
    // A new set replaces the old one instead of adding to it: NoCaption is gone, so the standard
    // title bar returns.
    pane.setOptions(PaneOptions::NoDockable);
    EXPECT_FALSE(dock->features() & QDockWidget::DockWidgetMovable);
    EXPECT_EQ(dock->titleBarWidget(), nullptr);
}

TEST_F(Panes, APaneHostsTheWindowItIsGivenUnderTheCallersId)
{
    Pane& pane = panes.createPane(1, 200, 300, PaneDirection::Left);
    auto* tree = new QTreeWidget;
    pane.setHandle(12, tree);
    EXPECT_EQ(pane.handle(), 12);
    EXPECT_EQ(pane.window(), tree);
    showWindow();
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(pane.dockWidget()->isAncestorOf(tree));

    // An id of 0 and a null window are both refused, and the pane keeps the id it had.
    EXPECT_EQ(errorNumber([&] { pane.setHandle(0, tree); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { pane.setHandle(13, nullptr); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(pane.handle(), 12);

    // A second window takes the place of the first, which is handed back.
    auto* label = new QLabel("other");
    pane.setHandle(14, label);
    EXPECT_EQ(pane.window(), label);
    // Without a parent the tree is no longer deleted by Qt along with the window, so the test has
    // to delete it.
    EXPECT_EQ(tree->parentWidget(), nullptr);
    delete tree;
}

TEST_F(Panes, TheStoredLayoutBringsBackWhereThePanesStood)
{
    Pane& tree = panes.createPane(1, 200, 300, PaneDirection::Left);
    Pane& output = panes.createPane(2, 300, 120, PaneDirection::Bottom);
    showWindow();
    // Moves one pane and hides the other, so the stored layout differs from the one the panes were
    // created with.
    window.addDockWidget(Qt::RightDockWidgetArea, tree.dockWidget());
    output.dockWidget()->hide();
    const QString stored = panes.saveLayout();
    EXPECT_TRUE(stored.startsWith("QLMPANES1:"));

    // Undoes both changes; otherwise the restore could do nothing and the checks would still pass.
    window.addDockWidget(Qt::LeftDockWidgetArea, tree.dockWidget());
    output.dockWidget()->show();
    EXPECT_TRUE(panes.restoreLayout(stored));
    EXPECT_EQ(window.dockWidgetArea(tree.dockWidget()), Qt::RightDockWidgetArea);
    EXPECT_TRUE(output.dockWidget()->isHidden());

    // The stored arrangement wins over the created one in a new window.
    QMainWindow next;
    next.setCentralWidget(new QLabel("documents"));
    DockingPaneManager nextPanes(next);
    // The panes get the same ids as in the first window, so the stored places can be matched to
    // them.
    Pane& nextTree = nextPanes.createPane(1, 200, 300, PaneDirection::Left);
    nextPanes.createPane(2, 300, 120, PaneDirection::Bottom);
    EXPECT_TRUE(nextPanes.restoreLayout(stored));
    EXPECT_EQ(next.dockWidgetArea(nextTree.dockWidget()), Qt::RightDockWidgetArea);

    // Some of these lack the prefix checked above, others have it with a body that is refused. In
    // each case restoreLayout returns false and the tree stays on the right.
    for (const char* bad : {"NULL", "", "QLMPANES1:@@", "QLMBARS1:AAAA", "QLMPANES1:AAAA"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(panes.restoreLayout(QString::fromLatin1(bad)));
        EXPECT_EQ(window.dockWidgetArea(tree.dockWidget()), Qt::RightDockWidgetArea);
    }
}

TEST_F(Panes, TheManagerKeepsItsCommandBarsThemeAndOption)
{
    CommandBarsManager bars(window);
    panes.attachTo(bars);
    EXPECT_EQ(panes.commandBars(), &bars);
    panes.setVisualTheme(2);
    EXPECT_EQ(panes.visualTheme(), 2);
    panes.setAnimatedDocking(true);
    EXPECT_TRUE(panes.animatedDocking());
    panes.setAnimatedDocking(false);
    // QMainWindow animates docks by default, so false here shows that the option reaches the
    // window.
    EXPECT_FALSE(window.isAnimated());
}

TEST_F(Panes, APaneTheStoredLayoutDoesNotKnowStaysWhereItWasCreated)
{
    panes.createPane(1, 200, 300, PaneDirection::Left);
    showWindow();
    const QString stored = panes.saveLayout();

    QMainWindow next;
    next.setCentralWidget(new QLabel("documents"));
    next.resize(1000, 700);
    DockingPaneManager nextPanes(next);
    nextPanes.createPane(1, 200, 300, PaneDirection::Left);
    Pane& added = nextPanes.createPane(2, 300, 120, PaneDirection::Bottom);
    // Pane 2 is not in the stored text, yet the restore succeeds, and the pane must be neither
    // hidden nor moved.
    EXPECT_TRUE(nextPanes.restoreLayout(stored));
    next.show();
    QApplication::processEvents();
    EXPECT_EQ(next.dockWidgetArea(added.dockWidget()), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(added.dockWidget()->isVisible());
}
