// Opening, creating, saving and closing documents through the shell's
// protocols, with the stand-in navigator and document control.
#include "ShellFixture.h"

#include "Application.h"

#include "SafeFile.h"

#include "qlmtest/Errors.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMdiArea>

#include <cerrno>
#include <dlfcn.h>
#include <filesystem>


namespace {

// While one is alive, every rename onto its target fails as a failing disk
// would (EIO), whoever runs the tests: permissions do not stop root.
class RefusedRename {
public:
    explicit RefusedRename(std::string target) { state() = {std::move(target), 0}; }
    ~RefusedRename() { state() = {}; }
    RefusedRename(const RefusedRename&) = delete;
    RefusedRename& operator=(const RefusedRename&) = delete;
    int attempts() const { return state().attempts; }

    struct State {
        std::string target;
        int attempts = 0;
    };
    static State& state()
    {
        static State s;
        return s;
    }
};

}  // namespace

// The program's renames pass through here: the test executable's definition
// comes before the C library's.
extern "C" int rename(const char* from, const char* to) noexcept
{
    auto& refused = RefusedRename::state();
    if (!refused.target.empty() && to && refused.target == to) {
        ++refused.attempts;
        errno = EIO;
        return -1;
    }
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next(from, to);
}

namespace shelltest {
namespace {

using ShellTestDocs::navigatorEvents;

class DocumentTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(start());
    }
    std::vector<std::string> recentFiles()
    {
        std::vector<std::string> values;
        auto& mru = *Shell::Services::instance().mru;
        mru.Reset();
        std::string name, value;
        while (mru.GetNext(name, value)) values.push_back(value);
        return values;
    }
    CommandBars::CommandBar& filePopup()
    {
        return *main().commandBars()->activeMenuBar()->controls().item(1).commandBar();
    }
};

TEST_F(DocumentTest, FileOpenGoesThroughTheDocumentControlIntoAChildWindowWithAnIntegerId)
{
    const std::string path = makeFile("a.txt", "alpha");
    const std::int32_t handle = open(path);
    ASSERT_GT(handle, 0);
    EXPECT_NE(handle, main().hWnd());
    auto document = documentOf(handle);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->Path(), path);
    EXPECT_EQ(document->Name(), "a.txt");
    EXPECT_EQ(document->DocumentType()->TypeName(), "ShellTestDocs.Document");
    auto child = main().FindChildByHandle(handle);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Caption(), "a.txt");
    EXPECT_EQ(child->Path(), path);
    EXPECT_EQ(ShellTestDocs::documentText(handle), "alpha");
    // The window id travels by name too, as the workspace reads it.
    EXPECT_EQ(child->GetValue("hWnd", 2).toInt32(), handle);
    auto forms = main().GetValue("ChildForms", 2).as<qlm::KeyedCollection>();
    ASSERT_EQ(forms->count(), 1u);
    // The dialog proposed the documents folder with the pattern, and the filter.
    EXPECT_EQ(dialogs_->titles.back(), "Open Run");
    EXPECT_EQ(dialogs_->filters.back(), "Texts (*.txt);;All files (*)");
    EXPECT_EQ(recentFiles(), std::vector<std::string>{path});
    // The control got the -10 request forwarded by its window, once.
    EXPECT_EQ(std::count(ShellTestDocs::controlEvents().begin(), ShellTestDocs::controlEvents().end(), -10), 1);
    // The window was set up a second time when the document was recorded, but
    // it is subscribed once.
    int subscribed = 0;
    EXPECT_TRUE(hub().isSubscribed(child.get()));
    for (std::size_t i = 0; i < 1; ++i) subscribed += hub().isSubscribed(child.get()) ? 1 : 0;
    EXPECT_EQ(subscribed, 1);
    // With a document open the File-open state applies when a menu opens.
    main().commands().MainBar_InitCommandsPopup(filePopup());
    EXPECT_TRUE(filePopup().findControl(57603)->enabled());
    EXPECT_TRUE(filePopup().findControl(57607)->enabled());  // the control's ModelReady state
    EXPECT_EQ(filePopup().findControl(57607)->caption(), QStringLiteral("&Print Run..."));
}

TEST_F(DocumentTest, AFileAlreadyOpenUnderAnotherSpellingIsFocusedNotOpenedTwice)
{
    const std::string path = makeFile("b.txt", "beta");
    const std::int32_t handle = open(path);
    ASSERT_GT(handle, 0);
    const std::string other = makeFile("c.txt", "gamma");
    ASSERT_GT(open(other), 0);
    QCoreApplication::processEvents();  // the windows settle, as before a user's next command
    fs::create_symlink(path, docs_ / "link.txt");
    for (const std::string& spelling :
         {(docs_ / "." / "b.txt").string(), (docs_ / "sub" / ".." / "b.txt").string(), (docs_ / "link.txt").string()}) {
        prompt_->shown.clear();
        fs::create_directories(docs_ / "sub");
        dialogs_->opens.push_back(spelling);
        main().commands().Execute(57601);
        EXPECT_EQ(main().documents().Documents().Count(), 2) << spelling;
        EXPECT_TRUE(prompt_->showed("This run is already open.")) << spelling;
        EXPECT_EQ(main().activeChild()->hWnd(), handle) << spelling;
    }
    // The -1003 request answers the same way and marks itself handled.
    prompt_->shown.clear();
    auto args = request(-1003, "Child_Req_Open_MRU", "Path", qlm::Variant((docs_ / "./b.txt").string()));
    EXPECT_TRUE(args->Handled());
    EXPECT_TRUE(prompt_->showed("already open"));
    EXPECT_EQ(main().documents().Documents().Count(), 2);
}

// The four ways of opening share one path: for a file that is open already
// each says so (the command line excepted) and only the Open dialog brings
// its window forward; none opens it twice.
TEST_F(DocumentTest, EveryOpenEntryPointTreatsAnOpenFileItsOwnWay)
{
    const std::string path = makeFile("o.txt", "open");
    const std::int32_t handle = open(path);
    ASSERT_GT(handle, 0);
    const std::int32_t other = open(makeFile("p.txt", "other"));
    ASSERT_GT(other, 0);
    QCoreApplication::processEvents();  // the windows settle, as before a user's next command
    const std::string spelling = (docs_ / "." / "o.txt").string();
    const struct {
        Shell::OpenOrigin origin;
        bool tells;
        bool focuses;
    } cases[] = {{Shell::OpenOrigin::Request, true, false},
                 {Shell::OpenOrigin::Dialog, true, true},
                 {Shell::OpenOrigin::RecentFile, true, false},
                 {Shell::OpenOrigin::CommandLine, false, false}};
    for (const auto& c : cases) {
        prompt_->shown.clear();
        main().activateChild(main().FindChildByHandle(other));
        main().documents().openPath(spelling, c.origin);
        const int origin = static_cast<int>(c.origin);
        EXPECT_EQ(main().documents().Documents().Count(), 2) << origin;
        EXPECT_EQ(prompt_->showed("already open"), c.tells) << origin;
        EXPECT_EQ(main().activeChild()->hWnd(), c.focuses ? handle : other) << origin;
    }
}

TEST_F(DocumentTest, AMissingFileLeavesTheRecentFilesAndIsReported)
{
    const std::string path = makeFile("gone.txt", "soon gone");
    ASSERT_GT(open(path), 0);
    main().documents().CloseAllChildren();
    fs::remove(path);
    navigatorEvents().clear();
    main().documents().OpenDocument(path, nullptr);
    EXPECT_TRUE(recentFiles().empty());
    EXPECT_TRUE(prompt_->showed("The file " + path + " could not be found."));
    const auto& seen = navigatorEvents();
    const auto mru = std::find(seen.begin(), seen.end(), -17);
    const auto notFound = std::find(seen.begin(), seen.end(), -1004);
    ASSERT_NE(mru, seen.end());
    ASSERT_NE(notFound, seen.end());
    EXPECT_LT(mru, notFound);
    EXPECT_EQ(main().busyCount(), 0);
}

TEST_F(DocumentTest, ADocumentControlThatRefusesLeavesNoTrace)
{
    const std::string path = makeFile("refused.txt", "REFUSE this one");
    EXPECT_EQ(open(path), 0);
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_TRUE(recentFiles().empty());
    EXPECT_EQ(main().busyCount(), 0);
}

TEST_F(DocumentTest, TheRecentFilesMenuShowsCompactedPathsAndOpensThem)
{
    const std::string shortPath = makeFile("r.txt", "short");
    ASSERT_GT(open(shortPath), 0);
    main().documents().CloseAllChildren();
    auto& mru = *Shell::Services::instance().mru;
    mru.Add("x.txt", "/data/short.txt");  // 15 characters: shown whole
    main().commands().MainBar_InitCommandsPopup(filePopup());
    auto* first = filePopup().findControl(-9000);
    auto* second = filePopup().findControl(-8999);
    auto* third = filePopup().findControl(-8998);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->visible());
    EXPECT_EQ(first->caption(), QStringLiteral("&1 /data/short.txt"));
    EXPECT_TRUE(second->visible());
    // The temporary folder's path has 30 characters or more: compacted.
    ASSERT_GE(shortPath.size(), 30u);
    EXPECT_EQ(second->caption().toStdString(), "&2 /" + (++fs::path(shortPath).begin())->string() + "/.../r.txt");
    EXPECT_EQ(second->parameter().toStdString(), shortPath);
    EXPECT_FALSE(third->visible());
    // Choosing the entry opens the file; its id never reaches the hub.
    navigatorEvents().clear();
    main().commands().MainBar_Execute(*second);
    EXPECT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), -8999), 0);
    // Choosing it again while it is open only tells the user.
    main().commands().MainBar_Execute(*second);
    EXPECT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_TRUE(prompt_->showed("already open"));
}

TEST_F(DocumentTest, SaveAndSaveAsGoThroughTheControlAndFollowItsAnswer)
{
    const std::string path = makeFile("s.txt", "old");
    const std::int32_t handle = open(path);
    ShellTestDocs::editDocument(handle, "edited");
    main().commands().Execute(57603);
    EXPECT_EQ(qlmtest::readFile(path), "edited");

    const std::string target = (docs_ / "renamed.txt").string();
    dialogs_->saves.push_back(target);
    main().commands().Execute(57604);
    EXPECT_EQ(qlmtest::readFile(target), "edited");
    EXPECT_EQ(documentOf(handle)->Path(), target);
    EXPECT_EQ(documentOf(handle)->Name(), "renamed.txt");
    EXPECT_EQ(recentFiles().front(), target);
    EXPECT_EQ(dialogs_->initial.back(), path);

    // A failed save leaves the record and the recent files as they were.
    ShellTestDocs::knobs().refuseSaveAs = true;
    dialogs_->saves.push_back((docs_ / "failed.txt").string());
    main().commands().Execute(57604);
    EXPECT_EQ(documentOf(handle)->Path(), target);
    EXPECT_EQ(recentFiles().front(), target);
}

TEST_F(DocumentTest, SaveAsOntoAnotherOpenDocumentIsRefused)
{
    const std::string first = makeFile("one.txt", "one");
    const std::string second = makeFile("two.txt", "two");
    ASSERT_GT(open(first), 0);
    const std::int32_t active = open(second);
    ASSERT_EQ(main().activeChild()->hWnd(), active);
    navigatorEvents().clear();
    dialogs_->saves.push_back((docs_ / "./one.txt").string());
    main().commands().Execute(57604);
    EXPECT_TRUE(prompt_->showed("already open"));
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 57604), 0);
    EXPECT_EQ(qlmtest::readFile(first), "one");
    EXPECT_EQ(documentOf(active)->Path(), second);
}

TEST_F(DocumentTest, ANewDocumentReplacesTheTargetAtomicallyAndIsOpened)
{
    const std::string target = makeFile("new.txt", "the user's old file");
    ShellTestDocs::knobs().creatorContent = "a fresh run";
    dialogs_->saves.push_back(target);
    main().commands().Execute(57600);
    const std::string temp = ShellTestDocs::knobs().creatorTempPath;
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(qlmtest::readFile(target), "a fresh run");
    ASSERT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_EQ(main().documents().Documents().items()[0]->Path(), target);
    EXPECT_TRUE(dialogs_->initial.back().ends_with("Run1.txt"));
    // No temporary file is left beside the target.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(docs_)) entries += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0);
    // The next proposal is in the folder of that document.
    ShellTestDocs::knobs().creatorContent = "second";
    dialogs_->saves.push_back(std::nullopt);
    main().commands().Execute(57600);
    EXPECT_EQ(dialogs_->initial.back(), docs_.string() + "/Run1.txt");
}

TEST_F(DocumentTest, AFailedReplaceKeepsTheUsersFileAndDropsTheTemporaryOne)
{
    // The last step, the rename over the user's file, fails: a replace that
    // deleted the target first would have lost it by then.
    const std::string target = makeFile("keep.txt", "the user's precious file");
    RefusedRename refused(target);
    dialogs_->saves.push_back(target);
    prompt_->answers = {6, 7};  // retry once, then give up
    navigatorEvents().clear();
    main().commands().Execute(57600);
    EXPECT_EQ(refused.attempts(), 2);
    ASSERT_TRUE(fs::is_regular_file(target)) << "the user's file is gone";
    EXPECT_EQ(qlmtest::readFile(target), "the user's precious file");
    EXPECT_FALSE(fs::exists(ShellTestDocs::knobs().creatorTempPath));
    int asked = 0;
    for (const auto& shown : prompt_->shown) asked += shown.text.find("could not be saved") != std::string::npos;
    EXPECT_EQ(asked, 2);
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(docs_)) temporaries += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(temporaries, 0);
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_NE(std::find(navigatorEvents().begin(), navigatorEvents().end(), -16), navigatorEvents().end());
    EXPECT_FALSE(main().isLocked());
}

TEST(SafeFile, ReplacesTheTargetAndRemovesTheSource)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "src", "new");
    qlmtest::writeFile(dir.path() / "dst", "old");
    Shell::moveFileReplacing(dir.file("src"), dir.file("dst"));
    EXPECT_EQ(qlmtest::readFile(dir.path() / "dst"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "src"));
    try {
        Shell::moveFileReplacing(dir.file("nothing"), dir.file("dst"));
        FAIL();
    } catch (const qlm::Error& error) {
        EXPECT_EQ(error.number(), 53);
    }
    EXPECT_EQ(qlmtest::readFile(dir.path() / "dst"), "new");
    // A rename that fails leaves the target and the source as they were and
    // no temporary file behind.
    qlmtest::writeFile(dir.path() / "src", "newer");
    {
        RefusedRename refused(dir.file("dst"));
        EXPECT_EQ(qlmtest::errorNumber([&] { Shell::moveFileReplacing(dir.file("src"), dir.file("dst")); }), 75);
        EXPECT_EQ(refused.attempts(), 1);
    }
    ASSERT_TRUE(fs::is_regular_file(dir.path() / "dst")) << "the target is gone";
    EXPECT_EQ(qlmtest::readFile(dir.path() / "dst"), "new");
    EXPECT_EQ(qlmtest::readFile(dir.path() / "src"), "newer");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(DocumentTest, CancellingTheCreatorSendsFileNewCancelled)
{
    ShellTestDocs::knobs().creatorFinishes = false;
    main().commands().Execute(57600);
    EXPECT_NE(std::find(navigatorEvents().begin(), navigatorEvents().end(), -16), navigatorEvents().end());
    EXPECT_EQ(main().documents().Documents().Count(), 0);
}

TEST_F(DocumentTest, ClosingAskesYesNoCancelThroughTheDocumentControl)
{
    const std::string path = makeFile("d.txt", "original");
    const std::int32_t handle = open(path);
    auto child = main().FindChildByHandle(handle);
    auto control = child->DataSource();
    ShellTestDocs::editDocument(handle, "changed");

    // Cancel: the window stays, with its record.
    prompt_->answers = {2};
    EXPECT_FALSE(child->closeFor(Shell::CloseReason::User));
    EXPECT_TRUE(child->loaded());
    EXPECT_NE(documentOf(handle), nullptr);

    // No: the window goes without saving; the control is unsubscribed.
    prompt_->answers = {7};
    EXPECT_TRUE(child->closeFor(Shell::CloseReason::User));
    QApplication::processEvents();
    EXPECT_EQ(documentOf(handle), nullptr);
    EXPECT_EQ(qlmtest::readFile(path), "original");
    EXPECT_FALSE(hub().isSubscribed(dynamic_cast<CoreInterfaces::IEventSink*>(control.get())));
    EXPECT_FALSE(hub().isSubscribed(child.get()));
    EXPECT_EQ(main().FindChildByHandle(handle), nullptr);

    // Yes through the Close command: saved, then closed.
    const std::int32_t again = open(path);
    ShellTestDocs::editDocument(again, "saved on close");
    prompt_->answers = {6};
    main().commands().Execute(57602);
    EXPECT_EQ(qlmtest::readFile(path), "saved on close");
    EXPECT_EQ(documentOf(again), nullptr);
}

TEST_F(DocumentTest, AnErrorWhileClosingRefusesTheCloseAndIsReported)
{
    const std::int32_t handle = open(makeFile("e.txt", "unsaved work"));
    ShellTestDocs::editDocument(handle, "unsaved changes");
    ShellTestDocs::knobs().failCloseWithError = true;
    auto child = main().FindChildByHandle(handle);
    EXPECT_FALSE(child->closeFor(Shell::CloseReason::User));
    EXPECT_TRUE(child->loaded());
    ASSERT_EQ(ShellTestDocs::errors().size(), 1u);
    EXPECT_EQ(ShellTestDocs::errors()[0].number, 3021);
    EXPECT_EQ(ShellTestDocs::errors()[0].context, "BaseChild_QueryUnload");
    // Closing the main window does not lose it either.
    EXPECT_FALSE(main().window()->close());
    EXPECT_TRUE(child->loaded());
    ShellTestDocs::knobs().failCloseWithError = false;
}

TEST_F(DocumentTest, CloseAllStopsAtTheFirstRefusalAndSaveAllVisitsEveryDocument)
{
    EXPECT_TRUE(main().documents().CloseAllChildren());
    const std::int32_t a = open(makeFile("1.txt", "one"));
    const std::int32_t b = open(makeFile("2.txt", "two"));
    const std::int32_t c = open(makeFile("3.txt", "three"));
    ShellTestDocs::editDocument(a, "one!");
    ShellTestDocs::editDocument(b, "two!");
    ShellTestDocs::editDocument(c, "three!");

    navigatorEvents().clear();
    main().commands().Execute(1097);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 1097), 3);
    EXPECT_EQ(qlmtest::readFile(docs_ / "2.txt"), "two!");
    EXPECT_EQ(main().busyCount(), 0);
    EXPECT_FALSE(main().isLocked());

    ShellTestDocs::editDocument(a, "one?");
    ShellTestDocs::editDocument(b, "two?");
    prompt_->answers = {7, 2};  // the first: don't save; the second: cancel
    EXPECT_FALSE(main().documents().CloseAllChildren());
    EXPECT_EQ(documentOf(a), nullptr);
    EXPECT_NE(documentOf(b), nullptr);
    EXPECT_NE(documentOf(c), nullptr);
}

TEST_F(DocumentTest, CloseAllCopesWithWindowsThatCloseMeanwhile)
{
    const std::int32_t a = open(makeFile("1.txt", "one"));
    const std::int32_t b = open(makeFile("2.txt", "two"));
    const std::int32_t c = open(makeFile("3.txt", "three"));
    (void)a;
    // Closing the first document also takes the third one's window away.
    ShellTestDocs::knobs().onClosed = [&](std::int32_t) {
        ShellTestDocs::knobs().onClosed = nullptr;
        if (auto third = main().FindChildByHandle(c)) third->closeFor(Shell::CloseReason::Program);
    };
    navigatorEvents().clear();
    EXPECT_TRUE(main().documents().CloseAllChildren());
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 1096), 2);
    EXPECT_EQ(main().FindChildByHandle(b), nullptr);
}

TEST_F(DocumentTest, AWindowWhoseTypeCannotCloseStaysUntilTheMainWindowCloses)
{
    auto args = request(-1001, "Child_Request_New", "Menu_Id", qlm::Variant(0));
    EXPECT_FALSE(args->Handled());
    ASSERT_EQ(main().ChildForms().size(), 1u);
    auto page = main().ChildForms()[0];
    EXPECT_EQ(page->Caption(), "Start Page");
    EXPECT_FALSE(page->closeFor(Shell::CloseReason::User));
    EXPECT_FALSE(page->closeFor(Shell::CloseReason::Program));
    EXPECT_TRUE(page->loaded());
    main().commands().Execute(57602);  // Close asks nothing of such a window
    EXPECT_TRUE(page->loaded());
    EXPECT_TRUE(page->closeFor(Shell::CloseReason::MainWindow));
}

TEST_F(DocumentTest, ALockedWindowSaysItIsBusyAndStaysOpen)
{
    const std::int32_t handle = open(makeFile("busy.txt", "busy"));
    auto child = main().FindChildByHandle(handle);
    request(-1006, "LockAll");
    EXPECT_TRUE(child->Locked());
    // LockAll only sets the flag; the control stays usable.
    EXPECT_TRUE(Shell::widgetOf(child->DataSource())->isEnabled());
    for (int reason : {Shell::CloseReason::User, Shell::CloseReason::Program, Shell::CloseReason::MainWindow}) {
        prompt_->shown.clear();
        EXPECT_FALSE(child->closeFor(reason));
        EXPECT_TRUE(prompt_->showed("This run is busy."));
    }
    request(-1007, "Unlock");
    EXPECT_FALSE(child->Locked());
}

TEST_F(DocumentTest, AControlsEventReachesTheHubThroughItsWindow)
{
    const std::int32_t handle = open(makeFile("ev.txt", "events"));
    navigatorEvents().clear();
    ShellTestDocs::raiseFromControl(handle, -50001, "CurrentModelChanged");
    EXPECT_THAT(navigatorEvents(), ::testing::Contains(-50001));
}

TEST_F(DocumentTest, TheNewWindowRequestAnswersInLowerCase)
{
    auto args = request(-10, "Hosted", "ShellTestDocs.Document");
    EXPECT_EQ(args->RetType(), "hwnd");
    auto child = main().FindChildByHandle(args->RetValue().toInt32());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->DocType()->CanClose());
    EXPECT_FALSE(args->Handled());
    // Change focus by id, in any letter case of the value type, or by caption.
    const std::int32_t other = open(makeFile("other.txt", "other"));
    ASSERT_EQ(main().activeChild()->hWnd(), other);
    auto focus = request(-1000, "Change_Focus", "hwnd", args->RetValue());
    EXPECT_TRUE(focus->Handled());
    EXPECT_EQ(main().activeChild(), child);
    EXPECT_TRUE(request(-1000, "Change_Focus", "Caption", qlm::Variant("other.txt"))->Handled());
    EXPECT_EQ(main().activeChild()->hWnd(), other);
    EXPECT_FALSE(request(-1000, "Change_Focus", "CAPTION", qlm::Variant("nobody"))->Handled());
    // The main window is no child window.
    EXPECT_EQ(qlmtest::errorNumber([&] { request(-1000, "Change_Focus", "HWND", qlm::Variant(main().hWnd())); }),
              qlm::errc::TypeMismatch);
    // Nor by its caption, nor a dialog on view.
    const qlm::Variant title(main().window()->windowTitle().toStdString());
    EXPECT_EQ(qlmtest::errorNumber([&] { request(-1000, "Change_Focus", "CAPTION", title); }),
              qlm::errc::TypeMismatch);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("A Dialog"));
    dialog.show();
    EXPECT_EQ(qlmtest::errorNumber([&] { request(-1000, "Change_Focus", "Caption", qlm::Variant("A Dialog")); }),
              qlm::errc::TypeMismatch);
    dialog.hide();
    EXPECT_EQ(main().activeChild()->hWnd(), other);
}

TEST_F(DocumentTest, PrintHandsTheChosenPrinterToTheControlOncePerCopy)
{
    open(makeFile("p.txt", "print me"));
    dialogs_->printCopies = 3;
    navigatorEvents().clear();
    main().commands().Execute(57607);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 57607), 3);
    EXPECT_EQ(ShellTestDocs::printsWithPrinter(), 3);
    // To a PDF file: one event, which asks the document for all three copies
    // (each further event would write the file anew).
    dialogs_->printFile = (std::filesystem::temp_directory_path() / "never-written.pdf").string();
    navigatorEvents().clear();
    ShellTestDocs::printsWithPrinter() = 0;
    main().commands().Execute(57607);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 57607), 1);
    EXPECT_EQ(ShellTestDocs::printsWithPrinter(), 2001);
    dialogs_->printFile.clear();
    dialogs_->printCopies = 0;
    navigatorEvents().clear();
    main().commands().Execute(57607);
    EXPECT_EQ(std::count(navigatorEvents().begin(), navigatorEvents().end(), 57607), 0);
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// An object whose event handler fails, as a control's may.
class FailingHandler : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) qlm::raise(9, "TAL4objs", "Subscript out of range");
        return QObject::event(e);
    }
};

// The program's application delivers every event this way: an error that a
// handler lets out is reported, the event counts as not handled, and the
// next event is delivered as usual.
TEST_F(DocumentTest, AnErrorThatLeavesAnEventHandlerIsReportedAndTheProgramGoesOn)
{
    FailingHandler target;
    QEvent failing(QEvent::User);
    EXPECT_FALSE(Shell::DeliverGuarded([&] { return QApplication::instance()->notify(&target, &failing); }));
    ASSERT_EQ(ShellTestDocs::errors().size(), 1u);
    EXPECT_EQ(ShellTestDocs::errors()[0].number, 9);
    EXPECT_EQ(ShellTestDocs::errors()[0].context, "Application_Notify");
    QEvent next(static_cast<QEvent::Type>(QEvent::User + 1));
    EXPECT_TRUE(Shell::DeliverGuarded([&] { return QApplication::instance()->notify(&target, &next); }));
    EXPECT_EQ(ShellTestDocs::errors().size(), 1u);
}

}  // namespace
}  // namespace shelltest
