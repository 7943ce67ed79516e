#pragma once
// The engine calls of the object model behind one small interface: testing a
// seed model on the training set and computing a model's gene sizes. The
// object model reaches the engine only through EngineCalls(), so tests put a
// double in its place with SetEngineCalls.
//
// Result codes of the seed tests: 0 tested, with a usable fitness; -1 the
// fitness is 0 (or the failure marker); -3 the engine could not be called;
// any other value is the engine's own status (-12007 a chromosome that breaks
// the head and tail rules).
//
// Until the engine bridge is installed, the seed tests answer -3 and the size
// calls raise 453 (no engine).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {

class Run;

class IEngineCalls {
public:
    virtual ~IEngineCalls() = default;
    virtual std::int32_t TestSeedModel(Run& run, const std::vector<std::int32_t>& codes, double& fitness,
                                       std::int32_t& programSize, bool fullTest) = 0;
    virtual std::int32_t TestSeedModelRand(Run& run, const std::vector<std::int32_t>& codes,
                                           const std::vector<double>& constants, double& fitness,
                                           std::int32_t& programSize, bool fullTest) = 0;
    virtual bool CalculateGeneSizes(Run& run, const std::vector<std::int32_t>& codes) = 0;
    virtual bool CalculateGeneSizesRand(Run& run, const std::vector<std::int32_t>& codes,
                                        const std::vector<double>& constants) = 0;
};

// The calls in use (never null).
IEngineCalls& EngineCalls();
// Replaces them; null puts the built-in ones back. Returns the previous ones.
std::shared_ptr<IEngineCalls> SetEngineCalls(std::shared_ptr<IEngineCalls> calls);

// Doubles every single quote, for a text between single quotes in SQL.
std::string QuoteSql(const std::string& text);

}  // namespace TAL4objs
