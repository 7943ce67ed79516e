#include "CoreUtility/CoreUtility.h"

#include "qlm/Component.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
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
        const std::string folder = tempFolder();
        if (folder.empty()) return {};
        std::string name = folder + prefix + "XXXXXX" + suffix;
        const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
        if (fd < 0) return {};
        ::close(fd);
        return name;
    }
};

}  // namespace

}  // namespace CoreUtility

QLM_COMPONENT_LIBRARY(CoreUtility)
{
    registry.add<CoreUtility::LocationsHelper>("CoreUtility.LocationsHelper");
    registry.add<CoreUtility::FileHelper>("CoreUtility.FileHelper");
}
