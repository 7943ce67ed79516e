#pragma once
// The engines as the workspace's bridge calls them: the plain engine for
// algorithms 0 and 1, the engine with random constants for 2 and 3, both
// bound through the object model's one engine loader (absolute paths in the
// program's library folder). And the busy guard: while an engine call runs
// (its callbacks pump the message loop), whatever would replace the run or
// start another engine call is refused with a message; Stop stays live.
#include "TAL4objs/EngineLibraries.h"

#include <cstdint>
#include <string>

namespace TAL4BaseControl {

namespace Engines {

// The folder the engines are loaded from ("" = the program's library
// folder). Tests point it at stand-in engines.
void setFolder(const std::string& folder);
const std::string& folder();

// Algorithms 2 and 3 carry random constants.
inline bool usesRandomConstants(std::int32_t algorithm) { return algorithm == 2 || algorithm == 3; }

const TAL4objs::engines::PlainEvolution& plain();
const TAL4objs::engines::RandEvolution& rand();
const TAL4objs::engines::PlainEngine& plainTesting();
const TAL4objs::engines::RandEngine& randTesting();
// The statistics, tree and prediction exports of the engine of an algorithm.
const TAL4objs::engines::EvolutionExports& exportsFor(std::int32_t algorithm);
// One more export of the plain engine in folder() (the pure helpers the
// panels call themselves: CalcularRSquare, CalculateError), loaded when first
// asked for. A library that cannot be loaded raises 53, a missing export 453,
// both with the source given.
void* plainSymbol(const char* name, const char* source);
template <class F>
F plainExport(const char* name, const char* source)
{
    return reinterpret_cast<F>(plainSymbol(name, source));
}

}  // namespace Engines

// A scope during which an engine call runs. Scopes do not nest across
// callers: Busy() answers whether any is open.
class EngineCallScope {
public:
    EngineCallScope();
    ~EngineCallScope();
    EngineCallScope(const EngineCallScope&) = delete;
    EngineCallScope& operator=(const EngineCallScope&) = delete;
};

namespace EngineBusy {
bool Busy();
// The text shown when an action is refused while the engine runs.
std::string RefusalText();
// True (and the refusal shown, information icon) while an engine call runs:
// the caller then does not close, save or start anything.
bool RefuseWhileBusy();
}  // namespace EngineBusy

}  // namespace TAL4BaseControl
