#pragma once
// The utility services the object model shares, and its diagnostic log.
//
// Utility: one XMLShared, FileShared and StringShared object and one folder
// locations object per thread, made on first request. Every Run calls
// InitServices when it is made and ReleaseServices when it ends; a release
// drops the XML and file services (the next request makes new ones) and keeps
// the string service and the locations object.
//
// Logger: the library logs only while a file "LogOn.txt" exists beside the
// library's own file or in the per-user configuration folder
// ($XDG_CONFIG_HOME/quillmar/), as found on the first WriteLog of the thread.
// The log is the log folder's "TAL4objs.log"; the first line written by a
// process replaces an earlier log, later lines are appended. Errors are ignored.

#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/StringShared.h"
#include "TAL4Utilities/XMLShared.h"

#include <memory>
#include <string>

namespace CoreUtility {
class ILocationsHelper;
}

namespace TAL4objs {

namespace Utility {
std::shared_ptr<TAL4Utilities::XMLShared> XMLShared();
std::shared_ptr<TAL4Utilities::FileShared> FileShared();
std::shared_ptr<TAL4Utilities::StringShared> StringShared();
std::shared_ptr<CoreUtility::ILocationsHelper> LocationsHelper();
void InitServices();
// The value of an appSettings entry of a configuration file ("App.config"
// in the configuration folder when file is empty); empty when the file or
// the entry is missing.
std::string AppSetting(const std::string& key, const std::string& file = {});
void ReleaseServices();
}  // namespace Utility

namespace Logger {
void WriteLog(const std::string& procedure, const std::string& message);
// The log file's path (empty until the first WriteLog of the thread).
std::string LogFilePath();
// Whether the first WriteLog of this thread found the marker.
bool Enabled();
// Forgets this thread's decision, so the next WriteLog looks for the marker
// again (for tests; the log file, once open, stays open).
void ResetForTests();
}  // namespace Logger

}  // namespace TAL4objs
