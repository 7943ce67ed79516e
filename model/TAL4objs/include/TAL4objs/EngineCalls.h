#pragma once
// The engine calls of the object model behind one small interface: testing a
// seed model on the training set, computing a model's gene sizes and the
// maximum fitness of a fitness function. The object model reaches the engine
// only through EngineCalls(), so tests put a double in its place with
// SetEngineCalls.
//
// Result codes of the seed tests: 0 tested, with a usable fitness; -1 the
// fitness is 0 (or the failure marker); -3 the engine could not be called;
// any other value is the engine's own status (-12007 a chromosome that breaks
// the head and tail rules).
//
// The built-in calls bind the engine libraries through EngineLibraries.h on
// first use (TAL3FF for plain runs, TAL3FFRand for runs with random
// constants): a missing library raises 53, a missing export 453. A run
// whose data are external is tested through the outside user fitness library
// named by the setting "Engine.UserFitnessLibrary" (an absolute path) of
// App.config; without that setting such a test answers
// kUserFitnessNotConfigured.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {

class Model;
class Run;

// A seed test of a run with external data when no user fitness library is
// configured.
inline constexpr std::int32_t kUserFitnessNotConfigured = -20001;
inline constexpr const char* kUserFitnessSetting = "Engine.UserFitnessLibrary";

// The seed tests save a dirty run first (raising the save's error), then test
// the codes on the training set; the gene sizes go to `model`, the model under
// test. The size calls store the sizes in `model` only when the engine
// computed them, and answer whether it did; their errors are raised.
// MaximumFitness is the engine's maximum fitness of a fitness id for that many
// records (withParsimony 1: its parsimony variant); its errors are raised.
class IEngineCalls {
public:
    virtual ~IEngineCalls() = default;
    virtual std::int32_t TestSeedModel(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                                       double& fitness, std::int32_t& programSize, bool fullTest) = 0;
    virtual std::int32_t TestSeedModelRand(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                                           const std::vector<double>& constants, double& fitness,
                                           std::int32_t& programSize, bool fullTest) = 0;
    virtual bool CalculateGeneSizes(Run& run, Model& model, const std::vector<std::int32_t>& codes) = 0;
    virtual bool CalculateGeneSizesRand(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                                        const std::vector<double>& constants) = 0;
    virtual double MaximumFitness(std::int32_t samples, double selectionRange, std::int32_t fitnessId,
                                  std::int32_t withParsimony) = 0;
};

// The calls over the engine libraries of that folder (ending with "/"; the
// program's library folder when empty).
std::shared_ptr<IEngineCalls> CreateEngineBridge(const std::string& libraryFolder = {});

// The calls in use (never null).
IEngineCalls& EngineCalls();
// Replaces them; null puts the built-in ones back. Returns the previous ones.
std::shared_ptr<IEngineCalls> SetEngineCalls(std::shared_ptr<IEngineCalls> calls);

// Doubles every single quote, for a text between single quotes in SQL.
std::string QuoteSql(const std::string& text);

}  // namespace TAL4objs
