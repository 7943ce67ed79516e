#include "TAL4BaseControl/navigator/RunFileLock.h"

#include "qlm/Error.h"

#include <QDateTime>

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace TAL4BaseControl {

namespace {

std::string userName()
{
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
    return "uid " + std::to_string(::geteuid());
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string holderText()
{
    return "user=" + userName() + "\nhost=" + hostName() + "\npid=" + std::to_string(::getpid()) +
           "\nsince=" + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() + "\n";
}

// What a lock file says of its holder; fields it does not hold stay empty.
RunFileHolder readHolder(int fd)
{
    std::string text;
    char buffer[1024];
    for (off_t at = 0; text.size() < 4096;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    RunFileHolder holder;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = qlm::outsideText(line.substr(equals + 1));
        if (key == "user") holder.user = value;
        else if (key == "host") holder.host = value;
        else if (key == "since") holder.since = value;
        else if (key == "pid") holder.pid = std::atoll(value.c_str());
    }
    return holder;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string RunFileHolder::describe() const
{
    std::string text = user.empty() ? std::string("another user") : user;
    if (!host.empty()) text += " on " + host;
    if (!since.empty()) text += " (since " + since + ")";
    return text;
}

FileStamp FileStamp::of(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

HeldDescriptor& HeldDescriptor::operator=(HeldDescriptor&& other) noexcept
{
    if (this != &other) {
        reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void HeldDescriptor::reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

RunFileLock::RunFileLock(RunFileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), runPath_(std::move(other.runPath_)), lockPath_(std::move(other.lockPath_))
{
}

RunFileLock& RunFileLock::operator=(RunFileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        runPath_ = std::move(other.runPath_);
        lockPath_ = std::move(other.lockPath_);
    }
    return *this;
}

std::string RunFileLock::LockPathOf(const std::string& runPath)
{
    const std::filesystem::path path(runPath);
    return (path.parent_path() / (".~lock." + path.filename().string())).string();
}

bool RunFileLock::Take(const std::string& runPath, RunFileHolder* holder)
{
    Release();
    const std::string lockPath = LockPathOf(runPath);
    // Whoever may read the run may read who has it open; nobody else.
    mode_t mode = 0666;
    if (struct stat run {}; ::stat(runPath.c_str(), &run) == 0) mode = run.st_mode & 0666;
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            fd = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        // No lock file can be made or read here: nobody can lock the file,
        // and it opens as it always did.
        if (fd < 0) return true;
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool taken = errno == EWOULDBLOCK;
            if (taken && holder) *holder = readHolder(fd);
            ::close(fd);
            return !taken;
        }
        // Still the file under that name: its holder may have removed it
        // between the open and the lock; then it is made again.
        struct stat named {};
        if (::lstat(lockPath.c_str(), &named) != 0 || !sameFile(named, held)) {
            ::close(fd);
            continue;
        }
        // A lock file opened only for reading (a folder of someone else's)
        // is held, but says nothing of this workbench.
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
            const std::string text = holderText();
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.data(), text.size(), 0) < 0) {
                // Who has it stays unsaid; the lock holds all the same.
            }
        }
        fd_ = fd;
        runPath_ = runPath;
        lockPath_ = lockPath;
        return true;
    }
    return true;
}

void RunFileLock::Release()
{
    if (fd_ < 0) return;
    struct stat held {}, named {};
    // Only the lock file this workbench holds, never one another made since.
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDWR && ::fstat(fd_, &held) == 0 &&
        ::lstat(lockPath_.c_str(), &named) == 0 && sameFile(held, named))
        ::unlink(lockPath_.c_str());
    ::close(fd_);
    fd_ = -1;
    runPath_.clear();
    lockPath_.clear();
}

}  // namespace TAL4BaseControl
