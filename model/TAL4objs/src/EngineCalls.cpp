#include "TAL4objs/EngineCalls.h"

#include "TAL4objs/EngineLibraries.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "TAL4objs/Types.h"

#include "qlm/Error.h"

#include <array>

namespace TAL4objs {

namespace {

// The engine reads a whole chromosome of the run's length from the codes.
void requireLength(Model& model, const std::vector<std::int32_t>& codes)
{
    if (codes.size() < static_cast<std::size_t>(std::max(model.ChromosomeLength(), 0)))
        qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "The model does not fill the chromosome.");
}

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

    double MaximumFitness(std::int32_t samples, double selectionRange, std::int32_t fitnessId,
                          std::int32_t withParsimony) override
    {
        return engines::Plain(folder_).CalcularFitnessMaxima(samples, selectionRange, fitnessId, withParsimony);
    }

private:
    std::int32_t test(Run& run, Model& model, const std::vector<std::int32_t>& codes,
                      const std::vector<double>* constants, double& fitness, std::int32_t& programSize, bool fullTest)
    {
        // The engine reads the run from its file.
        if (run.IsDirty()) {
            run.Save(run.Path(), pwAllMinusSets);
            run.setIsDirty(true);
        }
        std::array<double, TAL3FF_RESULT_COUNT> results{};
        const std::string path = run.Path();
        std::int32_t status = 0;
        try {
            requireLength(model, codes);
            if (!constants && run.IsExternalData()) {
                const std::string library = Utility::AppSetting(kUserFitnessSetting);
                if (library.empty()) {
                    Logger::WriteLog("TestSeedModel", "The run's data are external and no user fitness library is set.");
                    return kUserFitnessNotConfigured;
                }
                status = engines::User(library).TestingMainFF(nullptr, 1, path.c_str(), results.data(), codes.data());
            } else if (constants) {
                status = engines::Rand(folder_).TestingMainFF(nullptr, 1, fullTest ? 0 : 1, path.c_str(), &programSize,
                                                              results.data(), codes.data(), constants->data());
            } else {
                status = engines::Plain(folder_).TestingMainFF(nullptr, 1, fullTest ? 0 : 1, path.c_str(), &programSize,
                                                               results.data(), codes.data());
            }
        } catch (const std::exception& e) {
            Logger::WriteLog("TestSeedModel", e.what());
            return -3;
        }
        std::int32_t result = status;
        if (status == TAL3FF_OK) {
            const double tested = results[TAL3FF_RESULT_FITNESS];
            if (tested != 0.0 && tested != TAL3FF_RESULT_UNDEFINED) {
                fitness = tested;
            } else {
                fitness = 0;
                result = -1;
            }
        }
        try {
            sizes(run, model, codes, constants);
        } catch (const std::exception& e) {
            Logger::WriteLog("TestSeedModel", e.what());
        }
        return result;
    }

    bool sizes(Run& run, Model& model, const std::vector<std::int32_t>& codes, const std::vector<double>* constants)
    {
        requireLength(model, codes);
        std::vector<std::int32_t> geneSizes(static_cast<std::size_t>(std::max(model.Genes(), 0)), 0);
        const std::string path = run.Path();
        const std::int32_t status =
            constants
                ? engines::Rand(folder_).CalculateModelSize(path.c_str(), codes.data(), constants->data(), geneSizes.data())
                : engines::Plain(folder_).CalculateModelSize(path.c_str(), codes.data(), geneSizes.data());
        if (status != TAL3FF_OK) return false;  // the model keeps its sizes
        model.SetGeneSizes(geneSizes);
        return true;
    }

    std::string folder_;  // empty: the program's library folder
};

std::shared_ptr<IEngineCalls>& current()
{
    static std::shared_ptr<IEngineCalls> calls = CreateEngineBridge();
    return calls;
}

}  // namespace

std::shared_ptr<IEngineCalls> CreateEngineBridge(const std::string& libraryFolder)
{
    return std::make_shared<EngineBridge>(libraryFolder);
}

IEngineCalls& EngineCalls()
{
    return *current();
}

std::shared_ptr<IEngineCalls> SetEngineCalls(std::shared_ptr<IEngineCalls> calls)
{
    auto previous = current();
    current() = calls ? std::move(calls) : CreateEngineBridge();
    return previous;
}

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
