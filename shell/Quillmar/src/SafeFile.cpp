#include "SafeFile.h"

#include "qlm/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

namespace Shell {

namespace {

constexpr const char* kSource = "SafeFile";

[[noreturn]] void fileError(int code, const std::string& what)
{
    std::int32_t number = 75;
    switch (code) {
    case ENOENT: number = 53; break;
    case ENOTDIR: number = 76; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: number = 61; break;
    case EACCES:
    case EPERM:
    case EROFS: number = 70; break;
    default: break;
    }
    qlm::raise(number, kSource, qlm::outsideText(what) + ": " + std::strerror(code));
}

// Closes the descriptor and removes the temporary file unless released.
struct TempFile {
    int fd = -1;
    std::string path;
    bool keep = false;
    ~TempFile()
    {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

void moveFileReplacing(const std::string& source, const std::string& target)
{
    namespace fs = std::filesystem;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fileError(errno, "Cannot read " + source);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } inCloser{in};

    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    TempFile temp;
    std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0) fileError(errno, "Cannot write in " + folder.string());
    temp.path = pattern;

    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError(errno, "Cannot read " + source);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(temp.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fileError(errno, "Cannot write " + target);
            }
            done += w;
        }
    }
    ::fchmod(temp.fd, 0644);
    if (::fsync(temp.fd) != 0) fileError(errno, "Cannot write " + target);
    if (::close(temp.fd) != 0) {
        temp.fd = -1;
        fileError(errno, "Cannot write " + target);
    }
    temp.fd = -1;
    if (::rename(temp.path.c_str(), target.c_str()) != 0) fileError(errno, "Cannot replace " + target);
    temp.keep = true;
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    std::error_code ec;
    fs::remove(source, ec);
}

}  // namespace Shell
