#pragma once
// Shared helpers of the model tests: small run files with a chosen head,
// gene count and function set, loaded into a run, and a recording stand-in
// for the engine calls.

#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include "TestRuns.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tal4objs_test {

// + - * / (arity 2) at indexes 0 to 3; three input variables.
inline qlm::RunFixture modelRun(int head, int genes, bool constants = false, int linking = 0)
{
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", 0)
        .set("set_gen#Head", head)
        .set("set_gen#Genes", genes)
        .set("set_gen#LinkingFunction", linking)
        .set("set_ff#ErrorType", 3)
        .set("set_ncs#NCuse", constants ? "1" : "0")
        .set("set_ncs#NCnumconsts", 3)
        .set("data#UseTestSet", 0)
        .withUsualRates()
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2))
        .trainingSet({{1, 2, 3, 6}, {2, 3, 5, 10}, {3, 5, 8, 16}});
    return f;
}

// Model number i of a run with head 3, two genes and constants (modelRun(3,
// 2, true)): a chromosome, six constants, gene sizes, three results and
// its fitnesses.
inline void fillModel(TAL4objs::Model& model, int i)
{
    std::vector<std::int32_t> codes(22, -1);
    codes[0] = i % 4;
    codes[1] = -40000;
    for (int p = 7; p < 11; ++p) codes[p] = -50000 - (p % 3);
    for (int p = 18; p < 22; ++p) codes[p] = -50001;
    model.SetModel(codes);
    model.SetRandomConstants({1.25 * i, -2, 3, 4, 5, 6.5});
    model.SetGeneSizes({3 + i, 1});
    model.SetResults({0.5, 1.5 + i, -7});
    model.setGenerations(10 * i + 1);
    model.setTrainingFitness(900.25 + i);
    model.setTestingFitness(800.5);
    model.setTrainingRSquare(0.75);
    model.setTestingAccuracy(0.5);
    model.setTrainingFitnessMax(1000);
}

// A run file written from the fixture and loaded with its data sets.
class LoadedRun {
public:
    explicit LoadedRun(const qlm::RunFixture& fixture, bool dataSets = true) : path_(dir_.file("run.evx"))
    {
        fixture.write(path_);
        reload(dataSets);
    }
    void reload(bool dataSets = true)
    {
        run_ = std::make_shared<TAL4objs::Run>();
        if (!run_->Load(path_, dataSets)) throw std::runtime_error("cannot load " + path_);
    }
    TAL4objs::Run& run() { return *run_; }
    std::shared_ptr<TAL4objs::Run> shared() { return run_; }
    TAL4objs::Models& models() { return *run_->RunModels(); }
    std::shared_ptr<TAL4objs::Model> newModel() { return models().CreateModel(run_.get()); }
    const std::string& path() const { return path_; }

private:
    qlmtest::TempDir dir_;
    std::string path_;
    std::shared_ptr<TAL4objs::Run> run_;
};

// Answers the seed tests with a fixed status and fitness, and the maximum
// fitness with a fixed value, and records them.
class FakeEngine : public TAL4objs::IEngineCalls {
public:
    std::int32_t status = 0;
    double fitness = 750.5;
    std::int32_t programSize = 9;
    bool raises = false;
    int seedTests = 0;
    std::vector<std::int32_t> lastCodes;
    std::vector<double> lastConstants;

    std::int32_t TestSeedModel(TAL4objs::Run&, TAL4objs::Model&, const std::vector<std::int32_t>& codes, double& f,
                               std::int32_t& size, bool) override
    {
        ++seedTests;
        if (raises) throw std::runtime_error("engine failure");
        lastCodes = codes;
        f = fitness;
        size = programSize;
        return status;
    }
    std::int32_t TestSeedModelRand(TAL4objs::Run&, TAL4objs::Model&, const std::vector<std::int32_t>& codes,
                                   const std::vector<double>& constants, double& f, std::int32_t& size,
                                   bool) override
    {
        ++seedTests;
        if (raises) throw std::runtime_error("engine failure");
        lastCodes = codes;
        lastConstants = constants;
        f = fitness;
        size = programSize;
        return status;
    }
    // The size calls answer sizesComputed and count themselves.
    bool sizesComputed = false;
    int sizeCalls = 0;
    bool CalculateGeneSizes(TAL4objs::Run&, TAL4objs::Model&, const std::vector<std::int32_t>& codes) override
    {
        ++sizeCalls;
        lastCodes = codes;
        return sizesComputed;
    }
    bool CalculateGeneSizesRand(TAL4objs::Run&, TAL4objs::Model&, const std::vector<std::int32_t>& codes,
                                const std::vector<double>&) override
    {
        ++sizeCalls;
        lastCodes = codes;
        return sizesComputed;
    }
    // The maximum fitness answers maxima (or raises, with raises) and records
    // what it was asked.
    struct MaximaCall {
        std::int32_t samples;
        double selectionRange;
        std::int32_t fitnessId;
        std::int32_t withParsimony;
        bool operator==(const MaximaCall&) const = default;
    };
    double maxima = 0.0;
    std::vector<MaximaCall> maximaCalls;
    double MaximumFitness(std::int32_t samples, double selectionRange, std::int32_t fitnessId,
                          std::int32_t withParsimony) override
    {
        maximaCalls.push_back({samples, selectionRange, fitnessId, withParsimony});
        if (raises) throw std::runtime_error("engine failure");
        return maxima;
    }
};

// Puts a FakeEngine in place of the engine calls for the test's lifetime.
class EngineDouble {
public:
    EngineDouble() : engine(std::make_shared<FakeEngine>()) { previous_ = TAL4objs::SetEngineCalls(engine); }
    ~EngineDouble() { TAL4objs::SetEngineCalls(previous_); }
    std::shared_ptr<FakeEngine> engine;

private:
    std::shared_ptr<TAL4objs::IEngineCalls> previous_;
};

}  // namespace tal4objs_test
