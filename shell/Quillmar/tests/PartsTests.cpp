// The shell's smaller parts: the log, the prompts, the wait window, the
// document records and the helpers.
#include "ShellFixture.h"

#include "Documents.h"
#include "Logger.h"
#include "Prompts.h"

#include "qlmtest/Errors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>

namespace shelltest {
namespace {

// Each parameter is the text put into the Log setting and whether the log should then be on.
class LogSwitch : public ShellTest, public ::testing::WithParamInterface<std::pair<std::string, bool>> {};

TEST_P(LogSwitch, OnlyTheExactTextOneSwitchesTheLogOn)
{
    const auto& [value, on] = GetParam();
    // Text from an earlier run is planted first, so that a fresh log and an untouched one can be
    // told apart.
    qlmtest::writeFile(state_ / "Quillmar_tests.log", "the last run's log");
    ConfigParts parts;
    parts.extraSettings = "";
    std::string config = testConfig(parts);
    const std::string from = R"(<add key="Log" value="1"/>)";
    // The search text must match the line in testConfig to the letter; if it were not found,
    // replace would throw std::out_of_range.
    config.replace(config.find(from), from.size(), R"(<add key="Log" value=")" + value + R"("/>)");
    qlmtest::writeFile(data_ / "App.config", config);
    auto& s = Shell::Services::instance();
    s.prompt = prompt_;
    s.dialogs = dialogs_;
    // Main is called directly because start() would write the unaltered configuration over this
    // one.
    ASSERT_EQ(Shell::MainModule::Main({}), 0);
    const std::string text = qlmtest::readFile(state_ / "Quillmar_tests.log");
    if (on) {
        EXPECT_EQ(text.find("the last run's log"), std::string::npos);
        EXPECT_NE(text.find(" - Main - Loaded MainForm\r\n"), std::string::npos);
    } else {
        EXPECT_EQ(text, "the last run's log");  // a run that writes nothing leaves it alone
    }
}

// Only the bare 1 counts: the word true is refused, and so is a 1 with a space before it, as the
// value is not trimmed.
INSTANTIATE_TEST_SUITE_P(Values, LogSwitch,
                         ::testing::Values(std::pair<std::string, bool>{"1", true}, std::pair<std::string, bool>{"0", false},
                                           std::pair<std::string, bool>{"true", false},
                                           std::pair<std::string, bool>{" 1", false}));

TEST_F(ShellTest, LogLinesKeepTheirSeparatorsAndLineBreaksAsGiven)
{
    ASSERT_TRUE(start());
    Shell::Logger::Log("", "two\nlines");
    Shell::Logger::Log("Ctx", "");
    const std::string text = logText();
    // An empty context still leaves both separators, hence the two spaces in a row. The line break
    // inside the message stays a bare \n, while the end of the entry is \r\n.
    EXPECT_NE(text.find(" -  - two\nlines\r\n"), std::string::npos);
    EXPECT_NE(text.find(" - Ctx - \r\n"), std::string::npos);
    Shell::Logger::CloseLog();
    Shell::Logger::Log("Ctx", "after the close");
    EXPECT_EQ(logText().find("after the close"), std::string::npos);
}

TEST_F(ShellTest, PromptsTakeTheirTextsFromTheResources)
{
    ASSERT_TRUE(start());
    auto& prompt = Shell::Services::instance().defaultPrompt();
    EXPECT_EQ(prompt.AppName(), "QuillmarShellTest");
    prompt.PromptInfoResFormat("MAIN_OPEN_DOCUMENT_NOT_FOUND", {qlm::Variant("x.evx")});
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].style, 64);
    EXPECT_EQ(prompt_->shown[0].text.rfind("The file x.evx could not be found.", 0), 0u);
    // Nothing shown with no arguments or more than four.
    prompt.PromptInfoResFormat("MAIN_OPEN_DOCUMENT_NOT_FOUND", {});
    // Five arguments are one too many, so the count of shown prompts stays at 1.
    prompt.PromptInfoResFormat("MAIN_OPEN_DOCUMENT_NOT_FOUND", qlm::VariantArray(5, qlm::Variant("a")));
    EXPECT_EQ(prompt_->shown.size(), 1u);
    // The recorded answers are used up in order: 7 makes the first question false, 6 makes the
    // second true, and 2 comes back from the third call as it is.
    prompt_->answers = {7, 6, 2};
    EXPECT_FALSE(prompt.PromptQuestion("q"));
    EXPECT_TRUE(prompt.PromptQuestion("q"));
    // An empty argument list still asks here, whereas PromptInfoResFormat shows nothing for one.
    EXPECT_EQ(prompt.PromptYesNoCancelResFormat("FILE_ALREADY_OPEN", {}), 2);
    EXPECT_EQ(prompt_->shown.back().style, 3);
    // A missing key does not fail silently: a fixed text is shown in place of the resource, with
    // style 16.
    prompt.PromptWarnRes("NO_SUCH_KEY");
    EXPECT_EQ(prompt_->shown.back().text, "RESOURCE NOT FOUND");
    EXPECT_EQ(prompt_->shown.back().style, 16);
}

TEST(WaitForm, CountsUpToItsMaximumAndTellsCancelFromEscape)
{
    Shell::WaitForm wait;
    // A maximum of 0 is raised to 1, since a QProgressBar whose minimum and maximum are both 0
    // shows a busy indicator instead of progress.
    wait.MaxValue(0);
    EXPECT_EQ(wait.bar()->maximum(), 1);
    wait.MaxValue(3);
    wait.CaptionText(QStringLiteral("Record "));
    wait.Init();
    // Each step moves the bar and writes the count after the caption, so three steps end at
    // "Record 3".
    for (int i = 0; i < 3; ++i) wait.Increment();
    EXPECT_EQ(wait.bar()->value(), 3);
    EXPECT_EQ(wait.label()->text(), QStringLiteral("Record 3"));
    EXPECT_EQ(wait.cancelButton()->text(), QStringLiteral("&Cancel"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(wait.cancelButton(), &escape);
    // Escape sets stopped() but leaves continueValue() at 1; a click on the button is what turns
    // it to 0. Code that waits on this window must look at the right one of the two.
    EXPECT_TRUE(wait.stopped());
    EXPECT_EQ(wait.continueValue(), 1);
    wait.cancelButton()->click();
    EXPECT_EQ(wait.continueValue(), 0);
}

TEST(Hourglass, TheFirstOneDestroyedEndsTheWaitCursor)
{
    auto first = std::make_unique<Shell::Hourglass>();
    auto second = std::make_unique<Shell::Hourglass>();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // Two hourglasses do not add up: the end of the first clears the cursor while the second still
    // lives, and the end of the second then has nothing left to undo.
    first.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    second.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Hourglass, YieldsOnceAndEndsOnlyItsOwnCursor)
{
    // Made, it lets the message loop run once, so that the cursor changes
    // at once (a queued call is delivered).
    bool delivered = false;
    // A queued call runs only when events are processed, so the flag can be true below only if the
    // constructor did that.
    QMetaObject::invokeMethod(qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    {
        Shell::Hourglass busy;
        EXPECT_TRUE(delivered);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // A wait cursor set by someone else for a longer operation outlives an
    // hourglass made and ended inside it.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    {
        Shell::Hourglass busy;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // Qt keeps override cursors on a stack. The hourglass put its own on top and took just that
    // one off, so the busy cursor is back.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Takes the busy cursor off again, so that later tests start with an empty stack.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Helpers, IsTrueAndCollectionContains)
{
    // Letter case does not matter, but the word does: 1 is not true here.
    for (const char* yes : {"true", "True", "TRUE"}) EXPECT_TRUE(Shell::IsTrue(std::string(yes))) << yes;
    for (const char* no : {"1", "yes", ""}) EXPECT_FALSE(Shell::IsTrue(std::string(no))) << no;
    qlm::KeyedCollection collection;
    auto object = std::make_shared<qlm::Object>();
    collection.add(qlm::Variant("1"));
    collection.add(qlm::Variant(object));
    // The number 1 matches the stored text "1", while objects match by identity: a second, equally
    // empty object is not found.
    EXPECT_TRUE(Shell::CollectionContains(qlm::Variant(1), collection));
    EXPECT_TRUE(Shell::CollectionContains(qlm::Variant(object), collection));
    EXPECT_FALSE(Shell::CollectionContains(qlm::Variant(std::make_shared<qlm::Object>()), collection));
    EXPECT_FALSE(Shell::CollectionContains(qlm::Variant("a"), collection));
}

TEST(DocumentRecords, TypesAndDocumentsAreFoundAsTheyWereFiled)
{
    Shell::DocumentTypeCollection types;
    auto run = std::make_shared<Shell::DocumentType>();
    run->Init("Run", "X.Run", 57600, "X.Wizard", "", "evx");
    auto page = std::make_shared<Shell::DocumentType>();
    // Init2 is given no menu id or extension; the page is then found under menu id 0.
    page->Init2("Start", "X.Page");
    types.Add(run);
    types.Add(page);
    // The extension is compared with its letter case, so EVX does not find evx. A failed lookup
    // gives null and raises no error.
    EXPECT_EQ(types.GetByExtension("EVX"), nullptr);
    EXPECT_EQ(types.GetByExtension("evx"), run);
    EXPECT_EQ(types.GetByMenuNewId(0), page);
    EXPECT_EQ(types.GetByMenuNewId(1), nullptr);
    EXPECT_EQ(page->LoaderClass(), "NEW");
    EXPECT_FALSE(page->CanClose());
    auto again = std::make_shared<Shell::DocumentType>();
    // Another name but the same control, X.Run: that is enough to count as the same type and to be
    // refused.
    again->Init2("Other", "X.Run");
    EXPECT_TRUE(types.Contains(again));
    EXPECT_EQ(qlmtest::errorNumber([&] { types.Add(again); }), qlm::errc::KeyAlreadyExists);

    Shell::DocumentCollection documents;
    auto one = std::make_shared<Shell::BaseChild>();
    auto two = std::make_shared<Shell::BaseChild>();
    auto first = documents.AddNew("a", "/runs/a.evx", one, run);
    auto second = std::make_shared<Shell::Document>();
    second->Init("a", "/runs/a.evx", two, run);
    EXPECT_FALSE(first->Equals(second));  // same path, other window
    // Documents are filed under their window's handle written as decimal text, so one path can be
    // open in two windows.
    EXPECT_EQ(documents.Item(std::to_string(one->hWnd())), first);
    EXPECT_TRUE(documents.ContainsHandle(one->hWnd()));
    EXPECT_FALSE(documents.ContainsHandle(two->hWnd()));
    // Unlike the lookups by extension or menu id, an unknown key raises an error here, so callers
    // that are unsure ask ContainsHandle first.
    EXPECT_EQ(qlmtest::errorNumber([&] { documents.Item("0"); }), qlm::errc::InvalidProcedureCall);
    EXPECT_EQ(qlmtest::errorNumber([&] { documents.Add(first); }), qlm::errc::KeyAlreadyExists);
    documents.Remove(std::to_string(one->hWnd()));
    EXPECT_EQ(documents.Count(), 0);
    EXPECT_NE(one->hWnd(), two->hWnd());
    EXPECT_GT(one->hWnd(), 0);
}

// The configuration the program ships with builds the real workbench.
class ShippedConfiguration : public ::testing::Test {
protected:
    // With no data folder set in the environment the program falls back on the one it ships with,
    // while its state goes to a temporary folder.
    void SetUp() override
    {
        ::unsetenv("QUILLMAR_DATA_DIR");
        ::setenv("QUILLMAR_STATE_DIR", state_.path().c_str(), 1);
        Shell::Logger::Reset();
        // Settings kept for the user from an earlier run are cleared, so that they cannot change
        // the frame under test.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"), QStringLiteral("Quillmar"))
            .clear();
    }
    void TearDown() override
    {
        // Shut down while the state folder is still set and still exists; state_ is destroyed only
        // after TearDown.
        Shell::MainModule::Shutdown();
        ::unsetenv("QUILLMAR_STATE_DIR");
    }
    qlmtest::TempDir state_;
};

TEST_F(ShippedConfiguration, BuildsTheWorkbenchFrame)
{
    auto prompt = std::make_shared<RecordingPrompt>();
    Shell::Services::instance().prompt = prompt;
    ASSERT_EQ(Shell::MainModule::Main({}), 0);
    auto& main = *Shell::Services::instance().mainForm;
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_EQ(main.widget()->windowTitle(), QStringLiteral("Quillmar"));
    ASSERT_NE(main.commandBars()->activeMenuBar(), nullptr);
    EXPECT_EQ(main.commandBars()->activeMenuBar()->controls().count(), 5);
    EXPECT_EQ(main.Panes().size(), 1u);
    // Runs, and the start page, which opens at start-up as the only window.
    ASSERT_EQ(main.documents().Types().Count(), 2);
    EXPECT_EQ(main.documents().Types().items()[0]->Extension(), "evx");
    EXPECT_EQ(main.documents().Types().items()[1]->Name(), "Home");
    ASSERT_EQ(main.ChildForms().size(), 1u);
    EXPECT_EQ(main.ChildForms().front()->Caption(), "Home");
    // The start page has a window among ChildForms but no record among the documents, so the two
    // counts differ.
    EXPECT_EQ(main.documents().Documents().Count(), 0) << "the start page is no run";
    EXPECT_NE(Shell::Services::instance().errorHandler, nullptr);
    // The load ran to its end: nothing was logged as a load error.
    const std::string log = qlmtest::readFile(Shell::Logger::CurrentPath());
    EXPECT_EQ(log.find(" - MDIForm_Load - "), std::string::npos) << log;
    // A maximised window would not take the size asked for, so its state is reset before the
    // resize.
    main.window()->setWindowState(Qt::WindowNoState);
    main.window()->resize(1000, 640);
    QApplication::processEvents();
    qlmtest::screenshot(*main.window(), "shell-shipped-configuration");
}

}  // namespace
}  // namespace shelltest
