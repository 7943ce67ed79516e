// The guard of the process-wide run state. The exports that load a run,
// replace the run state or free the population hold it for the length of
// their call; while it is held (an evolution or a model test calling back
// into its caller, who pumps events), such an export returns StatusBusy
// instead of destroying the live population. The read-only statistics
// exports do not take it.
#pragma once

#include "Population.h"
#include "Settings.h"

#include <cstdint>
#include <new>

namespace tal3ff {

class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    // False when another call holds the run state.
    bool acquired() const { return acquired_; }

private:
    bool acquired_;
};

// True while some call holds the run state.
bool RunStateBusy();

// The body of an export: every exception becomes a status (and frees the
// population), so nothing is thrown across the boundary.
template <class Call>
int32_t Protected(Call&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        FreePopulation();
        return StatusOutOfMemory;
    } catch (...) {
        FreePopulation();
        return StatusAllocation;
    }
}

// The body of an export that replaces the run state, under the guard.
template <class Call>
int32_t Guarded(Call&& call) {
    RunGuard guard;
    if (!guard.acquired()) return StatusBusy;
    return Protected(call);
}

}  // namespace tal3ff
