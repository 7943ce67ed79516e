/*
 * Opens runs on a temporary working copy and copies run files so that the target is replaced in
 * one step. CreateRun obtains a temporary path, fills it through ReplaceWithCopy, loads the run
 * from it and records the caller's path as the original; a failure comes back as null and an error
 * number. CopyRunFile uses the same copy with the run disconnected around it. CreateConverter
 * supplies either the registered converter or one that refuses.
 */
#include "TAL4BaseControl/RunLoadHelper.h"

#include "TAL4BaseControl/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace TAL4BaseControl::RunLoadHelper {

namespace {

constexpr const char* kSource = "RunLoadHelper";

[[noreturn]] void fileError(int code, const std::string& what)
{
    // 75 stays for codes that the switch does not name, such as EIO.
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

void letMessagesRun()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

std::int16_t GetRunFileVersion(const std::string& path)
{
    // A version that cannot be read counts as 0, so callers get no exception.
    try {
        TAL4Utilities::Versions versions;
        return versions.GetMajor(path);
    } catch (...) {
        return 0;
    }
}

std::string NewWorkingCopyPath()
{
    const std::string path = Utility::FileHelper().NewTempFilePath("run", ".evx");
    if (path.empty()) qlm::raise(75, kSource, "Error creating temporary file.");
    return path;
}

void ReplaceWithCopy(const std::string& source, const std::string& target)
{
    namespace fs = std::filesystem;
    Descriptor in;
    in.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) fileError(errno, "Cannot read " + source);
    struct stat sourceInfo {};
    if (::fstat(in.fd, &sourceInfo) != 0) fileError(errno, "Cannot read " + source);
    // The mask drops the file type bits. An existing target keeps its own permissions: a 0644
    // source copied over a 0600 target leaves 0600.
    mode_t mode = sourceInfo.st_mode & 07777;
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) {
        // EISDIR stands for anything that is not a regular file, a device included, and reaches
        // the caller as 75.
        if (!S_ISREG(targetInfo.st_mode)) fileError(EISDIR, "Cannot replace " + target);
        mode = targetInfo.st_mode & 07777;
    }

    // The temporary file goes into the target's folder because rename cannot cross file systems. A
    // bare "run.evx" has an empty parent, which becomes ".".
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    // Declared before out, so on an exception the descriptor is closed first and the file unlinked
    // afterwards.
    PendingFile pending;
    Descriptor out;
    std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
    out.fd = ::mkstemp(pattern.data());
    if (out.fd < 0) fileError(errno, "Cannot write in " + folder.string());
    // Set after mkstemp has succeeded, since that call writes the real name over the X characters.
    pending.path = pattern;

    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fileError(errno, "Cannot read " + source);
        }
        if (n == 0) break;
        // write may take less than asked: if 40000 of 65536 bytes go out, the next turn writes the
        // remaining 25536 from offset 40000.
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
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(out.fd) != 0) fileError(errno, "Cannot write " + target);
    const int fd = out.fd;
    // Cleared first so that the destructor does not close the same number again; the close is done
    // here because it can still report a failed write.
    out.fd = -1;
    if (::close(fd) != 0) fileError(errno, "Cannot write " + target);
    if (::rename(pending.path.c_str(), target.c_str()) != 0) fileError(errno, "Cannot replace " + target);
    pending.placed = true;
    // Syncing the folder makes the rename itself durable. Failures are ignored, as the target is
    // already in place.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::shared_ptr<TAL4objs::Run> CreateRun(const std::string& path, std::int32_t& errNumber)
{
    errNumber = 0;
    std::string workingCopy;
    std::shared_ptr<TAL4objs::Run> run;
    try {
        workingCopy = NewWorkingCopyPath();
        ReplaceWithCopy(path, workingCopy);
        run = std::make_shared<TAL4objs::Run>();
        Logger::Log("CreateRun", "Entering Run Load");
        qlm::Variant where(workingCopy);
        qlm::Variant withSets(true);
        if (!InterfaceHelpers::LoadPersistable(run, where, withSets))
            qlm::raise(42000, kSource, "Invalid Run.");
        Logger::Log("CreateRun", std::string("After Run Load: Run is null: ") + (run ? "NO" : "YES"));
        run->setOriginalPath(path);
        return run;
    } catch (const qlm::Error& error) {
        errNumber = error.number();
        Logger::Log("CreateRun", error.description());
    } catch (const std::exception& error) {
        errNumber = 5;
        Logger::Log("CreateRun", error.what());
    }
    // A run that did not open leaves nothing behind: its connection closed,
    // its working copy gone.
    if (run) {
        // An error while disposing is swallowed so that errNumber keeps the cause of the failed
        // load.
        try {
            run->Dispose(true);
        } catch (...) {
        }
    }
    if (!workingCopy.empty()) {
        std::error_code ec;
        std::filesystem::remove(workingCopy, ec);
    }
    return nullptr;
}

void CopyRunFile(TAL4objs::Run& run, const std::string& source, const std::string& destination)
{
    // The run lets go of its file during the copy. Both ways out reconnect it to source, so source
    // must be the file the run works on, not the user's original.
    run.Disconnect(qlm::Variant());
    letMessagesRun();
    try {
        ReplaceWithCopy(source, destination);
    } catch (...) {
        // The run goes on working on its copy whatever became of the copy.
        run.Connect(qlm::Variant(), qlm::Variant(source));
        throw;
    }
    letMessagesRun();
    run.Connect(qlm::Variant(), qlm::Variant(source));
}

}  // namespace TAL4BaseControl::RunLoadHelper

namespace TAL4BaseControl::RunLoadHelper {

namespace {
class RefusingConverter : public IRunConverter {
public:
    bool Convert(const std::string&, const std::string&, std::string& error) override
    {
        error = "Runs of the older file format cannot be converted: the run-file converter is not part of this "
                "installation.";
        return false;
    }
};
}  // namespace

std::shared_ptr<IRunConverter> CreateConverter(bool& available)
{
    available = false;
    try {
        auto object = qlm::createObject("qlmt4Converter.Converter");
        if (auto converter = qlm::query<IRunConverter>(object)) {
            available = true;
            return converter;
        }
    } catch (const qlm::Error&) {
    }
    // The result is not null even without a registered converter, so Convert can be called either
    // way; available tells the two cases apart.
    return std::make_shared<RefusingConverter>();
}

}  // namespace TAL4BaseControl::RunLoadHelper
