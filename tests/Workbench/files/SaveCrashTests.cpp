// A save killed halfway never leaves the user's run file half-written: at
// every file call of the save (the write into the working copy, its
// compaction and the copy back) the user's file is the run as it was or the
// run as saved, whole and sound.

#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"

#include "CoreUtility/CoreUtility.h"
#include "qlm/Component.h"
#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <filesystem>
#include <vector>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
namespace crash = qlmtest::crash;

fs::path sampleRunFile()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return program.parent_path().parent_path() / "share" / "quillmar" / "samples" / "Kepler.evx";
}

// The navigator's save of a run: into the working copy, compacted, copied
// back over the user's file.
void saveRun(const std::string& workingCopy, const std::string& userFile)
{
    TAL4objs::Run run;
    if (!run.Load(workingCopy, true)) throw std::runtime_error("the working copy does not load");
    run.setOriginalPath(userFile);
    run.setAuthor("Saved author");
    run.setComments(std::string(4000, 'c'));
    if (!run.Save(workingCopy, TAL4objs::pwAllMinusSets)) throw std::runtime_error("the save failed");
    run.Compact();
    TAL4BaseControl::RunLoadHelper::CopyRunFile(run, workingCopy, userFile);
    run.Dispose(true);
}

TEST(SaveCrash, TheUsersFileIsTheOldOrTheNewRunWhereverTheSaveIsKilled)
{
    if (!crash::syscallTracingWorks()) GTEST_SKIP() << "this system does not let a child be traced";
    qlmtest::TempDir dir;
    const std::string original = dir.file("original.evx");
    const std::string user = dir.file("Kepler.evx");
    const std::string work = dir.file("work.evx");
    fs::copy_file(sampleRunFile(), original);
    // A private file: neither it nor any copy of it beside it is ever
    // readable by others, whole or cut short by a kill, whatever the umask
    // lets new files be (here the common one, which lets others read).
    const mode_t mask = ::umask(022);
    struct RestoreMask {
        mode_t mask;
        ~RestoreMask() { ::umask(mask); }
    } restoreMask{mask};
    ::chmod(original.c_str(), 0600);
    const auto reset = [&]() {
        fs::copy_file(original, user, fs::copy_options::overwrite_existing);
        fs::copy_file(original, work, fs::copy_options::overwrite_existing);
        // A save killed midway leaves its journal beside the working copy;
        // left there, it would be rolled back into the fresh copy.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(work + suffix);
        // So are the copy's temporary files: each step starts clean.
        std::vector<fs::path> leftovers;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".Kepler.evx.")) leftovers.push_back(entry.path());
        for (const auto& leftover : leftovers) fs::remove(leftover);
        ::chmod(user.c_str(), 0600);
    };
    reset();
    const std::string before = crash::fingerprint(user);
    ASSERT_EQ(crash::integrityOf(before), "ok");
    long calls = 0;
    auto whole = crash::inChildKilledAtSyscall([&]() { saveRun(work, user); }, 1L << 30, calls);
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.exitCode, 0) << whole.report;
    const std::string after = crash::fingerprint(user);
    ASSERT_NE(after, before);
    // The copy keeps the user's file's permissions.
    struct stat info {};
    ASSERT_EQ(::stat(user.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_GT(calls, 10);

    int sawOld = 0, sawNew = 0;
    int leftBehind = 0;  // kills that left a temporary file of the copy
    // Killed at file calls all through the save, at each of the last twenty
    // (the copy back over the user's file), and (the last step, one past the
    // last call: the rename into place can be the save's very last call) not
    // at all.
    for (long step = 0; step <= calls + 1; ++step) {
        if (step < calls - 20 && step % 3 != 0) continue;
        SCOPED_TRACE("killed at file call " + std::to_string(step) + " of " + std::to_string(calls));
        reset();
        long made = 0;
        const auto result = crash::inChildKilledAtSyscall([&]() { saveRun(work, user); }, step, made);
        ASSERT_TRUE(result.killed || result.exitCode == 0) << result.report;
        ASSERT_TRUE(fs::exists(user));
        const std::string now = crash::fingerprint(user);
        ASSERT_TRUE(now == before || now == after) << crash::integrityOf(now);
        (now == before ? sawOld : sawNew) += 1;
        // A kill during the copy back may leave its temporary file beside
        // the user's file; the next open of the run removes it, and opens
        // the run the file holds.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (!entry.path().filename().string().starts_with(".Kepler.evx.")) continue;
            ++leftBehind;
            struct stat left {};
            ASSERT_EQ(::stat(entry.path().c_str(), &left), 0);
            EXPECT_EQ(left.st_mode & 0077, 0u) << entry.path() << " is readable by others";
        }
        ASSERT_EQ(::stat(user.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        const auto reopened = crash::inChild([&]() {
            std::int32_t error = 0;
            auto run = TAL4BaseControl::RunLoadHelper::CreateRun(user, error);
            if (!run) throw std::runtime_error("the run does not open: error " + std::to_string(error));
            run->Dispose(true);
        });
        ASSERT_EQ(reopened.exitCode, 0) << reopened.report;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".Kepler.evx.")) << entry.path();
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(leftBehind, 0) << "no kill left a temporary file: the removal went untested";
}

TEST(SaveCrash, TheNextStartRemovesTheWorkingCopiesOfAKilledSessionAndNoOthers)
{
    qlmtest::TempDir dir;
    const std::string user = dir.file("Kepler.evx");
    fs::copy_file(sampleRunFile(), user);
    auto files = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    // This process's session has a run open, as a second workbench would.
    std::int32_t error = 0;
    auto open = TAL4BaseControl::RunLoadHelper::CreateRun(user, error);
    ASSERT_TRUE(open) << error;
    const std::string live = open->Path();
    // A session that opened the run, saved into its working copy and was
    // killed before it closed the run.
    const auto killed = crash::inChild([&]() {
        std::int32_t number = 0;
        auto run = TAL4BaseControl::RunLoadHelper::CreateRun(user, number);
        if (!run) throw std::runtime_error("the run does not open");
        run->setAuthor("Unsaved author");
        run->Save(run->Path(), TAL4objs::pwAllMinusSets);
        qlmtest::writeFile(dir.file("working-copy.txt"), run->Path());
        ::kill(::getpid(), SIGKILL);
    });
    ASSERT_TRUE(killed.killed) << killed.report;
    const std::string stale = qlmtest::readFile(dir.file("working-copy.txt"));
    ASSERT_TRUE(fs::exists(stale)) << stale;
    ASSERT_NE(fs::path(stale).parent_path(), fs::path(live).parent_path());

    // What the workbench does at start.
    files->RemoveStaleTemporaryFiles();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(fs::path(stale).parent_path()));
    EXPECT_TRUE(fs::exists(live));
    open->Dispose(true);
    fs::remove(live);
}

}  // namespace
