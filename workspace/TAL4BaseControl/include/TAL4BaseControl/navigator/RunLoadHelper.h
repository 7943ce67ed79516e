#pragma once
// Opening run files into working copies and copying working copies back.
//
// An open run never works on the user's file: the file is copied into the
// user's private temporary folder and the run is loaded from there. Saving
// copies the working copy back over the user's file so that the file is at
// every moment either the old run or the new one: the copy goes to a
// temporary file in the target's folder, is flushed to disk and then renamed
// over the target, keeping the target's permissions.

#include "CoreInterfaces/RunConverter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

namespace RunLoadHelper {

// 4 for a run file of the current format, lower for older generations, 0
// when the file cannot be read.
std::int16_t GetRunFileVersion(const std::string& path);

// Copies the file at path into a new working copy and loads the run from it
// with its data sets. On failure the answer is null, errNumber holds the
// error's number, reason (when given) its description, and the working
// copy is gone again.
std::shared_ptr<TAL4objs::Run> CreateRun(const std::string& path, std::int32_t& errNumber,
                                         std::string* reason = nullptr);

// Closes the run's connection, copies source over destination atomically
// and connects the run to source again, whether or not the copy worked; a
// failed copy raises its numbered file error after the reconnection.
void CopyRunFile(TAL4objs::Run& run, const std::string& source, const std::string& destination);

// Replaces target with a copy of source without ever leaving target
// half-written (temporary file beside it, fsync, rename). The target keeps
// its permissions; a new target gets 0666 less the umask, as any new file. Raises 53 file not
// found, 61 disk full, 70 permission denied, 75 access error, 76 path not
// found; target is then as it was.
void ReplaceWithCopy(const std::string& source, const std::string& target);

// A new working-copy path in the private temporary folder (the file exists,
// empty); raises 75 when none can be made.
std::string NewWorkingCopyPath();

// When the run's working copy is gone (removed behind the program's back),
// makes a new one from what the run's open connection still reads of the
// old (its data sets and all it was last saved with) and moves the run onto
// it, so that a save writes the run's changes there; the old path is
// answered. Nothing happens, and the empty text is answered, while the
// working copy is there. Raises 53 when the run's connection is closed (its
// data can no longer be read), or the copy's own error.
std::string RestoreWorkingCopy(TAL4objs::Run& run);

// When the disk of the run's working copy is full: makes a new working copy
// beside the user's file (a hidden file of the name form of a copy under
// way, locked so that nobody removes it while the run is open, and removed
// with the leftover copies once a kill let the lock go), moves the run onto
// it and removes the old copy. Answers the descriptor that holds the lock,
// which the caller closes when the run no longer works on that copy.
int MoveWorkingCopyBeside(TAL4objs::Run& run, const std::string& userFile);

}  // namespace RunLoadHelper

}  // namespace TAL4BaseControl

namespace TAL4BaseControl {

// The run-file converter as the navigator calls it: copies a run of the
// older format into newPath (a copy of the conversion template made by the
// caller); false with the reason in error when it cannot.
using IRunConverter = CoreInterfaces::IRunConverter;

namespace RunLoadHelper {
// "qlmt4Converter.Converter" when the installation has it; otherwise a
// converter that refuses every file, saying why.
std::shared_ptr<IRunConverter> CreateConverter(bool& available);
}  // namespace RunLoadHelper

}  // namespace TAL4BaseControl
