/*
 * Runs seed models through native engine libraries and brings back fitness, program size and gene
 * sizes. Callers reach one shared IEngineCalls object, by default a bridge that loads each library
 * on first need and can be replaced by SetEngineCalls. The engine gets the run as a file path, so
 * a test first saves a dirty run, then calls the engine, and last has the gene sizes computed and
 * set in the model. Random constants, external data or neither decide which library runs the test.
 */
#include "TAL4objs/EngineCalls.h"

#include "TAL4objs/Model.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "TAL4objs/Types.h"

#include "qlm/Component.h"
#include "qlm/Error.h"


#include <dlfcn.h>

#include <array>
#include <map>

namespace TAL4objs {

namespace {

// A result with this value is treated like 0: the engine delivered no usable fitness.
constexpr double kFailedFitness = -11111.0;

using RecordProc = void (*)(std::int32_t, double, std::int32_t, std::int32_t*);
using PlainTesting = std::int32_t (*)(RecordProc, std::int32_t, std::int32_t, const char*, std::int32_t*, double*,
                                      const std::int32_t*);
using PlainSize = std::int32_t (*)(const char*, const std::int32_t*, std::int32_t*);
using RandTesting = std::int32_t (*)(RecordProc, std::int32_t, std::int32_t, const char*, std::int32_t*, double*,
                                     const std::int32_t*, const double*);
using RandSize = std::int32_t (*)(const char*, const std::int32_t*, const double*, std::int32_t*);
using UserTesting = std::int32_t (*)(RecordProc, std::int32_t, const char*, double*, const std::int32_t*);

// A native library loaded by absolute path with every named function bound
// at once; a missing library raises 53, a missing function 453.
class NativeLibrary {
public:
    NativeLibrary(const std::string& path, std::initializer_list<const char*> names)
    {
        // dlopen would look up a bare name in the system's search path, so only absolute paths are
        // let through.
        if (path.empty() || path.front() != '/')
            qlm::raise(qlm::errc::NotFound, kLibrarySource, "File not found: " + qlm::outsideText(path));
        // RTLD_NOW brings unresolved symbols to light at loading instead of in the middle of a
        // call. RTLD_LOCAL keeps the names apart, which matters because the libraries used here
        // share the name TestingMainFF.
        handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) qlm::raise(qlm::errc::NotFound, kLibrarySource, "File not found: " + qlm::outsideText(path));
        for (const char* name : names) {
            void* symbol = ::dlsym(handle_, name);
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed by hand on this path.
            if (!symbol) {
                ::dlclose(handle_);
                qlm::raise(453, kLibrarySource,
                           std::string("Can't find DLL entry point ") + name + " in " + qlm::outsideText(path));
            }
            symbols_[name] = symbol;
        }
    }
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;
    // Kept loaded for the life of the process: the engines keep state.
    ~NativeLibrary() = default;

    // The cast is unchecked: F must be the exact signature of the native function. A name that was
    // not given to the constructor raises std::out_of_range.
    template <class F>
    F get(const char* name) const
    {
        return reinterpret_cast<F>(symbols_.at(name));
    }

private:
    void* handle_ = nullptr;
    std::map<std::string, void*> symbols_;
};

// The engine reads a whole chromosome of the run's length from the codes.
void requireLength(Model& model, const std::vector<std::int32_t>& codes)
{
    // The clamp to 0 keeps a negative length from turning into a huge unsigned number.
    if (codes.size() < static_cast<std::size_t>(std::max(model.ChromosomeLength(), 0)))
        qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "The model does not fill the chromosome.");
}

// The calls with and without constants share one path each for testing and sizing; a null
// constants pointer selects the plain library. Each library is kept after its first use.
class EngineBridge : public IEngineCalls {
public:
    explicit EngineBridge(std::string folder) : folder_(std::move(folder)) {}

    std::int32_t TestSeedModel(Run& run, Model& model, const std::vector<std::int32_t>& codes, double& fitness,
                               std::int32_t& programSize, bool fullTest) override
    {
        return test(run, model, codes, nullptr, fitness, programSize, fullTest);
    }
    std::int32_t TestSeedModelRand(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                                   const std::vector<double>& constants, double& fitness, std::int32_t& programSize,
                                   bool fullTest) override
    {
        return test(run, model, codes, &constants, fitness, programSize, fullTest);
    }
    bool CalculateGeneSizes(Run& run, Model& model, const std::vector<std::int32_t>& codes) override
    {
        return sizes(run, model, codes, nullptr);
    }
    bool CalculateGeneSizesRand(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                                const std::vector<double>& constants) override
    {
        return sizes(run, model, codes, &constants);
    }

private:
    const NativeLibrary& plain()
    {
        // If loading throws, plain_ stays empty and the next call tries again.
        if (!plain_) plain_ = std::make_unique<NativeLibrary>(folder() + "libTAL3FF.so", std::initializer_list<const char*>{"TestingMainFF", "CalculateModelSize"});
        return *plain_;
    }
    const NativeLibrary& rand()
    {
        if (!rand_) rand_ = std::make_unique<NativeLibrary>(folder() + "libTAL3FFRand.so", std::initializer_list<const char*>{"TestingMainFF", "CalculateModelSize"});
        return *rand_;
    }
    // The file name is appended directly, so the folder must be absolute and end in "/".
    std::string folder() const { return folder_.empty() ? qlm::Registry::libraryFolder() : folder_; }

    // Returns 0 with a fitness, the engine's own status if that is not 0, -1 when the engine gave
    // no usable fitness, -3 after an exception, or kUserFitnessNotConfigured. A failing save
    // throws to the caller, as it stands outside the try block.
    std::int32_t test(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                      const std::vector<double>* constants, double& fitness, std::int32_t& programSize, bool fullTest)
    {
        // The engine reads the run from its file.
        if (run.IsDirty()) {
            run.Save(run.Path(), pwAllMinusSets);
            // The save covers only what pwAllMinusSets selects, so the run is marked dirty again
            // and still counts as unsaved.
            run.setIsDirty(true);
        }
        // Zeroed, so an engine that writes nothing to results[1] reads as one without a fitness.
        std::array<double, 23> results{};
        const std::string path = run.Path();
        std::int32_t status = 0;
        try {
            requireLength(model, codes);
            // External data matter only without constants; a model with constants goes to the Rand
            // library in either case.
            if (!constants && run.IsExternalData()) {
                const std::string library = Utility::AppSetting(kUserFitnessSetting);
                if (library.empty()) {
                    Logger::WriteLog("TestSeedModel", "The run's data are external and no user fitness library is set.");
                    return kUserFitnessNotConfigured;
                }
                // A changed setting loads the new library on the next test. The old wrapper goes,
                // but its library stays in the process.
                if (!user_ || userPath_ != library) {
                    user_ = std::make_unique<NativeLibrary>(library, std::initializer_list<const char*>{"TestingMainFF"});
                    userPath_ = library;
                }
                // This signature has no program size, so programSize keeps the caller's value.
                status = user_->get<UserTesting>("TestingMainFF")(nullptr, 1, path.c_str(), results.data(), codes.data());
            } else if (constants) {
                // The engine's flag is the reverse of fullTest: 0 asks for the full test, 1 for
                // the other.
                status = rand().get<RandTesting>("TestingMainFF")(nullptr, 1, fullTest ? 0 : 1, path.c_str(), &programSize,
                                                                  results.data(), codes.data(), constants->data());
            } else {
                status = plain().get<PlainTesting>("TestingMainFF")(nullptr, 1, fullTest ? 0 : 1, path.c_str(),
                                                                    &programSize, results.data(), codes.data());
            }
        } catch (const std::exception& e) {
            Logger::WriteLog("TestSeedModel", e.what());
            return -3;
        }
        std::int32_t result = status;
        if (status == 0) {
            // With status 0, a results[1] of 812.5 becomes the fitness and 0 is returned; -11111
            // or 0 gives fitness 0 and -1. With another status fitness is not touched.
            if (results[1] != 0.0 && results[1] != kFailedFitness) {
                fitness = results[1];
            } else {
                fitness = 0;
                result = -1;
            }
        }
        // Sizes are an extra here: they are tried after a non-zero status too, and an error is
        // logged without changing the result.
        try {
            sizes(run, model, codes, constants);
        } catch (const std::exception& e) {
            Logger::WriteLog("TestSeedModel", e.what());
        }
        return result;
    }

    // Works from the run's file as last saved and does not save it. Exceptions pass through, so
    // the two public size calls can throw where test only logs.
    bool sizes(Run& run, Model& model, const std::vector<std::int32_t>& codes, const std::vector<double>* constants)
    {
        requireLength(model, codes);
        // The engine writes through a bare pointer, so there must be one element per gene before
        // the call.
        std::vector<std::int32_t> geneSizes(static_cast<std::size_t>(std::max(model.Genes(), 0)), 0);
        const std::string path = run.Path();
        const std::int32_t status =
            constants ? rand().get<RandSize>("CalculateModelSize")(path.c_str(), codes.data(), constants->data(), geneSizes.data())
                      : plain().get<PlainSize>("CalculateModelSize")(path.c_str(), codes.data(), geneSizes.data());
        if (status != 0) return false;  // the model keeps its sizes
        model.SetGeneSizes(geneSizes);
        return true;
    }

    std::string folder_;
    std::unique_ptr<NativeLibrary> plain_, rand_, user_;
    std::string userPath_;
};

std::shared_ptr<IEngineCalls>& current()
{
    // Made on the first call, so no bridge exists until someone asks for one; the libraries wait
    // longer still, for their first use.
    static std::shared_ptr<IEngineCalls> calls = CreateEngineBridge();
    return calls;
}

}  // namespace

std::shared_ptr<IEngineCalls> CreateEngineBridge(const std::string& libraryFolder)
{
    return std::make_shared<EngineBridge>(libraryFolder);
}

// The reference lasts only as long as the object behind it, so it should not be kept across
// SetEngineCalls.
IEngineCalls& EngineCalls()
{
    return *current();
}

// Returns the object used so far, so a caller can put it back later. Null installs a new default
// bridge, which keeps current() from ever being empty.
std::shared_ptr<IEngineCalls> SetEngineCalls(std::shared_ptr<IEngineCalls> calls)
{
    auto previous = current();
    current() = calls ? std::move(calls) : CreateEngineBridge();
    return previous;
}

// Doubles each single quote, so "it's" becomes "it''s". The quotes around the literal are left to
// the caller.
std::string QuoteSql(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

}  // namespace TAL4objs
