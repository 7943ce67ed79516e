#pragma once
// The workspace's open runs, in the order they were added, each under an
// optional key (keys are unique, compared without regard to case).
//
// Remove also deletes the run's file in use, but only when that file is a
// working copy: a file inside the working folder (by default the user's
// private temporary folder, where working copies are made) that is not the
// file the user opened. Any other file is left alone. Errors of the deletion
// are ignored.

#include "TAL4objs/Run.h"

#include "qlm/KeyedCollection.h"

#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {

class Runs : public qlm::Object {
public:
    Runs();

    bool HasRuns() const { return runs_.count() > 0; }
    // Appends the run (under the key when it is not empty); 457 for a key in
    // use. Returns the run just added.
    std::shared_ptr<Run> Add(const std::shared_ptr<Run>& pRun, const std::string& pKey);
    // By 1-based position (a number) or by key (a text).
    std::shared_ptr<Run> Item(const qlm::Variant& pIndex) const;
    std::int32_t count() const { return static_cast<std::int32_t>(runs_.count()); }
    void Remove(const qlm::Variant& pIndex);
    std::vector<std::shared_ptr<Run>> NewEnum() const;

    // The folder whose files Remove may delete, ending with "/".
    const std::string& WorkingFolder() const { return workingFolder_; }
    void setWorkingFolder(const std::string& folder) { workingFolder_ = folder; }

private:
    qlm::KeyedCollection runs_;
    std::string workingFolder_;
};

}  // namespace TAL4objs
