#include "TAL4BaseControl/engine/EngineAccess.h"

#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/Prompt.h"
#include "qlm/NativeLibrary.h"

#include <QCoreApplication>
#include <QThread>

#include <map>
#include <memory>

namespace TAL4BaseControl {

namespace {
std::string& folderSetting()
{
    static std::string folder;
    return folder;
}
int& openScopes()
{
    static int count = 0;
    return count;
}

// While a script runs long (the engine's script functions and custom
// fitness, the custom-fitness check, scoring, the script editor) the window
// is served: it repaints and Stop works, and whatever would replace the run
// or start another engine call is refused meanwhile, as during an engine
// call's progress reports.
void serveWindowWhileScriptRuns()
{
    auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) return;
    EngineCallScope busy;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

[[maybe_unused]] const bool windowServed = (ScriptControl::setWaitHandler(&serveWindowWhileScriptRuns), true);
}  // namespace

namespace Engines {

void setFolder(const std::string& folder) { folderSetting() = folder; }
const std::string& folder() { return folderSetting(); }

void* plainSymbol(const char* name, const char* source)
{
    // One library per folder, kept for the process as every engine library is.
    static std::map<std::string, std::unique_ptr<qlm::NativeLibrary>> libraries;
    const std::string path = qlm::NativeLibrary::inLibraryFolder("TAL3FF", folder());
    auto& library = libraries[path];
    if (!library) library = std::make_unique<qlm::NativeLibrary>(path, source);
    return library->symbol(name);
}

const TAL4objs::engines::PlainEvolution& plain() { return TAL4objs::engines::PlainRun(folder()); }
const TAL4objs::engines::RandEvolution& rand() { return TAL4objs::engines::RandRun(folder()); }
const TAL4objs::engines::PlainEngine& plainTesting() { return TAL4objs::engines::Plain(folder()); }
const TAL4objs::engines::RandEngine& randTesting() { return TAL4objs::engines::Rand(folder()); }

const TAL4objs::engines::EvolutionExports& exportsFor(std::int32_t algorithm)
{
    // Asked for on every progress report: the binding of the folder in use
    // is kept instead of being looked up by its path each time.
    struct Cache {
        std::string folder;
        const TAL4objs::engines::EvolutionExports* engine = nullptr;
    };
    static Cache plainCache, randCache;
    Cache& cache = usesRandomConstants(algorithm) ? randCache : plainCache;
    if (!cache.engine || cache.folder != folder()) {
        cache.engine = usesRandomConstants(algorithm)
                           ? static_cast<const TAL4objs::engines::EvolutionExports*>(&rand())
                           : static_cast<const TAL4objs::engines::EvolutionExports*>(&plain());
        cache.folder = folder();
    }
    return *cache.engine;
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
