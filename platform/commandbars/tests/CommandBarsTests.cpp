/*
 * Checks a command bar library against real Qt widgets, comparing what its own objects report with
 * what the QAction, QMenu, QToolBar and QMdiArea behind them show. Most tests start from one
 * sample definition that the fixture loads into a manager bound to a main window. They reach
 * controls by id or by position counted from one, change them or emit Qt signals, and read the
 * effect on both sides. Tests that need another definition, or a second load, build their own
 * window and manager, with the window first because the manager is bound to it. Errors are checked
 * by number, and often also by the state that must survive them.
 */
#include "CommandBars/CommandBars.h"

#include "TestHelpers.h"
#include "qlmtest/TestSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace CommandBars;

namespace {

std::string samplePath()
{
    return cbtest::sampleBarsPath();
}

// Every test gets a new window and manager with the sample definition loaded, so the changes one
// test makes to its bars do not reach the next. The counts and ids in the tests rest on that
// sample, and a change to it shifts many of them.
class Bars : public ::testing::Test {
protected:
    void SetUp() override { bars.loadDesignerBars(samplePath()); }

    // Returns the popup opened by the entry at a position on the menu bar, counted from one: 1 is
    // File, 2 Edit, 3 View. Both pointers are followed unchecked, so the bars must be loaded and
    // the entry must be a popup.
    CommandBar& popup(int index) { return *bars.activeMenuBar()->controls().item(index).commandBar(); }

    // The window must stand before the manager. Members are built in this order and destroyed in
    // reverse, so the window exists for as long as the manager that is bound to it.
    QMainWindow window;
    CommandBarsManager bars{window};
};

using cbtest::errorNumber;

}  // namespace

// ---------------------------------------------------------------- loading

TEST_F(Bars, LoadsTheBarsPopupsAndControlsOfTheDefinitionFile)
{
    // An ASSERT, because the lines after it index the bars and would only fail with less telling
    // errors if the count were wrong.
    ASSERT_EQ(bars.count(), 3);
    CommandBar& menu = bars.item(1);
    EXPECT_EQ(&menu, bars.activeMenuBar());
    EXPECT_EQ(menu.kind(), BarKind::MenuBar);
    EXPECT_EQ(menu.id(), 59392);
    // The menu bar becomes the window's own menu bar and is not a second widget beside it.
    EXPECT_EQ(window.menuBar(), menu.widget());
    EXPECT_EQ(bars.item(2).kind(), BarKind::ToolBar);
    EXPECT_EQ(bars.item(2).title(), "Standard");
    EXPECT_EQ(bars.item(3).controls().count(), 3);

    ASSERT_EQ(menu.controls().count(), 5);
    Control& file = menu.controls().item(1);
    EXPECT_EQ(file.type(), ControlType::Popup);
    EXPECT_EQ(file.id(), 1000);
    EXPECT_EQ(file.caption(), "&File");
    ASSERT_NE(file.commandBar(), nullptr);
    EXPECT_EQ(file.commandBar()->id(), 16777216);  // the popup's bar id as the file gives it
    EXPECT_EQ(file.commandBar()->owner(), &file);
    EXPECT_EQ(file.commandBar()->kind(), BarKind::Popup);
    EXPECT_EQ(menu.controls().item(2).commandBar()->id(), 1001);  // no bar attribute: the popup's id

    Control& open = file.commandBar()->controls().item(2);
    EXPECT_EQ(open.id(), 57601);
    EXPECT_EQ(open.caption(), "&Open...");
    EXPECT_EQ(open.tooltipText(), "Open run");
    EXPECT_EQ(open.descriptionText(), "Opens a run file");
    // One description text serves two places: the control's own property and the status tip Qt
    // shows while the entry is hovered.
    EXPECT_EQ(open.action()->statusTip(), "Opens a run file");
    EXPECT_EQ(open.action()->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_FALSE(open.action()->icon().isNull());
    EXPECT_EQ(open.index(), 2);
    EXPECT_EQ(&open.parent(), file.commandBar());
    EXPECT_TRUE(file.commandBar()->controls().item(4).beginGroup());

    // Searching from the bar goes down into its popups, so a control deep in a menu is reached
    // without knowing which popup holds it.
    Control* stop = menu.findControl(2002);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->enabled());
    Control* statusBar = menu.findControl(59393);
    ASSERT_NE(statusBar, nullptr);
    // The mark is checked on the control and on its action, since the two are separate states that
    // have to agree.
    EXPECT_TRUE(statusBar->checked());
    EXPECT_TRUE(statusBar->action()->isChecked());
    EXPECT_EQ(menu.findControl(3001)->category(), "Layout");
    // A control without an icon of its own id shows none.
    EXPECT_TRUE(menu.findControl(57602)->action()->icon().isNull());
}

TEST_F(Bars, QtWidgetsShowTheControlsInOrderWithSeparatorsForGroups)
{
    QMenu* file = popup(1).menu();
    ASSERT_NE(file, nullptr);
    QStringList shown;
    // Writing a separator as "|" lets one string comparison cover the order, the texts and the
    // group boundaries together.
    for (QAction* a : file->actions()) shown << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(shown.join(","), "&New...,&Open...,&Close,|,&Save,Save &As...,Save A&ll,|,&Print...");
    auto* standard = qobject_cast<QToolBar*>(bars.item(2).widget());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(window.toolBarArea(standard), Qt::TopToolBarArea);
    EXPECT_EQ(standard->actions().size(), 6);  // five buttons and one separator
}

// A load is all or nothing. Each faulty definition is loaded over the good sample, and the
// sample's bars must still be in place after the refusal.
TEST(BarDefinition, BadFilesAreRefusedWithTheLineAndLeaveTheBarsAsTheyWere)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* expected;  // part of the message
    };
    // Some cases differ only in a detail. 4294967296 is a whole number but equals 2 to the power
    // 32, too large for a 32-bit id, and it gets the same message as 1.5. A fallback file that is
    // missing is refused even when a theme name is given too, so the mistake shows on every
    // desktop.
    const Case cases[] = {
        {"not xml", "<commandbars>\n<menubar id=\"1\">\n</commandbars>", "line"},
        {"wrong root", "<bars/>", "root element"},
        {"bar without id", "<commandbars><toolbar title=\"x\"/></commandbars>", "needs the attribute id"},
        {"id not whole", "<commandbars><toolbar id=\"1\"><button id=\"1.5\"/></toolbar></commandbars>",
         "not a whole number"},
        {"id out of range", "<commandbars><toolbar id=\"1\"><button id=\"4294967296\"/></toolbar></commandbars>",
         "not a whole number"},
        {"unknown element", "<commandbars><toolbar id=\"1\"><combo id=\"2\"/></toolbar></commandbars>",
         "unknown element <combo>"},
        {"unknown attribute", "<commandbars><toolbar id=\"1\"><button id=\"2\" colour=\"red\"/></toolbar></commandbars>",
         "unknown attribute colour"},
        {"bad boolean", "<commandbars><toolbar id=\"1\"><button id=\"2\" enabled=\"yes\"/></toolbar></commandbars>",
         "not true or false"},
        {"second menu bar", "<commandbars><menubar id=\"1\"/><menubar id=\"2\"/></commandbars>", "menu bar"},
        {"menu bar after toolbar", "<commandbars><toolbar id=\"1\"/><menubar id=\"2\"/></commandbars>", "menu bar"},
        {"two bars one id", "<commandbars><toolbar id=\"1\"/><toolbar id=\"1\"/></commandbars>", "two bars"},
        {"unknown icon", "<commandbars><icons><icon id=\"1\" standard=\"SP_Nothing\"/></icons></commandbars>",
         "unknown standard icon"},
        {"icon file missing", "<commandbars><icons><icon id=\"1\" file=\"none.png\"/></icons></commandbars>",
         "is not there"},
        {"themed icon's file missing",
         "<commandbars><icons><icon id=\"1\" theme=\"edit-copy\" file=\"none.png\"/></icons></commandbars>",
         "is not there"},
        {"icon of nothing", "<commandbars><icons><icon id=\"1\"/></icons></commandbars>", "needs theme, file or standard"},
        {"icon file and standard",
         "<commandbars><icons><icon id=\"1\" file=\"a.png\" standard=\"SP_FileIcon\"/></icons></commandbars>",
         "not both"},
        {"icon name a path", "<commandbars><icons><icon id=\"1\" theme=\"../edit-copy\"/></icons></commandbars>",
         "not an icon name"},
        {"bad shortcut", "<commandbars><toolbar id=\"1\"><button id=\"2\" shortcut=\"Ctrl+Nowhere+\"/></toolbar></commandbars>",
         "key sequence"},
        {"bad area", "<commandbars><toolbar id=\"1\" area=\"middle\"/></commandbars>", "area"},
    };
    QMainWindow window;
    CommandBarsManager bars(window);
    bars.loadDesignerBars(samplePath());
    qlmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use the same path, so each round replaces the definition of the round before
        // it.
        const std::string path = dir.file("bars.xml");
        qlmtest::writeFile(path, c.xml);
        try {
            bars.loadDesignerBars(path);
            // ADD_FAILURE records the failure and goes on, where FAIL would leave the test and
            // skip the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), errc::BadDefinition);
            // The message has to name the file as well as the fault, since the error number is the
            // same for every kind of bad definition.
            EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
        }
        EXPECT_EQ(bars.count(), 3);
        // The count alone would not notice bars that were kept but emptied, so a control inside
        // the File popup is looked up as well.
        EXPECT_NE(bars.activeMenuBar()->findControl(57601), nullptr);
    }
    // A file that does not exist has its own error number, which lets a caller tell it from a file
    // with bad content.
    EXPECT_EQ(errorNumber([&] { bars.loadDesignerBars(dir.file("missing.xml")); }), errc::DefinitionNotFound);
    EXPECT_EQ(bars.count(), 3);
}

TEST(BarDefinition, MalformedXmlNamesTheLineWhereItBreaks)
{
    QMainWindow window;
    CommandBarsManager bars(window);
    try {
        bars.loadDesignerBarsFromText("<commandbars>\n  <toolbar id=\"1\">\n    <button id=\"2\"\n</commandbars>");
        FAIL() << "no error";
    } catch (const qlm::Error& e) {
        EXPECT_NE(e.description().find("line 4"), std::string::npos) << e.description();
    }
}

TEST(BarDefinition, IconFilesAreFoundBesideTheDefinition)
{
    qlmtest::TempDir dir;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    ASSERT_TRUE(pixmap.save(QString::fromStdString(dir.file("run.png")), "PNG"));
    // The icon's file is given as a bare name, so it can only be found if names are resolved
    // against the folder of the definition and not the working directory.
    qlmtest::writeFile(dir.file("bars.xml"),
                       "<commandbars><icons><icon id=\"7\" file=\"run.png\"/></icons>"
                       "<toolbar id=\"1\"><button id=\"7\" caption=\"Run\"/><button id=\"8\" icon=\"7\"/></toolbar>"
                       "</commandbars>");
    QMainWindow window;
    CommandBarsManager bars(window);
    bars.loadDesignerBars(dir.file("bars.xml"));
    EXPECT_FALSE(bars.item(1).controls().item(1).action()->icon().isNull());
    EXPECT_FALSE(bars.item(1).controls().item(2).action()->icon().isNull());  // by its icon id
    // A definition may consist of tool bars alone, and the active menu bar is then null. Callers
    // have to allow for that.
    EXPECT_EQ(bars.activeMenuBar(), nullptr);
}

TEST(BarDefinition, IconsComeFromTheDesktopThemeWhereItHasThemAndFromTheFileElsewhere)
{
    // A small icon theme with one icon, red; the fallback file is blue.
    qlmtest::TempDir dir;
    const std::filesystem::path theme = dir.path() / "icons" / "testtheme";
    std::filesystem::create_directories(theme / "16x16" / "actions");
    // Qt accepts a folder as an icon theme only with an index.theme in it, and looks for icons
    // only in the subfolders listed under Directories.
    qlmtest::writeFile(theme / "index.theme",
                       "[Icon Theme]\nName=testtheme\nDirectories=16x16/actions\n\n"
                       "[16x16/actions]\nSize=16\nType=Fixed\n");
    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(QString::fromStdString((theme / "16x16" / "actions" / "document-print.png").string()), "PNG"));
    ASSERT_TRUE(blue.save(QString::fromStdString(dir.file("print.png")), "PNG"));
    // The icon theme is a setting of the whole process, so the old values are kept and put back at
    // the end. The checks in between are EXPECTs, because an ASSERT would return early and leave
    // the test theme active for later tests.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString((dir.path() / "icons").string())});
    QIcon::setThemeName(QStringLiteral("testtheme"));

    // The three icons cover the possible outcomes: in the theme with a file as well, missing from
    // the theme but with a file, and missing from the theme with no file.
    qlmtest::writeFile(dir.file("bars.xml"),
                       "<commandbars><icons>"
                       "<icon id=\"1\" theme=\"document-print\" file=\"print.png\"/>"
                       "<icon id=\"2\" theme=\"edit-copy\" file=\"print.png\"/>"
                       "<icon id=\"3\" theme=\"edit-paste\"/>"
                       "</icons><toolbar id=\"9\"><button id=\"1\"/><button id=\"2\"/><button id=\"3\"/></toolbar>"
                       "</commandbars>");
    QMainWindow window;
    CommandBarsManager bars(window);
    bars.loadDesignerBars(dir.file("bars.xml"));
    // Reads the middle pixel of a 16 pixel icon, enough to tell the plain red image from the plain
    // blue one. An empty icon gives an invalid colour, which equals neither.
    auto colourOf = [&](int position) {
        const QImage image = bars.item(1).controls().item(position).action()->icon().pixmap(16).toImage();
        return image.isNull() ? QColor() : image.pixelColor(8, 8);
    };
    EXPECT_EQ(colourOf(1), QColor(Qt::red));   // the theme has it
    EXPECT_EQ(colourOf(2), QColor(Qt::blue));  // the theme lacks it: the file
    EXPECT_TRUE(bars.item(1).controls().item(3).action()->icon().isNull());  // neither: none

    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
}

TEST(BarDefinition, ToolbarsTakeTheirSideAndVisibilityAndMayHoldPopups)
{
    QMainWindow window;
    CommandBarsManager bars(window);
    bars.loadDesignerBarsFromText(
        "<commandbars>"
        "<toolbar id=\"5\" title=\"Side\" area=\"left\" visible=\"false\">"
        "<popup id=\"6\" bar=\"60\" caption=\"More\"><button id=\"7\" caption=\"Deep\" checked=\"false\"/></popup>"
        "</toolbar></commandbars>");
    ASSERT_EQ(bars.count(), 1);
    auto* side = qobject_cast<QToolBar*>(bars.item(1).widget());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(window.toolBarArea(side), Qt::LeftToolBarArea);
    EXPECT_FALSE(bars.item(1).visible());
    // Qt's saveState and restoreState recognise tool bars by object name. Deriving the name from
    // the bar's id, here 5, gives the same name on every load.
    EXPECT_EQ(side->objectName(), "CommandBar.5");
    Control* deep = bars.item(1).findControl(7);
    ASSERT_NE(deep, nullptr);
    // Giving the checked attribute at all makes the entry checkable, and its value only sets the
    // starting state.
    EXPECT_TRUE(deep->action()->isCheckable());  // a checkable entry, not checked
    EXPECT_FALSE(deep->checked());
    std::vector<std::int32_t> opened;
    bars.setInitCommandsPopupHandler([&](CommandBar& p) { opened.push_back(p.id()); });
    // Emitting the signal by hand does what Qt does just before a menu opens, without the test
    // having to open one. The handler gets the bar's id 60 and not the id 6 of the control that
    // holds the popup.
    emit bars.item(1).controls().item(1).commandBar()->menu()->aboutToShow();
    EXPECT_EQ(opened, std::vector<std::int32_t>{60});
}

// ---------------------------------------------------------------- finding and changing by id

TEST_F(Bars, FindsTheFirstControlWithAnIdInEachBar)
{
    // The search gives at most one control per bar, in the order of the bars. A bar without the id
    // adds nothing, which is why three bars yield two results.
    const auto copies = bars.findFirstInEachBar(57634);
    ASSERT_EQ(copies.size(), 2u);  // the menu bar and Standard; Run has no Copy
    EXPECT_EQ(&copies[0]->parent(), &popup(2));             // Edit, before View's context popup
    EXPECT_EQ(&copies[1]->parent(), &bars.item(2));

    // Disabling what the search returned is how a caller switches a command in each bar at once. A
    // further copy in the same bar stays as it was, as the context popup shows.
    for (Control* c : copies) c->setEnabled(false);
    Control* contextCopy = popup(3).findControl(57634);
    ASSERT_NE(contextCopy, nullptr);
    EXPECT_NE(contextCopy, copies[0]);
    EXPECT_TRUE(contextCopy->enabled());  // only the first in a bar changes
    EXPECT_FALSE(copies[0]->action()->isEnabled());
    EXPECT_FALSE(copies[1]->action()->isEnabled());

    EXPECT_TRUE(bars.findFirstInEachBar(424242).empty());
}

TEST_F(Bars, RecursiveSearchGoesIntoPopupsWhereTheyStandAndPlainSearchDoesNot)
{
    Controls& top = bars.activeMenuBar()->controls();
    // With false as the second argument only the bar's own entries are compared. The copy command
    // sits inside popups, so it is not found, while popup 1002 itself is.
    EXPECT_EQ(top.find(57634, false), nullptr);
    EXPECT_EQ(top.find(1002, false), &top.item(3));  // a popup is found by its own id
    // Without the second argument the search is recursive. View's popup has no copy entry directly
    // in it, so the one found belongs to the popup 1003 nested within it.
    Control* nested = top.item(3).commandBar()->controls().find(57634);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->parent().id(), 1003);  // inside View's context popup
    // Edit stands before View, so the recursive search from the top meets Edit's copy first and
    // returns that one.
    EXPECT_EQ(top.find(57634), popup(2).findControl(57634));
}

TEST_F(Bars, PropertiesReachTheQtAction)
{
    Control& save = *bars.item(2).findControl(57603);
    save.setCaption("Save run");
    save.setTooltipText("Saves it");
    save.setIconId(57600);
    save.setVisible(false);
    save.setParameter("/runs/a.evx");
    EXPECT_EQ(save.action()->text(), "Save run");
    EXPECT_EQ(save.action()->toolTip(), "Saves it");
    // Equal cache keys mean the two QIcon objects share the same image data, a stricter test than
    // both being non-empty.
    EXPECT_EQ(save.action()->icon().cacheKey(), bars.icon(57600).cacheKey());
    EXPECT_FALSE(save.action()->isVisible());
    EXPECT_EQ(save.parameter(), "/runs/a.evx");
    save.setIconId(0);  // back to its own id's icon
    EXPECT_EQ(save.action()->icon().cacheKey(), bars.icon(57603).cacheKey());

    Control& print = *popup(1).findControl(57607);
    // Ending the group must take the separator out of the menu, or "|" would still stand before
    // the last entry in the string below.
    print.setBeginGroup(false);
    QStringList shown;
    for (QAction* a : popup(1).menu()->actions()) shown << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(shown.join(","), "&New...,&Open...,&Close,|,&Save,Save &As...,Save A&ll,&Print...");
    // The control is hidden first and made to begin a group afterwards, so the new separator has
    // to take over a visibility that was set before it existed.
    print.setVisible(false);
    print.setBeginGroup(true);
    // Seven entries and one earlier separator fill positions 0 to 7 with Print last. The new
    // separator pushes Print to 8 and takes 7 itself.
    EXPECT_FALSE(popup(1).menu()->actions().at(7)->isVisible());  // the separator hides with its control
}

TEST_F(Bars, BarFlagsStyleBitsAndVisibility)
{
    CommandBar& standard = bars.item(2);
    auto* toolBar = qobject_cast<QToolBar*>(standard.widget());
    EXPECT_TRUE(standard.styleBits() & BarStyleGripper);
    EXPECT_TRUE(toolBar->isMovable());
    // Style bits are changed by reading them, clearing or setting one and writing the result back,
    // so the other bits stay as they are.
    standard.setStyleBits(standard.styleBits() & ~BarStyleGripper);
    EXPECT_FALSE(toolBar->isMovable());
    CommandBar& menu = bars.item(1);
    menu.setFlags(menu.flags() | BarFlagHideMinimizeBox | BarFlagHideMaximizeBox | BarFlagHideClose);
    // The new bits were added to the old flags, so this exact sum also shows that the bar carries
    // no flag outside these three.
    EXPECT_EQ(menu.flags(), 4096 | 512 | 256);
    // The window is not shown in this test, so visible() has to report the bar's own setting and
    // not whether it can be seen on the screen. QWidget::isVisible would give false here.
    EXPECT_TRUE(standard.visible());
    standard.setVisible(false);
    EXPECT_FALSE(standard.visible());
    // Positions run from 1 to the count. With three bars, 4 is one too many, and 0 is refused
    // instead of being taken as the first.
    EXPECT_EQ(errorNumber([&] { bars.item(4); }), qlm::errc::SubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { bars.item(0); }), qlm::errc::SubscriptOutOfRange);
}

// ---------------------------------------------------------------- adding controls

TEST_F(Bars, AddedControlsStandWhereAskedAndCountFromOne)
{
    Controls& file = popup(1).controls();
    // File holds seven controls at the start. First goes to position 1 and makes eight, Last
    // without a position becomes number 9, and Beyond asks for 99 but is placed at the end as
    // number 10.
    Control& first = file.add(ControlType::Button, 777, "First", 1);
    Control& last = file.add(ControlType::Button, 778, "Last");
    Control& beyond = file.add(ControlType::Button, 779, "Beyond", 99);
    EXPECT_EQ(first.index(), 1);
    EXPECT_EQ(file.item(2).id(), 57600);
    EXPECT_EQ(last.index(), 9);
    EXPECT_EQ(beyond.index(), 10);
    // The Qt menu must have the same order as the control list, since the user sees the menu while
    // callers count in the list.
    EXPECT_EQ(popup(1).menu()->actions().first(), first.action());
    EXPECT_EQ(popup(1).menu()->actions().last(), beyond.action());

    // Inserting before a control that begins a group puts the new one
    // before that control's separator.
    Control& beforeSave = file.add(ControlType::Button, 780, "Before Save", file.find(57603)->index());
    const auto actions = popup(1).menu()->actions();
    const auto at = actions.indexOf(beforeSave.action());
    // indexOf gives -1 for an action that is not in the menu, and the two positions read next
    // would then belong to other entries.
    ASSERT_GE(at, 0);
    EXPECT_TRUE(actions.at(at + 1)->isSeparator());
    EXPECT_EQ(actions.at(at + 2)->text(), "&Save");

    Control& sub = file.add(ControlType::Popup, 781, "More");
    ASSERT_NE(sub.commandBar(), nullptr);
    // A popup added in code names no bar id, so its bar takes the id of the control, just as one
    // without the attribute does in a definition.
    EXPECT_EQ(sub.commandBar()->id(), 781);
    sub.commandBar()->controls().add(ControlType::Button, 782, "Deep");
    EXPECT_EQ(bars.activeMenuBar()->findControl(782)->caption(), "Deep");
    EXPECT_EQ(errorNumber([&] { file.item(0); }), qlm::errc::SubscriptOutOfRange);
    // The cast makes a type value that add does not accept. The request is refused with an error
    // instead of producing a control of an undefined kind.
    EXPECT_EQ(errorNumber([&] { file.add(static_cast<ControlType>(7), 1, "x"); }), qlm::errc::InvalidProcedureCall);
}

TEST(RecentFileEntries, AreHiddenButtonsBeforeThePositionAsked)
{
    QMainWindow window;
    CommandBarsManager bars(window);
    CommandBar& file = cbtest::loadSampleWithFileEntries(bars, 4);
    ASSERT_EQ(file.controls().count(), 12);
    for (int i = 0; i < 4; ++i) {
        // Four entries take positions 8 to 11, and control 57665 follows them at 12.
        Control& entry = file.controls().item(8 + i);
        // The ids count upward from -9000, so four entries have -9000, -8999, -8998 and -8997.
        // Being negative, they stay apart from the positive ids of the sample.
        EXPECT_EQ(entry.id(), -9000 + i);
        EXPECT_EQ(entry.caption(), QStringLiteral("MRU%1").arg(i));
        EXPECT_EQ(entry.category(), "MRU");
        EXPECT_FALSE(entry.visible());
        // Only the first entry begins a group, which sets the whole block apart with one
        // separator.
        EXPECT_EQ(entry.beginGroup(), i == 0);
        EXPECT_EQ(entry.type(), ControlType::Button);
    }
    EXPECT_EQ(file.controls().item(12).id(), 57665);

    CommandBar& help = *bars.activeMenuBar()->controls().item(5).commandBar();
    // A count of zero adds nothing, so the popup still has two controls and the next call's first
    // entry lands at position 3.
    addRecentFileEntries(help, 0);
    EXPECT_EQ(help.controls().count(), 2);
    addRecentFileEntries(help, 2);  // no position: at the end
    EXPECT_EQ(help.controls().item(3).id(), -9000);

    // An id belongs to the entries from -9000 up to, but not including, -9000 plus the count. With
    // a count of 4 the last is -8997, and with 0 there is none.
    EXPECT_TRUE(isRecentFileId(-9000, 4));
    EXPECT_TRUE(isRecentFileId(-8997, 4));
    EXPECT_FALSE(isRecentFileId(-8996, 4));  // -9000 + count is not an entry
    EXPECT_FALSE(isRecentFileId(-9001, 4));
    EXPECT_FALSE(isRecentFileId(-9000, 0));
}

// ---------------------------------------------------------------- notifications

TEST_F(Bars, ExecutingAControlTellsTheHandlerAndLeavesTheCheckMarkAlone)
{
    std::vector<std::pair<std::int32_t, bool>> executed;
    // The state is recorded inside the handler because it matters what the control shows at that
    // moment. A check after the call would miss a mark that flipped and was put back too late.
    bars.setExecuteHandler([&](Control& c) { executed.emplace_back(c.id(), c.checked()); });
    Control& statusBar = *bars.activeMenuBar()->findControl(59393);
    // Triggering a checkable QAction toggles it before its triggered signal is sent. The mark must
    // therefore be put back before the handler runs, and after two triggers both records still say
    // true.
    statusBar.action()->trigger();
    statusBar.action()->trigger();
    bars.item(2).findControl(57601)->action()->trigger();
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(executed[0], std::make_pair(59393, true));  // the state the control showed
    EXPECT_EQ(executed[1], std::make_pair(59393, true));
    EXPECT_EQ(executed[2].first, 57601);
    EXPECT_TRUE(statusBar.action()->isChecked());
    // The mark changes only when the program sets it, so a handler that wants a toggle has to call
    // setChecked itself.
    statusBar.setChecked(false);
    EXPECT_FALSE(statusBar.action()->isChecked());

    // A handler's error does not leave the Qt event loop.
    bars.setExecuteHandler([](Control&) { qlm::raise(5, "test", "failing handler"); });
    EXPECT_NO_THROW(statusBar.action()->trigger());
}

TEST_F(Bars, APopupAboutToOpenAndTheUpdateNotificationReachTheirHandlers)
{
    std::vector<std::int32_t> opened;
    int updates = 0;
    bars.setInitCommandsPopupHandler([&](CommandBar& p) {
        opened.push_back(p.id());
        // The handler may change the popup before it shows.
        p.controls().item(1).setCaption("&New run...");
    });
    bars.setUpdateHandler([&] { ++updates; });
    QMenu* file = popup(1).menu();
    // The signal is delivered directly, so the handler has finished when this line returns and its
    // new caption is already in the menu.
    emit file->aboutToShow();
    EXPECT_EQ(opened, std::vector<std::int32_t>{16777216});
    EXPECT_EQ(file->actions().first()->text(), "&New run...");
    bars.notifyUpdate();
    EXPECT_EQ(updates, 1);
}

// ---------------------------------------------------------------- menu groups

TEST_F(Bars, AMenuGroupChecksOnlyTheEntrySelectedLast)
{
    Control& tree = *bars.activeMenuBar()->findControl(3001);
    Control& list = *bars.activeMenuBar()->findControl(3002);
    MenuGroup group;
    // The first argument comes back as the group's id and the third as its default index. Giving a
    // default index checks nothing by itself, as the marks change through setChecked and
    // SelectMenu.
    group.Init(5, 2, 1, bars.activeMenuBar());
    // The result is the entry's position in the group, counted from one.
    EXPECT_EQ(group.AddMenu("Menu.Group.5.Index.1", tree), 1);
    tree.setChecked(true);
    EXPECT_EQ(group.AddMenu("Menu.Group.5.Index.2", list), 2);
    // Keys are compared without regard to case, so this one collides with the first. The refused
    // call leaves the group at two entries.
    EXPECT_EQ(errorNumber([&] { group.AddMenu("menu.group.5.INDEX.1", list); }), qlm::errc::KeyAlreadyExists);
    EXPECT_EQ(group.count(), 2);
    EXPECT_EQ(group.groupId(), 5);
    EXPECT_EQ(group.defaultIndex(), 1);
    EXPECT_EQ(group.menuBar(), bars.activeMenuBar());
    EXPECT_TRUE(group.Contains(3002));
    EXPECT_FALSE(group.Contains(59393));
    EXPECT_EQ(tree.action()->actionGroup(), group.actionGroup());
    EXPECT_TRUE(group.actionGroup()->isExclusive());  // drawn as radio entries

    // The selection goes by control id, not by key or position. It checks the entry with that id
    // and clears the others, so tree loses the mark it was given above.
    group.SelectMenu(3002);
    EXPECT_FALSE(tree.checked());
    EXPECT_TRUE(list.checked());
    EXPECT_FALSE(tree.action()->isChecked());
    EXPECT_TRUE(list.action()->isChecked());

    // The user choosing an entry changes nothing until the owner selects it.
    std::vector<bool> seen;
    bars.setExecuteHandler([&](Control& c) { seen.push_back(c.checked()); });
    // In an exclusive QActionGroup a trigger checks the chosen action and unchecks the others by
    // itself. Both effects must be undone before the handler runs, so it sees tree unchecked while
    // list keeps its mark.
    tree.action()->trigger();
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(list.action()->isChecked());
    EXPECT_FALSE(tree.action()->isChecked());

    group.SelectMenu(4242);  // no entry has the id: none checked
    EXPECT_FALSE(tree.checked());
    EXPECT_FALSE(list.checked());
}

TEST_F(Bars, TwoGroupsWithOneControlBothFollowASelection)
{
    Control& tree = *bars.activeMenuBar()->findControl(3001);
    Control& list = *bars.activeMenuBar()->findControl(3002);
    Control& statusBar = *bars.activeMenuBar()->findControl(59393);
    // A QAction can be in only one QActionGroup at a time, so two groups that share list cannot
    // both rely on Qt to keep their marks exclusive. Each SelectMenu has to set the marks of its
    // own entries.
    MenuGroup a, b;
    a.Init(1, 2, 0, bars.activeMenuBar());
    b.Init(2, 2, 0, bars.activeMenuBar());
    a.AddMenu("a1", tree);
    a.AddMenu("a2", list);
    b.AddMenu("b1", list);
    b.AddMenu("b2", statusBar);
    // This is how an owner passes on a choice: every group that contains the id selects it.
    // Selecting in a group without the id would clear all of that group's marks.
    for (MenuGroup* g : {&a, &b})
        if (g->Contains(3002)) g->SelectMenu(3002);
    EXPECT_TRUE(list.checked());
    EXPECT_FALSE(tree.checked());
    // The sample starts with this entry checked, so a cleared mark shows that the second group
    // acted as well.
    EXPECT_FALSE(statusBar.checked());
    EXPECT_TRUE(list.action()->isChecked());
    EXPECT_FALSE(statusBar.action()->isChecked());
}

TEST(MenuGroups, ControlsThatGoLeaveTheirGroupsAndGroupsThatGoLeaveTheirControls)
{
    QMainWindow window;
    CommandBarsManager bars(window);
    bars.loadDesignerBars(samplePath());
    MenuGroup group;
    // AddMenu works on a group that was not given an Init call first.
    group.AddMenu("k", *bars.activeMenuBar()->findControl(3001));
    // Loading again destroys the old controls while the group lives on. The group has to drop
    // them, or it would keep pointers to freed objects.
    bars.loadDesignerBars(samplePath());  // the old controls go
    EXPECT_EQ(group.count(), 0);
    EXPECT_FALSE(group.Contains(3001));
    {
        MenuGroup shortLived;
        shortLived.AddMenu("k", *bars.activeMenuBar()->findControl(3001));
    }
    // The control is looked up again after each load, since a reference taken before the second
    // one would refer to a destroyed object.
    Control& tree = *bars.activeMenuBar()->findControl(3001);
    // The group's end must take the action out of its QActionGroup as well, and setChecked below
    // must not try to reach the group that is gone.
    EXPECT_EQ(tree.action()->actionGroup(), nullptr);
    tree.setChecked(true);  // no group to reach any more
    EXPECT_TRUE(tree.action()->isChecked());
}

// ---------------------------------------------------------------- layout

TEST_F(Bars, TheStoredLayoutBringsBackWhereTheBarsStoodAndWhichWereShown)
{
    window.resize(800, 600);
    window.show();
    auto* standard = qobject_cast<QToolBar*>(bars.item(2).widget());
    auto* run = qobject_cast<QToolBar*>(bars.item(3).widget());
    // Adding a tool bar the window already has moves it to the new area, so this is a change of
    // place and not a second bar.
    window.addToolBar(Qt::LeftToolBarArea, run);
    standard->hide();
    const QString stored = bars.saveLayout();
    EXPECT_TRUE(stored.startsWith("QLMBARS1:"));

    // Both bars are changed once more after saving. Without this the restore would have nothing to
    // bring back and would pass even if it did nothing.
    window.addToolBar(Qt::TopToolBarArea, run);
    standard->show();
    ASSERT_EQ(window.toolBarArea(run), Qt::TopToolBarArea);

    EXPECT_TRUE(bars.restoreLayout(stored));
    EXPECT_EQ(window.toolBarArea(run), Qt::LeftToolBarArea);
    // isHidden reads the bar's own setting, where isVisible would also depend on the windows
    // around it.
    EXPECT_TRUE(standard->isHidden());

    // A fresh window with the same definition takes the stored layout too.
    QMainWindow other;
    CommandBarsManager otherBars(other);
    otherBars.loadDesignerBars(samplePath());
    // The stored text is not tied to the window it came from. The other window's tool bars get
    // their names from the same ids, so the bars can be matched by name.
    EXPECT_TRUE(otherBars.restoreLayout(stored));
    EXPECT_EQ(other.toolBarArea(qobject_cast<QToolBar*>(otherBars.item(3).widget())), Qt::LeftToolBarArea);
}

TEST_F(Bars, TextsThatAreNoLayoutOfOursAreRefusedAndChangeNothing)
{
    auto* run = qobject_cast<QToolBar*>(bars.item(3).widget());
    // The bar is moved away from where the other checks put it, so a refused text that still reset
    // the layout would be noticed.
    window.addToolBar(Qt::BottomToolBarArea, run);
    // The texts fail at different stages: no prefix, a prefix with nothing after it, a body that
    // is not base64, valid base64 that holds no layout, and the prefix of another kind of state.
    for (const char* text : {"", "NULL", "QLMBARS1:", "QLMBARS1:!!!not base64", "QLMBARS1:AAAA",
                             "QLMPANES1:AAAA", "garbage"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(bars.restoreLayout(QString::fromLatin1(text)));
        EXPECT_EQ(window.toolBarArea(run), Qt::BottomToolBarArea);
    }
}

TEST_F(Bars, ThemeAndApplicationAreKept)
{
    bars.setVisualTheme(3);
    EXPECT_EQ(bars.visualTheme(), 3);
    bars.setApplication(qApp);
    EXPECT_EQ(bars.application(), qApp);
}

// ---------------------------------------------------------------- status bar

TEST_F(Bars, StatusBarPanesAreAddressedByIdAndShowPlainText)
{
    StatusBar& status = bars.statusBar();
    EXPECT_EQ(status.widget(), window.statusBar());
    status.setIdleText("Ready");
    EXPECT_EQ(status.idleText(), "Ready");
    status.setVisible(false);
    EXPECT_FALSE(status.visible());
    status.setVisible(true);
    EXPECT_TRUE(status.visible());

    // Zero is an ordinary pane id and not a sign for none.
    StatusPane& zero = status.addPane(0);
    StatusPane& one = status.addPane(1);
    EXPECT_EQ(errorNumber([&] { status.addPane(1); }), qlm::errc::KeyAlreadyExists);
    EXPECT_EQ(status.paneCount(), 2);
    // paneAt counts positions from one while pane takes the id, so the pane with id 1 stands at
    // position 2.
    EXPECT_EQ(&status.paneAt(2), &one);
    EXPECT_EQ(&status.pane(0), &zero);
    EXPECT_EQ(errorNumber([&] { status.pane(7); }), qlm::errc::SubscriptOutOfRange);
    // findPane answers null for an unknown id where pane raises an error, so callers can choose
    // the form that suits them.
    EXPECT_EQ(status.findPane(7), nullptr);

    zero.setText("Current Run: <b>a</b>");
    EXPECT_EQ(zero.label()->text(), "Current Run: <b>a</b>");
    // A QLabel left to guess the format would take this text for rich text and show a bold "a".
    // Plain text keeps names with angle brackets readable as they are.
    EXPECT_EQ(zero.label()->textFormat(), Qt::PlainText);
    zero.setWidth(180);
    // The width is set as a minimum only. A fixed width would set the maximum to 180 as well and
    // cut off longer texts.
    EXPECT_EQ(zero.label()->minimumWidth(), 180);
    EXPECT_EQ(zero.label()->maximumWidth(), QWIDGETSIZE_MAX) << "a longer text widens the pane";
    zero.setWidth(0);  // fit the text
    EXPECT_EQ(zero.label()->minimumWidth(), 0);
    one.setStyle(PaneStyle::NoBorders);
    EXPECT_EQ(one.label()->frameShape(), QFrame::NoFrame);
    one.setStyle(PaneStyle::Disabled);
    EXPECT_FALSE(one.label()->isEnabled());
    // The new style replaces Disabled completely, so the label is enabled again.
    one.setStyle(PaneStyle::Stretch);  // stretching re-adds the panes in their order
    EXPECT_TRUE(one.label()->isEnabled());
    window.resize(600, 400);
    window.show();
    // Positions and sizes are settled only once the window is shown and its layout events have
    // run. Reading the geometry before that would give stale values.
    QApplication::processEvents();
    EXPECT_LT(zero.label()->geometry().x(), one.label()->geometry().x());
    // QStatusBar hides a widget that is removed from it, so panes that are added again have to be
    // shown again too.
    EXPECT_TRUE(zero.label()->isVisible());
    EXPECT_TRUE(one.label()->isVisible());

    // A pane of 120 pixels keeps them for a short text and widens for a long
    // one, whole where the window has room; the window's minimum counts 120.
    one.setStyle(PaneStyle::Normal);
    zero.setWidth(120);
    zero.setText("Ready");
    QApplication::processEvents();
    EXPECT_EQ(zero.label()->width(), 120);
    // Taken while the short text is shown, to compare with the long one. If the long text raised
    // this minimum, it would keep the user from making the window narrower.
    const int before = window.minimumSizeHint().width();
    zero.setText("Current Run: Multiplexer6 - Logic Synthesis");
    QApplication::processEvents();
    EXPECT_GE(zero.label()->width(), zero.label()->sizeHint().width()) << "the whole text shows";
    EXPECT_GT(zero.label()->width(), 120);
    EXPECT_EQ(window.minimumSizeHint().width(), before);
}

// ---------------------------------------------------------------- tab workspace

namespace {
// Makes a child window whose title also serves as its tab caption. With WA_DeleteOnClose a close
// deletes the window, where Qt would otherwise only hide it, and the tests rely on this to see
// tabs go. The text editor belongs to the window once it is set.
QMdiSubWindow* document(const QString& title)
{
    auto* window = new QMdiSubWindow;
    window->setWidget(new QTextEdit(title));
    window->setWindowTitle(title);
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window;
}
}  // namespace

TEST_F(Bars, TheTabWorkspaceShowsChildWindowsUnderTheIdsItWasGiven)
{
    TabWorkspace& workspace = bars.showTabWorkspace();
    // The first call creates the workspace and later calls return the same one, so it is fine to
    // call it just to get at the workspace.
    EXPECT_EQ(&workspace, &bars.showTabWorkspace());
    ASSERT_NE(workspace.area(), nullptr);
    EXPECT_EQ(window.centralWidget(), workspace.area());
    EXPECT_EQ(workspace.area()->viewMode(), QMdiArea::TabbedView);

    std::vector<std::int32_t> added;
    workspace.setNewItemHandler([&](Tab& tab) { added.push_back(tab.handle()); });
    int updates = 0;
    bars.setUpdateHandler([&] { ++updates; });
    window.resize(800, 600);
    window.show();

    QMdiSubWindow* a = document("run1.evx");
    QMdiSubWindow* b = document("run2.evx");
    // The caller chooses the id, and ids need not follow the order of the tabs: 17 stands first
    // and 4 second.
    Tab& first = workspace.addWindow(a, 17);
    a->show();
    Tab& second = workspace.addWindow(b, 4);
    b->show();
    EXPECT_EQ(added, (std::vector<std::int32_t>{17, 4}));
    ASSERT_EQ(workspace.count(), 2);
    EXPECT_EQ(&workspace.item(1), &first);
    EXPECT_EQ(workspace.findByHandle(4), &second);
    EXPECT_EQ(workspace.findByHandle(5), nullptr);
    EXPECT_EQ(second.caption(), "run2.evx");

    // Ids must be positive and unused, and a window may be added only once. The last of these
    // calls fails although 99 is free, because the window already has a tab.
    EXPECT_EQ(errorNumber([&] { workspace.addWindow(document("x"), 0); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { workspace.addWindow(document("y"), -3); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { workspace.addWindow(document("z"), 17); }), qlm::errc::KeyAlreadyExists);
    EXPECT_EQ(errorNumber([&] { workspace.addWindow(a, 99); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(errorNumber([&] { workspace.item(3); }), qlm::errc::SubscriptOutOfRange);

    QTabBar* tabs = workspace.tabBar();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "run1.evx");
    EXPECT_EQ(tabs->tabText(1), "run2.evx");

    first.setSelected(true);
    EXPECT_TRUE(first.selected());
    EXPECT_FALSE(second.selected());
    EXPECT_EQ(workspace.selectedTab(), &first);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_GT(updates, 0);  // the active child window changed

    // Two different states are set on two different tabs, so a mix-up between tab positions would
    // show in the checks below.
    second.setEnabled(false);
    first.setClosable(false);
    EXPECT_FALSE(tabs->isTabEnabled(1));
    EXPECT_TRUE(tabs->isTabEnabled(0));
    // The style decides on which side of a tab the close button sits, so the right side is tried
    // first and then the left.
    const auto closeButton = [&](int i) {
        QWidget* button = tabs->tabButton(i, QTabBar::RightSide);
        return button ? button : tabs->tabButton(i, QTabBar::LeftSide);
    };
    ASSERT_NE(closeButton(0), nullptr);
    // A tab that may not be closed keeps its button but hides it, so the button can be shown again
    // later.
    EXPECT_TRUE(closeButton(0)->isHidden());
    EXPECT_FALSE(closeButton(1)->isHidden());
    second.setEnabled(true);
    EXPECT_TRUE(tabs->isTabEnabled(1));

    // The states stay with their windows when a window before them goes.
    QMdiSubWindow* c = document("run3.evx");
    Tab& third = workspace.addWindow(c, 30);
    c->show();
    third.setEnabled(false);
    // Closing the first window moves the third from tab 2 to tab 1. Its disabled state has to move
    // along, though Qt's tab bar addresses tabs by position only.
    a->close();  // deleted on close
    // WA_DeleteOnClose leaves the deletion to a posted event. No event loop runs here, so the
    // event is delivered by hand and the window is really gone before the counts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(workspace.count(), 2);
    EXPECT_EQ(workspace.item(1).handle(), 4);
    EXPECT_EQ(workspace.findByHandle(17), nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "run3.evx");
    EXPECT_FALSE(tabs->isTabEnabled(1));
    EXPECT_TRUE(tabs->isTabEnabled(0));
    // The id is free again once its window is gone.
    Tab& again = workspace.addWindow(document("run1.evx"), 17);
    EXPECT_EQ(again.handle(), 17);

    // A modified document's tab shows a "*" after its caption, also after
    // its window's title changed; the mark goes with the change.
    const auto textOf = [&](Tab& tab) {
        for (int i = 0; i < tabs->count(); ++i)
            if (workspace.area()->subWindowList(QMdiArea::CreationOrder).value(i) == tab.window()) return tabs->tabText(i);
        return QString();
    };
    second.setModified(true);
    EXPECT_TRUE(second.modified());
    EXPECT_EQ(textOf(second), "run2.evx*");
    EXPECT_EQ(textOf(third), "run3.evx");
    // The star is added to the tab text only. If it went into the window's title, the caption
    // would carry it too and a second call could add another.
    EXPECT_EQ(second.caption(), "run2.evx") << "the window keeps its own title";
    b->setWindowTitle("renamed.evx");
    second.setModified(true);
    EXPECT_EQ(textOf(second), "renamed.evx*");
    second.setModified(false);
    EXPECT_EQ(textOf(second), "renamed.evx");
}

// Each tab's window fills the area whichever tab is chosen, by the tab bar
// or by a click into a window; a disabled tab's window takes no input, so
// the focus leaving a disabled widget never brings it to the front.
TEST_F(Bars, EveryTabsWindowFillsTheAreaAndADisabledTabsWindowNeverComesForward)
{
    TabWorkspace& workspace = bars.showTabWorkspace();
    window.resize(800, 600);
    window.show();
    // Focus and mouse clicks need a window that is really on the screen, so the test waits for
    // that instead of assuming it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMdiArea& area = *workspace.area();
    QMdiSubWindow* a = document("run1.evx");
    QMdiSubWindow* b = document("run2.evx");
    QMdiSubWindow* c = document("run3.evx");
    // Each window is shown and then activated in turn, so all three have been in front once and c
    // is in front at the end. Only the first pair names its type, and the other two follow from
    // it.
    for (auto [sub, id] : {std::pair{a, 1}, {b, 2}, {c, 3}}) {
        workspace.addWindow(sub, id).window()->show();
        area.setActiveSubWindow(sub);
    }
    // Returns the titles of the windows that are not maximised or do not match the viewport. An
    // empty text means success, and a failure message names the windows at fault.
    const auto allFill = [&] {
        std::string wrong;
        for (QMdiSubWindow* sub : area.subWindowList())
            if (!sub->isMaximized() || sub->geometry() != area.viewport()->rect())
                wrong += sub->windowTitle().toStdString() + " ";
        return wrong;
    };
    EXPECT_EQ(allFill(), "");
    QTabBar* tabs = workspace.tabBar();
    ASSERT_NE(tabs, nullptr);
    // The order jumps over a tab, goes back and ends at the first, and each click changes the
    // active tab because the third one is active beforehand.
    for (int i : {0, 2, 1, 0}) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        EXPECT_EQ(area.activeSubWindow(), area.subWindowList().at(i));
        // The active window and the topmost one are separate things in QMdiArea. The last window
        // in stacking order is the one on top, and it has to be the chosen one.
        EXPECT_EQ(area.subWindowList(QMdiArea::StackingOrder).back(), area.subWindowList().at(i));
        EXPECT_EQ(allFill(), "") << "tab " << i;
    }
    window.resize(700, 500);
    // The resize reaches the child windows through layout events, so these have to run before the
    // sizes are compared.
    QApplication::processEvents();
    EXPECT_EQ(allFill(), "") << "after the main window was resized";

    // a in front; b and c disabled as while the interface is locked.
    workspace.item(1).setSelected(true);
    workspace.item(2).setEnabled(false);
    workspace.item(3).setEnabled(false);
    // Disabling a tab also disables its window. A disabled tab alone would still let the window
    // take the focus.
    EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(c->isEnabled());
    QWidget* editor = a->widget();
    editor->setFocus();
    ASSERT_TRUE(editor->hasFocus());
    // Qt moves the focus on when the widget holding it is disabled. If it landed in the editor of
    // b or c, that window would be activated and come to the front, which their disabled state
    // prevents.
    editor->setEnabled(false);  // the focus moves on along the chain
    QApplication::processEvents();
    EXPECT_EQ(area.activeSubWindow(), a);
    EXPECT_EQ(area.subWindowList(QMdiArea::StackingOrder).back(), a);
    EXPECT_FALSE(b->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(c->isAncestorOf(QApplication::focusWidget()));
    // Everything is enabled again to show that the lock leaves no trace: b takes input once more
    // and the windows still fill the area.
    editor->setEnabled(true);
    workspace.item(2).setEnabled(true);
    workspace.item(3).setEnabled(true);
    EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(allFill(), "");
}

TEST_F(Bars, TheWorkspacePaintOptionsAreKeptAndTheVisibleOnesApplied)
{
    TabWorkspace& workspace = bars.showTabWorkspace();
    // Set to false and then to true, so the checks see both values and cannot pass on a default.
    workspace.setDocumentMode(false);
    EXPECT_FALSE(workspace.documentMode());
    workspace.setDocumentMode(true);
    EXPECT_TRUE(workspace.area()->documentMode());
    // A window is added so that there is a tab on which the paint options can take effect.
    workspace.addWindow(document("a"), 1).window()->show();
    PaintManager& paint = workspace.paintManager();
    paint.setAppearance(1);
    paint.setColor(4);
    paint.setBoldSelected(true);
    paint.setDisableLunaColors(true);
    paint.setOneNoteColors(true);
    paint.setShowIcons(false);
    EXPECT_EQ(paint.appearance(), 1);
    EXPECT_EQ(paint.color(), 4);
    EXPECT_TRUE(paint.boldSelected());
    EXPECT_TRUE(paint.disableLunaColors());
    EXPECT_TRUE(paint.oneNoteColors());
    EXPECT_FALSE(paint.showIcons());
    // The options with a counterpart in Qt show on the widgets: a triangular tab shape, bold in
    // the tab bar's style sheet and an icon size of zero for hidden icons. The others are read
    // back through their getters.
    EXPECT_EQ(workspace.area()->tabShape(), QTabWidget::Triangular);
    ASSERT_NE(workspace.tabBar(), nullptr);
    EXPECT_TRUE(workspace.tabBar()->styleSheet().contains("bold"));
    EXPECT_EQ(workspace.tabBar()->iconSize(), QSize(0, 0));
}

TEST(TabWorkspaceArea, AnAreaTheWindowHasAlreadyIsTheOneUsed)
{
    QMainWindow window;
    auto* area = new QMdiArea;
    // The area has to be the central widget before the workspace is asked for, since that is when
    // the workspace picks the area it uses.
    window.setCentralWidget(area);
    CommandBarsManager bars(window);
    // tabWorkspace only looks and creates nothing, so it is null until showTabWorkspace has been
    // called, even when the window already has an area.
    EXPECT_EQ(bars.tabWorkspace(), nullptr);
    EXPECT_EQ(bars.showTabWorkspace().area(), area);
}
