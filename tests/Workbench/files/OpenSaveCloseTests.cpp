// Opening, saving and closing runs in the workbench, as a person does it.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "qlmtest/CrashTesting.h"

#include <QApplication>
#include <QMdiSubWindow>

#include <fstream>
#include <sys/stat.h>

namespace wb {
namespace {

using TAL4objs::Run;

std::string authorIn(const std::string& path)
{
    Run run;
    if (!run.Load(path, false)) return "(does not load)";
    const std::string author = run.Author();
    run.Dispose(true);
    return author;
}

std::string bytesOf(const std::string& path) { return qlmtest::readFile(path); }

class OpenSaveClose : public Workbench {};

TEST_F(OpenSaveClose, TheCommandLineOpensTheRunIntoAChildWindowWithItsBranch)
{
    const std::string path = sampleRun();
    const std::string before = bytesOf(path);
    start(path);
    ASSERT_EQ(main().documents().Documents().Count(), 1);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Name(), "Kepler");
    EXPECT_EQ(run->OriginalPath(), path);
    // The run works on a private copy, never on the user's file.
    EXPECT_NE(run->Path(), path);
    EXPECT_EQ(workingFiles(), std::vector<std::string>{run->Path()});
    EXPECT_FALSE(run->IsDirty());
    // Its identity is the window's id.
    const std::int32_t handle = main().documents().Documents().items().back()->Window()->hWnd();
    EXPECT_EQ(run->HashCode(), std::to_string(handle));
    QTreeWidgetItem* branch = runNode(run, 0);
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->text(0), QStringLiteral("Kepler"));
    QStringList views;
    for (int i = 0; i < branch->childCount(); ++i) views << branch->child(i)->text(0);
    EXPECT_EQ(views.join(QLatin1Char(',')),
              QStringLiteral("Data,Settings,Function Set,Run,History,Results,Model,Scoring"));
    // The Runs pane is the navigator, no longer a placeholder.
    EXPECT_EQ(tree().root()->text(0), QStringLiteral("Start Page"));
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run");
    // Opening changes nothing in the file.
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(OpenSaveClose, FileOpenOpensOnceAndAFileOpenAlreadyIsOnlyBroughtForward)
{
    start();
    const std::string path = sampleRun();
    const std::int32_t handle = openThroughMenu(path);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(nav()->TreeRuns().Count(), 1);
    EXPECT_EQ(openThroughMenu(path), 0);
    EXPECT_EQ(nav()->TreeRuns().Count(), 1);
    EXPECT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_TRUE(prompt_->showed("This run is already open."));
    // The navigator's own way in (its document interface) does not open it twice either.
    EXPECT_TRUE(nav()->Load(path));
    EXPECT_EQ(nav()->TreeRuns().Count(), 1);
}

TEST_F(OpenSaveClose, SaveWritesTheUsersFileAndSaveAsMovesTheRunToTheNewFile)
{
    const std::string path = sampleRun();
    const std::string untouched = bytesOf(path);
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Ada");
    ASSERT_TRUE(run->IsDirty());
    chooseMenu(57603);
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(authorIn(path), "Ada");
    EXPECT_EQ(authorIn(run->Path()), "Ada");

    // Save As: the new file holds the run, the old one stays as it was saved.
    const std::string saved = bytesOf(path);
    const std::string other = (docs_ / "Orbits.evx").string();
    dialogs_->saves.push_back(other);
    run->setAuthor("Grace");
    chooseMenu(57604);
    ASSERT_TRUE(fs::exists(other));
    EXPECT_EQ(authorIn(other), "Grace");
    EXPECT_EQ(bytesOf(path), saved);
    EXPECT_EQ(run->OriginalPath(), other);
    EXPECT_EQ(runNode(run, 0)->text(0), QStringLiteral("Orbits"));
    EXPECT_EQ(main().documents().Documents().items().back()->Path(), other);
    // The next save goes to the new file.
    run->setAuthor("Hopper");
    chooseMenu(57603);
    EXPECT_EQ(authorIn(other), "Hopper");
    EXPECT_EQ(bytesOf(path), saved);
    (void)untouched;
}

struct CloseCase {
    const char* name;
    bool change;
    std::int32_t answer;  // the button clicked in the question; 0: no question
    bool closed;
    const char* authorAfter;
};

[[maybe_unused]] void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class ClosePrompt : public Workbench, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosePrompt, AsksOnlyForAChangedRunAndDoesWhatTheAnswerSays)
{
    const CloseCase c = GetParam();
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    const std::string workingCopy = run->Path();
    if (c.change) run->setAuthor("Changed");
    if (c.answer) {
        prompt_->answers.push_back(c.answer);
        prompt_->shots.push_back(shotName(std::string("close-prompt-") + c.name));
    }
    chooseMenu(57602);
    EXPECT_EQ(prompt_->shown.size(), c.answer ? 1u : 0u);
    if (c.answer) {
        EXPECT_EQ(prompt_->shown[0].text, "Do you want to save the changes to Kepler?");
        EXPECT_EQ(prompt_->shown[0].style, 35);
    }
    EXPECT_EQ(main().documents().Documents().Count(), c.closed ? 0 : 1);
    EXPECT_EQ(nav()->TreeRuns().Count(), c.closed ? 0 : 1);
    EXPECT_EQ(fs::exists(workingCopy), !c.closed);
    EXPECT_TRUE(fs::exists(path)) << "closing never deletes the user's file";
    EXPECT_EQ(authorIn(path), c.authorAfter);
    if (c.closed) {
        EXPECT_TRUE(workingFiles().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ClosePrompt,
                         ::testing::Values(CloseCase{"unchanged", false, 0, true, "Quillmar"},
                                           CloseCase{"yes", true, 6, true, "Changed"},
                                           CloseCase{"no", true, 7, true, "Quillmar"},
                                           CloseCase{"cancel", true, 2, false, "Quillmar"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(OpenSaveClose, AFailedSaveShowsWhyAndACloseThatCannotSaveKeepsTheRunOpen)
{
    const fs::path folder = docs_ / "gone";
    fs::create_directories(folder);
    const std::string path = (folder / "Kepler.evx").string();
    fs::copy_file(sampleRun(), path);
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Unsaved work");
    fs::remove_all(folder);  // the user's folder went away (an unplugged disk)

    prompt_->answers = {6, 1};  // Yes, save; then OK on the failure
    chooseMenu(57602);
    ASSERT_EQ(prompt_->shown.size(), 2u);
    EXPECT_NE(prompt_->shown[1].text.find("The run could not be saved."), std::string::npos);
    // Nothing lost: the run is still open and still changed.
    EXPECT_EQ(main().documents().Documents().Count(), 1);
    EXPECT_TRUE(run->IsDirty());
    EXPECT_TRUE(fs::exists(run->Path()));

    // Save As somewhere that exists keeps the work.
    const std::string rescue = (docs_ / "Rescued.evx").string();
    dialogs_->saves.push_back(rescue);
    chooseMenu(57604);
    EXPECT_EQ(authorIn(rescue), "Unsaved work");
    EXPECT_FALSE(run->IsDirty());
}

TEST_F(OpenSaveClose, AFileThatIsNoRunOpensNothingAndLeavesNoWorkingCopy)
{
    start();
    const std::string text = (docs_ / "notes.evx").string();
    qlmtest::writeFile(text, "these are notes, not a run");
    EXPECT_EQ(openThroughMenu(text), 0);
    EXPECT_TRUE(prompt_->showed("The file is not a run file."));
    EXPECT_FALSE(prompt_->showed("convert"));

    // An SQLite file without the run's tables: the current format, but no run.
    const std::string empty = (docs_ / "empty.evx").string();
    fs::copy_file(data_ / "templates" / "Empty.evx", empty);
    EXPECT_EQ(openThroughMenu(empty), 0);
    EXPECT_TRUE(prompt_->showed("Invalid evx file."));
    EXPECT_EQ(nav()->TreeRuns().Count(), 0);
    EXPECT_TRUE(workingFiles().empty());
    EXPECT_EQ(main().documents().Documents().Count(), 0);
}

TEST_F(OpenSaveClose, OpeningAPipeOrAFolderSaysWhatItIsAndNeverWaitsOnIt)
{
    start();
    const std::string pipe = (docs_ / "pipe.evx").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = (docs_ / "folder.evx").string();
    fs::create_directory(folder);
    const std::pair<std::string, std::string> cases[] = {{pipe, "a named pipe"}, {folder, "a folder"}};
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        const std::string message =
            "The file " + path + " is " + kind + ", not a regular file: only a regular file can be opened.";
        qlmtest::HangWatchdog guard(std::chrono::seconds(5), "opening " + path);
        // File > Open, and the navigator's own way in.
        prompt_->shown.clear();
        EXPECT_EQ(openThroughMenu(path), 0);
        ASSERT_EQ(prompt_->shown.size(), 1u);
        EXPECT_EQ(prompt_->shown[0].text, message);
        prompt_->shown.clear();
        EXPECT_FALSE(nav()->Load(path));
        ASSERT_EQ(prompt_->shown.size(), 1u);
        EXPECT_EQ(prompt_->shown[0].text, message);
    }
    EXPECT_EQ(nav()->TreeRuns().Count(), 0);
    EXPECT_TRUE(workingFiles().empty());
}

TEST_F(OpenSaveClose, SaveAllSavesEveryRunAndExitLeavesNoWorkingCopies)
{
    const std::string a = sampleRun("A.evx");
    const std::string b = sampleRun("B.evx");
    start(a);
    ASSERT_GT(openThroughMenu(b), 0);
    ASSERT_EQ(nav()->TreeRuns().Count(), 2);
    for (const auto& record : nav()->TreeRuns().NewEnum()) record->Run()->setAuthor(record->Run()->Name() + "!");
    chooseMenu(1097);
    EXPECT_EQ(authorIn(a), "A!");
    EXPECT_EQ(authorIn(b), "B!");
    EXPECT_EQ(workingFiles().size(), 2u);
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
    EXPECT_TRUE(workingFiles().empty());
}

TEST_F(OpenSaveClose, TheWorkspacesDocumentSaveWithAPathIsASaveAsAndClosingKeepsBothFiles)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    const std::string workingCopy = run->Path();
    EXPECT_EQ(base->Path(), workingCopy);
    run->setAuthor("Kept");
    EXPECT_TRUE(base->Changed());
    const std::string copy = (docs_ / "Copy.evx").string();
    ASSERT_TRUE(base->Save(copy));
    EXPECT_EQ(authorIn(copy), "Kept");
    EXPECT_EQ(run->Path(), workingCopy) << "the run goes on working on its copy";
    EXPECT_EQ(run->OriginalPath(), copy);
    EXPECT_FALSE(base->Changed());
    run->setAuthor("Again");
    ASSERT_TRUE(base->Save(""));
    EXPECT_EQ(authorIn(copy), "Again");
    EXPECT_EQ(authorIn(path), "Quillmar");
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(workingCopy));
}

TEST_F(OpenSaveClose, ARunNamedLikeMarkupIsAskedAboutAsItIsNamed)
{
    const std::string path = sampleRun("<b>Orbits<i>.evx");
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(runNode(run, 0)->text(0), QStringLiteral("<b>Orbits<i>"));
    run->setAuthor("changed");
    prompt_->answers.push_back(7);
    chooseMenu(57602);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].text, "Do you want to save the changes to <b>Orbits<i>?");
    EXPECT_TRUE(prompt_->shown[0].plainText);
}

// Opening a run, looking at its report and closing it leaves no temporary
// file behind: the folder holds nothing of the run's afterwards.
TEST_F(OpenSaveClose, ARunOpenedAndClosedLeavesNoTemporaryFile)
{
    const auto leftOver = [&] {
        std::vector<std::string> files;
        std::error_code ec;
        // The session's own lock stays while the session runs.
        for (const auto& entry : fs::recursive_directory_iterator(temp_, ec))
            if (entry.is_regular_file() && entry.path().filename() != "lock")
                files.push_back(entry.path().filename().string());
        return files;
    };
    start();
    const auto before = leftOver();
    ASSERT_GT(openThroughMenu(sampleRun()), 0);
    {
        auto run = onlyRun();
        ASSERT_NE(run, nullptr);
        QTreeWidgetItem* report = runNode(run, 0);
        ASSERT_NE(report, nullptr);
        clickNode(report);
    }
    chooseMenu(57602);
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_EQ(leftOver(), before);
}

// The working copy of an open run deleted behind the program's back (a
// cleaner of temporary files): Save As, and Save after it, still write the
// run with its changes and its data, and the saved file opens again.
TEST_F(OpenSaveClose, SaveAsAndSaveAfterTheWorkingCopyWasDeletedKeepTheChanges)
{
    const std::string path = twoClassRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    const auto records = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows();
    ASSERT_GT(records, 0);
    const std::string firstAuthor = authorIn(path);
    run->setAuthor("Kept");
    ASSERT_TRUE(fs::remove(run->Path()));

    const std::string other = (docs_ / "Rescued.evx").string();
    dialogs_->saves.push_back(other);
    chooseMenu(57604);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(run->OriginalPath(), other);
    EXPECT_EQ(authorIn(other), "Kept");
    EXPECT_TRUE(fs::exists(run->Path())) << "the run works on a working copy again";

    // Gone again: the plain Save writes the new file.
    ASSERT_TRUE(fs::remove(run->Path()));
    run->setAuthor("Kept twice");
    chooseMenu(57603);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(authorIn(other), "Kept twice");
    EXPECT_EQ(authorIn(path), firstAuthor) << "the first file stays as it was";
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << "a saved run closes without a question";
    EXPECT_TRUE(workingFiles().empty());

    // The saved file opens with its data and its models.
    ASSERT_NE(openThroughMenu(other), 0);
    auto reopened = onlyRun();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Author(), "Kept twice");
    EXPECT_EQ(qlm::query<TALInterfaces::IDataSet>(reopened->GetDataSet(1))->Rows(), records);
    ASSERT_TRUE(reopened->HasModels());
    EXPECT_EQ(reopened->RunModels()->count(), 2);
}

// The working copy deleted, then Evolve: nothing on the way (the analysis
// tables' removal, the evolution's own save) makes an empty database where
// the copy was; the run evolves on a working copy made again from what it
// holds, and Save writes its changes and its new models to the user's file.
TEST_F(OpenSaveClose, EvolveAfterTheWorkingCopyWasDeletedKeepsTheChangesForTheSave)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    const auto records = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows();
    run->setAuthor("Kept");
    const std::string gone = run->Path();
    ASSERT_TRUE(fs::remove(gone));

    ASSERT_NE(evolveFromRunPanel(run, "3"), nullptr);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_TRUE(run->HasModels());
    EXPECT_NE(run->Path(), gone) << "the run works on a new working copy";
    EXPECT_TRUE(fs::exists(run->Path()));
    EXPECT_FALSE(fs::exists(gone)) << "no empty database where the deleted copy was";

    chooseMenu(57603);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_FALSE(run->IsDirty());
    TAL4objs::Run saved;
    ASSERT_TRUE(saved.Load(path, true));
    EXPECT_EQ(saved.Author(), "Kept");
    EXPECT_TRUE(saved.HasModels());
    EXPECT_EQ(qlm::query<TALInterfaces::IDataSet>(saved.GetDataSet(1))->Rows(), records);
    saved.Dispose(true);
}

// The disk of the temporary folder and of the user's file is full: Save
// says so, and Save As to a disk with room saves the run there (its working
// copy moves beside the new file, and goes when the run is closed).
TEST_F(OpenSaveClose, OnAFullDiskSaveSaysSoAndSaveAsToADiskWithRoomSucceeds)
{
    qlmtest::crash::SmallDisk disk(16u << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::create_directories(disk.file("tmp"));
    ::setenv("TMPDIR", disk.file("tmp").c_str(), 1);
    const std::string path = disk.file("Kepler.evx");
    fs::copy_file(data_ / "samples" / "Kepler.evx", path);
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->Path().rfind(disk.file("tmp"), 0), 0u) << run->Path();
    run->setAuthor("Kept");
    run->setComments(std::string(20000, 'c'));
    disk.leaveFree(0);

    prompt_->shots.push_back(shotName("save-disk-full"));
    chooseMenu(57603);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    const std::string& told = prompt_->shown[0].text;
    EXPECT_EQ(told.rfind("The run could not be saved.", 0), 0u) << told;
    const std::string cause = "\r\n\r\nThe disk that holds " + fs::path(run->Path()).parent_path().string() + " is full.";
    EXPECT_NE(told.find(cause), std::string::npos) << told;
    EXPECT_EQ(authorIn(path), "Quillmar");
    EXPECT_TRUE(run->IsDirty());

    const std::string rescue = (docs_ / "Rescued.evx").string();
    dialogs_->saves.push_back(rescue);
    chooseMenu(57604);
    EXPECT_EQ(prompt_->shown.size(), 1u) << prompt_->shown.back().text;
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(authorIn(rescue), "Kept");
    EXPECT_EQ(run->Path().rfind((docs_ / ".Rescued.evx.").string(), 0), 0u) << run->Path();
    // The next save goes there as well, and the closed run leaves only its file.
    run->setAuthor("Kept twice");
    chooseMenu(57603);
    EXPECT_EQ(prompt_->shown.size(), 1u) << prompt_->shown.back().text;
    EXPECT_EQ(authorIn(rescue), "Kept twice");
    chooseMenu(57602);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(docs_)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Rescued.evx"});
    Shell::MainModule::Shutdown();
    QApplication::processEvents();
}

// Runs opened and closed one after another leave no window behind: the
// live widgets after 200 more runs are as many as after the first few (each
// run once left the scoring panel's two pages, about 1 MB).
TEST_F(OpenSaveClose, TwoHundredRunsOpenedAndClosedLeaveNoWidgetBehind)
{
    start();
    const std::string path = twoClassRun();
    const auto openAndClose = [&] {
        ASSERT_NE(openThroughMenu(path), 0);
        chooseMenu(57602);
        ASSERT_EQ(main().documents().Documents().Count(), 0);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    for (int i = 0; i < 5; ++i) openAndClose();
    const auto settled = QApplication::allWidgets().size();
    for (int i = 0; i < 200; ++i) {
        openAndClose();
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(QApplication::allWidgets().size(), settled);
    EXPECT_TRUE(workingFiles().empty());
}

}  // namespace
}  // namespace wb
