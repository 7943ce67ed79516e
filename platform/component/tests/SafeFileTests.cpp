// The temporary files that killed copies leave beside their target go at the
// next copy or clean-up; a copy under way, and every file not of that name
// form, stay.
#include "qlm/SafeFile.h"

#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(SafeFile, LeftoverCopiesGoAndEverythingElseStays)
{
    qlmtest::TempDir dir;
    const std::string target = dir.file("run.evx");
    qlmtest::writeFile(target, "the run");
    qlmtest::writeFile(dir.file("other.evx"), "another run");
    struct Entry {
        std::string name;
        bool goes;
    };
    const Entry entries[] = {
        {".run.evx.a1B2c3", true},        // a killed copy's
        {".run.evx.ZZZZZZ", true},        // and another
        {".run.evx.held01", false},       // a copy under way: locked
        {".run.evx.abc", false},          // not six characters
        {".run.evx.abcdefg", false},      // seven
        {".run.evx.ab-c.d", false},       // not of mkstemp's alphabet
        {"run.evx.a1B2c3", false},        // no leading point
        {".other.evx.a1B2c3", false},     // beside another run
        {".run.evx.a1B2c3.bak", false},   // something else
    };
    for (const Entry& e : entries) qlmtest::writeFile(dir.file(e.name), "x");
    fs::create_directory(dir.file(".run.evx.folder"));
    fs::create_symlink(target, dir.file(".run.evx.linked"));
    const int held = ::open(dir.file(".run.evx.held01").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(qlm::removeLeftoverCopies(target), 2);
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir.file(e.name)), !e.goes) << e.name;
    EXPECT_TRUE(fs::is_directory(dir.file(".run.evx.folder")));
    EXPECT_TRUE(fs::is_symlink(dir.file(".run.evx.linked")));
    EXPECT_EQ(qlmtest::readFile(target), "the run");

    // Once the copy under way is over, its file is a leftover too.
    ::close(held);
    EXPECT_EQ(qlm::removeLeftoverCopies(target), 1);
    EXPECT_FALSE(fs::exists(dir.file(".run.evx.held01")));
}

TEST(SafeFile, ACopyHoldsItsTemporaryFileAndLeavesNoneBehind)
{
    qlmtest::TempDir dir;
    const std::string source = dir.file("source.evx");
    const std::string target = dir.file("target.evx");
    qlmtest::writeFile(source, std::string(1 << 20, 's'));
    qlmtest::writeFile(target, "old");
    qlm::replaceWithCopy(source, target);
    EXPECT_EQ(qlmtest::readFile(target), std::string(1 << 20, 's'));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names.size(), 2u);
}

TEST(SafeFile, ASourceThatIsNoRegularFileIsRefusedUnread)
{
    qlmtest::TempDir dir;
    const std::string pipe = dir.file("pipe.evx");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.evx"));
    for (const std::string& source : {pipe, dir.file("folder.evx")}) {
        SCOPED_TRACE(source);
        qlmtest::HangWatchdog guard(std::chrono::seconds(5), "copying " + source);
        try {
            qlm::replaceWithCopy(source, dir.file("copy.evx"));
            ADD_FAILURE() << "copied";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 75);
            EXPECT_NE(e.description().find("not a regular file"), std::string::npos) << e.description();
        }
        EXPECT_FALSE(fs::exists(dir.file("copy.evx")));
    }
}

// A copy to a new file gets the mode every new file gets under the user's
// umask, whatever the source's (a working copy is 0600); a copy over a file
// keeps that file's mode; an explicit mode holds for a new file only.
TEST(SafeFile, ANewFileTakesTheUmaskAndAReplacedFileKeepsItsMode)
{
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    const Case cases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {027, 0640}};
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    const mode_t previous = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask);
        qlmtest::TempDir dir;
        const std::string source = dir.file("working.evx");
        qlmtest::writeFile(source, "the run");
        ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
        const std::string replaced = dir.file("replaced.evx");
        qlmtest::writeFile(replaced, "old");
        ASSERT_EQ(::chmod(replaced.c_str(), 0604), 0);
        ::umask(c.umask);
        qlm::replaceWithCopy(source, dir.file("new.evx"));
        qlm::replaceWithCopy(source, replaced);
        qlm::replaceWithCopy(source, dir.file("asked.evx"), 0640);
        qlm::replaceWithCopy(source, replaced, 0640);
        ::umask(022);
        EXPECT_EQ(modeOf(dir.file("new.evx")), c.expected);
        EXPECT_EQ(modeOf(replaced), 0604u);
        EXPECT_EQ(modeOf(dir.file("asked.evx")), 0640u);
        EXPECT_EQ(qlmtest::readFile(dir.file("new.evx")), "the run");
        EXPECT_EQ(qlmtest::readFile(replaced), "the run");
    }
    ::umask(previous);
}

}  // namespace
