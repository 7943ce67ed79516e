/*
 * Runs the shell for a test inside a temporary folder, with recorded prompts and dialogs in place
 * of real ones. SetUp lays out the folders, points the environment at them and clears state left
 * by earlier runs; start() then writes a configuration made by testConfig and calls Main, and
 * TearDown shuts the program down before it takes the environment back. The remaining helpers need
 * a started program: they open documents, send requests through the hub and look up records. The
 * log readers take their path from the logger, so they work on whatever log is current.
 */
#include "ShellFixture.h"

#include "Logger.h"

#include <QApplication>
#include <QSettings>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace shelltest {

// Builds the configuration from fixed text with the given parts spliced in. The parts are not
// escaped, so each must already be valid XML for its place: extraSettings goes inside appSettings,
// extraDocuments inside Documents, and splash and errorHandler into attribute values.
std::string testConfig(const ConfigParts& parts)
{
    // Tests rely on details of this text. LogSwitch looks for the Log line letter for letter.
    // Among the contexts, Bad mixes an unknown action and an id that is no number with good
    // entries, Outer runs Inner between its own actions, Cycle.A and Cycle.B call each other, and
    // one key holds an apostrophe. In StateSettings, FileOpen and ModelReady list only some of the
    // ids that Default sets.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <appSettings>
    <add key="App.Title" value="QuillmarShellTest"/>
    <add key="SplashForm.Class" value=")" + parts.splash + R"("/>
    <add key="Resources.Language" value="en-us"/>
    <add key="App.ErrorHandler" value=")" + parts.errorHandler + R"("/>
    <add key="ErrorHandler.Language" value="en-us"/>
    <add key="MRU.MaxItems" value="4"/>
    <add key="Log" value="1"/>
    <add key="LogPath" value="appPATH"/>
    <add key="MainForm.Caption" value="Quillmar Test Workbench"/>
    <add key="MainForm.Icon" value="Quillmar.ico"/>
    <add key="MainForm.MinHeight" value="300"/>
    <add key="MainForm.MinWith" value="400"/>
    <add key="MainBar.LoadDesignerBars" value="MainBar.xml"/>
    <add key="MainBar.DefaultVisualTheme" value="0"/>
    <add key="MainBar.MDIControlBox" value="hide"/>
    <add key="MainBar.ActiveMenuBar.Dock" value="false"/>
    <add key="Workspace.Appearance" value="0"/>
    <add key="Workspace.Color" value="0"/>
    <add key="Workspace.BoldSelected" value="TRUE"/>
    <add key="Workspace.DisableLunaColors" value="FALSE"/>
    <add key="Workspace.OneNoteColors" value="FALSE"/>
    <add key="Workspace.ShowIcons" value="TRUE"/>
    <add key="Menu.Check.Quantity" value="1"/>
    <add key="Menu.Check.Index.1" value="59393"/>
    <add key="Menu.Check.Value.1" value="1"/>
    <add key="Menu.Groups.Quantity" value="1"/>
    <add key="Menu.Group.ID.1" value="7"/>
    <add key="Menu.Group.7.Quantity" value="2"/>
    <add key="Menu.Group.7.Default" value="1"/>
    <add key="Menu.Group.7.Index.1" value="1138"/>
    <add key="Menu.Group.7.Index.2" value="1140"/>
    <add key="DockingPaneManager.DefaultVisualTheme" value="0"/>
    <add key="FileOpen.Filter" value="*.txt"/>
    <add key="FileOpen.Pattern" value="Texts (*.txt)|*.txt|All files|*"/>
    <add key="MRU.MaxPathBeforeCompaction" value="30"/>
    <add key="App.About" value=""/>
    <add key="App.HelpFile" value="help/index.html"/>
    <add key="App.Help.ShellPath" value="help/index.html"/>
    <add key="App.Help.LogisticRegression" value="help/logistic.html"/>
)" + parts.extraSettings + R"(
  </appSettings>
  <MainForm>
    <Settings>)" + parts.placement + R"(</Settings>
    <Documents>
      <Document order="0">
        <add key="Name" value="Text"/><add key="Control" value="ShellTestDocs.Document"/>
        <add key="MenuNew.Id" value="57600"/><add key="LoaderClass" value="ShellTestDocs.Creator"/>
        <add key="InitMethod" value=""/><add key="Extension" value="txt"/>
        <add key="CanClose" value="true"/><add key="LoadAtStartup" value="FALSE"/>
      </Document>
      <Document order="1">
        <add key="Name" value="Start Page"/><add key="Control" value="ShellTestDocs.StartPage"/>
        <add key="MenuNew.Id" value="0"/><add key="LoaderClass" value="new"/>
        <add key="InitMethod" value=""/><add key="Extension" value="home"/>
        <add key="CanClose" value="1"/><add key="LoadAtStartup" value="FALSE"/>
      </Document>
)" + parts.extraDocuments + R"(
    </Documents>
    <StatusBar>
      <add key="IdleText" value="Ready"/>
      <add key="Visible" value="True"/>
      <Panes>
        <Pane order="0"><add key="Id" value="0"/><add key="Width" value="220"/><add key="Style" value="0"/><add key="Text" value="No run open"/></Pane>
        <Pane order="1"><add key="Id" value="1"/><add key="Width" value="-1"/><add key="Style" value="-1"/><add key="Text" value="Empty History"/></Pane>
      </Panes>
    </StatusBar>
    <DockingPaneManager>
      <Panes>
        <Pane order="0">
          <add key="Id" value="11"/><add key="Cx" value="240"/><add key="Cy" value="300"/><add key="Direction" value="0"/>
          <add key="Neighbour" value="0"/><add key="Title" value="Runs"/><add key="Options" value="0"/>
          <add key="Form" value="navigator"/><add key="LoaderClass" value="ShellTestDocs.FormLoader"/>
        </Pane>
        <Pane order="1">
          <add key="Id" value="12"/><add key="Cx" value="240"/><add key="Cy" value="200"/><add key="Direction" value="3"/>
          <add key="Neighbour" value="1"/><add key="Title" value="Properties"/><add key="Options" value="0"/>
          <add key="Form" value="frmBasePane"/><add key="LoaderClass" value="CoreMainForms.BaseFormLoader"/>
        </Pane>
      </Panes>
    </DockingPaneManager>
  </MainForm>
  <Commands>
    <Context key="OnApplicationLoad">
      <Action name="Menu.Set.Text" id="57604">Save Run &amp;As...</Action>
    </Context>
    <Context key="Run.Type.1">
      <Action name="Menu.Set.Visible" id="1138">2</Action>
      <Action name="Menu.Set.Text.Resources" id="1140">OPEN</Action>
    </Context>
    <Context key="Bad">
      <Action name="Menu.Set.Text" id="57603">First</Action>
      <Action name="Menu.Set.Unknown" id="57603">Ignored</Action>
      <Action name="Menu.Set.State" id="notanumber">0</Action>
      <Action name="Menu.Set.Text" id="57603">Never</Action>
    </Context>
    <Context key="Outer">
      <Action name="Menu.Set.Text" id="57634">Outer</Action>
      <Action name="Action">Inner</Action>
      <Action name="Menu.Set.Text" id="1096">After Inner</Action>
      <Action name="Menu.Set.BeginGroup" id="57634">1</Action>
    </Context>
    <Context key="Inner">
      <Action name="Menu.Set.Text" id="57634">Inner</Action>
      <Action name="Menu.Set.Text" id="1096">Inner</Action>
    </Context>
    <Context key="Cycle.A"><Action name="Action">Cycle.B</Action></Context>
    <Context key="Cycle.B">
      <Action name="Menu.Set.Text" id="1097">Cycled</Action>
      <Action name="Action">Cycle.A</Action>
    </Context>
    <Context key="It's"><Action name="Menu.Set.Text" id="1096">Apostrophe</Action></Context>
  </Commands>
  <StateSettings>
    <State key="Default">
      <add key="57600" value="1"/><add key="57601" value="1"/><add key="57602" value="0"/><add key="57603" value="0"/>
      <add key="57604" value="0"/><add key="57607" value="0"/><add key="57634" value="0"/><add key="1096" value="0"/>
      <add key="1097" value="0"/>
    </State>
    <State key="FileOpen">
      <add key="57602" value="1"/><add key="57603" value="1"/><add key="57604" value="1"/><add key="1096" value="1"/>
      <add key="1097" value="1"/>
    </State>
    <State key="ModelReady"><add key="57607" value="1"/><add key="57634" value="1"/></State>
  </StateSettings>
</configuration>
)";
}

void ShellTest::SetUp()
{
    data_ = dir_.path() / "data";
    state_ = dir_.path() / "state";
    docs_ = dir_.path() / "docs";
    // This makes data_ as well, being the parent of the help folder.
    fs::create_directories(data_ / "help");
    fs::create_directories(state_);
    fs::create_directories(docs_);
    // The menu bar, icons, resources and help start page come from the source tree, so tests see
    // the real ones. App.config is not among them: start() writes it, or a test does so itself
    // before it calls startAsItIs().
    const fs::path source = qlmtest::sourceDir() / "data";
    fs::copy_file(source / "MainBar.xml", data_ / "MainBar.xml");
    fs::copy(source / "icons", data_ / "icons", fs::copy_options::recursive);
    fs::copy_file(source / "en-us.res.xml", data_ / "en-us.res.xml");
    fs::copy_file(source / "help" / "index.html", data_ / "help" / "index.html");
    ::setenv("QUILLMAR_DATA_DIR", data_.c_str(), 1);
    ::setenv("QUILLMAR_STATE_DIR", state_.c_str(), 1);
    // The application name here equals App.Title in testConfig and differs from the one the
    // shipped configuration test clears.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
              QStringLiteral("QuillmarShellTest"))
        .clear();
    // The test documents and the logger keep state outside the fixture object, so a new fixture
    // alone would not clear it.
    ShellTestDocs::reset();
    Shell::Logger::Reset();
}

void ShellTest::TearDown()
{
    // The order matters: the program shuts down first, events still queued are delivered next, and
    // only then are the test documents reset and the folders taken out of the environment.
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    ShellTestDocs::reset();
    ::unsetenv("QUILLMAR_DATA_DIR");
    ::unsetenv("QUILLMAR_STATE_DIR");
}

bool ShellTest::start(const ConfigParts& parts, const std::string& commandLine)
{
    // Wraps a plain path in a command line whose other fields keep their defaults.
    Shell::MainModule::CommandLine line;
    line.path = commandLine;
    return start(parts, line);
}

bool ShellTest::start(const ConfigParts& parts, const Shell::MainModule::CommandLine& commandLine)
{
    // Overwrites any App.config a test has put there; a test with its own file calls startAsItIs()
    // instead.
    qlmtest::writeFile(data_ / "App.config", testConfig(parts));
    return startAsItIs(commandLine) == 0;
}

int ShellTest::startAsItIs(const Shell::MainModule::CommandLine& commandLine)
{
    // The recorders go in before Main runs, so that a prompt shown during start-up is recorded too
    // and does not wait for a person.
    auto& s = Shell::Services::instance();
    s.prompt = prompt_;
    s.dialogs = dialogs_;
    return Shell::MainModule::Main(commandLine);
}

std::string ShellTest::logText() const
{
    const std::string path = Shell::Logger::CurrentPath();
    // With no current log the result is an empty text, so searches in it find nothing.
    return path.empty() ? std::string() : qlmtest::readFile(path);
}

std::vector<std::string> ShellTest::logMessages(const std::string& context) const
{
    std::vector<std::string> messages;
    std::istringstream lines(logText());
    std::string line;
    // For the context Main the marker is " - Main - ", and a line that ends in " - Main - Loaded
    // MainForm" yields "Loaded MainForm".
    const std::string marker = " - " + context + " - ";
    while (std::getline(lines, line)) {
        // Entries end in \r\n and getline removes just the \n, so the \r is taken off here;
        // otherwise comparisons with the plain message would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines without the marker are passed over, so a message with a line break in it yields
        // its first line only.
        const auto at = line.find(marker);
        if (at != std::string::npos) messages.push_back(line.substr(at + marker.size()));
    }
    return messages;
}

std::string ShellTest::makeFile(const std::string& name, const std::string& content)
{
    const fs::path path = docs_ / name;
    // Writes into the documents folder, apart from the program's data and state, and returns the
    // full path for open() or a command line.
    qlmtest::writeFile(path, content);
    return path.string();
}

std::int32_t ShellTest::open(const std::string& path)
{
    // The answer must be queued before the command runs, because the command asks the dialog for a
    // path while it executes.
    dialogs_->opens.push_back(path);
    const auto before = main().documents().Documents().Count();
    main().commands().Execute(57601);
    // An unchanged count means that no document was added, for whatever reason, and is reported as
    // 0. That cannot be mistaken for a window, whose handles are above 0.
    if (main().documents().Documents().Count() == before) return 0;
    // The newest document is taken to be the last in the list.
    return main().documents().Documents().items().back()->Window()->hWnd();
}

std::shared_ptr<CoreInterfaces::IEventArgs> ShellTest::request(std::int32_t id, const std::string& name,
                                                               const std::string& valueType,
                                                               const std::optional<qlm::Variant>& value)
{
    auto args = hub().CreateArgs(id, name, valueType, value);
    // The hub leaves out the sender, so sender_ does not receive its own request. Delivery is done
    // when SendEvent returns, and the caller can read from the returned arguments what a handler
    // put there.
    hub().SendEvent(sender_, args);
    return args;
}

Shell::DocumentPtr ShellTest::documentOf(std::int32_t handle)
{
    // Item raises an error for an unknown key, so the handle is checked first and a missing
    // document gives null. The key is the handle as decimal text.
    if (!main().documents().Documents().ContainsHandle(handle)) return nullptr;
    return main().documents().Documents().Item(std::to_string(handle));
}

}  // namespace shelltest
