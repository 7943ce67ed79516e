// The new document's copy into place, killed at every file call and run
// on a full disk: the target is always the old file or the new one, whole,
// and the new document's file is never lost before its copy is in place.
#include "SafeFile.h"

#include "qlm/Error.h"
#include "qlm/SafeFile.h"
#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace crash = qlmtest::crash;

namespace {

// A run-like SQLite file of some hundred kilobytes (several copy chunks).
void makeDatabase(const std::string& path, int rows, char fill)
{
    // The recursive query counts from 1 to rows, and printf repeats the fill character 500 times
    // for each row. So 400 rows hold 200,000 bytes of text and 900 rows hold 450,000.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(rows) + ") INSERT INTO t (v) SELECT printf('%.*c', 500, '" +
                            std::string(1, fill) + "') FROM n;";
    // A failure here is noted without leaving the function, so that the database is still closed.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Files in the folder other than the two the move works on.
std::vector<std::string> leftovers(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Names that begin with pristine are the fixture's own originals and are left out too;
        // otherwise reset() would delete them.
        if (name != "new.evx" && name != "target.evx" && name.rfind("pristine", 0) != 0) names.push_back(name);
    }
    return names;
}

class SafeFileCrash : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two differ in length and in content, so a partly written target equals neither of
        // them.
        makeDatabase(dir.file("pristine-old.evx"), 400, 'o');
        makeDatabase(dir.file("pristine-new.evx"), 900, 'n');
        oldBytes = qlmtest::readFile(dir.path() / "pristine-old.evx");
        newBytes = qlmtest::readFile(dir.path() / "pristine-new.evx");
    }
    // Puts both files back from the originals and clears what the last round left, so that each
    // round starts from the same state.
    void reset()
    {
        for (const auto& name : leftovers(dir.path())) fs::remove(dir.path() / name);
        fs::copy_file(dir.path() / "pristine-old.evx", dir.path() / "target.evx", fs::copy_options::overwrite_existing);
        fs::copy_file(dir.path() / "pristine-new.evx", dir.path() / "new.evx", fs::copy_options::overwrite_existing);
    }
    void move() { Shell::moveFileReplacing(dir.file("new.evx"), dir.file("target.evx")); }

    qlmtest::TempDir dir;
    std::string oldBytes, newBytes;
};

}  // namespace

TEST_F(SafeFileCrash, KilledAtAnyFileCallTheTargetIsOldOrNewAndTheDocumentIsKept)
{
    if (!crash::syscallTracingWorks()) GTEST_SKIP() << "this system does not let a child be traced";
    reset();
    long total = 0;
    // A step of -1 kills nothing: this run goes through to its end and counts the file calls into
    // total, which sets the range of the loop below.
    const crash::ChildResult whole = crash::inChildKilledAtSyscall([&] { move(); }, -1, total);
    ASSERT_EQ(whole.exitCode, 0) << whole.report;
    ASSERT_GT(total, 5);
    EXPECT_EQ(qlmtest::readFile(dir.path() / "target.evx"), newBytes);

    // The target is private: nothing the kills leave beside it is readable
    // by others, whatever the umask lets new files be (here the common one).
    const mode_t mask = ::umask(022);
    // Restores the mask in a destructor because a failed ASSERT returns from the test at once, and
    // the mask belongs to the whole process.
    struct RestoreMask {
        mode_t mask;
        ~RestoreMask() { ::umask(mask); }
    } restoreMask{mask};
    int kills = 0, old = 0, fresh = 0, leftBehind = 0;
    // Steps count from 0, so the last kill comes at call total - 1.
    for (long step = 0; step < total; ++step) {
        SCOPED_TRACE("killed at file call " + std::to_string(step) + " of " + std::to_string(total));
        reset();
        ::chmod(dir.file("target.evx").c_str(), 0600);
        long calls = 0;
        const crash::ChildResult r = crash::inChildKilledAtSyscall([&] { move(); }, step, calls);
        ASSERT_TRUE(r.killed) << r.exitCode << " " << r.report;
        ++kills;
        const std::string target = qlmtest::readFile(dir.path() / "target.evx");
        const bool isOld = target == oldBytes, isNew = target == newBytes;
        // Stops the test at once, since the checks below rely on the target being one of the two.
        ASSERT_TRUE(isOld || isNew) << "the target is a mixture of " << target.size() << " bytes";
        EXPECT_EQ(crash::integrityOf(crash::fingerprint(dir.file("target.evx"))), "ok");
        // Until the copy is in place the new document's file stays.
        if (isOld) {
            ASSERT_TRUE(fs::exists(dir.path() / "new.evx"));
            EXPECT_EQ(qlmtest::readFile(dir.path() / "new.evx"), newBytes);
        }
        (isOld ? old : fresh) += 1;
        // The kill may leave the copy's temporary file beside the target;
        // the next copy to it (or the next open of it) removes it first.
        if (!leftovers(dir.path()).empty()) ++leftBehind;
        for (const auto& name : leftovers(dir.path())) {
            struct stat left {};
            ASSERT_EQ(::stat((dir.path() / name).c_str(), &left), 0);
            // No bit may be set for group or others. With the mask at 022 a file made with mode
            // 0666 would end as 0644 and fail here.
            EXPECT_EQ(left.st_mode & 0077, 0u) << name << " is readable by others";
        }
        struct stat placed {};
        ASSERT_EQ(::stat(dir.file("target.evx").c_str(), &placed), 0);
        // The target had mode 0600 before the copy and must have it after, whether it now holds
        // the old bytes or the new ones.
        EXPECT_EQ(placed.st_mode & 0777, 0600u);
        qlm::removeLeftoverCopies(dir.file("target.evx"));
        // The message calls front() on the list, which is evaluated only when the check fails and
        // the list therefore has an entry.
        EXPECT_TRUE(leftovers(dir.path()).empty()) << leftovers(dir.path()).front();
    }
    // These counts show that the kills fell on both sides of the moment the new file takes its
    // place; without them the loop could pass with one outcome only.
    EXPECT_GT(old, 0);
    EXPECT_GT(fresh, 0);
    EXPECT_GT(leftBehind, 0) << "no kill left a temporary file: the removal went untested";
    std::printf("[ CRASH    ] %d copies killed\n", kills);
}

TEST_F(SafeFileCrash, OnAFullDiskTheCopyFailsAsDiskFullAndChangesNothing)
{
    bool fitted = false;
    int failures = 0;
    // The limit grows by 32 KiB a round until the copy fits. The bound of 64 KiB above the file's
    // size keeps the loop finite if it never does.
    for (std::uint64_t limit = 0; !fitted && limit <= newBytes.size() + 65536; limit += 32768) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        reset();
        // Done in a child, so that the limit ends with it and does not hold for the writes of the
        // test itself.
        const crash::ChildResult r = crash::inChild([&] {
            crash::limitFileSize(limit);
            try {
                move();
            } catch (const qlm::Error& e) {
                // The error's number is put at the front of the text, as the parent sees only the
                // child's report and looks there for "61 ".
                throw std::runtime_error(std::to_string(e.number()) + " " + e.description());
            }
        });
        if (r.exitCode == 0) {
            EXPECT_EQ(qlmtest::readFile(dir.path() / "target.evx"), newBytes);
            fitted = true;
            continue;
        }
        ASSERT_EQ(r.exitCode, 1) << r.report;
        ++failures;
        EXPECT_EQ(r.report.rfind("61 ", 0), 0u) << r.report;
        EXPECT_EQ(qlmtest::readFile(dir.path() / "target.evx"), oldBytes);
        EXPECT_EQ(qlmtest::readFile(dir.path() / "new.evx"), newBytes);
        // No temporary file is left behind.
        EXPECT_TRUE(leftovers(dir.path()).empty()) << leftovers(dir.path()).front();
    }
    EXPECT_TRUE(fitted);
    EXPECT_GT(failures, 0);
}

TEST_F(SafeFileCrash, OnAFullTmpfsTheCopyFailsAsDiskFullAndChangesNothing)
{
    // 8 << 20 is 8 MiB, well above the two documents of some hundred kilobytes each.
    crash::SmallDisk disk(8u << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test covers the full disk)";
    bool fitted = false;
    int failures = 0;
    for (std::uint64_t free = 0; !fitted && free <= newBytes.size() + 65536; free += 65536) {
        SCOPED_TRACE("free space " + std::to_string(free) + " bytes");
        disk.clear();
        qlmtest::writeFile(disk.file("target.evx"), oldBytes);
        qlmtest::writeFile(disk.file("new.evx"), newBytes);
        // The space is taken up after both files are written; the other way round they might not
        // fit themselves.
        disk.leaveFree(free);
        try {
            // No child is needed here, as the shortage belongs to the small disk and not to the
            // process.
            Shell::moveFileReplacing(disk.file("new.evx"), disk.file("target.evx"));
            EXPECT_EQ(qlmtest::readFile(disk.file("target.evx")), newBytes);
            fitted = true;
        } catch (const qlm::Error& e) {
            ++failures;
            EXPECT_EQ(e.number(), 61) << e.description();
            EXPECT_EQ(qlmtest::readFile(disk.file("target.evx")), oldBytes);
            EXPECT_EQ(qlmtest::readFile(disk.file("new.evx")), newBytes);
            std::size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(disk.file(""))) ++files;
            // Two of the three are the documents; the third takes up the space for leaveFree.
            EXPECT_EQ(files, 3u) << "a temporary file was left behind";
        }
    }
    disk.clear();
    EXPECT_TRUE(fitted);
    EXPECT_GT(failures, 0);
}
