// The number of cores this process may use: the cores of its affinity mask
// (taskset, a container's cpuset), and no more than its cgroup's CPU quota
// allows (a container's CPU limit, cgroup v2 cpu.max or v1
// cpu.cfs_quota_us / cpu.cfs_period_us), the quota rounded up to whole cores.
// The engine starts no more evaluation workers than that by default: a
// worker beyond it only waits for a core another one holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tal3ff {

// A file's whole text, or nothing when it cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string& path)>;

// The smallest CPU quota, in cores, of the process's cgroup and of every
// cgroup above it, found through /proc/self/mountinfo and /proc/self/cgroup
// as `read` answers them; nothing when none is limited.
std::optional<double> CgroupCpuQuota(const ReadText& read);

// The cores allowed by `affinity` cores and a quota of that many cores
// (rounded up): at least 1.
int32_t AllowedCores(int32_t affinity, std::optional<double> quota);

// AllowedCores of the calling thread's affinity mask and the process's
// cgroup, read now.
int32_t ReadUsableCores();

// ReadUsableCores, read once per process.
int32_t UsableCores();

}  // namespace tal3ff
