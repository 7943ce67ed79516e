#include "qlm/SafeFile.h"

#include "qlm/Error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>
#include <fcntl.h>
#include <dirent.h>
#include <filesystem>
#include <sys/file.h>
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

// The temporary file of a copy into target's folder: "." + the target's
// name + "." + six characters of mkstemp's alphabet.
bool isCopyOf(const std::string& name, const std::string& targetName)
{
    const std::string head = "." + targetName + ".";
    if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Makes a new file at pattern, whose last six characters ("XXXXXX") become
// characters of mkstemp's alphabet, as open(2) makes any new file: `mode`
// less the umask (and the folder's default ACL), never mkstemp's 0600.
int makeUniqueFile(std::string& pattern, mode_t mode)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    const std::size_t at = pattern.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = at; i < pattern.size(); ++i) pattern[i] = alphabet[random() % (sizeof alphabet - 1)];
        const int fd = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int makeLockedFileBeside(const std::string& target, std::string& path, int mode)
{
    namespace fs = std::filesystem;
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    // A cleaner may have taken a file in the moment between its making and
    // its locking; then another is made.
    for (int attempt = 0;; ++attempt) {
        std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
        const int fd = makeUniqueFile(pattern, static_cast<mode_t>(mode));
        if (fd < 0) fileError(errno, "Cannot write in " + folder.string());
        struct stat made {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &made) == 0 && made.st_nlink > 0) {
            path = pattern;
            return fd;
        }
        ::close(fd);
        if (attempt == 9) fileError(EAGAIN, "Cannot write in " + folder.string());
    }
}

void replaceWithCopy(const std::string& source, const std::string& target, int newFileMode)
{
    namespace fs = std::filesystem;
    Descriptor in;
    // Without blocking: a named pipe would otherwise wait for a writer.
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0) fileError(errno, "Cannot read " + source);
    struct stat sourceInfo {};
    if (::fstat(in.fd, &sourceInfo) != 0) fileError(errno, "Cannot read " + source);
    if (!S_ISREG(sourceInfo.st_mode)) qlm::raise(75, kSource, qlm::outsideText(source) + " is not a regular file.");
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    // The replaced file's mode stays; a new file gets the mode asked for, or
    // else the one the user's umask gives every new file (the temporary
    // file is made so).
    std::optional<mode_t> mode;
    if (newFileMode >= 0) mode = static_cast<mode_t>(newFileMode);
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) {
        if (!S_ISREG(targetInfo.st_mode)) fileError(EISDIR, "Cannot replace " + target);
        mode = targetInfo.st_mode & 07777;
    }

    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    // A killed copy leaves its temporary file: the copy holds a lock on it
    // while it lives, so that removeLeftoverCopies knows a leftover from a
    // copy under way.
    // The copy is made with the mode it will have (never wider than the
    // umask allows), so that a private file's copy is private from its first
    // byte, also when a kill leaves it behind; the chmod after the copy only
    // gives back what the umask took.
    const mode_t startMode = mode ? (*mode & 0777) : 0666;
    PendingFile pending;
    Descriptor out;
    out.fd = makeLockedFileBeside(target, pending.path, startMode);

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
    if (mode) ::fchmod(out.fd, *mode);
    if (::fsync(out.fd) != 0) fileError(errno, "Cannot write " + target);
    // Renamed while still open, so still locked: the data are on disk, and
    // closing the file after it reports nothing more.
    if (::rename(pending.path.c_str(), target.c_str()) != 0) fileError(errno, "Cannot replace " + target);
    pending.placed = true;
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

int removeLeftoverCopies(const std::string& target)
{
    namespace fs = std::filesystem;
    const fs::path where(target);
    const std::string name = where.filename().string();
    if (name.empty()) return 0;
    std::string folder = where.parent_path().string();
    if (folder.empty()) folder = ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir))
        if (isCopyOf(entry->d_name, name)) candidates.emplace_back(entry->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const std::string& candidate : candidates) {
        const std::string path = folder + "/" + candidate;
        // Never through a link, never anything but a file of our own.
        Descriptor file;
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (file.fd < 0) continue;
        struct stat held {};
        if (::fstat(file.fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) continue;
        // A copy under way holds its lock.
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
        // Still the file that was locked under that name (not renamed into
        // place in the meantime).
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace qlm
