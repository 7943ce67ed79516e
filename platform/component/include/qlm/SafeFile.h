#pragma once
// Replacing a file without ever leaving it half-written.

#include <string>

namespace qlm {

// Puts a copy of source at target: the copy goes to a temporary file in
// target's folder, is flushed to disk and renamed over target in one step,
// and the folder is synced. The target keeps its permissions; a new target
// gets newFileMode (below 0: 0666 less the umask, as any new file). On failure target is as it
// was and a numbered file error is raised (53 file not found, 61 disk full,
// 70 permission denied, 75 path or file access error, 76 path not found).
// The temporary file is "." + target's name + "." + six characters, locked
// (flock) for as long as the copy runs; a source that is not a regular file
// (a folder, a named pipe, a device) is refused without being read.
void replaceWithCopy(const std::string& source, const std::string& target, int newFileMode = -1);

// A new, empty file of the temporary files' name form beside target,
// created with mode (less the umask) and locked (flock) as a copy under way
// holds its file: removeLeftoverCopies leaves it alone for as long as the
// answered descriptor stays open, and removes it once a kill closed it.
// path receives its path; raises the numbered file errors above.
int makeLockedFileBeside(const std::string& target, std::string& path, int mode = 0600);

// Removes the temporary files that killed copies to target left beside it:
// files of exactly that name form, owned by this user, that no running copy
// holds locked. Nothing else is touched. Answers how many went.
int removeLeftoverCopies(const std::string& target);

}  // namespace qlm
