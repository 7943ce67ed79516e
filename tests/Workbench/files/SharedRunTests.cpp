// One run file, two workbenches (or a workbench and another program): the
// second is told who has the file and may open it read-only, and no save
// replaces what was saved there meanwhile without asking.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/RunFileLock.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/SafeFile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace wb {
namespace {

std::string authorIn(const std::string& path)
{
    TAL4objs::Run run;
    if (!run.Load(path, false)) return "(does not load)";
    const std::string author = run.Author();
    run.Dispose(true);
    return author;
}

std::string thisUser()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::string();
}

// The workbench itself, started on the run as a person starts it (its own
// process, the same user's folders), until the test ends or kills it.
class OtherWorkbench {
public:
    explicit OtherWorkbench(const std::string& run)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/Quillmar"),
                       {QString::fromStdString(run)});
    }
    ~OtherWorkbench() { kill(); }
    // Waits until the program holds the run's lock; false after 30 s.
    bool holds(const std::string& run)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && process_.state() != QProcess::NotRunning) {
            TAL4BaseControl::RunFileLock probe;
            if (fs::exists(TAL4BaseControl::RunFileLock::LockPathOf(run)) && !probe.Take(run)) return true;
            probe.Release();
            QThread::msleep(50);
        }
        return false;
    }
    // Ends it as a crash does: nothing of its own is cleaned up.
    void kill()
    {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

class SharedRun : public Workbench {};

TEST_F(SharedRun, ASecondWorkbenchIsToldWhoHasTheRunAndMayOpenItReadOnly)
{
    const std::string path = sampleRun();
    OtherWorkbench other(path);
    ASSERT_TRUE(other.holds(path)) << "the other workbench did not open the run";
    start();

    // Told who has it; No opens nothing.
    prompt_->answers.push_back(7);
    prompt_->shots.push_back(shotName("shared-run-open"));
    EXPECT_EQ(openThroughMenu(path), 0);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    const std::string& told = prompt_->shown[0].text;
    EXPECT_EQ(told.rfind("The run file " + path + " is open in another workbench: " + thisUser() + " on ", 0), 0u)
        << told;
    EXPECT_NE(told.find("Open it read-only?"), std::string::npos) << told;
    EXPECT_EQ(prompt_->shown[0].style, 36);
    EXPECT_EQ(nav()->TreeRuns().Count(), 0);

    // Yes opens it read-only: Save says why it does not replace the file.
    prompt_->shown.clear();
    prompt_->answers.push_back(6);
    ASSERT_GT(openThroughMenu(path), 0);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Second");
    prompt_->shots.push_back(shotName("shared-run-read-only-save"));
    chooseMenu(57603);
    ASSERT_EQ(prompt_->shown.size(), 2u);
    EXPECT_EQ(prompt_->shown[1].text.rfind("This run was opened read-only: its file " + path +
                                               " is open in another workbench: " + thisUser(),
                                           0),
              0u)
        << prompt_->shown[1].text;
    EXPECT_NE(prompt_->shown[1].text.find("Save the run under another name (File > Save As)."), std::string::npos);
    EXPECT_EQ(authorIn(path), "Quillmar");
    EXPECT_TRUE(run->IsDirty());

    // The other workbench is gone (here killed: its lock file stays, held by
    // nobody): the save takes the file over and writes it.
    other.kill();
    prompt_->shown.clear();
    chooseMenu(57603);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(authorIn(path), "Second");
    EXPECT_FALSE(run->IsDirty());
    // Now this workbench has it: another is told so.
    TAL4BaseControl::RunFileLock probe;
    TAL4BaseControl::RunFileHolder holder;
    EXPECT_FALSE(probe.Take(path, &holder));
    EXPECT_EQ(holder.user, thisUser());
    EXPECT_EQ(holder.pid, ::getpid());
    // Closed, it leaves no lock file behind.
    chooseMenu(57602);
    EXPECT_FALSE(fs::exists(TAL4BaseControl::RunFileLock::LockPathOf(path)));
    EXPECT_TRUE(probe.Take(path));
}

// Save As onto a run another workbench has open is refused, saying who
// has it; the run stays as it was, changed, under its own file.
TEST_F(SharedRun, SaveAsOntoARunOpenElsewhereIsRefused)
{
    const std::string mine = sampleRun("Mine.evx");
    const std::string theirs = sampleRun("Theirs.evx");
    TAL4BaseControl::RunFileLock elsewhere;
    ASSERT_TRUE(elsewhere.Take(theirs));
    start(mine);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Mine");
    dialogs_->saves.push_back(theirs);
    chooseMenu(57604);
    EXPECT_TRUE(prompt_->showed("The run file " + theirs + " is open in another workbench: " + thisUser()));
    EXPECT_EQ(authorIn(theirs), "Quillmar");
    EXPECT_EQ(run->OriginalPath(), mine);
    EXPECT_TRUE(run->IsDirty());
}

// Another program (or workbench) saved the file since it was opened here:
// Save asks before it replaces that; No keeps both, Yes replaces it, and
// the next save of an unchanged file asks nothing.
TEST_F(SharedRun, ASaveAsksBeforeItReplacesAFileChangedOnDiskSinceItWasOpened)
{
    const std::string path = sampleRun();
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    run->setAuthor("Mine");

    // Their save: a changed copy put in place, as a workbench saves.
    const std::string copy = (docs_ / "their-copy.evx").string();
    fs::copy_file(path, copy);
    {
        TAL4objs::Run their;
        ASSERT_TRUE(their.Load(copy, true));
        their.setAuthor("Theirs");
        ASSERT_TRUE(their.Save(copy, TAL4objs::pwAllMinusSets));
        their.Dispose(true);
    }
    qlm::replaceWithCopy(copy, path);

    prompt_->answers.push_back(7);
    prompt_->shots.push_back(shotName("shared-run-changed-on-disk"));
    chooseMenu(57603);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].text,
              "The run file " + path +
                  " was changed on disk since it was opened here (another workbench or program saved it).\r\n\r\n"
                  "Replace it with this run? What was saved there is then lost.");
    EXPECT_EQ(authorIn(path), "Theirs");
    EXPECT_TRUE(run->IsDirty());

    prompt_->answers.push_back(6);
    chooseMenu(57603);
    EXPECT_EQ(prompt_->shown.size(), 2u);
    EXPECT_EQ(authorIn(path), "Mine");
    EXPECT_FALSE(run->IsDirty());

    run->setAuthor("Mine again");
    chooseMenu(57603);
    EXPECT_EQ(prompt_->shown.size(), 2u) << prompt_->shown.back().text;
    EXPECT_EQ(authorIn(path), "Mine again");
}

}  // namespace
}  // namespace wb
