#pragma once
// Replacing a file without ever leaving it half-written.

#include <string>

namespace qlm {

// Puts a copy of source at target: the copy goes to a temporary file in
// target's folder, is flushed to disk and renamed over target in one step,
// and the folder is synced. The target keeps its permissions; a new target
// gets newFileMode (below 0: those of source). On failure target is as it
// was and a numbered file error is raised (53 file not found, 61 disk full,
// 70 permission denied, 75 path or file access error, 76 path not found).
void replaceWithCopy(const std::string& source, const std::string& target, int newFileMode = -1);

}  // namespace qlm
