// Command dispatch, menu states, action contexts, the lock and the hub
// requests of the main window.
#include "ShellFixture.h"

#include "qlmtest/Errors.h"

#include <QApplication>
#include <QDialog>
#include <QTextBrowser>

namespace shelltest {
namespace {

using ShellTestDocs::navigatorEvents;

class CommandTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(start());
    }
    CommandBars::Control& menu(std::int32_t id) { return *main().commandBars()->activeMenuBar()->findControl(id); }
    CommandBars::Control* tool(std::int32_t id) { return main().commandBars()->item(2).findControl(id); }
};

TEST_F(CommandTest, AnActionContextRunsFromTheHubRequest)
{
    auto args = request(-1008, "ProcessAction", "String", qlm::Variant("Run.Type.1"));
    EXPECT_TRUE(args->Handled());
    EXPECT_FALSE(menu(1138).visible());  // "2" hides: only 1 shows
    EXPECT_EQ(menu(1140).caption(), QStringLiteral("Open Run"));
    // A context without actions is run and changes nothing.
    EXPECT_TRUE(request(-1008, "ProcessAction", "String", qlm::Variant("NoSuchContext"))->Handled());
    // A key with an apostrophe is looked up as it stands.
    EXPECT_TRUE(request(-1008, "ProcessAction", "String", qlm::Variant("It's"))->Handled());
    EXPECT_EQ(menu(1096).caption(), QStringLiteral("Apostrophe"));
    EXPECT_EQ(main().busyCount(), 0);
}

TEST_F(CommandTest, AFailingActionStopsItsContextAndLeavesTheWindowUsable)
{
    auto args = request(-1008, "ProcessAction", "String", qlm::Variant("Bad"));
    EXPECT_FALSE(args->Handled());
    EXPECT_EQ(menu(57603).caption(), QStringLiteral("First"));
    EXPECT_EQ(tool(57603)->caption(), QStringLiteral("First"));  // every bar with the id
    EXPECT_EQ(main().busyCount(), 0);
    navigatorEvents().clear();
    main().commands().Execute(57603);
    EXPECT_THAT(navigatorEvents(), ::testing::Contains(57603));
}

TEST_F(CommandTest, NestedContextsApplyInOrderAndACycleIsRefused)
{
    // The inner context acts after the outer one's action before it and
    // before the outer one's next action: both set a caption the other sets.
    EXPECT_TRUE(request(-1008, "ProcessAction", "String", qlm::Variant("Outer"))->Handled());
    EXPECT_EQ(menu(57634).caption(), QStringLiteral("Inner"));
    EXPECT_EQ(menu(1096).caption(), QStringLiteral("After Inner"));
    EXPECT_TRUE(menu(57634).beginGroup());

    auto args = request(-1008, "ProcessAction", "String", qlm::Variant("Cycle.A"));
    EXPECT_TRUE(args->Handled());  // the outer context ran; the repeat was refused
    EXPECT_EQ(menu(1097).caption(), QStringLiteral("Cycled"));
    EXPECT_THAT(logMessages("ActionProcessor"), ::testing::Contains("Context Cycle.A reaches itself again; not run"));
    EXPECT_EQ(main().busyCount(), 0);
}

TEST_F(CommandTest, LockAllAndUnlockAreCounted)
{
    request(-1006, "LockAll");
    request(-1006, "LockAll");
    EXPECT_FALSE(menu(57601).enabled());
    EXPECT_FALSE(tool(57601)->enabled());
    request(-1007, "Unlock");
    // The other operation still runs: the window stays locked.
    EXPECT_FALSE(menu(57601).enabled());
    EXPECT_EQ(main().userInterfaceLocks(), 1);
    request(-1007, "Unlock");
    EXPECT_EQ(main().userInterfaceLocks(), 0);
    // Unlocked with the menu states, not with everything on.
    EXPECT_TRUE(menu(57601).enabled());
    EXPECT_TRUE(tool(57601)->enabled());
    EXPECT_FALSE(menu(57603).enabled());
    EXPECT_FALSE(tool(57603)->enabled());
    // An extra Unlock does not go below zero.
    request(-1007, "Unlock");
    request(-1006, "LockAll");
    EXPECT_FALSE(menu(57601).enabled());
    // While locked the main window refuses to close.
    EXPECT_FALSE(main().window()->close());
    request(-1007, "Unlock");
    EXPECT_TRUE(menu(57601).enabled());
}

TEST_F(CommandTest, TheLockEventsTellTheWorkspaceAndAreHandledOnce)
{
    navigatorEvents().clear();
    main().Locked(true);
    main().Locked(true);
    main().Locked(false);
    EXPECT_TRUE(main().isLocked());
    main().Locked(false);
    EXPECT_FALSE(main().isLocked());
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), -1005), 4);
    // One event delivered twice (hub and forward) is handled once.
    auto args = hub().CreateArgs(-1006, "LockAll");
    hub().SendEvent(sender_, args);
    main().Handle(sender_, args);
    EXPECT_EQ(main().userInterfaceLocks(), 1);
    request(-1007, "Unlock");
}

TEST_F(CommandTest, CommandsWhileBusyAreDroppedAndUnknownOnesReachTheHub)
{
    main().Busy(true);
    main().Busy(true);
    main().Busy(false);
    EXPECT_TRUE(main().Busy());
    navigatorEvents().clear();
    main().commands().Execute(57603);
    EXPECT_TRUE(navigatorEvents().empty());
    main().Busy(false);
    main().Busy(false);
    EXPECT_EQ(main().busyCount(), 0);
    main().commands().Execute(1079);
    EXPECT_THAT(navigatorEvents(), ::testing::Contains(1079));
}

TEST_F(CommandTest, CheckedMenusToggleAndAreStoredAndGroupsSelectOne)
{
    auto& statusEntry = menu(59393);
    ASSERT_TRUE(statusEntry.checked());
    main().commands().MainBar_Execute(statusEntry);
    EXPECT_FALSE(statusEntry.checked());
    EXPECT_FALSE(main().commandBars()->statusBar().visible());
    EXPECT_EQ(Shell::userSetting(QStringLiteral("CheckedMenus"), QStringLiteral("59393")), QStringLiteral("0"));
    main().commands().MainBar_Execute(statusEntry);
    EXPECT_TRUE(statusEntry.checked());
    EXPECT_TRUE(main().commandBars()->statusBar().visible());
    // "CheckOptionMenu" without a value always sets the mark.
    auto args = request(1140, "CheckOptionMenu");
    EXPECT_TRUE(args->Handled());
    EXPECT_TRUE(menu(1140).checked());
    EXPECT_FALSE(menu(1138).checked());
}

TEST_F(CommandTest, StatusTextsAndTheirDefaults)
{
    auto args = request(-1009, "1", {}, qlm::Variant("Selected Functions: 12"));
    EXPECT_TRUE(args->Handled());
    auto& status = main().commandBars()->statusBar();
    EXPECT_EQ(status.pane(1).text(), QStringLiteral("Selected Functions: 12"));
    request(-1009, "0", {}, qlm::Variant("DEFAULT"));
    EXPECT_EQ(status.pane(1).text(), QStringLiteral("Empty History"));
    // The pane id is the event name as a whole number.
    EXPECT_EQ(qlmtest::errorNumber([&] { request(-1009, "x", {}, qlm::Variant("text")); }), qlm::errc::TypeMismatch);
}

TEST_F(CommandTest, TheMessageBoxRequestAnswersInRetType)
{
    prompt_->answers = {7};
    auto args = request(-1010, {}, "36", qlm::Variant("Go on?"));
    EXPECT_EQ(args->RetType(), "7");
    EXPECT_FALSE(args->Handled());
    ASSERT_FALSE(prompt_->shown.empty());
    EXPECT_EQ(prompt_->shown.back().style, 36);
    EXPECT_EQ(qlmtest::errorNumber([&] { request(-1010, {}, "not a style", qlm::Variant("x")); }),
              qlm::errc::TypeMismatch);
}

TEST_F(CommandTest, HelpOpensOurOwnPageInAWindow)
{
    main().commands().Execute(1047);
    QDialog* help = main().window()->findChild<QDialog*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("gene expression programming")));
    help->close();
    QApplication::processEvents();
    // The logistic-regression help, whose page this data folder lacks, shows nothing.
    main().commands().Execute(1141);
    EXPECT_EQ(main().window()->findChild<QDialog*>(QStringLiteral("HelpWindow")), nullptr);
}

TEST_F(CommandTest, PrintAndCopyFollowTheDocumentsAnswers)
{
    main().commands().MainBar_InitCommandsPopup(*menu(1000).commandBar());
    EXPECT_FALSE(menu(57607).enabled());
    EXPECT_FALSE(menu(57634).enabled());
    EXPECT_EQ(menu(57607).caption(), QStringLiteral("&Print..."));
}

}  // namespace
}  // namespace shelltest
