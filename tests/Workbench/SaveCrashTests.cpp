// A save killed halfway never leaves the user's run file half-written: at
// every file call of the save (the write into the working copy, its
// compaction and the copy back) the user's file is the run as it was or the
// run as saved, whole and sound.

#include "TAL4BaseControl/RunLoadHelper.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"

#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
    ::chmod(original.c_str(), 0640);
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
        ::chmod(user.c_str(), 0640);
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
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_GT(calls, 10);

    int sawOld = 0, sawNew = 0;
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
        // No temporary file of the copy is left beside the user's file.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".Kepler.evx.") && result.exitCode == 0);
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

}  // namespace
