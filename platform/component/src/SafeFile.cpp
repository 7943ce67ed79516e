#include "qlm/SafeFile.h"

#include "qlm/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qlm {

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
    case EROFS:
    case ETXTBSY: number = 70; break;
    default: break;
    }
    qlm::raise(number, kSource, qlm::outsideText(what) + ": " + std::strerror(code));
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

// Removes the temporary file unless it was renamed into place.
struct PendingFile {
    std::string path;
    bool placed = false;
    ~PendingFile()
    {
        if (!placed && !path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

void replaceWithCopy(const std::string& source, const std::string& target, int newFileMode)
{
    namespace fs = std::filesystem;
    Descriptor in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) fileError(errno, "Cannot read " + source);
    struct stat sourceInfo {};
    if (::fstat(in.fd, &sourceInfo) != 0) fileError(errno, "Cannot read " + source);
    mode_t mode = newFileMode >= 0 ? static_cast<mode_t>(newFileMode) : sourceInfo.st_mode & 07777;
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) {
        if (!S_ISREG(targetInfo.st_mode)) fileError(EISDIR, "Cannot replace " + target);
        mode = targetInfo.st_mode & 07777;
    }

    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    PendingFile pending;
    Descriptor out;
    std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
    out.fd = ::mkstemp(pattern.data());
    if (out.fd < 0) fileError(errno, "Cannot write in " + folder.string());
    pending.path = pattern;

    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError(errno, "Cannot read " + source);
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                fileError(errno, "Cannot write " + target);
            }
            done += w;
        }
    }
    ::fchmod(out.fd, mode);
    if (::fsync(out.fd) != 0) fileError(errno, "Cannot write " + target);
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) fileError(errno, "Cannot write " + target);
    if (::rename(pending.path.c_str(), target.c_str()) != 0) fileError(errno, "Cannot replace " + target);
    pending.placed = true;
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace qlm
