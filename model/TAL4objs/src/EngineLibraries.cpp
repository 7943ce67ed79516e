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
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<const Binding>> bindings;
    std::lock_guard lock(mutex);
    auto& binding = bindings[path];
    if (!binding) {
        const qlm::NativeLibrary library(path, kLibrarySource);
        auto made = std::make_unique<Binding>();
        bindAll(library, *made);
        binding = std::move(made);
    }
    return *binding;
}

}  // namespace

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
