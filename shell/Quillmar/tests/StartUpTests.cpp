// The start-up pipeline, the frame it builds and the log it writes.
#include "ShellFixture.h"

#include "Logger.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace shelltest {
namespace {

using ::testing::ElementsAre;

TEST_F(ShellTest, StartUpRunsItsStepsInOrderWithTheirLogLines)
{
    ASSERT_TRUE(start());
    const std::string data = data_.string() + "/";
    const std::string state = state_.string() + "/";
    EXPECT_THAT(logMessages("Main"),
                ElementsAre("App.Title set to: QuillmarShellTest", "Resources initialized with : en-us",
                            "StateManager initialized.", "ErrorHandler initialized with: ShellTestDocs.ErrorHandler",
                            "ErrorHandler ErrorListPath: " + data + "en-us.errors.xml",
                            "ErrorHandler MessageTitle: QuillmarShellTest",
                            "ErrorHandler LogPath: " + state + "ErrorLog.txt", "Loaded MainForm",
                            "Applied state Default", "BaseParent.Icon: " + data + "Quillmar.ico",
                            "BaseParent.Caption: Quillmar Test Workbench",
                            ::testing::StartsWith("BaseParent.Width: "), ::testing::StartsWith("BaseParent.Height: "),
                            "Show BaseParent"));
    // "LogPath" AppPath in any letter case: the program's name in the log folder.
    EXPECT_EQ(Shell::Logger::CurrentPath(), state + "Quillmar_tests.log");
    // The navigator pane is an event sink: it went through the set-up.
    EXPECT_THAT(logMessages("Pipeline"), ::testing::Contains("Subscribe to Hub"));
    const std::string text = logText();
    EXPECT_NE(text.find(" - Main - Loaded MainForm\r\n"), std::string::npos);
}

TEST_F(ShellTest, StartUpShowsTheMainWindowWithItsFrameAndRemovesTheSplash)
{
    ASSERT_TRUE(start());
    // The splash window was loaded and is closed once the main window shows.
    bool splash = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QString::fromLatin1(top->metaObject()->className()).contains(QLatin1String("frmSplash"))) {
            splash = true;
            EXPECT_FALSE(top->isVisible());
        }
    EXPECT_TRUE(splash);
    QApplication::processEvents();
    QWidget* window = main().widget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar Test Workbench"));
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->objectName() == QLatin1String("frmSplash"));
    EXPECT_GT(main().hWnd(), 0);

    // Menus from the bar-definition file, with recent-file entries and Exit.
    auto* bars = main().commandBars();
    ASSERT_NE(bars->activeMenuBar(), nullptr);
    auto& file = *bars->activeMenuBar()->controls().item(1).commandBar();
    EXPECT_EQ(file.id(), 16777216);
    const int count = file.controls().count();
    EXPECT_EQ(file.controls().item(count).id(), 57665);
    EXPECT_EQ(file.controls().item(count).caption(), QStringLiteral("E&xit"));
    EXPECT_TRUE(file.controls().item(count).beginGroup());
    for (int i = 0; i < 4; ++i) {
        auto* entry = file.findControl(-9000 + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->category(), QStringLiteral("MRU"));
        EXPECT_FALSE(entry->visible());
    }
    EXPECT_EQ(file.findControl(-8996), nullptr);
    EXPECT_EQ(bars->count(), 2);  // the menu bar and the toolbar
    EXPECT_EQ(bars->item(2).kind(), CommandBars::BarKind::ToolBar);
    EXPECT_EQ(bars->item(1).flags() & 4864, 4864);
    EXPECT_EQ(bars->activeMenuBar()->styleBits() & CommandBars::BarStyleGripper, 0);

    // States applied: Default leaves Close and Save off, New and Open on.
    for (auto* control : bars->findFirstInEachBar(57603)) EXPECT_FALSE(control->enabled());
    for (auto* control : bars->findFirstInEachBar(57600)) EXPECT_TRUE(control->enabled());
    // The load-time action context renamed Save As; the check mark and the group.
    EXPECT_EQ(bars->activeMenuBar()->findControl(57604)->caption(), QStringLiteral("Save Run &As..."));
    EXPECT_TRUE(bars->activeMenuBar()->findControl(59393)->checked());
    EXPECT_TRUE(bars->activeMenuBar()->findControl(1138)->checked());
    EXPECT_FALSE(bars->activeMenuBar()->findControl(1140)->checked());

    // Status bar panes: configured texts; -1 width and style keep defaults.
    auto& status = bars->statusBar();
    EXPECT_TRUE(status.visible());
    EXPECT_EQ(status.idleText(), QStringLiteral("Ready"));
    EXPECT_EQ(status.pane(0).text(), QStringLiteral("No run open"));
    EXPECT_EQ(status.pane(0).width(), 220);
    EXPECT_EQ(status.pane(1).text(), QStringLiteral("Empty History"));
    EXPECT_EQ(status.pane(1).width(), 0);

    // Docking panes: the navigator and a second pane next to it.
    ASSERT_EQ(main().Panes().size(), 2u);
    EXPECT_EQ(main().Panes()[0].pane->title(), QStringLiteral("Runs"));
    EXPECT_EQ(main().Panes()[1].pane->title(), QStringLiteral("Properties"));
    EXPECT_TRUE(main().Panes()[0].pane->window() != nullptr);
    EXPECT_EQ(main().Types().Count(), 2);
}

TEST_F(ShellTest, AConfigurationThatCannotBeLoadedLeavesAWindowWithoutSettings)
{
    auto& s = Shell::Services::instance();
    s.prompt = prompt_;
    s.dialogs = dialogs_;
    // No App.config at all.
    ASSERT_EQ(Shell::MainModule::Main({}), 0);
    EXPECT_TRUE(prompt_->showed("Error loading config file: "));
    EXPECT_TRUE(s.applicationTitle.empty());
    EXPECT_EQ(s.errorHandler, nullptr);
    EXPECT_TRUE(main().widget()->isVisible());
}

TEST_F(ShellTest, WithoutErrorHandlerOrSplashStartUpGoesOnQuietly)
{
    ConfigParts parts;
    parts.errorHandler = "";
    parts.splash = "";
    ASSERT_TRUE(start(parts));
    EXPECT_EQ(Shell::Services::instance().errorHandler, nullptr);
    for (const auto& line : logMessages("Main")) EXPECT_EQ(line.find("ErrorHandler"), std::string::npos);
    EXPECT_TRUE(prompt_->shown.empty());
}

TEST_F(ShellTest, TheCommandLineOpensAnExistingFileAndIgnoresAMissingOne)
{
    const std::string path = makeFile("cmd.txt", "from the command line");
    ASSERT_TRUE(start({}, path));
    ASSERT_EQ(main().Documents().Count(), 1);
    EXPECT_EQ(main().Documents().items()[0]->Path(), path);
    Shell::MainModule::Shutdown();
    Shell::Logger::Reset();
    ASSERT_TRUE(start({}, (docs_ / "missing.txt").string()));
    EXPECT_EQ(main().Documents().Count(), 0);
    EXPECT_TRUE(prompt_->shown.empty());
}

TEST_F(ShellTest, PlacementIsStoredAtExitAndAPropertyTheWindowLacksDoesNotKeepWindowsOpen)
{
    ConfigParts parts;
    parts.placement += R"(<add key="6" value="NoSuchProperty"/>)";
    ASSERT_TRUE(start(parts));
    const std::int32_t handle = open(makeFile("a.txt", "alpha"));
    ASSERT_GT(handle, 0);
    QPointer<QWidget> child = main().FindChildByHandle(handle)->window();
    main().window()->setWindowState(Qt::WindowNoState);
    main().window()->setGeometry(-50, 40, 200, 150);
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(child.isNull());  // disposed and unloaded all the same
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                       QStringLiteral("QuillmarShellTest"));
    settings.beginGroup(QStringLiteral("MainForm.Properties"));
    EXPECT_EQ(settings.value(QStringLiteral("Left")).toString(), QStringLiteral("0"));
    EXPECT_EQ(settings.value(QStringLiteral("Width")).toString(), QStringLiteral("400"));   // raised to the minimum
    EXPECT_EQ(settings.value(QStringLiteral("Height")).toString(), QStringLiteral("300"));
    EXPECT_EQ(settings.value(QStringLiteral("WindowState")).toString(), QStringLiteral("0"));
    EXPECT_FALSE(settings.contains(QStringLiteral("NoSuchProperty")));
    settings.endGroup();
    EXPECT_NE(settings.value(QStringLiteral("Controls.State/MainBar")).toString(), QString());

    // The next start puts the window back where it was stored.
    Shell::Logger::Reset();
    ASSERT_TRUE(start(parts));
    EXPECT_FALSE(main().window()->isMaximized());
    EXPECT_EQ(main().window()->geometry().width(), 400);
}

TEST_F(ShellTest, ADocumentTypeLoadedAtStartUpOpensItsWindowEvenWhenItsControlIsTakenAlready)
{
    ConfigParts parts;
    parts.extraDocuments = R"(<Document order="2">
        <add key="Name" value="Scratch"/><add key="Control" value="ShellTestDocs.Document"/>
        <add key="MenuNew.Id" value="1200"/><add key="LoaderClass" value="NEW"/>
        <add key="InitMethod" value=""/><add key="Extension" value="tmp"/>
        <add key="CanClose" value="TRUE"/><add key="LoadAtStartup" value="True"/>
      </Document>)";
    ASSERT_TRUE(start(parts));
    EXPECT_EQ(main().Types().Count(), 2);
    EXPECT_EQ(main().Types().GetByMenuNewId(1200), nullptr);
    ASSERT_EQ(main().ChildForms().size(), 1u);
    EXPECT_EQ(main().ChildForms()[0]->Caption(), "Scratch");
    EXPECT_EQ(main().Documents().Count(), 0);  // a window, not an open file
}

TEST_F(ShellTest, AStoredCheckMarkWinsOverTheConfiguredOne)
{
    ASSERT_TRUE(start());
    auto* entry = main().commandBars()->activeMenuBar()->findControl(59393);
    main().MainBar_Execute(*entry);
    EXPECT_FALSE(entry->checked());
    Shell::MainModule::Shutdown();
    Shell::Logger::Reset();
    ASSERT_TRUE(start());
    EXPECT_FALSE(main().commandBars()->activeMenuBar()->findControl(59393)->checked());
}

TEST_F(ShellTest, TheFirstStartOpensMaximised)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(main().window()->windowState() & Qt::WindowMaximized);
}

TEST_F(ShellTest, ScreenshotOfTheWorkbench)
{
    ASSERT_TRUE(start());
    main().window()->setWindowState(Qt::WindowNoState);
    main().window()->resize(1100, 700);
    open(makeFile("Sample run.txt", "x1;x2;y\n1;2;3\n4;5;6\n"));
    request(-1009, "0", {}, qlm::Variant("Current Run: Sample run"));
    QApplication::processEvents();
    const auto path = qlmtest::screenshot(*main().window(), "shell-main-window");
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace shelltest
