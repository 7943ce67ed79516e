/*
 * Runs code in a forked child that dies at a chosen point, so that the files it leaves can be
 * looked at afterwards. Either a VFS laid over SQLite's default one counts writes, truncations,
 * syncs and deletions and the process kills itself at a given step, or the parent traces the child
 * with ptrace and kills it on entry to a file-changing system call. The child's count and report
 * come back through a pipe, its end through waitpid. A tmpfs of limited size, a file-size limit
 * and a text dump of a database serve the same kind of test.
 */
#include "qlmtest/CrashTesting.h"

#include <sqlite3.h>

#include <sys/ptrace.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qlmtest::crash {

// ------------------------------------------------------------ counting VFS

namespace {

long g_step = -1;       // the step that kills, -1 none
long g_counted = 0;     // steps made since killAtStep
bool g_counting = false;

// Runs before the operation it counts, so the fatal one never reaches the real VFS: with g_step 2,
// steps 0 and 1 are carried out and the third is not. With -1 the comparison never holds, as the
// count starts at 0 and only grows.
void step()
{
    if (!g_counting) return;
    // SIGKILL cannot be caught, so no destructor or rollback tidies up first; pause keeps this
    // thread from the operation should kill return before the signal strikes.
    if (g_counted == g_step) {
        ::kill(::getpid(), SIGKILL);
        ::pause();
    }
    ++g_counted;
}

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_shim;

// base has to stay the first member, since SQLite hands over sqlite3_file pointers that are cast
// to this type. The real file's structure lies right behind this one in the same block of szOsFile
// bytes, so real is never freed on its own.
struct ShimFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->real; }

int shimClose(sqlite3_file* f)
{
    sqlite3_file* real = realOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int shimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int shimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    step();
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    step();
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
// A kill here leaves the earlier writes in place, as the kernel keeps them when a process dies;
// this models a dying program, not a power cut.
int shimSync(sqlite3_file* f, int flags)
{
    step();
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); }
int shimUnlock(sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); }
int shimCheckReservedLock(sqlite3_file* f, int* out)
{
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int shimFileControl(sqlite3_file* f, int op, void* arg)
{
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p)
{
    return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
}

const sqlite3_io_methods kShimMethods = {
    3,           shimClose,       shimRead,      shimWrite,       shimTruncate,
    shimSync,    shimFileSize,    shimLock,      shimUnlock,      shimCheckReservedLock,
    shimFileControl, shimSectorSize, shimDeviceCharacteristics, shimShmMap, shimShmLock,
    shimShmBarrier, shimShmUnmap, shimFetch, shimUnfetch,
};

int shimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Cleared first because the real open may fail before it sets the methods. SQLite calls xClose
    // even after a failed open if pMethods is set, so the shim gets its methods only where the
    // real file has some.
    shim->real->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
    shim->base.pMethods = shim->real->pMethods ? &kShimMethods : nullptr;
    return rc;
}
// In SQLite's default journal mode deleting the journal is what commits, so a kill here leaves a
// transaction that the next reader rolls back.
int shimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    step();
    return g_real->xDelete(g_real, name, syncDir);
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int shimFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void shimDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*shimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_real->xDlSym(g_real, handle, symbol); }
void shimDlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int shimRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int shimSleep(sqlite3_vfs*, int micro) { return g_real->xSleep(g_real, micro); }
int shimCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int shimGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

}  // namespace

void installCountingVfs()
{
    if (g_real) return;
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real) throw std::runtime_error("SQLite has no default VFS");
    g_shim = sqlite3_vfs{};
    g_shim.iVersion = 2;
    g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
    g_shim.mxPathname = g_real->mxPathname;
    g_shim.zName = "qlmtest-counting";
    g_shim.xOpen = shimOpen;
    g_shim.xDelete = shimDelete;
    g_shim.xAccess = shimAccess;
    g_shim.xFullPathname = shimFullPathname;
    g_shim.xDlOpen = shimDlOpen;
    g_shim.xDlError = shimDlError;
    g_shim.xDlSym = shimDlSym;
    g_shim.xDlClose = shimDlClose;
    g_shim.xRandomness = shimRandomness;
    g_shim.xSleep = shimSleep;
    g_shim.xCurrentTime = shimCurrentTime;
    g_shim.xGetLastError = shimGetLastError;
    g_shim.xCurrentTimeInt64 = shimCurrentTimeInt64;
    // The 1 makes the shim the default for databases opened from now on. The real VFS has to be
    // looked up before this, or g_real would be the shim and call itself without end.
    if (sqlite3_vfs_register(&g_shim, 1) != SQLITE_OK) throw std::runtime_error("cannot register the counting VFS");
}

// Restarts the count, so step 0 is the first operation after this call. If a run with -1 counts n
// steps, the numbers 0 to n - 1 kill; a higher one lets the body finish.
void killAtStep(long stepNumber)
{
    g_step = stepNumber;
    g_counted = 0;
    g_counting = true;
}

long stepsCounted() { return g_counted; }

// ------------------------------------------------------------------ children

namespace {

int g_reportFd = -1;
std::string g_report;

// Goes on after a short write: if 4 of 10 bytes were taken, the next call sends 6 from offset 4.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// End of file comes only when the last copy of the writing end is closed, hence forkChild closes
// the parent's. A killed child closes its own by dying, so the read ends then too, perhaps with
// empty text.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// No exception may leave this function, or the child would go on in its copy of the parent's code
// as a second test program. _exit skips the exit handlers and buffered output copied from the
// parent, which would otherwise run and appear twice.
[[noreturn]] void runChild(const std::function<void()>& body, int fd)
{
    g_reportFd = fd;
    int code = 0;
    try {
        body();
    } catch (const std::exception& e) {
        g_report = e.what();
        code = 1;
    } catch (...) {
        g_report = "unknown exception";
        code = 1;
    }
    writeAll(fd, std::to_string(g_counting ? g_counted : -1) + "\n" + g_report);
    ::close(fd);
    ::_exit(code);
}

void readResult(ChildResult& result, const std::string& text)
{
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return;
    result.steps = std::stol(text.substr(0, end));
    result.report = text.substr(end + 1);
}

// killed stands for SIGKILL alone: a child that dies of a segmentation fault has killed false and
// leaves exitCode untouched.
void fillStatus(ChildResult& result, int status)
{
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
}

// Forks a child that runs body (after `first`, when given) and reports
// through a pipe; answers the child's id, fds[0] the pipe's reading end
// and fds[1] the number the writing end has in the child.
pid_t forkChild(const std::function<void()>& body, int fds[2], void (*first)() = nullptr)
{
    // O_CLOEXEC keeps the pipe out of programs the body starts; one that lived on with the writing
    // end would keep readAll waiting.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        if (first) first();
        runChild(body, fds[1]);
    }
    ::close(fds[1]);
    return child;
}

}  // namespace

void report(const std::string& text) { g_report = text; }

ChildResult inChild(const std::function<void()>& body)
{
    int fds[2];
    const pid_t child = forkChild(body, fds);
    // Read before waiting: a report larger than the pipe's buffer blocks the child until somebody
    // reads, and with waitpid first both processes would stand still.
    const std::string text = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    fillStatus(result, status);
    readResult(result, text);
    return result;
}

// Call it in a child's body: the limit holds for the whole process, and an unprivileged one cannot
// raise the hard limit again. With SIGXFSZ ignored, a write past the limit fails with EFBIG
// instead of ending the process.
void limitFileSize(std::uint64_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

// ------------------------------------------------------------ traced children

namespace {

// A call that changes a file: creating, writing, syncing, truncating,
// renaming, removing or closing one. Descriptors 0 to 2 and the report pipe
// do not count.
bool changesAFile(const __ptrace_syscall_info& info, int reportFd)
{
    const auto nr = static_cast<long>(info.entry.nr);
    const auto fd = static_cast<long>(info.entry.args[0]);
    const bool ownFd = fd > 2 && fd != reportFd;
    switch (nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_close:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
    case SYS_fchmod:
    case SYS_fallocate:
    case SYS_copy_file_range:
        // copy_file_range takes its source first, so ownFd says nothing about the file written and
        // the call counts in any case.
        return nr == SYS_copy_file_range ? true : ownFd;
    case SYS_openat: return (info.entry.args[2] & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0;
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlinkat:
    case SYS_fchmodat:
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_unlink
    case SYS_unlink:
#endif
#ifdef SYS_creat
    case SYS_creat:
#endif
        return true;
#ifdef SYS_open
    case SYS_open: return (info.entry.args[1] & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0;
#endif
    default: return false;
    }
}

}  // namespace

// Tries an empty body once and keeps the answer for the process. Where the child may not be
// traced, the call below throws and the answer is false.
bool syscallTracingWorks()
{
    static const bool works = [] {
        long calls = 0;
        try {
            const ChildResult r = inChildKilledAtSyscall([] {}, -1, calls);
            return r.exitCode == 0;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return works;
}

// calls ends as the number of file-changing calls let through: 3 after a kill at step 3, the total
// after a full run. A run with -1 thus gives the range of steps to try.
ChildResult inChildKilledAtSyscall(const std::function<void()>& body, long stepNumber, long& calls)
{
    calls = 0;
    int fds[2];
    const pid_t child = forkChild(body, fds, [] {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(101);
        ::raise(SIGSTOP);
    });
    ChildResult result;
    int status = 0;
    auto wait = [&] {
        while (::waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) throw std::runtime_error("waitpid failed");
        }
    };
    wait();
    bool traced = WIFSTOPPED(status);
    // TRACESYSGOOD adds 0x80 to the signal of a system-call stop, 5 + 128 = 133, which tells it
    // from a real SIGTRAP. EXITKILL ends the child should the test program die first.
    if (traced)
        traced = ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                          reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) == 0;
    if (!traced) {
        ::kill(child, SIGKILL);
        // A stopped child has yet to be collected; one that exited was collected by the first
        // wait, and a second would throw.
        if (WIFSTOPPED(status)) wait();
        ::close(fds[0]);
        throw std::runtime_error("the child cannot be traced");
    }
    int signalToPass = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signalToPass))) != 0)
            break;
        signalToPass = 0;
        wait();
        if (WIFEXITED(status) || WIFSIGNALED(status)) break;
        if (!WIFSTOPPED(status)) continue;
        // A signal meant for the child: tracing held it back, so the next PTRACE_SYSCALL must
        // deliver it or the body's handlers would never run. SIGSTOP is swallowed and the child
        // goes on.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signalToPass = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !changesAFile(info, fds[1])) continue;
        // At the entry stop the kernel has not carried out the call yet, so the fatal one changes
        // nothing. Exit stops were passed over above, which gives a call one number instead of
        // two.
        if (calls == stepNumber) {
            ::kill(child, SIGKILL);
            wait();
            while (!(WIFEXITED(status) || WIFSIGNALED(status))) {
                ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
                wait();
            }
            break;
        }
        ++calls;
    }
    const std::string text = readAll(fds[0]);
    ::close(fds[0]);
    fillStatus(result, status);
    readResult(result, text);
    return result;
}

// ---------------------------------------------------------------- small disk

SmallDisk::SmallDisk(std::uint64_t bytes)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qlm-small-disk-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    folder_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// MNT_DETACH takes the mount out of the tree even while a file on it is open; rmdir comes second
// because it cannot remove a mount point.
SmallDisk::~SmallDisk()
{
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (!folder_.empty()) ::rmdir(folder_.c_str());
}

void SmallDisk::leaveFree(std::uint64_t bytes)
{
    struct statvfs disk {};
    if (::statvfs(folder_.c_str(), &disk) != 0) throw std::runtime_error("statvfs failed");
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free <= bytes) return;
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot make the filler");
    const std::string block(disk.f_frsize, 'f');
    // With 4096-byte blocks, 409600 bytes free and 40960 to leave, 90 blocks are written. The
    // division rounds down, so a remainder of less than a block stays free on top. A short write
    // ends the loop, as the disk is full.
    for (std::uint64_t left = (free - bytes) / disk.f_frsize; left > 0; --left)
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    ::close(fd);
}

void SmallDisk::clear()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// --------------------------------------------------------------- fingerprint

std::string fingerprint(const std::string& path, const CellFilter& cell)
{
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write
    // access lets SQLite roll back a journal that a killed child left behind.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return "cannot open: " + message + "\n";
    }
    std::string out;
    auto each = [&](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out += std::string("error: ") + sqlite3_errmsg(db) + "\n";
            return false;
        }
        int rc = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        if (rc != SQLITE_DONE) out += std::string("error: ") + sqlite3_errmsg(db) + "\n";
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    };
    auto text = [](sqlite3_stmt* st, int c) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string("NULL");
    };
    std::string integrity;
    // The check answers one row, ok, or a row for each problem. Joining them with semicolons keeps
    // the verdict on the first line, which integrityOf cuts off; errors that each has added to out
    // go behind it.
    if (!each("PRAGMA integrity_check;", [&](sqlite3_stmt* st) { integrity += (integrity.empty() ? "" : "; ") + text(st, 0); }))
        integrity = "failed";
    out = integrity + "\n" + out;
    std::vector<std::string> tables;
    each("SELECT type, name, sql FROM sqlite_master ORDER BY type, name;", [&](sqlite3_stmt* st) {
        out += "== " + text(st, 0) + " " + text(st, 1) + " " + text(st, 2) + "\n";
        if (text(st, 0) == "table") tables.push_back(text(st, 1));
    });
    for (const auto& table : tables) {
        out += "-- " + table + "\n";
        std::string quoted = "\"";
        for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        each("SELECT * FROM " + quoted + " ORDER BY rowid;", [&](sqlite3_stmt* st) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The type number keeps apart values that read alike: the integer 1 gives 1:1 and
                // the text 1 gives 3:1, a NULL gives 5:NULL and the text NULL 3:NULL. The cell
                // filter gets the value with this prefix.
                std::string value = std::to_string(sqlite3_column_type(st, c)) + ":" + text(st, c);
                if (cell) value = cell(table, sqlite3_column_name(st, c), value);
                out += value + "|";
            }
            out += "\n";
        });
    }
    sqlite3_close(db);
    return out;
}

std::string integrityOf(const std::string& fingerprintText) { return fingerprintText.substr(0, fingerprintText.find('\n')); }

}  // namespace qlmtest::crash
