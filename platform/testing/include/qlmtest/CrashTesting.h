#pragma once
// Crash tests of saves: a save runs in a forked child that is killed with
// SIGKILL at a chosen step, or that writes under a file-size limit; the
// parent then reads the file and compares it with the file before and after
// a complete save.
//
// Steps are counted two ways:
// - killAtStep: through a VFS shim that the tests install as SQLite's
//   default VFS (installCountingVfs, before the connection opens). Each
//   write, truncation and sync of a database or journal file, and each file
//   deletion, is one step; the child kills itself in place of step N, so
//   the file is as it was after step N - 1.
// - inChildKilledAtSyscall: for code that writes files itself. The child
//   runs under ptrace and is killed on entering its N-th call that creates,
//   writes, syncs, renames, removes or closes a file.

#include <cstdint>
#include <functional>
#include <string>

namespace qlmtest::crash {

// Installs the counting shim as the default VFS (once; it only counts once
// a step is armed, so installing it in the test process is harmless).
void installCountingVfs();

// From now on (in a child) the step with this 0-based number is not made:
// the process kills itself with SIGKILL instead. -1: count only.
void killAtStep(long step);
// Steps counted since the last killAtStep.
long stepsCounted();

struct ChildResult {
    bool killed = false;  // ended by SIGKILL
    int exitCode = -1;    // when it ended by itself
    std::string report;   // what the child handed over with report()
    long steps = -1;      // steps the child counted (killAtStep), when it ended by itself
};

// Runs body in a forked child. The child ends with _exit(0) after body,
// with _exit(1) when body throws (the exception's text becomes the report).
ChildResult inChild(const std::function<void()>& body);
// In the child: text handed to the parent (the last call wins).
void report(const std::string& text);

// True when this system lets a child be traced (ptrace); the syscall kills
// need it.
bool syscallTracingWorks();
// Runs body in a traced child killed on entering its file call number
// `step` (0-based); `calls` receives the number of such calls the child
// made before it ended or was killed.
ChildResult inChildKilledAtSyscall(const std::function<void()>& body, long step, long& calls);

// In the child: files may grow to at most `bytes`; SIGXFSZ is ignored, so a
// write beyond fails with EFBIG.
void limitFileSize(std::uint64_t bytes);

// A small tmpfs mounted on a fresh folder and unmounted when the object
// goes: a real full disk (writes fail with ENOSPC). mounted() is false where
// this process may not mount (not root); tests then rely on limitFileSize.
class SmallDisk {
public:
    explicit SmallDisk(std::uint64_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }
    // Fills the disk with a filler file so that at most `bytes` stay free.
    void leaveFree(std::uint64_t bytes);
    // Removes every file on the disk.
    void clear();

private:
    std::string folder_;
    bool mounted_ = false;
};

// A text that names the content of an SQLite file: the result of
// PRAGMA integrity_check, then every schema entry and every row of every
// table in rowid order. The file is opened for writing (a hot journal left
// by a killed save is rolled back, as any later user of the file would).
// `cell` may replace a value (given table, column and value as text) by
// another text, for values that differ from save to save by design.
using CellFilter = std::function<std::string(const std::string& table, const std::string& column,
                                             const std::string& value)>;
std::string fingerprint(const std::string& path, const CellFilter& cell = {});

// The first line of a fingerprint: "ok" for a sound file.
std::string integrityOf(const std::string& fingerprintText);

}  // namespace qlmtest::crash
