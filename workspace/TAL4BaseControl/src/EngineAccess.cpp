/*
 * Keeps the engine folder and a count of open engine calls in static locals. The accessors read
 * the folder again at each call, so a later setFolder reaches the next one. EngineCallScope raises
 * the count for its lifetime, and RefuseWhileBusy turns a count above 0 into a message and a
 * refusal.
 */
#include "TAL4BaseControl/EngineAccess.h"

#include "TAL4Utilities/Prompt.h"

namespace TAL4BaseControl {

namespace {
std::string& folderSetting()
{
    static std::string folder;
    return folder;
}
int& openScopes()
{
    // A count instead of a flag lets scopes nest: with two open, the end of the inner one leaves 1
    // and Busy stays true.
    static int count = 0;
    return count;
}
}  // namespace

namespace Engines {

void setFolder(const std::string& folder) { folderSetting() = folder; }
const std::string& folder() { return folderSetting(); }

const TAL4objs::engines::PlainEvolution& plain() { return TAL4objs::engines::PlainRun(folder()); }
const TAL4objs::engines::RandEvolution& rand() { return TAL4objs::engines::RandRun(folder()); }
const TAL4objs::engines::PlainEngine& plainTesting() { return TAL4objs::engines::Plain(folder()); }
const TAL4objs::engines::RandEngine& randTesting() { return TAL4objs::engines::Rand(folder()); }

const TAL4objs::engines::EvolutionExports& exportsFor(std::int32_t algorithm)
{
    if (usesRandomConstants(algorithm)) return rand();
    return plain();
}

}  // namespace Engines

EngineCallScope::EngineCallScope() { ++openScopes(); }
EngineCallScope::~EngineCallScope() { --openScopes(); }

namespace EngineBusy {

bool Busy() { return openScopes() > 0; }

std::string RefusalText() { return "The engine is running. Stop the evolution or the test first."; }

bool RefuseWhileBusy()
{
    if (!Busy()) return false;
    TAL4Utilities::messageDisplay()->Show(RefusalText(), 64, "");
    return true;
}

}  // namespace EngineBusy

}  // namespace TAL4BaseControl
