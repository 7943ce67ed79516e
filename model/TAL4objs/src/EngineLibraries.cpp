/*
 * Loads the engine libraries on demand and hands out tables of their exported functions. Each
 * accessor works out a library path, or takes it as given in User, and passes it to bound() with a
 * lambda that fills the table. bound() keeps the tables in static maps under a mutex, so a
 * repeated request for a path gets the table made earlier without loading again. Exports are
 * looked up by name, so the strings must match what the libraries export.
 */
#include "TAL4objs/EngineLibraries.h"

#include "TAL4objs/Types.h"

#include "qlm/NativeLibrary.h"

#include <map>
#include <memory>
#include <mutex>

namespace TAL4objs::engines {

namespace {

// One binding per library path for the life of the process; a library that
// failed to load is tried again on the next request.
template <class Binding, class BindAll>
const Binding& bound(const std::string& path, BindAll bindAll)
{
    // These statics belong to one instantiation, and each lambda has a type of its own, so each
    // accessor has its own mutex and map. PlainRun and Plain therefore bind TAL3FF separately.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const Binding>> bindings;
    std::lock_guard lock(mutex);
    // A new path first gets a null entry. If loading or binding throws, that null stays and the
    // next call starts over.
    auto& binding = bindings[path];
    if (!binding) {
        const qlm::NativeLibrary library(path, kLibrarySource);
        auto made = std::make_unique<Binding>();
        bindAll(library, *made);
        // Stored only after bindAll has finished, so callers don't see a half-filled table.
        binding = std::move(made);
    }
    // Filled entries are not replaced or erased, and the table sits on the heap, so the reference
    // stays valid as the map grows.
    return *binding;
}

// PlainRun and RandRun both call this first, then add the exports that they bind in their own
// table types.
void bindEvolutionExports(const qlm::NativeLibrary& library, EvolutionExports& e)
{
    library.bind(e.GetProgramSizes, "GetProgramSizes");
    library.bind(e.GetAllSizes, "GetAllSizes");
    library.bind(e.GetAllFitnesses, "GetAllFitnesses");
    library.bind(e.GetBestUsage, "GetBestUsage");
    library.bind(e.GetModelValues, "GetModelValues");
    library.bind(e.CreateTreeFF_Init, "CreateTreeFF_Init");
    library.bind(e.CreateTreeFF, "CreateTreeFF");
    library.bind(e.get_NextPosition, "get_NextPosition");
    library.bind(e.CreateTreeFF_End, "CreateTreeFF_End");
    library.bind(e.TimeSeriesPrediction, "TimeSeriesPrediction");
}

}  // namespace

const PlainEvolution& PlainRun(const std::string& folder)
{
    return bound<PlainEvolution>(qlm::NativeLibrary::inLibraryFolder("TAL3FF", folder),
                                 [](const qlm::NativeLibrary& library, PlainEvolution& e) {
                                     bindEvolutionExports(library, e);
                                     library.bind(e.EvolveMainFF, "EvolveMainFF");
                                     library.bind(e.TimeSeriesPredictionInit, "TimeSeriesPredictionInit");
                                     library.bind(e.CalculateFitness, "CalculateFitness");
                                     library.bind(e.CalculateStats, "CalculateStats");
                                 });
}

const RandEvolution& RandRun(const std::string& folder)
{
    return bound<RandEvolution>(qlm::NativeLibrary::inLibraryFolder("TAL3FFRand", folder),
                                [](const qlm::NativeLibrary& library, RandEvolution& e) {
                                    bindEvolutionExports(library, e);
                                    library.bind(e.EvolveMainFF, "EvolveMainFF");
                                    library.bind(e.TimeSeriesPredictionInit, "TimeSeriesPredictionInit");
                                });
}

const PlainEngine& Plain(const std::string& folder)
{
    return bound<PlainEngine>(qlm::NativeLibrary::inLibraryFolder("TAL3FF", folder),
                              [](const qlm::NativeLibrary& library, PlainEngine& e) {
                                  library.bind(e.TestingMainFF, "TestingMainFF");
                                  library.bind(e.CalculateModelSize, "CalculateModelSize");
                                  library.bind(e.CalcularFitnessMaxima, "CalcularFitnessMaxima");
                              });
}

const RandEngine& Rand(const std::string& folder)
{
    return bound<RandEngine>(qlm::NativeLibrary::inLibraryFolder("TAL3FFRand", folder),
                             [](const qlm::NativeLibrary& library, RandEngine& e) {
                                 library.bind(e.TestingMainFF, "TestingMainFF");
                                 library.bind(e.CalculateModelSize, "CalculateModelSize");
                             });
}

const UserFitness& User(const std::string& path)
{
    return bound<UserFitness>(path, [](const qlm::NativeLibrary& library, UserFitness& e) {
        library.bind(e.TestingMainFF, "TestingMainFF");
    });
}

}  // namespace TAL4objs::engines
