#pragma once
// Two workbenches on one run file: while a workbench has a user's run file
// open it holds a lock file beside it, ".~lock.<name>", which says who has
// the file (user, host, program id and since when) and which the workbench
// keeps locked (flock) for as long as it has the run open. A lock file that
// nobody holds locked is a killed workbench's and is taken over. A second
// workbench is told who has the file and may open it read-only.
//
// Apart from the lock, a run remembers what its file on disk was when it
// was opened or last saved (its stamp), so that a save does not replace a
// file that another program or workbench wrote in the meantime without
// asking.

#include <cstdint>
#include <string>

namespace TAL4BaseControl {

// Who holds the lock of a run file, as its lock file says.
struct RunFileHolder {
    std::string user;
    std::string host;
    std::int64_t pid = 0;
    std::string since;  // local date and time, "yyyy-MM-dd HH:mm"
    // "user on host (since ...)": the text the user is shown.
    std::string describe() const;
};

// What a file on disk was at one moment; equal stamps: the same file, unchanged.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0;
    static FileStamp of(const std::string& path);
    bool operator==(const FileStamp&) const = default;
};

class RunFileLock {
public:
    RunFileLock() = default;
    ~RunFileLock() { Release(); }
    RunFileLock(const RunFileLock&) = delete;
    RunFileLock& operator=(const RunFileLock&) = delete;
    RunFileLock(RunFileLock&& other) noexcept;
    RunFileLock& operator=(RunFileLock&& other) noexcept;

    // The lock file of a run file: ".~lock.<name>" in its folder.
    static std::string LockPathOf(const std::string& runPath);

    // Takes the lock of the run file at runPath (releasing any other this
    // object held). True when this workbench holds it now, or when no lock
    // can be made there (a folder the user may not write in: nobody else
    // can lock it either); false when another running workbench holds it,
    // whose lock file's text fills holder.
    bool Take(const std::string& runPath, RunFileHolder* holder = nullptr);
    // Gives the lock up and removes the lock file.
    void Release();
    bool Held() const { return fd_ >= 0; }
    const std::string& RunPath() const { return runPath_; }

private:
    int fd_ = -1;
    std::string runPath_;
    std::string lockPath_;
};

// A descriptor closed with its owner.
class HeldDescriptor {
public:
    HeldDescriptor() = default;
    ~HeldDescriptor() { reset(); }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    HeldDescriptor(HeldDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    HeldDescriptor& operator=(HeldDescriptor&& other) noexcept;
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// What the navigator keeps of an open run's user file.
struct RunFileGuard {
    std::string path;     // the user's file the lock and the stamp are of
    RunFileLock lock;     // held while the run is open, unless read-only
    FileStamp stamp;      // the file as opened or last saved here
    bool readOnly = false;  // another workbench had it when it was opened
    // The lock of a working copy beside the user's file (made there when
    // the temporary folder's disk was full).
    HeldDescriptor besideCopy;
};

}  // namespace TAL4BaseControl
