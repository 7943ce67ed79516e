// A main window put together from the sample definition, as the program
// builds its own: a picture of it shows whether it reads as a workbench.

#include "CommandBars/CommandBars.h"
#include "CommandBars/DockingPanes.h"
#include "TestHelpers.h"

#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace CommandBars;

namespace {

// The tree is returned without a parent, so the caller must give it an owner; here a pane takes it
// through setHandle. Items attach themselves to the parent passed to their constructor.
QTreeWidget* runTree()
{
    auto* tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto* run = new QTreeWidgetItem(tree, {"run1"});
    for (const char* node : {"Settings", "Data sets", "Models", "History"}) new QTreeWidgetItem(run, {node});
    auto* second = new QTreeWidgetItem(tree, {"run2"});
    new QTreeWidgetItem(second, {"Settings"});
    tree->expandItem(run);
    return tree;
}

QMdiSubWindow* document(const QString& title, int rows)
{
    auto* table = new QTableWidget(rows, 4);
    table->setHorizontalHeaderLabels({"Generation", "Best fitness", "Average", "Size"});
    // The first column counts from 1, the others hold made-up but repeatable values: row 0, column
    // 1 gives 1 * 3 % 97 = 3, and row 29, column 3 gives 30 * 5 % 97 = 53.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::number(c == 0 ? r + 1 : (r + 1) * (c + 2) % 97)));
    auto* window = new QMdiSubWindow;
    window->setWidget(table);
    window->setWindowTitle(title);
    return window;
}

}  // namespace

TEST(Workbench, AMainWindowFromTheSampleDefinitionLooksLikeAWorkbench)
{
    // Declared before the managers that refer to it, so it outlives them.
    QMainWindow window;
    window.setWindowTitle("Quillmar");
    CommandBarsManager bars(window);
    cbtest::loadSampleWithFileEntries(bars, 4);

    StatusBar& status = bars.statusBar();
    status.setIdleText("Ready");
    status.setVisible(true);
    status.addPane(0).setText("Current Run: run1");
    status.pane(0).setWidth(200);
    status.addPane(1).setText("Selected Functions: 12");
    status.pane(1).setWidth(170);

    // The workspace has to exist before documents can be added to it further down.
    TabWorkspace& workspace = bars.showTabWorkspace();
    workspace.setDocumentMode(false);
    workspace.paintManager().setBoldSelected(true);

    DockingPaneManager panes(window);
    panes.attachTo(bars);
    panes.setAnimatedDocking(true);
    Pane& navigator = panes.createPane(1, 230, 500, PaneDirection::Left);
    navigator.setTitle("Run Navigator");
    // The 2 is the caller's id for the hosted window and is separate from the pane's own id, 1.
    navigator.setHandle(2, runTree());
    Pane& output = panes.createPane(3, 600, 130, PaneDirection::Bottom);
    output.setTitle("Output");
    auto* log = new QPlainTextEdit("Run started\nGeneration 1: best 0.412\nGeneration 2: best 0.387");
    log->setReadOnly(true);
    output.setHandle(4, log);

    window.resize(1100, 720);
    window.show();
    QMdiSubWindow* first = document("run1.evx", 30);
    workspace.addWindow(first, 10);
    first->show();
    QMdiSubWindow* second = document("run2.evx", 12);
    workspace.addWindow(second, 11);
    second->show();
    // Picks the first document again by the handle it was added under, although the second was
    // shown last.
    workspace.findByHandle(10)->setSelected(true);
    QApplication::processEvents();

    // What a person would see: menus, two toolbars, two panes, the tabs and
    // the status bar with its panes, all laid out with room to work.
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_EQ(window.menuBar()->actions().size(), 5);
    EXPECT_TRUE(bars.item(2).widget()->isVisible());
    EXPECT_TRUE(navigator.dockWidget()->isVisible());
    EXPECT_TRUE(output.dockWidget()->isVisible());
    // An assertion that ends the test, because the next lines dereference the tab bar.
    ASSERT_NE(workspace.tabBar(), nullptr);
    EXPECT_TRUE(workspace.tabBar()->isVisible());
    EXPECT_EQ(workspace.tabBar()->count(), 2);
    EXPECT_TRUE(window.statusBar()->isVisible());
    EXPECT_TRUE(status.pane(0).label()->isVisible());
    const QRect area = workspace.area()->geometry();
    // Of the 1100 by 720 window the navigator takes about 230 in width and the output pane about
    // 130 in height, so these limits leave room for bars, frames and splitters.
    EXPECT_GT(area.width(), 500);
    EXPECT_GT(area.height(), 300);

    const auto path = qlmtest::screenshot(window, "commandbars-workbench");
    // Reads the picture back from disk, so a file that was not written or cannot be decoded shows
    // up as a null image.
    QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 1000);
}

TEST(Workbench, MenusShowSeparatorsCheckMarksRadioEntriesAndRecentFiles)
{
    QMainWindow window;
    CommandBarsManager bars(window);
    CommandBar& file = cbtest::loadSampleWithFileEntries(bars, 4);
    // As the recent-files menu fills them: two shown, two left hidden.
    const QString paths[] = {"/home/ann/runs/run1.evx", "/home/ann/runs/series/run2.evx"};
    for (int i = 0; i < 2; ++i) {
        // Recent-file entries are found by ids counting up from -9000, so this loop fills -9000
        // and -8999.
        Control& entry = *file.findControl(-9000 + i);
        entry.setParameter(paths[i]);
        // The ampersand makes the digit the access key: the first entry reads "&1" followed by its
        // path.
        entry.setCaption(QStringLiteral("&%1 %2").arg(i + 1).arg(paths[i]));
        entry.setVisible(true);
    }
    CommandBar& view = *bars.activeMenuBar()->controls().item(3).commandBar();
    MenuGroup layout;
    layout.Init(1, 2, 1, bars.activeMenuBar());
    layout.AddMenu("Menu.Group.1.Index.1", *view.findControl(3001));
    layout.AddMenu("Menu.Group.1.Index.2", *view.findControl(3002));
    // Both entries must be in the group before one is selected by its command id.
    layout.SelectMenu(3002);
    window.resize(700, 500);
    window.show();

    for (CommandBar* popup : {&file, &view}) {
        QMenu* menu = popup->menu();
        // popup returns at once, unlike exec, so the test can go on to process events and take the
        // picture while the menu is open.
        menu->popup(window.mapToGlobal(QPoint(10, 30)));
        QApplication::processEvents();
        EXPECT_TRUE(menu->isVisible());
        // The popup's id is part of the name, so the two pictures do not overwrite each other.
        const auto path = qlmtest::screenshot(*menu, "commandbars-menu-" + std::to_string(popup->id()));
        EXPECT_FALSE(QImage(QString::fromStdString(path.string())).isNull());
        // Closes this menu before the next one opens, since an open popup grabs the input.
        menu->hide();
    }
    int visibleSeparators = 0;
    // Adds 1 for a separator that is also visible and 0 for anything else, so hidden separators
    // are not counted.
    for (QAction* a : file.menu()->actions()) visibleSeparators += a->isSeparator() && a->isVisible();
    EXPECT_EQ(visibleSeparators, 4);  // before Save, Print, the first recent file and Exit
}
