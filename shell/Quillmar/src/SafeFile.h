#pragma once
// Replacing a file without ever leaving it half-written.

#include <string>

namespace Shell {

// Puts the content of source at target: a copy into target's folder under a
// temporary name, flushed to disk, then renamed over target in one step;
// source is deleted only after that succeeded. On failure target is as it
// was, source is kept, and a numbered file error is raised (53 file not
// found, 61 disk full, 70 permission denied, 75 path or file access error,
// 76 path not found).
void moveFileReplacing(const std::string& source, const std::string& target);

}  // namespace Shell
