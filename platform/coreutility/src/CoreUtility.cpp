#include "CoreUtility/CoreUtility.h"

#include "qlm/Component.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CoreUtility {

namespace fs = std::filesystem;

namespace {

std::string withSeparator(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string envFolder(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::error_code ec;
    fs::path p = fs::absolute(value, ec);
    return ec ? std::string() : withSeparator(p.lexically_normal().string());
}

std::string programFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return withSeparator(fs::current_path().string());
    return withSeparator(exe.parent_path().string());
}

std::string dataFolder()
{
    if (auto env = envFolder("QUILLMAR_DATA_DIR"); !env.empty()) return env;
    const fs::path lib = qlm::Registry::libraryFolder();
    // Build tree: <build>/lib/ and <build>/share/quillmar/; installed:
    // <prefix>/lib/quillmar/ and <prefix>/share/quillmar/.
    for (const fs::path& candidate : {lib / "../share/quillmar", lib / "../../share/quillmar"}) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return withSeparator(fs::weakly_canonical(candidate, ec).string());
    }
    return withSeparator((lib / "../share/quillmar").lexically_normal().string());
}

std::string stateFolder()
{
    std::string folder = envFolder("QUILLMAR_STATE_DIR");
    if (folder.empty()) {
        fs::path base;
        if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
            base = xdg;
        else if (const char* home = std::getenv("HOME"); home && *home)
            base = fs::path(home) / ".local/state";
        else
            base = fs::temp_directory_path();
        folder = withSeparator((base / "quillmar").string());
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string tempFolder()
{
    std::string base;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp && fs::path(tmp).is_absolute()) base = tmp;
    else base = "/tmp";
    const std::string folder = withSeparator(base) + "quillmar-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // Only a real folder of our own, readable by nobody else, serves: lstat,
    // so that a link planted under that name is not followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
    return folder + "/";
}

// Each process keeps its temporary files in a session folder of its own in
// the temporary folder, "session-XXXXXX", and holds a lock (flock) on the
// folder's file "lock" for as long as it runs. A killed session's lock goes
// with it, so a session folder whose lock can be taken belongs to no running
// process. A forked child makes a session of its own on its first file.
constexpr const char* kSessionPrefix = "session-";
constexpr const char* kSessionLock = "lock";

std::string sessionFolder(const std::string& folder)
{
    struct Session {
        std::string base;
        std::string path;
        pid_t pid = 0;
    };
    // At a normal end, a session folder its files have left goes with its
    // lock; anything still in it is removed by the next start.
    struct Sessions {
        std::vector<Session> made;
        std::vector<int> locks;  // held until the process ends
        ~Sessions()
        {
            for (const Session& session : made) {
                if (session.pid != ::getpid()) continue;
                std::error_code ec;
                bool onlyLock = true;
                for (const auto& entry : fs::directory_iterator(session.path, ec))
                    if (entry.path().filename() != kSessionLock) onlyLock = false;
                if (!onlyLock || ec) continue;
                ::unlink((session.path + kSessionLock).c_str());
                ::rmdir(session.path.c_str());
            }
            for (const int fd : locks) ::close(fd);
        }
    };
    static std::mutex mutex;
    static Session current;
    static Sessions sessions;
    const std::lock_guard guard(mutex);
    if (current.pid == ::getpid() && current.base == folder) return current.path;
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string made = folder + kSessionPrefix + "XXXXXX";
        if (!::mkdtemp(made.data())) return {};
        const std::string lock = made + "/" + kSessionLock;
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return {};
        struct stat held {};
        // A cleaner may have taken the new folder for a dead one in between.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink > 0) {
            sessions.locks.push_back(fd);
            current = {folder, made + "/", ::getpid()};
            sessions.made.push_back(current);
            return current.path;
        }
        ::close(fd);
    }
    return {};
}

// True when nobody holds the session folder's lock (or, without a lock file,
// when the folder is older than its making can take).
bool sessionIsOver(const std::string& session)
{
    const std::string lock = session + "/" + kSessionLock;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        struct stat st {};
        if (errno != ENOENT || ::lstat(session.c_str(), &st) != 0) return false;
        return std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >
               std::chrono::minutes(1);
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class LocationsHelper : public qlm::Object, public ILocationsHelper {
public:
    std::string AppPath() const override { return programFolder(); }
    std::string ConfigPath() const override { return dataFolder(); }
    std::string ResourcePath() const override { return dataFolder(); }
    std::string LogPath() const override { return stateFolder(); }
    std::string DataPath() const override { return dataFolder(); }
    std::string TempPath() const override { return tempFolder(); }
};

class FileHelper : public qlm::Object, public IFileHelper {
public:
    bool FileExists(const std::string& path) const override
    {
        std::error_code ec;
        return !path.empty() && fs::is_regular_file(path, ec);
    }
    std::string GetFileName(const std::string& path) const override
    {
        const auto pos = lastSeparator(path);
        return pos == std::string::npos ? path : path.substr(pos + 1);
    }
    std::string GetExtension(const std::string& path) const override
    {
        const std::string name = GetFileName(path);
        const auto dot = name.find_last_of('.');
        return dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    std::string GetFolder(const std::string& path) const override
    {
        const auto pos = lastSeparator(path);
        return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
    }
    std::string NewTempFilePath(const std::string& prefix, const std::string& suffix) const override
    {
        // The prefix and suffix are name parts only: no folder can be slipped in.
        if (prefix.find_first_of("/\\") != std::string::npos || suffix.find_first_of("/\\") != std::string::npos)
            return {};
        const std::string base = tempFolder();
        if (base.empty()) return {};
        const std::string folder = sessionFolder(base);
        if (folder.empty()) return {};
        std::string name = folder + prefix + "XXXXXX" + suffix;
        const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
        if (fd < 0) return {};
        ::close(fd);
        return name;
    }
    std::string SessionPath() const override
    {
        const std::string base = tempFolder();
        return base.empty() ? std::string() : sessionFolder(base);
    }
    int RemoveStaleTemporaryFiles() const override
    {
        const std::string base = tempFolder();
        if (base.empty()) return 0;
        std::vector<std::string> sessions;
        if (DIR* dir = ::opendir(base.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.size() == std::string(kSessionPrefix).size() + 6 && name.starts_with(kSessionPrefix))
                    sessions.push_back(base + name);
            }
            ::closedir(dir);
        }
        int removed = 0;
        for (const std::string& session : sessions) {
            // Only a real folder of our own, never through a link.
            struct stat st {};
            if (::lstat(session.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
            if (!sessionIsOver(session)) continue;
            std::error_code ec;
            fs::remove_all(session, ec);
            if (!ec) ++removed;
        }
        return removed;
    }
};

}  // namespace

}  // namespace CoreUtility

QLM_COMPONENT_LIBRARY(CoreUtility)
{
    registry.add<CoreUtility::LocationsHelper>("CoreUtility.LocationsHelper");
    registry.add<CoreUtility::FileHelper>("CoreUtility.FileHelper");
}
