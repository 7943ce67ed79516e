/*
 * Tests the folder and file helpers through their interfaces, against real folders, environment
 * variables and processes. The helpers read the environment anew on each call, so a test can steer
 * them with setenv, and it unsets the variables at its end because they belong to the whole
 * process. The session tests fork children that make a file of their own and then die or wait,
 * which shows that clean-up goes by the lock a running process holds and not by names alone.
 */
#include "CoreUtility/CoreUtility.h"

#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CoreUtility::IFileHelper;
using CoreUtility::ILocationsHelper;

// The class behind the interface is local to its source file, so it can be had only by its
// registered name.
std::shared_ptr<ILocationsHelper> locations()
{
    return qlm::createObjectAs<ILocationsHelper>("CoreUtility.LocationsHelper");
}

TEST(LocationsHelper, EveryFolderEndsWithASeparatorAndExists)
{
    unsetenv("QUILLMAR_DATA_DIR");
    unsetenv("QUILLMAR_STATE_DIR");
    auto loc = locations();
    // LogPath makes its folder when asked, so the folder exists by the time the loop looks for it.
    for (const auto& folder : {loc->AppPath(), loc->ConfigPath(), loc->ResourcePath(), loc->LogPath(), loc->DataPath()}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/') << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    // The build tree's data folder is the mirror of data/.
    EXPECT_NE(loc->DataPath().find("share/quillmar/"), std::string::npos) << loc->DataPath();
    // The log folder follows XDG_STATE_HOME (the test main points it at a private folder).
    EXPECT_EQ(loc->LogPath(), std::string(std::getenv("XDG_STATE_HOME")) + "/quillmar/");
}

TEST(LocationsHelper, EnvironmentOverridesTheBaseFolders)
{
    qlmtest::TempDir dir;
    setenv("QUILLMAR_DATA_DIR", dir.path().c_str(), 1);
    // The "logs" folder does not exist yet; LogPath has to create it.
    setenv("QUILLMAR_STATE_DIR", (dir.path() / "logs").c_str(), 1);
    auto loc = locations();
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(loc->ConfigPath(), base);
    EXPECT_EQ(loc->ResourcePath(), base);
    EXPECT_EQ(loc->DataPath(), base);
    EXPECT_EQ(loc->LogPath(), base + "logs/");
    EXPECT_TRUE(std::filesystem::is_directory(base + "logs"));
    unsetenv("QUILLMAR_DATA_DIR");
    unsetenv("QUILLMAR_STATE_DIR");
}

TEST(FileHelper, SplitsPathsWithEitherSeparator)
{
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        const char* folder;
    };
    // The last separator of either kind splits the path, and the last dot of the name starts the
    // extension: "b.c.evx" gives "evx". A path that ends with a separator has an empty name.
    const Case cases[] = {
        {"/runs/a.evx", "a.evx", "evx", "/runs/"},
        {"C:\\runs\\b.c.evx", "b.c.evx", "evx", "C:\\runs\\"},
        {"mixed\\dir/c", "c", "", "mixed\\dir/"},
        {"plain.txt", "plain.txt", "txt", ""},
        {"/folder/", "", "", "/folder/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files->GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(files->GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(files->GetFolder(c.path), c.folder) << c.path;
    }
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "x.evx", "x");
    EXPECT_TRUE(files->FileExists(dir.file("x.evx")));
    EXPECT_FALSE(files->FileExists(dir.file("y.evx")));
    EXPECT_FALSE(files->FileExists(dir.path().string()));  // a folder is no file
    EXPECT_FALSE(files->FileExists(""));
}

}  // namespace

TEST(FileHelper, NewTemporaryFilesAreUniquePrivateAndStayInTheTemporaryFolder)
{
    qlmtest::TempDir dir;
    // The path must be absolute, as the helper falls back to /tmp for a relative one.
    setenv("TMPDIR", dir.path().c_str(), 1);
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    const std::string folder = locations()->TempPath();
    ASSERT_EQ(folder, dir.path().string() + "/quillmar-" + std::to_string(::getuid()) + "/");
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // The session folder is remembered together with its temporary folder, so the changed TMPDIR
    // leads to a new session here; the second call then uses the same one.
    const std::string a = files->NewTempFilePath("run", ".evx");
    const std::string b = files->NewTempFilePath("run", ".evx");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const auto& path : {a, b}) {
        // In this process's session folder of the temporary folder.
        EXPECT_EQ(path.rfind(folder + "session-", 0), 0u) << path;
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("run", 0), 0u) << path;
        // Two steps up from the file: first its session folder, then the temporary folder.
        EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path().string() + "/", folder);
        EXPECT_EQ(path.substr(path.size() - 4), ".evx");
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A prefix or suffix naming a folder could place the file elsewhere: refused.
    EXPECT_EQ(files->NewTempFilePath("../x"), "");
    EXPECT_EQ(files->NewTempFilePath("x", "/y"), "");

    // A link planted where the private folder should be is not followed.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(dir.path() / "elsewhere");
    // The final "/" is cut off because the link itself must bear the folder's name.
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", folder.substr(0, folder.size() - 1));
    // Making the folder fails because the name is taken, and lstat then reports a link and not a
    // folder, so the path comes back empty.
    EXPECT_EQ(locations()->TempPath(), "");
    // The temporary folder is checked before the remembered session is used, so an earlier good
    // session does not get round the refusal.
    EXPECT_EQ(files->NewTempFilePath(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
    unsetenv("TMPDIR");
}

namespace {

// In a forked child: makes a working copy in the child's own session and
// writes its path to `out`; then, when `killed`, dies by SIGKILL at once,
// otherwise waits until `hold` closes.
pid_t sessionChild(int out, const int hold[2], bool killed)
{
    // The child inherits the parent's record of its session, but the process number in it no
    // longer matches, so its first file gets a new session folder with a lock of its own.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::close(hold[1]);
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    const std::string path = files->NewTempFilePath("run", ".evx");
    (void)!::write(out, path.data(), path.size());
    ::close(out);
    // SIGKILL runs no destructors, so the folder and its file stay behind while the system drops
    // the lock.
    if (killed) ::kill(::getpid(), SIGKILL);
    // The read returns 0 once no write end of `hold` is open, which is why the child closed its
    // own copy first. _exit then skips the destructors of the objects copied from the parent.
    char byte = 0;
    (void)!::read(hold[0], &byte, 1);
    ::_exit(0);
}

// Reads until the end of the pipe, which comes only when no write end is open; the caller must
// therefore close its own write end first, or this waits for ever.
std::string readAllFrom(int fd)
{
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

}  // namespace

TEST(FileHelper, TheWorkingCopiesOfSessionsThatNoLongerRunAreRemovedAndNoOthers)
{
    namespace fs = std::filesystem;
    qlmtest::TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    // Made before the forks, so that the children start out with a copy of a live session and must
    // not reuse it.
    const std::string mine = files->NewTempFilePath("run", ".evx");
    ASSERT_FALSE(mine.empty());
    const std::string folder = locations()->TempPath();

    int killedOut[2], liveOut[2], hold[2];
    ASSERT_EQ(::pipe(killedOut), 0);
    ASSERT_EQ(::pipe(liveOut), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t killed = sessionChild(killedOut[1], hold, true);
    ::close(killedOut[1]);
    const std::string dead = readAllFrom(killedOut[0]);
    int status = 0;
    // The child closes its pipe before it dies, so having its path does not prove that it is gone.
    // Only after this wait is its lock sure to be free.
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    const pid_t live = sessionChild(liveOut[1], hold, false);
    ::close(liveOut[1]);
    // The path arrives after the child has locked its session, so the clean-up below cannot run
    // ahead of the lock.
    const std::string running = readAllFrom(liveOut[0]);
    ASSERT_FALSE(dead.empty());
    ASSERT_FALSE(running.empty());
    // Journals beside the dead session's copy go with it.
    qlmtest::writeFile(dead + "-journal", "j");
    // A folder of the same name form that is not a session folder of ours:
    // one in the making (no lock yet), and a link.
    fs::create_directory(folder + "session-young1");
    fs::create_directory(dir.path() / "elsewhere");
    qlmtest::writeFile((dir.path() / "elsewhere" / "keep").string(), "k");
    fs::create_directory_symlink(dir.path() / "elsewhere", folder + "session-linked");
    // Without the "session-" prefix the name is passed over, whatever its age.
    qlmtest::writeFile(folder + "runABCDEF.evx", "a file of no session");

    // Of the five entries with a session name only the dead child's goes: two are locked, one is
    // too young and one is a link.
    EXPECT_EQ(files->RemoveStaleTemporaryFiles(), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(fs::path(dead).parent_path()));
    // An flock belongs to the open file and not to the process, so the clean-up cannot take this
    // process's own lock through a second descriptor.
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(running));
    // A folder without a lock file is kept until it is more than a minute old, since its maker may
    // be about to create the lock.
    EXPECT_TRUE(fs::is_directory(folder + "session-young1"));
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere" / "keep"));
    EXPECT_TRUE(fs::exists(folder + "runABCDEF.evx"));

    // Once the other session has ended, its folder goes too; this one's stays.
    ::close(hold[1]);
    // Closing `hold` ended the child's read; waiting for its exit makes sure that its lock is
    // released before the next clean-up.
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    // The count is again 1 only while "session-young1" is less than a minute old, so nothing slow
    // may be put between its making and this call.
    EXPECT_EQ(files->RemoveStaleTemporaryFiles(), 1);
    EXPECT_FALSE(fs::exists(running));
    EXPECT_TRUE(fs::exists(mine));
    ::close(hold[0]);
    ::close(killedOut[0]);
    ::close(liveOut[0]);
    unsetenv("TMPDIR");
}
