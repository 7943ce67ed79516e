// The workbench as a desktop program: the run commands on the Run menu with
// their keys (F5 Evolve, F6 Optimize, F7 Simplify, Escape Stop while a run
// goes), every view on the View menu, Ctrl+Q to quit, a cancelled quit that
// leaves every window as it was, the title and the tab that name the run in
// front and mark its unsaved changes, and the status bar that names what is
// in front. (The About box's System Info is with the other screens.)

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/navigator/RunTree.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4objs/Run.h"
#include "qlmtCharts/RTChart.h"

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <set>

namespace wb {
namespace {

class Desktop : public Workbench {
protected:
    CommandBars::Control& control(std::int32_t id)
    {
        CommandBars::Control* found = main().commandBars()->activeMenuBar()->findControl(id);
        EXPECT_NE(found, nullptr) << id;
        if (!found) throw std::runtime_error("no command " + std::to_string(id));
        return *found;
    }
    QString pane(int index) { return main().commandBars()->statusBar().paneAt(index).text(); }
    QTabBar* tabs() { return main().commandBars()->tabWorkspace()->tabBar(); }
    QStringList tabTexts()
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i) texts << tabs()->tabText(i);
        return texts;
    }
    // The window shows what its titles and tabs say a moment after a change.
    void settle() { QTest::qWait(400); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The keys go to the window in front, as a person's do.
        main().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main().window()));
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main().window();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    void keep(const QPixmap& shot, const std::string& name)
    {
        const fs::path folder = qlmtest::outputDir() / "screenshots";
        fs::create_directories(folder);
        EXPECT_TRUE(shot.save(QString::fromStdString((folder / (shotName(name) + ".png")).string())));
    }
    // Opens the menu that holds the command and photographs it open.
    void photographMenuOf(std::int32_t id, const std::string& name)
    {
        QMenu* menu = control(id).parent().menu();
        ASSERT_NE(menu, nullptr);
        menu->popup(main().window()->mapToGlobal(QPoint(200, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QApplication::processEvents();
        // The window with the menu drawn over it where it opened.
        QPixmap shot = main().window()->grab();
        QPainter painter(&shot);
        painter.drawPixmap(main().window()->mapFromGlobal(menu->pos()), menu->grab());
        painter.end();
        keep(shot, name);
        menu->close();
        QApplication::processEvents();
    }
    // The window as a desktop frames it: its title above it (the offscreen
    // and the bare X screens draw no frames).
    void photographWithTitle(const std::string& name)
    {
        const QPixmap window = main().window()->grab();
        QPixmap shot(window.width(), window.height() + 28);
        shot.fill(QColor(0x2e, 0x34, 0x40));
        QPainter painter(&shot);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, shot.width(), 28), Qt::AlignCenter, main().window()->windowTitle());
        painter.drawPixmap(0, 28, window);
        painter.end();
        keep(shot, name);
    }
    TAL4BaseControl::ctlRun& runPanel(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
        if (!runner) throw std::runtime_error("no run panel");
        return *runner;
    }
    // Generations as the stop condition, typed into the run panel.
    void stopAfter(TAL4BaseControl::ctlRun& runner, const QString& generations)
    {
        auto* panel = runner.panel();
        panel->cmbStopCondition->setFocus();
        QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
        panel->txtStopValue->selectAll();
        QTest::keyClicks(panel->txtStopValue, generations);
        panel->txtStopValue->clearFocus();
        main().window()->setFocus();
    }
};

// ---- the Run menu ----------------------------------------------------------------------

struct RunCommand {
    std::int32_t id;
    const char* caption;
    const char* key;
};

TEST_F(Desktop, TheRunMenuHoldsEvolveOptimizeSimplifyAndStopWithTheirKeys)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    for (const RunCommand& c : {RunCommand{1065, "&Evolve", "F5"}, RunCommand{1066, "&Optimize", "F6"},
                                RunCommand{1067, "Si&mplify", "F7"}, RunCommand{1076, "S&top", "Esc"}}) {
        SCOPED_TRACE(c.caption);
        CommandBars::Control& entry = control(c.id);
        EXPECT_EQ(entry.caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(entry.action()->shortcut(), QKeySequence::fromString(QString::fromLatin1(c.key)));
        EXPECT_EQ(entry.parent().owner()->caption(), QStringLiteral("&Run"));
    }
    // No two commands share a key.
    std::set<QString> keys;
    std::vector<CommandBars::CommandBar*> bars{main().commandBars()->activeMenuBar()};
    while (!bars.empty()) {
        CommandBars::CommandBar* bar = bars.back();
        bars.pop_back();
        for (int i = 1; i <= bar->controls().count(); ++i) {
            CommandBars::Control& c = bar->controls().item(i);
            if (c.commandBar()) bars.push_back(c.commandBar());
            const QString key = c.action()->shortcut().toString();
            if (!key.isEmpty()) {
                EXPECT_TRUE(keys.insert(key).second) << key.toStdString() << " twice";
            }
        }
    }
    EXPECT_EQ(keys.count(QStringLiteral("Ctrl+Q")), 1u);

    auto& runner = runPanel(run);
    const auto& ctl = runner.controller();
    clickNode(runNode(run, 4));
    // Nothing goes: Stop is off, Escape does nothing.
    EXPECT_FALSE(control(1076).enabled());
    EXPECT_TRUE(control(1065).enabled());
    photographMenuOf(1065, "run-menu");

    // F5 evolves for the generations asked; F6 and F7 go on from its model.
    stopAfter(runner, QStringLiteral("15"));
    std::vector<std::int32_t> modes;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (ctl.running() && (modes.empty() || modes.back() != ctl.RunMode)) modes.push_back(ctl.RunMode);
    });
    watch.start();
    for (int key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7}) {
        SCOPED_TRACE(key);
        const std::size_t before = modes.size();
        ASSERT_TRUE(control(key == Qt::Key_F5 ? 1065 : key == Qt::Key_F6 ? 1066 : 1067).enabled());
        press(key);
        ASSERT_EQ(modes.size(), before + 1) << "the key started one run";
        EXPECT_EQ(modes.back(), key - Qt::Key_F5) << "0 evolve, 1 optimize, 2 simplify";
        EXPECT_FALSE(ctl.running());
        ASSERT_TRUE(run->HasModels());
    }
    watch.stop();

    // While a run goes its menu stays open with only Stop on; Escape stops it.
    stopAfter(runner, QStringLiteral("100000000"));
    bool stopped = false, looked = false;
    QTimer act;
    act.setInterval(30);
    QObject::connect(&act, &QTimer::timeout, [&] {
        if (looked || !ctl.running() || ctl.charts.best.size() < 3) return;
        looked = true;
        EXPECT_TRUE(control(1003).enabled()) << "the Run menu opens";
        EXPECT_TRUE(control(1076).enabled()) << "Stop is on";
        const auto onlyStop = [&] {
            for (std::int32_t off : {1065, 1066, 1067, 1021, 1022, 1087, 1140, 1005})
                EXPECT_FALSE(control(off).enabled()) << off << " is off while the run goes";
            EXPECT_FALSE(control(1002).enabled()) << "the View menu waits";
        };
        onlyStop();
        photographMenuOf(1076, "run-menu-while-running");
        onlyStop();  // opening the menu changed nothing
        press(Qt::Key_Escape);
        stopped = true;
    });
    act.start();
    chooseMenu(1065);
    act.stop();
    ASSERT_TRUE(stopped) << "the run ended before Escape";
    EXPECT_FALSE(ctl.running()) << "Escape stopped the run";
    EXPECT_LT(ctl.charts.best.size(), 100000u);
    // Afterwards the menu is as before the run.
    EXPECT_FALSE(control(1076).enabled());
    for (std::int32_t on : {1065, 1066, 1067, 1021, 1022, 1087, 1002})
        EXPECT_TRUE(control(on).enabled()) << on << " is on again";
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Run");
    qlmtest::screenshot(*main().window(), shotName("run-stopped-by-escape"));
}

// Escape with no run going is left to the window in front (here: nothing
// starts, nothing changes).
TEST_F(Desktop, EscapeWithoutARunDoesNothing)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    clickNode(runNode(run, 4));
    const std::size_t shown = prompt_->shown.size();
    press(Qt::Key_Escape);
    EXPECT_FALSE(runPanel(run).controller().running());
    EXPECT_EQ(prompt_->shown.size(), shown);
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Run");
}

// ---- the View menu and the status bar ------------------------------------------------------

TEST_F(Desktop, TheViewMenuShowsEveryViewAndTheStatusBarNamesTheRunInFront)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    const QString current = QStringLiteral("Current Run: ") + QString::fromStdString(run->Name());
    // A few generations first, for the views that show a model.
    clickNode(runNode(run, 4));
    stopAfter(runPanel(run), QStringLiteral("10"));
    press(Qt::Key_F5);
    ASSERT_TRUE(run->HasModels());
    photographMenuOf(1050, "view-menu");
    for (const auto& [id, feature] : {std::pair{1079, "RunReport"}, {1030, "Data"}, {1032, "Settings"},
                                      {1038, "Functions"}, {1050, "Run"}, {1041, "History"}, {1042, "Results"},
                                      {1091, "Model"}, {1046, "Scoring"}, {1050, "Run"}}) {
        SCOPED_TRACE(feature);
        chooseMenu(id);
        ASSERT_NE(base->ActivePanel(), nullptr);
        EXPECT_EQ(base->ActivePanel()->FeatureName(), feature);
        EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
    }
    // Alt+V, U: the Run view by the keys.
    chooseMenu(1032);
    press(Qt::Key_V, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_U);
    QApplication::processEvents();
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run");
}

// The status bar names what is in front: the start page in front of open
// runs says so (not "No run open"); a run's tab brings the run's name back,
// the start page's tab the start page.
TEST_F(Desktop, TheStatusBarNamesTheStartPageOrTheRunInFront)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    const QString current = QStringLiteral("Current Run: ") + QString::fromStdString(run->Name());
    EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
    clickNode(tree().nodeByKey("ROOT"));
    EXPECT_EQ(pane(1), QStringLiteral("Start Page - 1 run open"));
    EXPECT_FALSE(control(1065).enabled()) << "F5 evolves the run in front, and none is";
    ASSERT_NE(openThroughMenu(fixtureRun("Other.evx", false)), 0);
    EXPECT_TRUE(pane(1).startsWith(QStringLiteral("Current Run: Other"))) << pane(1).toStdString();
    clickNode(tree().nodeByKey("ROOT"));
    EXPECT_EQ(pane(1), QStringLiteral("Start Page - 2 runs open"));
    const auto clickTab = [&](const QString& text) {
        const int index = static_cast<int>(tabTexts().indexOf(text));
        ASSERT_GE(index, 0) << tabTexts().join(u',').toStdString();
        QTest::mouseClick(tabs(), Qt::LeftButton, {}, tabs()->tabRect(index).center());
        QApplication::processEvents();
    };
    clickTab(QString::fromStdString(run->Name()));
    EXPECT_TRUE(pane(1).startsWith(current)) << pane(1).toStdString();
    clickTab(QStringLiteral("Home"));
    EXPECT_EQ(pane(1), QStringLiteral("Start Page - 2 runs open"));
    // The last run closed: no run is open.
    clickTab(QString::fromStdString(run->Name()));
    chooseMenu(1096);
    EXPECT_EQ(pane(1), QStringLiteral("No run open"));
}

// ---- titles and tabs ---------------------------------------------------------------------

TEST_F(Desktop, TheTitleAndTheTabNameTheRunInFrontAndMarkUnsavedChanges)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    const QString name = QString::fromStdString(run->Name());
    settle();
    EXPECT_EQ(main().window()->windowTitle(), name + QStringLiteral(" - Quillmar"));
    EXPECT_TRUE(tabTexts().contains(name)) << tabTexts().join(u',').toStdString();

    // Run > Author and Comments: a change the run has not saved.
    whenModalShows([&](QWidget& dialog) {
        auto* author = dialog.findChild<QLineEdit*>(QStringLiteral("txtName"));
        ASSERT_NE(author, nullptr);
        author->selectAll();
        QTest::keyClicks(author, QStringLiteral("Grace"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
    });
    chooseMenu(1021);
    settle();
    EXPECT_EQ(main().window()->windowTitle(), name + QStringLiteral("* - Quillmar"));
    EXPECT_TRUE(tabTexts().contains(name + QStringLiteral("*"))) << tabTexts().join(u',').toStdString();
    photographWithTitle("title-unsaved-run");

    // The start page in front: the program's own title; the run's tab keeps its mark.
    clickNode(tree().nodeByKey("ROOT"));
    settle();
    EXPECT_EQ(main().window()->windowTitle(), QStringLiteral("Quillmar"));
    EXPECT_TRUE(tabTexts().contains(name + QStringLiteral("*")));

    // Ctrl+S on the run saves it, and the marks go.
    clickNode(runNode(run, 0));
    press(Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(main().window()->windowTitle(), name + QStringLiteral(" - Quillmar"));
    EXPECT_TRUE(tabTexts().contains(name)) << tabTexts().join(u',').toStdString();
}

// The window shrinks no smaller than the views lay out whole (the configured
// 1100 × 750, or the screen where that is smaller): the Run view asked for 800 × 560 keeps
// Evolve clear of the stop condition, the legends apart and the charts open.
TEST_F(Desktop, TheWindowShrinksNoSmallerThanTheViewsLayOutWhole)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
    ASSERT_NE(runner, nullptr);
    clickNode(runNode(run, 4));
    const QSize screen = main().window()->screen()->availableGeometry().size();
    const QSize smallest = QSize(1100, 750).boundedTo(screen);
    EXPECT_EQ(main().window()->minimumSize(), smallest);
    main().window()->resize(800, 560);
    settle();
    EXPECT_GE(main().window()->width(), smallest.width());
    EXPECT_GE(main().window()->height(), smallest.height());
    qlmtest::screenshot(*main().window(), shotName("smallest-window-run"));
    if (smallest != QSize(1100, 750)) return;  // a screen smaller than the views need
    auto* panel = runner->panel();
    EXPECT_FALSE(panel->cmdEvolve->geometry().intersects(panel->txtStopValue->geometry()));
    EXPECT_FALSE(panel->cmdEvolve->geometry().intersects(panel->cmbStopCondition->geometry()));
    EXPECT_GE(panel->rtCurveFitting->PlotRect().height(), 60) << "the curve fitting chart stays open";
}

// ---- quitting ------------------------------------------------------------------------------

TEST_F(Desktop, CtrlQQuitsAndACancelledQuitKeepsTheStartPageThatTheTreeBringsBack)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Changed");
    const auto windows = [&] { return main().window()->findChildren<QMdiSubWindow*>().size(); };
    const auto before = windows();
    ASSERT_EQ(before, 2) << "the start page and the run";

    for (const char* how : {"File Exit", "Ctrl+Q"}) {
        SCOPED_TRACE(how);
        prompt_->answers.push_back(2);  // Cancel at "save changes?"
        const std::size_t asked = prompt_->shown.size();
        if (how == std::string("Ctrl+Q"))
            press(Qt::Key_Q, Qt::ControlModifier);
        else
            chooseMenu(57665);
        ASSERT_EQ(prompt_->shown.size(), asked + 1);
        EXPECT_EQ(prompt_->shown.back().text, "Do you want to save the changes to Kepler?");
        EXPECT_TRUE(main().window()->isVisible());
        EXPECT_EQ(windows(), before) << "every window stays";
        EXPECT_NE(main().FindChildByCaption("Home"), nullptr) << "the start page stays";
        clickNode(tree().nodeByKey("ROOT"));
        ASSERT_NE(main().activeChild(), nullptr);
        EXPECT_EQ(main().activeChild()->Caption(), "Home") << "the tree's Start Page brings it to the front";
        clickNode(runNode(run, 0));
    }
    // Ctrl+Q and No: the program ends without saving.
    prompt_->answers.push_back(7);
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(main().unloaded());
    EXPECT_FALSE(main().window()->isVisible());
}

// Two changed runs, the second in front: a Ctrl+Q cancelled at the first
// run's question leaves the status bar and the title naming the run in
// front, whichever run was asked.
TEST_F(Desktop, ACancelledQuitLeavesTheStatusBarNamingTheRunInFront)
{
    start(sampleRun());
    ASSERT_NE(openThroughMenu(sampleRun("Polynomial.evx", "Polynomial.evx")), 0);
    const auto& records = nav()->TreeRuns().NewEnum();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) record->Run()->setAuthor("Changed");
    settle();
    const auto statusText = [&] { return main().commandBars()->statusBar().pane(0).text().toStdString(); };
    ASSERT_NE(main().activeChild(), nullptr);
    const std::string front = main().activeChild()->Caption();
    ASSERT_NE(statusText().find("Current Run: " + front + " - "), std::string::npos) << statusText();

    prompt_->answers.push_back(2);  // Cancel at the first "save changes?"
    const std::size_t asked = prompt_->shown.size();
    press(Qt::Key_Q, Qt::ControlModifier);
    settle();
    ASSERT_EQ(prompt_->shown.size(), asked + 1);
    EXPECT_TRUE(main().window()->isVisible());
    ASSERT_NE(main().activeChild(), nullptr);
    const std::string inFront = main().activeChild()->Caption();
    EXPECT_NE(statusText().find("Current Run: " + inFront + " - "), std::string::npos)
        << "in front: " << inFront << "; the status bar: " << statusText() << "; asked: " << prompt_->shown.back().text;
    EXPECT_EQ(main().window()->windowTitle().toStdString(), inFront + "* - Quillmar");
    qlmtest::screenshot(*main().window(), shotName("cancelled-quit-status"));

    // The same with the start page in front.
    clickNode(tree().nodeByKey("ROOT"));
    settle();
    ASSERT_EQ(main().activeChild()->Caption(), "Home");
    ASSERT_EQ(statusText(), "Start Page - 2 runs open");
    prompt_->answers.push_back(2);
    press(Qt::Key_Q, Qt::ControlModifier);
    settle();
    ASSERT_NE(main().activeChild(), nullptr);
    const std::string nowInFront = main().activeChild()->Caption();
    if (nowInFront == "Home")
        EXPECT_EQ(statusText(), "Start Page - 2 runs open") << "asked: " << prompt_->shown.back().text;
    else
        EXPECT_NE(statusText().find("Current Run: " + nowInFront + " - "), std::string::npos)
            << "in front: " << nowInFront << "; the status bar: " << statusText();
    qlmtest::screenshot(*main().window(), shotName("cancelled-quit-status-start-page"));

    // No at the first question (that run closes unsaved), Cancel at the second.
    clickNode(runNode(nav()->TreeRuns().NewEnum().back()->Run(), 0));
    settle();
    prompt_->answers.push_back(7);
    prompt_->answers.push_back(2);
    press(Qt::Key_Q, Qt::ControlModifier);
    settle();
    ASSERT_EQ(nav()->TreeRuns().NewEnum().size(), 1u) << "the run answered No closed";
    ASSERT_NE(main().activeChild(), nullptr);
    const std::string left = main().activeChild()->Caption();
    if (left == "Home")
        EXPECT_EQ(statusText(), "Start Page - 1 run open");
    else
        EXPECT_NE(statusText().find("Current Run: " + left + " - "), std::string::npos)
            << "in front: " << left << "; the status bar: " << statusText();
    qlmtest::screenshot(*main().window(), shotName("cancelled-quit-status-one-left"));
}

}  // namespace
}  // namespace wb
