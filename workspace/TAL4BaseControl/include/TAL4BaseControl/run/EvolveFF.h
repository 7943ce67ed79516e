#pragma once
// One evolution of a run through an engine's EvolveMainFF: EvolveFF through
// the plain engine (algorithms 0 and 1), EvolveFFRand through the engine with
// random constants (2 and 3, which also takes the seed's constants). The call
// saves the run, hands the engine the run file, a new temporary history
// file, the panel's stop condition, the start-up tries ("Run.Startup.Timeout")
// and the seed, forwards the six callbacks to the panel, reloads the models
// from the history file by the engine's status, saves again, ends the
// panel's run and returns the status.
//
// Models reloaded, by status: 0 all (the new current model marked tested on
// the testing set when the run has one, its statistics to be recomputed);
// 1 when the engine held records; 2 (testing pass stopped) and 3 (testing
// pass failed) the evolved models, not marked tested; any other status keeps
// the models. The history file is deleted on every path.
//
// No exception unwinds through the engine's frames: a callback that fails
// leaves 0 in the continue flag and the error is raised once the engine has
// returned (after the saves and EndRun).
#include <cstdint>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class RunController;

namespace EvolveFF {
std::int32_t Evolve(TAL4objs::Run& run, RunController& panel, bool seed);
}
namespace EvolveFFRand {
std::int32_t Evolve(TAL4objs::Run& run, RunController& panel, bool seed);
}

// The start-up tries handed to the engine ("Run.Startup.Timeout", 20 when
// the configuration has no such key).
std::int32_t StartupTries();
std::string StartupTriesText();

}  // namespace TAL4BaseControl
