#pragma once
// Shared by the libFuzzer targets. Each process gets one private folder (in
// /dev/shm when there is one, so inputs written as files cost no disk), which
// holds the XDG folders, the state folder and the files a target writes; it
// is removed when the process ends.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace qlmfuzz {

namespace detail {
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::error_code ec;
        const char* base = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                               ? "/dev/shm"
                               : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        std::string pattern = std::string(base) + "/quillmar-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a private folder");
        path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace detail

// The process's private folder.
inline const std::filesystem::path& privateDir()
{
    static detail::Folder folder;
    return folder.path;
}

// A sub-folder of the private folder, made when missing.
inline std::filesystem::path subDir(const std::string& name)
{
    auto dir = privateDir() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// Points the per-user folders (XDG, the state folder) into the private
// folder and keeps Qt off any display. Call from LLVMFuzzerInitialize.
inline void isolateProcess()
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        ::setenv(name, subDir(name).c_str(), 1);
    std::filesystem::permissions(subDir("XDG_RUNTIME_DIR"), std::filesystem::perms::owner_all);
    ::setenv("QUILLMAR_STATE_DIR", subDir("state").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of the entries of a folder (not recursive).
inline std::set<std::string> entriesOf(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
    return names;
}

// Empties a folder, keeping the folder.
inline void clearDir(const std::filesystem::path& dir)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// An input whose first bytes choose options and whose rest is the content.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}
    // The next option byte (0 once the input is used up).
    std::uint8_t option()
    {
        if (pos_ >= size_) return 0;
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    // Everything after the option bytes taken so far.
    std::string rest() const { return pos_ < size_ ? std::string(data_ + pos_, size_ - pos_) : std::string(); }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace qlmfuzz
