// The engine's default worker count: the cores of the affinity mask, no more
// than the cgroup's CPU quota rounded up, read from the files a process sees
// (a fake file system here, so that no case depends on the machine's cores).
#include "EvaluationSwitches.h"
#include "UsableCores.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

using namespace tal3ff;

namespace {

using Files = std::map<std::string, std::string>;

// The lambda captures a copy of the map, so the reader stays usable after the argument is gone. A
// path that is not in the map gives nullopt, as a file that cannot be read would.
ReadText readerOf(const Files& files)
{
    return [files](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

// In a mountinfo line the fourth field is the cgroup directory that is mounted, the fifth is where
// it is mounted, and the file system type follows the dash. Here the root of the v2 hierarchy is
// mounted.
const std::string kV2Mount = "25 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// In v1 each controller set has its own mount, named in the last field. The memory mount comes
// first, so the cpu mount has to be found by its controller and not by position.
const std::string kV1Mounts =
    "30 25 0:26 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";

}  // namespace

// The quota is the allowed time divided by the period, 250000 / 100000 = 2.5 cores, and the
// smallest limit on the way from the cgroup up to the mount's root counts: 8 cores in /a/b under 3
// in /a gives 3. A mount whose root is /kubepods/pod1 has that prefix removed from the process's
// path, so /kubepods/pod1/box is read at /sys/fs/cgroup/box. No value means no limit.
TEST(UsableCores, TheQuotaOfTheCgroupAndItsParents)
{
    struct Case {
        const char* name;
        Files files;
        std::optional<double> quota;
    } cases[] = {
        {"no cgroup files", {}, std::nullopt},
        {"v2 without a limit",
         {{"/proc/self/mountinfo", kV2Mount},
          {"/proc/self/cgroup", "0::/user.slice/session.scope\n"},
          {"/sys/fs/cgroup/user.slice/session.scope/cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 limit of 2.5 cores",
         {{"/proc/self/mountinfo", kV2Mount},
          {"/proc/self/cgroup", "0::/work\n"},
          {"/sys/fs/cgroup/work/cpu.max", "250000 100000\n"}},
         2.5},
        {"v2 parent's limit is smaller",
         {{"/proc/self/mountinfo", kV2Mount},
          {"/proc/self/cgroup", "0::/a/b\n"},
          {"/sys/fs/cgroup/a/b/cpu.max", "800000 100000\n"},
          {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}},
         3.0},
        {"v2 in a container: the cgroup's own path is not mounted, its root holds the limit",
         {{"/proc/self/mountinfo", kV2Mount},
          {"/proc/self/cgroup", "0::/docker/abc\n"},
          {"/sys/fs/cgroup/cpu.max", "150000 100000\n"}},
         1.5},
        {"v2 mounted at a cgroup of its own",
         {{"/proc/self/mountinfo", "25 1 0:22 /kubepods/pod1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
          {"/proc/self/cgroup", "0::/kubepods/pod1/box\n"},
          {"/sys/fs/cgroup/box/cpu.max", "50000 100000\n"}},
         0.5},
        {"v2 without mountinfo: the usual mount point",
         {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/cpu.max", "400000 100000\n"}},
         4.0},
        {"v2 malformed cpu.max",
         {{"/proc/self/mountinfo", kV2Mount},
          {"/proc/self/cgroup", "0::/\n"},
          {"/sys/fs/cgroup/cpu.max", "lots\n"}},
         std::nullopt},
        {"v1 limit",
         {{"/proc/self/mountinfo", kV1Mounts},
          {"/proc/self/cgroup", "5:memory:/job\n3:cpu,cpuacct:/job\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         2.0},
        {"v1 unlimited (-1)",
         {{"/proc/self/mountinfo", kV1Mounts},
          {"/proc/self/cgroup", "3:cpu,cpuacct:/job\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"v1 limit of the parent",
         {{"/proc/self/mountinfo", kV1Mounts},
          {"/proc/self/cgroup", "3:cpu,cpuacct:/a/b\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/a/b/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_quota_us", "70000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/a/cpu.cfs_period_us", "10000\n"}},
         7.0},
        {"hybrid: the smaller of v1 and v2",
         {{"/proc/self/mountinfo", kV2Mount + kV1Mounts},
          {"/proc/self/cgroup", "3:cpu,cpuacct:/\n0::/\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "600000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu.max", "300000 100000\n"}},
         3.0},
    };
    for (const auto& c : cases) {
        const auto quota = CgroupCpuQuota(readerOf(c.files));
        EXPECT_EQ(quota.has_value(), c.quota.has_value()) << c.name;
        // Both values must exist before they are dereferenced; if just one does, the check above
        // has already reported it.
        if (quota && c.quota) {
            EXPECT_DOUBLE_EQ(*quota, *c.quota) << c.name;
        }
    }
}

// The result is the smaller of the mask's core count and the quota rounded up, and at least 1. So
// 15 cores with quota 2.5 give 3, and 0.5 gives 1. A quota of 0 counts as no limit, and
// 3.0000000001 still gives 3, because a tiny excess from floating-point division must not add a
// core.
TEST(UsableCores, TheAffinityMaskAndTheQuotaRoundedUp)
{
    struct Case {
        int32_t affinity;
        std::optional<double> quota;
        int32_t cores;
    } cases[] = {
        {15, std::nullopt, 15}, {9, std::nullopt, 9},  {15, 8.0, 8},  {15, 2.5, 3}, {4, 8.0, 4},
        {15, 0.5, 1},           {1, std::nullopt, 1},  {0, std::nullopt, 1},       {15, 3.0000000001, 3},
        {15, 0.0, 15},          {9, 9.0, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AllowedCores(c.affinity, c.quota), c.cores)
            << c.affinity << " cores, quota " << (c.quota ? std::to_string(*c.quota) : "none");
}

// Run only by the next test, in a process of its own confined to one core:
// the engine's default thread count there is one.
TEST(UsableCores, DISABLED_TheEngineInAProcessOfOneCore)
{
    EXPECT_EQ(ReadUsableCores(), 1);
    // Zero selects the default thread count, which is derived from the usable cores.
    SetEvaluationThreads(0);
    EXPECT_EQ(EvaluationThreads(), 1);
}

// A process started on one core (as taskset -c starts it) counts one core,
// and the engine in it starts one thread.
TEST(UsableCores, AProcessOnOneCoreStartsOneThread)
{
    // Takes the first core of this process's own mask rather than core 0, which may be outside the
    // mask when the tests themselves run confined.
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &mine)) ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    // An upper bound and not an equality, since a cgroup quota on the machine can lower the count
    // further.
    EXPECT_LE(ReadUsableCores(), CPU_COUNT(&mine));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The mask is narrowed before execl because it survives the exec: the new program starts
        // with one core, just as under taskset.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        // Exit codes 3 and 4 tell a failed affinity call from a failed exec. The child leaves with
        // _exit so that it does not flush buffers or run exit handlers copied from the parent.
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(3);
        // Starts this same test binary again. The second argument is its argv[0], and the filter
        // together with the flag for disabled tests selects the single test above.
        execl("/proc/self/exe", "TAL3FF_tests", "--gtest_also_run_disabled_tests",
              "--gtest_filter=UsableCores.DISABLED_TheEngineInAProcessOfOneCore", static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status is meaningful only after a normal exit, not after a signal. GoogleTest exits
    // with 0 when the selected test passes.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
