/*
 * Works out a core count from the affinity mask and the cgroup CPU limits. The mount table tells
 * where the cgroup file systems lie, the process's cgroup list tells which folders in them apply,
 * and each folder is walked up to its mount point for the smallest quota. AllowedCores then caps
 * the affinity count with it. Files are reached through the `read` function passed in, and
 * anything unreadable or malformed counts as no limit.
 */
#include "UsableCores.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include <sched.h>

namespace tal3ff {

namespace {

// Empty parts between separators are kept, but a separator at the end adds none, and an empty text
// gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A whole number of the text (surrounding blanks allowed).
std::optional<double> Number(const std::string& text) {
    const auto words = Words(text);
    if (words.size() != 1) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(words[0].c_str(), &end);
    // Refuses trailing characters ("12x") and the "inf" and "nan" that strtod accepts.
    if (end == words[0].c_str() || *end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Cores of quota / period, when both are numbers and the quota is a limit.
std::optional<double> Cores(const std::optional<double>& quota, const std::optional<double>& period) {
    // Also drops the -1 that v1 uses for no limit, and a zero period before it divides.
    if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
    return *quota / *period;
}

// cgroup v2: "max 100000" (no limit) or "<quota> <period>".
std::optional<double> V2Limit(const ReadText& read, const std::string& folder) {
    // A folder without this file only yields no limit of its own; the walk still looks at its
    // parents.
    const auto text = read(folder + "/cpu.max");
    if (!text) return std::nullopt;
    const auto words = Words(*text);
    if (words.size() != 2 || words[0] == "max") return std::nullopt;
    return Cores(Number(words[0]), Number(words[1]));
}

// cgroup v1: cpu.cfs_quota_us (-1: no limit) over cpu.cfs_period_us.
std::optional<double> V1Limit(const ReadText& read, const std::string& folder) {
    const auto quota = read(folder + "/cpu.cfs_quota_us");
    const auto period = read(folder + "/cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    return Cores(Number(*quota), Number(*period));
}

// A cgroup file system: where it is mounted and which cgroup its root is.
struct Mount {
    std::string point, root;
};

// The folder of the cgroup at `path` under the mount, when the mount holds it.
std::optional<std::string> FolderOf(const Mount& mount, const std::string& path) {
    // With root "/a", path "/a/b" becomes "/b". Path "/ab" shares the prefix but leaves "b", which
    // has no leading slash and is refused. Path "/" ends up empty, giving the mount point itself.
    std::string relative = path;
    if (mount.root != "/") {
        if (relative.compare(0, mount.root.size(), mount.root) != 0) return std::nullopt;
        relative = relative.substr(mount.root.size());
        if (!relative.empty() && relative[0] != '/') return std::nullopt;
    }
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    return mount.point + relative;
}

// The smallest limit of the folder and its parents up to the mount point.
std::optional<double> SmallestUpTo(const std::string& point, std::string folder,
                                   const std::function<std::optional<double>(const std::string&)>& limit) {
    // A cgroup is also bound by the quotas above it, so the walk cannot stop at the first limit
    // found. From "/sys/fs/cgroup/a/b" it tries that folder, then "/sys/fs/cgroup/a", then the
    // mount point.
    std::optional<double> smallest;
    for (;;) {
        if (const auto cores = limit(folder)) smallest = smallest ? std::min(*smallest, *cores) : *cores;
        // Tested after the limit is read, so the mount point is included. Beyond here the folder
        // is longer than the mount point and gets shorter each pass, which ends the loop.
        if (folder.size() <= point.size()) break;
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash < point.size()) {
            folder = point;
        } else {
            folder.resize(slash);
            if (folder.size() < point.size()) folder = point;
        }
    }
    return smallest;
}

}  // namespace

std::optional<double> CgroupCpuQuota(const ReadText& read) {
    std::optional<Mount> v2, v1;
    if (const auto mounts = read("/proc/self/mountinfo")) {
        for (const std::string& line : Split(*mounts, '\n')) {
            // The number of optional fields before the dash varies, so the fields after it are
            // counted from the dash.
            const std::size_t dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            const auto left = Words(line.substr(0, dash));
            const auto right = Words(line.substr(dash + 3));
            if (left.size() < 5 || right.empty()) continue;
            // The fourth field is the cgroup at the mount's root, the fifth the mount point. The
            // first suitable mount of each version is kept.
            const Mount mount{left[4], left[3]};
            if (right[0] == "cgroup2" && !v2) {
                v2 = mount;
            } else if (right[0] == "cgroup" && right.size() >= 3 && !v1) {
                // Version 1 can mount controllers separately. The option must equal "cpu":
                // "cpuset" or "cpuacct" does not count.
                for (const std::string& option : Split(right[2], ','))
                    if (option == "cpu") v1 = mount;
            }
        }
    } else {
        // Without a mount table, version 2 at its customary place is assumed.
        v2 = Mount{"/sys/fs/cgroup", "/"};
    }
    const auto groups = read("/proc/self/cgroup");
    if (!groups) return std::nullopt;
    std::optional<double> smallest;
    const auto offer = [&](const std::optional<double>& cores) {
        if (cores) smallest = smallest ? std::min(*smallest, *cores) : *cores;
    };
    for (const std::string& line : Split(*groups, '\n')) {
        // "<id>:<controllers>:<path>"; the path may hold ':' itself.
        const std::size_t first = line.find(':');
        // "4:cpu,cpuacct:/a" gives controllers "cpu,cpuacct" and path "/a".
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // Version 2 has the single entry "0::<path>"; the other entries belong to version 1.
        if (controllers.empty() && line.compare(0, first, "0") == 0) {
            if (!v2) continue;
            if (const auto folder = FolderOf(*v2, path))
                offer(SmallestUpTo(v2->point, *folder, [&](const std::string& f) { return V2Limit(read, f); }));
        } else {
            bool cpu = false;
            for (const std::string& controller : Split(controllers, ','))
                if (controller == "cpu") cpu = true;
            if (!cpu || !v1) continue;
            if (const auto folder = FolderOf(*v1, path))
                offer(SmallestUpTo(v1->point, *folder, [&](const std::string& f) { return V1Limit(read, f); }));
        }
    }
    return smallest;
}

int32_t AllowedCores(int32_t affinity, std::optional<double> quota) {
    int32_t cores = std::max(affinity, 1);
    if (quota && *quota > 0) {
        // Whole cores, rounded up; a hair over a whole number (1e-9) stays it.
        const double whole = std::ceil(*quota - 1e-9);
        // A quota of 1.5 gives 2 cores and 0.5 gives 1. Comparing as double first means a huge
        // quota is never converted to an integer.
        if (whole < cores) cores = std::max(static_cast<int32_t>(whole), 1);
    }
    return cores;
}

int32_t ReadUsableCores() {
    int32_t affinity = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) affinity = CPU_COUNT(&set);
    // Covers a failed affinity call. This count may be 0 too, which AllowedCores raises to 1.
    if (affinity < 1) affinity = static_cast<int32_t>(std::thread::hardware_concurrency());
    const ReadText read = [](const std::string& path) -> std::optional<std::string> {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) return std::nullopt;
        std::string text;
        char buffer[4096];
        // Reads until nothing more comes, since files under /proc do not report their length
        // beforehand.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
        std::fclose(file);
        return text;
    };
    return AllowedCores(affinity, CgroupCpuQuota(read));
}

int32_t UsableCores() {
    // Initialised once even when threads race here; later changes of affinity or quota are not
    // seen.
    static const int32_t cores = ReadUsableCores();
    return cores;
}

}  // namespace tal3ff
