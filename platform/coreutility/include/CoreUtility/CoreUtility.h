#pragma once
// Folder and file services of the application base, created by
// "CoreUtility.LocationsHelper" and "CoreUtility.FileHelper".
//
// Folders (each ends with "/"; callers append file names directly):
// - the configuration, resource and data folders are the data base folder:
//   in the build tree <build>/share/quillmar/ (a mirror of the repository's
//   data/), installed <prefix>/share/quillmar/;
// - the log folder is per user: $XDG_STATE_HOME/quillmar/ (by default
//   ~/.local/state/quillmar/), created on first use;
// - the program folder is the folder of the running program;
// - the temporary folder is private to the user: $TMPDIR/quillmar-<uid>/
//   (/tmp when TMPDIR is unset), mode 0700, refused when it is a link or
//   belongs to someone else. New temporary files of a process go into its
//   session folder there, "session-XXXXXX/", which the process holds locked
//   while it runs.
// QUILLMAR_DATA_DIR overrides the data base folder and QUILLMAR_STATE_DIR the
// log folder (for tests and for running from elsewhere).

#include "qlm/Object.h"

#include <string>

namespace CoreUtility {

class ILocationsHelper {
public:
    virtual ~ILocationsHelper() = default;
    virtual std::string AppPath() const = 0;       // the program's folder
    virtual std::string ConfigPath() const = 0;    // the configuration file's folder
    virtual std::string ResourcePath() const = 0;  // language resources, errors, help
    virtual std::string LogPath() const = 0;       // logs and per-user files
    virtual std::string DataPath() const = 0;      // templates, grammars, samples
    virtual std::string TempPath() const = 0;      // working copies and other temporary files; "" when unusable
};

// Paths may use "/" or "\" as the separator; both split.
class IFileHelper {
public:
    virtual ~IFileHelper() = default;
    virtual bool FileExists(const std::string& path) const = 0;
    // "C:\runs\a.evx" -> "a.evx"
    virtual std::string GetFileName(const std::string& path) const = 0;
    // "a.b.evx" -> "evx"; no extension -> ""
    virtual std::string GetExtension(const std::string& path) const = 0;
    // "/runs/a.evx" -> "/runs/"; a bare name -> ""
    virtual std::string GetFolder(const std::string& path) const = 0;
    // The path of a new, empty file of a unique name in this process's
    // session folder of the temporary folder ("<prefix>XXXXXX<suffix>"),
    // readable by the user only; "" when none can be made.
    virtual std::string NewTempFilePath(const std::string& prefix = "qlm",
                                        const std::string& suffix = ".tmp") const = 0;
    // This process's session folder of the temporary folder, made on first
    // use, ending with "/"; "" when none can be made. What is made there
    // goes with the session folder when the session ends or was killed.
    virtual std::string SessionPath() const = 0;
    // Removes the session folders of the temporary folder that no running
    // process holds (those of sessions that were killed or crashed), with
    // their working copies; answers how many went.
    virtual int RemoveStaleTemporaryFiles() const = 0;
};

}  // namespace CoreUtility
