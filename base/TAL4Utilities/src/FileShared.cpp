#include "TAL4Utilities/FileShared.h"

#include "TAL4Utilities/Prompt.h"
#include "Utility.h"

#include "qlm/Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <glob.h>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace TAL4Utilities {

namespace fs = std::filesystem;

namespace {

constexpr const char* TempSource = "Win32Calls_GetTempFilePath";
constexpr const char* TempMessage = "Error creating temporary file.";
constexpr const char* FamilyPrefix = "TAL";

// The temporary files and folders this process made. Their users remove
// them when done; whatever is left goes when the process exits. Each is
// kept with the process that made it: a forked child that exits leaves its
// parent's alone.
class TemporaryFiles {
public:
    static TemporaryFiles& instance()
    {
        static TemporaryFiles files;
        return files;
    }
    void add(const std::string& path)
    {
        const std::lock_guard lock(mutex_);
        made_.emplace_back(::getpid(), path);
    }
    ~TemporaryFiles()
    {
        const pid_t self = ::getpid();
        // In the order made: a folder's file before the folder.
        for (const auto& [maker, path] : made_) {
            if (maker != self) continue;
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }

private:
    TemporaryFiles() = default;
    std::mutex mutex_;
    std::vector<std::pair<pid_t, std::string>> made_;
};

[[noreturn]] void raiseFileError(int err, bool reading, const std::string& file)
{
    const std::string path = qlm::outsideText(file);
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        if (reading) qlm::raise(qlm::errc::NotFound, "FileShared", "File not found: " + path);
        qlm::raise(76, "FileShared", "Path not found: " + path);
    case EACCES:
    case EPERM:
    case EROFS: qlm::raise(70, "FileShared", "Permission denied: " + path);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: qlm::raise(61, "FileShared", "Disk full: " + path);
    default: qlm::raise(75, "FileShared", "Path/File access error: " + path + " (" + std::strerror(err) + ")");
    }
}

// Reads the whole file; false with errno set when it cannot.
// Opens a regular file for reading; -1 with errno set otherwise. A named
// pipe is opened without blocking and refused, never read.
int openRegular(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

std::string kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a file";
}

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

bool readAll(const std::string& path, std::string& out)
{
    const int fd = openRegular(path);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    // Read straight into a buffer of the file's size (one allocation, no
    // copies as it grows); a file that grows meanwhile is still read whole.
    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == data.size()) data.resize(data.size() * 2);
        const ssize_t n = ::read(fd, data.data() + size, data.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(size);
    out = std::move(data);
    return true;
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes data to path without ever leaving it half-written: the text goes to
// a new file beside it, is flushed and renamed over the old one, so a failed
// write (a full disk, a size limit) leaves the old file as it was. Whether
// or not the caller asks for the old file to be deleted first, it is
// replaced only by a complete one. A new file gets 0644 less the umask, an
// existing one keeps its permissions.
void writeFile(const std::string& path, const std::string& data, bool /*deleteExisting*/)
{
    // A short name of its own in the same folder, so that the rename stays on
    // one file system and a long target name cannot make it too long.
    const auto slash = path.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".qlm-save-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) raiseFileError(errno, false, path);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        raiseFileError(err, false, path);
    };
    struct stat old {};
    mode_t mode;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0644 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);
    if (!writeAll(fd, data)) fail(errno);
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        raiseFileError(err, false, path);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        raiseFileError(err, false, path);
    }
}

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

bool isOrdinaryFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto pos = lastSeparator(path);
    const std::string name = pos == std::string::npos ? path : path.substr(pos + 1);
    return !name.empty() && name.front() != '.';
}

}  // namespace

std::string FileShared::GetUniqueTempFilePath() { return GetTempFilePath(); }

void FileShared::SaveTextFile(const std::string& pContents, const std::string& pPath, bool pDeleteExisting)
{
    writeFile(pPath, pContents.empty() ? std::string() : pContents + "\r\n", pDeleteExisting);
}

void FileShared::SaveGridToTextFile(const IGridText& pGrid, const std::string& pPath, bool pDeleteExisting,
                                    int pStartCol, int pStartRow)
{
    std::string text;
    for (int row = pStartRow; row < pGrid.Rows(); ++row) {
        for (int col = pStartCol; col < pGrid.Cols(); ++col) {
            if (col > pStartCol) text += '\t';
            text += pGrid.TextMatrix(row, col);
        }
        text += "\r\n";
    }
    writeFile(pPath, text, pDeleteExisting);
}

std::string FileShared::GetFileAsString(const std::string& pPath, std::int16_t& pOutError)
{
    std::string data;
    if (!readAll(pPath, data)) {
        const int err = errno;
        try {
            raiseFileError(err, true, pPath);
        } catch (const qlm::Error& e) {
            pOutError = static_cast<std::int16_t>(e.number());
        }
        return {};
    }
    pOutError = 0;
    return data;
}

std::string FileShared::GetTemporaryPath() { return detail::locations().TempPath(); }

// Temporary files and folders are made in the process's session folder: a
// session that is killed leaves them there, and the next start removes the
// folder with them.
std::string FileShared::GetTempFilePath()
{
    const std::string folder = detail::fileHelper().SessionPath();
    if (folder.empty()) qlm::raise(TempFileError, TempSource, TempMessage);
    std::string name = folder + FamilyPrefix + std::to_string(::getpid()) + "XXXXXX.tmp";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) qlm::raise(TempFileError, TempSource, TempMessage);
    ::close(fd);
    TemporaryFiles::instance().add(name);
    return name;
}

std::string FileShared::GetNewTempFilePath(const std::string& pExtension)
{
    const std::string folder = detail::fileHelper().SessionPath();
    if (folder.empty()) qlm::raise(TempFileError, TempSource, TempMessage);
    std::string dir = folder + FamilyPrefix + std::to_string(::getpid()) + "XXXXXX";
    if (!::mkdtemp(dir.data())) qlm::raise(TempFileError, TempSource, TempMessage);
    const std::string path = dir + "/" + FamilyPrefix + (pExtension.empty() ? std::string() : "." + pExtension);
    TemporaryFiles::instance().add(path);
    TemporaryFiles::instance().add(dir);
    return path;
}

std::string FileShared::SaveToTempFile(const std::string& pContents)
{
    const std::string path = GetTempFilePath();
    SaveTextFile(pContents, path, false);
    return path;
}

std::string FileShared::PathWithoutFileName(const std::string& pPath)
{
    const auto pos = lastSeparator(pPath);
    return pos == std::string::npos ? std::string() : pPath.substr(0, pos + 1);
}

std::string FileShared::FileNameWithoutExtension(const std::string& pFileName)
{
    const auto pos = pFileName.find_last_of('.');
    return pos == std::string::npos ? std::string() : pFileName.substr(0, pos);
}

std::string FileShared::FileExtension(const std::string& pPath)
{
    const auto pos = pPath.find_last_of('.');
    return pos == std::string::npos ? pPath : pPath.substr(pos + 1);
}

std::string FileShared::FileNameFromPath(const std::string& pPath)
{
    const auto pos = lastSeparator(pPath);
    return pos == std::string::npos ? pPath : pPath.substr(pos + 1);
}

std::string FileShared::NormalizePath(const std::string& pPath)
{
    if (!pPath.empty() && (pPath.back() == '/' || pPath.back() == '\\')) return pPath;
    return pPath + "/";
}

bool FileShared::FileExists(const std::string& pPath)
{
    if (pPath.empty()) return false;
    if (pPath.find_first_of("*?[") == std::string::npos) return isOrdinaryFile(pPath);
    glob_t found{};
    bool any = false;
    if (::glob(pPath.c_str(), GLOB_NOESCAPE | GLOB_NOSORT, nullptr, &found) == 0) {
        for (std::size_t i = 0; i < found.gl_pathc && !any; ++i) any = isOrdinaryFile(found.gl_pathv[i]);
    }
    ::globfree(&found);
    return any;
}

bool FileShared::ReplaceFile(const std::string& pFileName)
{
    return messageDisplay()->Show("Replace the file " + pFileName + "?", mb::Question | mb::YesNo,
                                         LibraryAppTitle) == mb::AnswerYes;
}

bool FileShared::OpenFile(const std::string& pPath, std::string& pContents)
{
    if (!FileExists(pPath)) return false;
    std::string data;
    if (!readAll(pPath, data)) return false;
    pContents = std::move(data);
    return true;
}

std::string FileShared::ReadFirstLine(const std::string& pPath) { return ReadLines(pPath, 1); }

std::string FileShared::ReadLines(const std::string& pPath, std::int32_t pCount)
{
    if (pPath.empty() || pCount <= 0) return {};
    const int fd = openRegular(pPath);
    if (fd < 0) return {};
    // Block by block, so that only the lines asked for are read.
    std::string result;
    std::string line;
    std::vector<char> block(std::size_t(1) << 16);
    std::int32_t lines = 0;
    bool afterCR = false;
    bool tooLong = false;
    while (lines < pCount && !tooLong) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const char* at = block.data();
        const char* const end = at + got;
        while (at < end && lines < pCount) {
            if (afterCR && *at == '\n') {  // the rest of a CR LF
                afterCR = false;
                ++at;
                continue;
            }
            afterCR = false;
            const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            const char* ret = static_cast<const char*>(
                std::memchr(at, '\r', static_cast<std::size_t>((feed ? feed : end) - at)));
            const char* stop = ret ? ret : (feed ? feed : end);
            if (static_cast<std::int64_t>(line.size() + static_cast<std::size_t>(stop - at)) > MaxLineBytes) {
                tooLong = true;
                break;
            }
            line.append(at, stop);
            if (stop == end) break;
            result += line;
            result += '\n';
            line.clear();
            ++lines;
            afterCR = *stop == '\r';
            at = stop + 1;
        }
    }
    ::close(fd);
    if (!tooLong && lines < pCount && !line.empty()) {
        result += line;
        result += '\n';
    }
    return result;
}

std::string FileShared::NotRegularFileKind(const std::string& pPath)
{
    struct stat st {};
    if (pPath.empty() || ::stat(pPath.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return kindOfFile(st.st_mode);
}

std::string FileShared::DataFileProblem(const std::string& pPath)
{
    struct stat st {};
    if (pPath.empty() || ::stat(pPath.c_str(), &st) != 0) return {};
    const std::string shown = "\"" + qlm::outsideText(pPath) + "\"";
    if (!S_ISREG(st.st_mode))
        return shown + " is " + kindOfFile(st.st_mode) + ", not a regular file: only a regular file can be loaded.";
    const int fd = openRegular(pPath);
    if (fd < 0) {
        if (errno == EISDIR || errno == EINVAL)
            return shown + " is not a regular file: only a regular file can be loaded.";
        return {};  // the reader says what stands in its way
    }
    std::vector<char> block(std::size_t(1) << 20);
    std::int64_t line = 1;     // the line being read, from 1
    std::int64_t length = 0;   // its characters so far
    bool afterCR = false;
    std::string problem;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const char* data = block.data();
        const char* const end = data + got;
        // Line ends are found with memchr; each end's next occurrence is kept
        // until passed, so that a file of one kind of end is read once.
        const char* nextFeed = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(got)));
        const char* nextReturn = static_cast<const char*>(std::memchr(data, '\r', static_cast<std::size_t>(got)));
        const char* at = data;
        while (at < end) {
            if (nextFeed && nextFeed < at)
                nextFeed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            if (nextReturn && nextReturn < at)
                nextReturn = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)));
            const char* stop = end;
            if (nextFeed) stop = nextFeed;
            if (nextReturn && nextReturn < stop) stop = nextReturn;
            if (stop > at) afterCR = false;
            length += stop - at;
            if (length > MaxLineBytes) break;
            if (stop == end) {
                at = end;
                break;
            }
            // CR LF ends one line.
            if (!(*stop == '\n' && afterCR)) ++line;
            afterCR = *stop == '\r';
            length = 0;
            at = stop + 1;
        }
        if (length > MaxLineBytes) {
            problem = "Line " + std::to_string(line) + " of " + shown + " is longer than " +
                      megabytes(MaxLineBytes) + ", the longest line a data file may have: it is not loaded.";
            break;
        }
    }
    ::close(fd);
    return problem;
}

std::string FileShared::ReadToEnd(const std::string& pPath)
{
    struct stat st {};
    if (pPath.empty() || ::stat(pPath.c_str(), &st) != 0) return {};
    std::string data;
    if (!readAll(pPath, data)) raiseFileError(errno, true, pPath);
    return data;
}

bool FileShared::IsSeparator(const std::string& c)
{
    return c == "," || c == " " || c == ";" || c == "\t" || c == "|";
}

bool FileShared::IsPunctuation(const std::string& c) { return c == "," || c == "." || c == ";" || c == ":"; }

}  // namespace TAL4Utilities
