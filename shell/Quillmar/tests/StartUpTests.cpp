// The start-up pipeline, the frame it builds and the log it writes.
#include "ShellFixture.h"

#include "Logger.h"

#include <QApplication>
#include <sys/stat.h>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QSettings>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>

namespace shelltest {
namespace {

using ::testing::ElementsAre;

TEST_F(ShellTest, StartUpRunsItsStepsInOrderWithTheirLogLines)
{
    ASSERT_TRUE(start());
    // The slash is added here because the expected paths below are made by plain string
    // concatenation.
    const std::string data = data_.string() + "/";
    const std::string state = state_.string() + "/";
    // ElementsAre wants exactly these lines in this order, so a new, missing or moved log line
    // under "Main" fails the test. Width and height are matched by their beginning only, so any
    // number passes.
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
    // The raw text pins what the split messages do not show: the " - " separators around the
    // context and the CR LF line ending.
    const std::string text = logText();
    EXPECT_NE(text.find(" - Main - Loaded MainForm\r\n"), std::string::npos);
}

TEST_F(ShellTest, StartUpShowsTheMainWindowWithItsFrameAndRemovesTheSplash)
{
    ASSERT_TRUE(start());
    // The splash window was loaded and is closed once the main window shows.
    bool splash = false;
    // The splash is looked up by its class name, and finding it is asserted as well; otherwise the
    // visibility check would pass without ever having run.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QString::fromLatin1(top->metaObject()->className()).contains(QLatin1String("frmSplash"))) {
            splash = true;
            EXPECT_FALSE(top->isVisible());
        }
    EXPECT_TRUE(splash);
    // Lets queued events run, so that the checks below see the window as it is once start-up has
    // settled.
    QApplication::processEvents();
    QWidget* window = main().widget();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar Test Workbench"));
    // The second look goes by object name instead of class name, and comes after the events were
    // handled.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top->objectName() == QLatin1String("frmSplash"));
    EXPECT_GT(main().hWnd(), 0);

    // Menus from the bar-definition file, with recent-file entries and Exit.
    auto* bars = main().commandBars();
    ASSERT_NE(bars->activeMenuBar(), nullptr);
    // Items count from 1, so item(count) below is the last entry of the menu.
    auto& file = *bars->activeMenuBar()->controls().item(1).commandBar();
    EXPECT_EQ(file.id(), 16777216);
    const int count = file.controls().count();
    EXPECT_EQ(file.controls().item(count).id(), 57665);
    EXPECT_EQ(file.controls().item(count).caption(), QStringLiteral("E&xit"));
    EXPECT_TRUE(file.controls().item(count).beginGroup());
    // Looks up the ids -9000 to -8997. The check after the loop wants -8996 to be absent, so there
    // are four entries and no fifth; they stay hidden in a start that opened no file.
    for (int i = 0; i < 4; ++i) {
        auto* entry = file.findControl(-9000 + i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->category(), QStringLiteral("MRU"));
        EXPECT_FALSE(entry->visible());
    }
    EXPECT_EQ(file.findControl(-8996), nullptr);
    EXPECT_EQ(bars->count(), 2);  // the menu bar and the toolbar
    EXPECT_EQ(bars->item(2).kind(), CommandBars::BarKind::ToolBar);
    // 4864 is 4096 + 512 + 256. Comparing with the mask itself needs all three bits set, where a
    // test for non-zero would accept one of them.
    EXPECT_EQ(bars->item(1).flags() & 4864, 4864);
    EXPECT_EQ(bars->activeMenuBar()->styleBits() & CommandBars::BarStyleGripper, 0);

    // States applied: Default leaves Close and Save off, New and Open on.
    for (auto* control : bars->findFirstInEachBar(57603)) EXPECT_FALSE(control->enabled());
    // The menu bar and the toolbar can each hold a control with the same id, so the state has to
    // reach the one in each bar.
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
    EXPECT_EQ(main().documents().Types().Count(), 2);
}

// No window of the program is shown (the test runner's own are none).
bool anyWindowShown()
{
    // Asks Qt for the top-level widgets instead of going through Services, so a window that no
    // service points to is noticed too.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) return true;
    return false;
}

TEST_F(ShellTest, AConfigurationThatCannotBeLoadedEndsTheProgramAfterOneMessage)
{
    struct Case {
        const char* name;
        bool dataFolder;
        const char* config;   // null: no file
        const char* message;  // what the one message says before the path
    };
    // The first case lacks the folder as well as the file, the second only the file; both must
    // give the same message. The last is well-formed XML with the wrong root element and gets a
    // different one.
    const Case cases[] = {
        {"no data folder", false, nullptr, "Error loading config file: "},
        {"no configuration file", true, nullptr, "Error loading config file: "},
        {"not XML", true, "<configuration><appSettings><add key=\"App.Title\" value=\"x\"/>",
         "Error loading config file: "},
        {"not a configuration", true, "<settings/>", "Invalid configuration: ConfigurationSettings - The file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path folder = data_;
        // This folder is never created, so the path in the message is built from a place that does
        // not exist.
        if (!c.dataFolder) folder = dir_.path() / "no-such-folder";
        ::setenv("QUILLMAR_DATA_DIR", folder.c_str(), 1);
        // Drops the file an earlier case wrote. Removing a file that is not there is no error, so
        // the first case passes here too.
        fs::remove(data_ / "App.config");
        if (c.config) qlmtest::writeFile(data_ / "App.config", c.config);
        // The cases share one prompt_, and the count of one message below holds only if each case
        // begins with an empty list.
        prompt_->shown.clear();

        // startAsItIs returns an exit code, so failure is non-zero here, whereas start() reports
        // it as false.
        EXPECT_NE(startAsItIs(), 0);
        // ASSERT and not EXPECT, because the next lines read shown[0], which must exist.
        ASSERT_EQ(prompt_->shown.size(), 1u);
        // With a start position of 0, rfind can match only at the very beginning, so a result of 0
        // means "starts with" and a mismatch gives npos. The rest of the message, after the path,
        // is left open.
        EXPECT_EQ(prompt_->shown[0].text.rfind(c.message + (folder / "App.config").string(), 0), 0u)
            << prompt_->shown[0].text;
        // The title is the program's own name, not App.Title: the broken file of the third case
        // sets that to "x", and it must not be used.
        EXPECT_EQ(prompt_->shown[0].title, "Quillmar");
        EXPECT_EQ(Shell::Services::instance().mainForm, nullptr);
        EXPECT_FALSE(anyWindowShown());
        // Called after a failed start as well, so that the next case begins from a program that
        // was shut down.
        Shell::MainModule::Shutdown();
    }
}

TEST_F(ShellTest, AnInvalidConfigurationEndsTheProgramWithItsReason)
{
    ConfigParts parts;
    parts.extraSettings = R"(<add key="mru.maxitems" value="9"/>)";  // a key twice, in another case
    EXPECT_FALSE(start(parts));
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].style, 16);  // the critical icon, OK only
    EXPECT_EQ(prompt_->shown[0].title, "Quillmar");
    EXPECT_EQ(prompt_->shown[0].text.rfind("Invalid configuration: ConfigurationSettings - ", 0), 0u)
        << prompt_->shown[0].text;
    EXPECT_NE(prompt_->shown[0].text.find("\"mru.maxitems\" is given more than once"), std::string::npos)
        << prompt_->shown[0].text;
    EXPECT_EQ(Shell::Services::instance().mainForm, nullptr);
    // The hub is missing as well as the main form, so the start ended before either was put into
    // Services.
    EXPECT_EQ(Shell::Services::instance().hub, nullptr);
    EXPECT_FALSE(anyWindowShown());
}

TEST_F(ShellTest, WithoutErrorHandlerOrSplashStartUpGoesOnQuietly)
{
    ConfigParts parts;
    parts.errorHandler = "";
    parts.splash = "";
    ASSERT_TRUE(start(parts));
    EXPECT_EQ(Shell::Services::instance().errorHandler, nullptr);
    // A full start writes four "Main" lines that mention ErrorHandler; without a configured
    // handler there must be none, not even one reporting its absence.
    for (const auto& line : logMessages("Main")) EXPECT_EQ(line.find("ErrorHandler"), std::string::npos);
    EXPECT_TRUE(prompt_->shown.empty());
}

TEST(CommandLine, TheFirstArgumentIsThePathAndOptionsAreKnownOrRefused)
{
    using Shell::MainModule::CommandLine;
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string path;
        std::vector<std::string> ignored;
        std::string error;
    };
    // The first word that is no option becomes the path and later ones are ignored. Only the first
    // unknown option is named in the error: "--bogus" and not "-x". After "--" everything is a
    // plain word, so "--help" is then a path, and a single "-" is a path too.
    const Case cases[] = {
        {{}, Action::Start, "", {}, ""},
        {{"run one.evx"}, Action::Start, "run one.evx", {}, ""},  // blanks belong to the one path
        {{"a.evx", "b.evx", "c.evx"}, Action::Start, "a.evx", {"b.evx", "c.evx"}, ""},
        {{"--help"}, Action::Help, "", {}, ""},
        {{"a.evx", "-h"}, Action::Help, "a.evx", {}, ""},
        {{"--version", "a.evx"}, Action::Version, "", {}, ""},
        {{"--bogus", "--help"}, Action::Help, "", {}, ""},  // help wins wherever it stands
        {{"--bogus", "a.evx", "-x"}, Action::Error, "a.evx", {}, "unknown option --bogus"},
        {{"--", "--help", "b.evx"}, Action::Start, "--help", {"b.evx"}, ""},
        {{"-"}, Action::Start, "-", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CommandLine line = Shell::MainModule::ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        // For help and version only the action counts, so the path, ignored and error columns of
        // those rows are not compared.
        if (c.action == Action::Help || c.action == Action::Version) continue;
        EXPECT_EQ(line.path, c.path);
        EXPECT_EQ(line.ignored, c.ignored);
        EXPECT_EQ(line.error, c.error);
    }
}

// The program itself, as a person starts it from a terminal.
struct ProgramRun {
    // Stays -1 when the program had to be killed or crashed, which matches none of the exit codes
    // the tests expect.
    int exitCode = -1;
    std::string out, err;
};

ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // The program is looked for next to the test executable, so both have to be built into the
    // same folder.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quillmar"), arguments);
    ProgramRun run;
    // This is false after 30 seconds, and also when the program could not be started at all.
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while it
        // still runs.
        process.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    // After a crash exitCode() has no meaning, so the exit status is looked at first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithoutADisplay)
{
    // No display at all: the program must answer before it would need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The xcb platform cannot start without a display. An exit code of 0 therefore shows that the
    // answer came before Qt's graphical part was set up.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    const ProgramRun help = runProgram({QStringLiteral("--help")}, environment);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: Quillmar [OPTION]... [RUN-FILE]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    // The option stands after a file name here, and still wins over opening that file.
    const ProgramRun version = runProgram({QStringLiteral("some.evx"), QStringLiteral("--version")}, environment);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // The macro is a string literal that joins its neighbours at compile time. The whole output is
    // compared, so nothing else may be printed.
    EXPECT_EQ(version.out, "Quillmar " QUILLMAR_VERSION "\n");

    // An option the program does not know ends it with the usage, before
    // any window (here under the offscreen platform, so Qt could start).
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // With this folder a program that went past the bad option would stop at loading its
    // configuration, with another message than the one checked below.
    environment.insert(QStringLiteral("QUILLMAR_DATA_DIR"), QStringLiteral("/nonexistent-quillmar-data"));
    const ProgramRun bogus = runProgram({QStringLiteral("--bogus")}, environment);
    // Exit code 2 tells a wrong command line from a successful run, and the usage goes to standard
    // error here while --help prints it to standard output.
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_EQ(bogus.err.rfind("Quillmar: unknown option --bogus\nUsage: Quillmar", 0), 0u) << bogus.err;
    EXPECT_EQ(bogus.out, "");
}

TEST_F(ShellTest, TheCommandLineOpensTheFirstFileAndReportsTheOthers)
{
    const std::string first = makeFile("first.txt", "from the command line");
    const std::string second = makeFile("second.txt", "not opened");
    // Filled in by hand, so this covers what start-up does with a parsed line, apart from the
    // parsing itself.
    Shell::MainModule::CommandLine line;
    line.path = first;
    line.ignored = {second};
    ::testing::internal::CaptureStderr();
    // The result is kept and asserted only after the captured text is fetched: an ASSERT that
    // failed in between would leave the test with the capture still on.
    const bool started = start({}, line);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    // Both files exist, so a count of 1 shows that the second was left out on purpose and not
    // because it could not be found.
    ASSERT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_EQ(main().documents().Documents().items()[0]->Path(), first);
    EXPECT_NE(err.find("only one run file opens from the command line; ignoring \"" + second + "\""),
              std::string::npos)
        << err;
    EXPECT_THAT(logMessages("Main"), ::testing::Contains("Command line: ignored " + second));
    // The ignored file is reported on standard error and in the log only; it must not hold up the
    // start with a message box.
    EXPECT_TRUE(prompt_->shown.empty());
}

TEST_F(ShellTest, ACommandLinePathThatNamesNoFileGetsTheNotFoundMessage)
{
    struct Case {
        const char* name;
        std::string path;
        std::string shown;  // the path as the message names it
    };
    const std::string missing = (docs_ / "missing.evx").string();
    // A relative path is resolved against the current folder before it is named: with /work as
    // that folder, the message says /work/no/such/run.evx.
    const Case cases[] = {
        {"missing file", missing, missing},
        {"relative, from the current folder", "no/such/run.evx", (fs::current_path() / "no/such/run.evx").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt_->shown.clear();
        // A path that cannot be opened does not end the program: start-up succeeds, shows one
        // message and leaves the workbench empty.
        ASSERT_TRUE(start({}, c.path));
        EXPECT_EQ(main().documents().Documents().Count(), 0);
        ASSERT_EQ(prompt_->shown.size(), 1u);
        // 64 is the information icon with OK only, unlike the 16 of a configuration that ends the
        // program.
        EXPECT_EQ(prompt_->shown[0].style, 64);
        EXPECT_EQ(prompt_->shown[0].text.rfind("The file " + c.shown + " could not be found.", 0), 0u)
            << prompt_->shown[0].text;
        EXPECT_THAT(ShellTestDocs::navigatorEvents(), ::testing::Not(::testing::Contains(57601)));
        // The loop starts the program again, so each pass shuts it down and then resets the
        // logger.
        Shell::MainModule::Shutdown();
        Shell::Logger::Reset();
    }
}

TEST_F(ShellTest, ACommandLinePathThatIsNoRegularFileSaysWhatItIsAndIsNotRead)
{
    // A folder or a named pipe (which a reader would wait on for ever) named
    // as the run to open: the user hears what it is, nothing is opened.
    fs::create_directories(docs_ / "folder.evx");
    const std::string pipe = (docs_ / "pipe.evx").string();
    // Nobody writes to this pipe, so opening it for reading in the ordinary way would block the
    // start.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {(docs_ / "folder.evx").string(), "a folder"},
        {pipe, "a named pipe"},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        prompt_->shown.clear();
        {
            // The inner braces end the guard right after the start, so its five seconds cover the
            // start alone and not the checks that follow.
            qlmtest::HangWatchdog guard(std::chrono::seconds(5), "starting on " + path);
            ASSERT_TRUE(start({}, path));
        }
        EXPECT_EQ(main().documents().Documents().Count(), 0);
        ASSERT_EQ(prompt_->shown.size(), 1u);
        EXPECT_EQ(prompt_->shown[0].style, 64);
        // The whole text is compared, so the kind must be named exactly and nothing may follow.
        EXPECT_EQ(prompt_->shown[0].text,
                  "The file " + path + " is " + kind + ", not a regular file: only a regular file can be opened.");
        EXPECT_THAT(ShellTestDocs::navigatorEvents(), ::testing::Not(::testing::Contains(57601)));
        Shell::MainModule::Shutdown();
        Shell::Logger::Reset();
    }
}

TEST_F(ShellTest, TheStartRemovesWhatKilledSessionsLeftAndNothingElse)
{
    qlmtest::TempDir temp;
    // Set before the first start, so that both sessions keep their temporary files in this private
    // folder and the made-up dead session lies where the second one looks.
    setenv("TMPDIR", temp.path().c_str(), 1);
    ASSERT_TRUE(start());
    const std::string recent = makeFile("a.txt", "alpha");
    // Opened through the program so that the file is among its recent files at the next start.
    ASSERT_GT(open(recent), 0);
    Shell::MainModule::Shutdown();
    Shell::Logger::Reset();
    // A copy back over the recent file killed midway, and a session killed
    // with a working copy open (its lock file there, held by nobody).
    const std::string leftover = (docs_ / ".a.txt.Xy12Zq").string();
    // One character short of the name above: "Xy12Z" has five where "Xy12Zq" has six. A clean-up
    // that matched the beginning of the name alone would delete this file too.
    const std::string notOurs = (docs_ / ".a.txt.Xy12Z").string();
    qlmtest::writeFile(leftover, "half a copy");
    qlmtest::writeFile(notOurs, "someone else's");
    // The folder is kept per user: for user id 1000 this is quillmar-1000/session-dead01 below the
    // temporary folder.
    const fs::path dead = temp.path() / ("quillmar-" + std::to_string(::getuid())) / "session-dead01";
    fs::create_directories(dead);
    qlmtest::writeFile(dead / "lock", "");
    qlmtest::writeFile(dead / "runAbCdEf.evx", "a working copy");

    ASSERT_TRUE(start());
    EXPECT_FALSE(fs::exists(leftover));
    // This file and the recent one must survive, which shows that the clean-up does not sweep the
    // documents folder as a whole.
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_FALSE(fs::exists(dead));
    Shell::MainModule::Shutdown();
    Shell::Logger::Reset();
    // The variable belongs to the process and would otherwise carry over into the tests that run
    // after this one.
    unsetenv("TMPDIR");
}

TEST_F(ShellTest, PlacementIsStoredAtExitAndAPropertyTheWindowLacksDoesNotKeepWindowsOpen)
{
    ConfigParts parts;
    // Added after the five real properties, so the window is asked for one it does not have while
    // the others must still be stored.
    parts.placement += R"(<add key="6" value="NoSuchProperty"/>)";
    ASSERT_TRUE(start(parts));
    const std::int32_t handle = open(makeFile("a.txt", "alpha"));
    ASSERT_GT(handle, 0);
    // A QPointer turns null when its widget is destroyed, so the check after the shutdown never
    // touches a dead object.
    QPointer<QWidget> child = main().FindChildByHandle(handle)->window();
    // The first start opens maximised; the window has to be in its normal state for the geometry
    // set next to be the one that is stored.
    main().window()->setWindowState(Qt::WindowNoState);
    // Left, width and height are all out of range: -50 is expected back as 0, 200 as 400 and 150
    // as 300.
    main().window()->setGeometry(-50, 40, 200, 150);
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(child.isNull());  // disposed and unloaded all the same
    // Opens the program's own store from outside; the second name is the configured App.Title.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                       QStringLiteral("QuillmarShellTest"));
    settings.beginGroup(QStringLiteral("MainForm.Properties"));
    EXPECT_EQ(settings.value(QStringLiteral("Left")).toString(), QStringLiteral("0"));
    EXPECT_EQ(settings.value(QStringLiteral("Width")).toString(), QStringLiteral("400"));   // raised to the minimum
    EXPECT_EQ(settings.value(QStringLiteral("Height")).toString(), QStringLiteral("300"));
    EXPECT_EQ(settings.value(QStringLiteral("WindowState")).toString(), QStringLiteral("0"));
    EXPECT_FALSE(settings.contains(QStringLiteral("NoSuchProperty")));
    // Left open, the group would be put before the next key, which lies outside it.
    settings.endGroup();
    // A missing key reads as an empty string, so a difference from one shows that the bar's layout
    // was stored.
    EXPECT_NE(settings.value(QStringLiteral("Controls.State/MainBar")).toString(), QString());

    // The next start puts the window back where it was stored.
    Shell::Logger::Reset();
    ASSERT_TRUE(start(parts));
    EXPECT_FALSE(main().window()->isMaximized());
    // The restored width is the corrected 400 and not the 200 that was set, so the limit was
    // applied before storing and not only on reading.
    EXPECT_EQ(main().window()->geometry().width(), 400);
}

TEST_F(ShellTest, ADocumentTypeLoadedAtStartUpOpensItsWindowEvenWhenItsControlIsTakenAlready)
{
    ConfigParts parts;
    // Names a control that a configured document type already uses, along with a new menu id, and
    // asks to be loaded at start-up.
    parts.extraDocuments = R"(<Document order="2">
        <add key="Name" value="Scratch"/><add key="Control" value="ShellTestDocs.Document"/>
        <add key="MenuNew.Id" value="1200"/><add key="LoaderClass" value="NEW"/>
        <add key="InitMethod" value=""/><add key="Extension" value="tmp"/>
        <add key="CanClose" value="TRUE"/><add key="LoadAtStartup" value="True"/>
      </Document>)";
    ASSERT_TRUE(start(parts));
    // The count is still the 2 of the plain configuration, and menu id 1200 finds nothing: the
    // type was not added, yet its window opens.
    EXPECT_EQ(main().documents().Types().Count(), 2);
    EXPECT_EQ(main().documents().Types().GetByMenuNewId(1200), nullptr);
    ASSERT_EQ(main().ChildForms().size(), 1u);
    EXPECT_EQ(main().ChildForms()[0]->Caption(), "Scratch");
    EXPECT_EQ(main().documents().Documents().Count(), 0);  // a window, not an open file
}

TEST_F(ShellTest, AStoredCheckMarkWinsOverTheConfiguredOne)
{
    ASSERT_TRUE(start());
    auto* entry = main().commandBars()->activeMenuBar()->findControl(59393);
    // The entry starts checked by configuration, so running its command once clears the mark.
    main().commands().MainBar_Execute(*entry);
    EXPECT_FALSE(entry->checked());
    Shell::MainModule::Shutdown();
    Shell::Logger::Reset();
    ASSERT_TRUE(start());
    // The second start uses the same configuration, which would check the entry again if the
    // stored state did not win.
    EXPECT_FALSE(main().commandBars()->activeMenuBar()->findControl(59393)->checked());
}

TEST_F(ShellTest, TheFirstStartOpensMaximised)
{
    ASSERT_TRUE(start());
    // The state is a set of flags, so the maximised bit is tested alone and others may be set
    // beside it.
    EXPECT_TRUE(main().window()->windowState() & Qt::WindowMaximized);
}

TEST_F(ShellTest, ScreenshotOfTheWorkbench)
{
    ASSERT_TRUE(start());
    // Leaves the maximised state first, so that the fixed size on the next line takes effect and
    // pictures do not depend on the screen.
    main().window()->setWindowState(Qt::WindowNoState);
    main().window()->resize(1100, 700);
    open(makeFile("Sample run.txt", "x1;x2;y\n1;2;3\n4;5;6\n"));
    request(-1009, "0", {}, qlm::Variant("Current Run: Sample run"));
    // Handles pending layout and paint events, so that the picture shows the opened document and
    // the new text.
    QApplication::processEvents();
    const auto path = qlmtest::screenshot(*main().window(), "shell-main-window");
    // Only the existence of the picture is checked; its content is for a person to look at.
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace shelltest
