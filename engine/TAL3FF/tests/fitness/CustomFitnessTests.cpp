// The custom fitness function (fitness id 13): the user's script scores
// every chromosome of the population, one model, or given outputs.
#include "CustomFitness.h"
#include "Driver.h"
#include "FitnessEval.h"
#include "ModelTestSupport.h"
#include "ScriptFunctions.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

using namespace tal3ff;
using namespace tal3fftest;

namespace {

// Loads a small run whose fitness is a script and gives it four known chromosomes. The population
// and runState are globals, so load() sets up everything that PopulationFitness and ModelFitness
// read, and a test may call it again with another script.
class CustomFitness : public ::testing::Test {
protected:
    // Releases the global population so that nothing loaded here reaches the next test.
    void TearDown() override { FreePopulation(); }

    // A population of four over records x = 1..n; chromosome 2 is marked
    // erroneous as a division by zero would, the others are error-free.
    void load(const std::string& code, int32_t category = 0, qlm::RunFixture::Rows rows = {}) {
        // By default there are six records with target x * x, which chromosome 0 reproduces
        // exactly, while chromosome 1 computes 2x.
        if (rows.empty()) rows = rowsOf(6, [](double x) { return x * x; });
        qlm::RunFixture f = oneGeneFixture(rows, rows, category, 4);
        f.set("set_ff#ErrorType", 13).set("set_ff#CustomFitnessFunction", code).set("set_ff#CFFTimeout", 200.0);
        f.write(path);
        ASSERT_EQ(loadRun(path), 0);
        setChromosome(0, {kTimes, d(0), d(0), d(0), d(0)});
        setChromosome(1, {kPlus, d(0), d(0), d(0), d(0)});
        setChromosome(2, {kDivide, kMinus, d(0), d(0), d(0)});
        setChromosome(3, {kMinus, d(0), d(0), d(0), d(0)});
        EvaluatePopulation();
        // Has to come after EvaluatePopulation, which sets these flags itself.
        population.isErrorFree[2] = 0;
    }

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

TEST_F(CustomFitness, ConstantFitnessMakesTheLastErrorFreeChromosomeBest) {
    load("return 1000;");
    // Make the last chromosome erroneous too: the best is then chromosome 1.
    population.isErrorFree[3] = 0;
    // Chromosomes 0 and 1 tie at 1000 and the later one wins. Chromosomes 2 and 3 get 0 whatever
    // the script returns.
    PopulationFitness();
    EXPECT_EQ(population.fitnesses, (std::vector<double>{1000.0, 1000.0, 0.0, 0.0}));
    EXPECT_EQ(runState.bestFitness, 1000.0);
    EXPECT_EQ(runState.bestIndex, 1);
}

// A negative number, a string, an exception, an infinity, an endless loop, a missing value and a
// boolean all count as fitness 0. The loop ends through the time limit that load() sets. With
// every score at 0, the tie goes to the last chromosome, index 3.
TEST_F(CustomFitness, ResultsThatAreNoFitness) {
    for (const char* code : {"return -5;", "return 'many';", "throw new Error('no');", "return 1/0;", "while(true){}",
                             "return;", "return true;"}) {
        load(code);
        // Starting from 7 shows that the zeros are really written and not left over.
        population.fitnesses.assign(4, 7.0);
        PopulationFitness();
        EXPECT_EQ(population.fitnesses, (std::vector<double>{0.0, 0.0, 0.0, 0.0})) << code;
        EXPECT_EQ(runState.bestIndex, 3) << code;
    }
}

// Unlike a script that fails while running, one that does not compile leaves the fitnesses as they
// were. Only the best fitness and index are reset, and the index becomes 0, not 3.
TEST_F(CustomFitness, CodeThatDoesNotCompileWritesNoFitness) {
    load("return (;");
    population.fitnesses.assign(4, 7.0);
    PopulationFitness();
    EXPECT_EQ(population.fitnesses, (std::vector<double>{7.0, 7.0, 7.0, 7.0}));
    EXPECT_EQ(runState.bestFitness, 0.0);
    EXPECT_EQ(runState.bestIndex, 0);
}

// The arrays the script sees: targets, outputs, parameters, model information.
TEST_F(CustomFitness, ArgumentLayouts) {
    load("var s = 0; for (var i = 0; i < aOutputModel.length; ++i) s += Math.abs(aOutputModel[i] - aOutputTarget[i]);"
         " return 1000 / (1 + s);");
    PopulationFitness();
    // No error gives 1000 / (1 + 0) = 1000. For 2x the absolute errors are 1, 0, 3, 8, 15 and 24,
    // in sum 51, so chromosome 1 gets 1000 / 52, about 19.2.
    EXPECT_EQ(population.fitnesses[0], 1000.0) << "x * x is the target";
    EXPECT_LT(population.fitnesses[1], 1000.0);

    // The weights pack several entries into one number: 6 records, 1 in entry 5, 5 in entry 6, and
    // a final 1 because the array ends before entry 7. Together that is 6151.
    load("return aParameters[0] * 1000 + aParameters[5] * 100 + aParameters[6] * 10 + "
         "(aParameters[7] === undefined ? 1 : 0);");
    PopulationFitness();
    EXPECT_EQ(population.fitnesses[0], 6 * 1000 + 1 * 100 + 5 * 10 + 1);

    // Entries 1 and 2 are the mean of the targets, 91 / 6, and the sum of their squared deviations
    // from it; entry 3 is 0.5. The scaling keeps the three apart in one result.
    load("return aParameters[1] + aParameters[2] / 1000 + aParameters[3] * 1e6;");
    PopulationFitness();
    const double mean = (1 + 4 + 9 + 16 + 25 + 36) / 6.0;
    double squares = 0;
    for (double y : {1.0, 4.0, 9.0, 16.0, 25.0, 36.0}) squares += (y - mean) * (y - mean);
    EXPECT_DOUBLE_EQ(population.fitnesses[0], mean + squares / 1000 + 0.5e6);

    // d0 * d0: size 3, one distinct terminal, two uses.
    load("return aModelInfo[0] * 100 + aModelInfo[1] * 10 + aModelInfo[2];");
    PopulationFitness();
    EXPECT_EQ(population.fitnesses[0], 312.0);
}

TEST_F(CustomFitness, SingleTerminalModelInformation) {
    load("return aModelInfo[0] * 100 + aModelInfo[1] * 10 + aModelInfo[2];");
    // A terminal at the root ends the model at once: size 1, one distinct terminal, one use, hence
    // 111. The population is evaluated again because load() did so with the old chromosome, and
    // the error flag is cleared again for the same reason.
    setChromosome(0, {d(0), d(0), d(0), d(0), d(0)});
    EvaluatePopulation();
    population.isErrorFree[2] = 0;
    PopulationFitness();
    EXPECT_EQ(population.fitnesses[0], 111.0);
}

// Entry 4 is the size of the larger class: 7 for seven ones and also for three ones among ten
// records. When all ten records are ones, the resulting fitness is 0.
TEST_F(CustomFitness, ClassCountOfClassification) {
    struct Case {
        int ones;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{7, 7.0}, {3, 7.0}, {10, 0.0}}) {
        qlm::RunFixture::Rows rows;
        for (int i = 0; i < 10; ++i) rows.push_back({double(i), i < c.ones ? 1.0 : 0.0});
        load("return aParameters[4];", 1, rows);
        PopulationFitness();
        EXPECT_EQ(population.fitnesses[0], c.expected) << c.ones << " ones";
    }
}

TEST_F(CustomFitness, ClassificationOutputsAreRoundedAfterwards) {
    qlm::RunFixture::Rows rows;
    for (int i = 0; i < 4; ++i) rows.push_back({i * 0.25, i < 2 ? 0.0 : 1.0});
    load("return aOutputModel[1] * 1000;", 1, rows);  // d0 * d0 of 0.25 is 0.0625
    PopulationFitness();
    // Rounding first would have turned 0.0625 into 0 or 1, and the fitness into 0 or 1000. After
    // the pass the stored outputs are the rounded classes.
    EXPECT_EQ(population.fitnesses[0], 62.5) << "the script sees the outputs before rounding";
    for (int32_t r = 0; r < 4; ++r) EXPECT_TRUE(population.modelOutput(r, 0) == 0.0 || population.modelOutput(r, 0) == 1.0);
}

TEST_F(CustomFitness, OneModel) {
    load("return aOutputModel[0] + 1;");
    // The index tells ModelFitness which chromosome to score. The values 5 and 1 differ from the
    // expected zeros, so the checks below show that both are reset after scoring.
    runState.bestFitness = 5.0;
    runState.bestIndex = 1;
    ModelFitness(nullptr);
    EXPECT_EQ(population.fitnesses[1], 3.0) << "d0 + d0 of record 0, plus 1";
    EXPECT_EQ(runState.bestFitness, 0.0);
    EXPECT_EQ(runState.bestIndex, 0);
}

// Scores arrays handed in by the caller, with no population loaded. The first case also shows what
// the script receives: the larger class has 2 targets, the model size 7.9 arrives as 7, and entry
// 5 is 1, so the result is 200 + 70 + 1 = 271.
TEST_F(CustomFitness, GivenOutputs) {
    const double targets[3] = {1.0, 0.0, 1.0};
    double outputs[3] = {1.0, 1.0, 1.0};
    int32_t flags[3] = {1, 1, 1};
    double info[3] = {7.9, 2.0, 3.0};
    struct Case {
        const char* code;
        int32_t status;
        double fitness;
    };
    const std::vector<Case> cases = {
        {"return aParameters[4] * 100 + aModelInfo[0] * 10 + aParameters[5];", 0, 2 * 100 + 7 * 10 + 1},
        {"return -3;", 0, 0.0},
        {"return 1/0;", 0, 0.0},  // an infinity passes the script step, the final clamp makes it 0
        {"return (;", 0, 0.0},    // code that does not compile gives -1, clamped
        {"throw 1;", -1, -11111.0},
    };
    for (const Case& c : cases) {
        double results[23] = {};
        // A script that throws clears the first flag, so it is set again for each case.
        flags[0] = 1;
        EXPECT_EQ(CalculateFitness(nullptr, 3, const_cast<double*>(targets), outputs, flags, 100.0, 0.01, 0.5, 13, 0, 5,
                                   1, 9, results, c.code, info),
                  c.status)
            << c.code;
        // Slot 1 of the results holds the fitness. Only the thrown error gives -1 and -11111; the
        // other unusable results end as fitness 0 with status 0.
        EXPECT_EQ(results[1], c.fitness) << c.code;
        EXPECT_EQ(flags[0], c.status == 0 ? 1 : 0) << c.code;
    }
}

// Code that does not compile leaves every try without a viable population.
TEST_F(CustomFitness, CodeThatDoesNotCompileEndsTheTries) {
    qlm::RunFixture f = regressionFixture(5, 6);
    f.set("set_ff#ErrorType", 13).set("set_ff#CustomFitnessFunction", "return (;");
    f.write(path);
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2.0, 0, 3, 0, 0, 0, path.c_str(),
                           dir.file("h.bin").c_str(), nullptr, nullptr),
              TAL3FF_NO_VIABLE_POPULATION);
}

// End to end: an evolution scored by the user's mean squared error.
TEST_F(CustomFitness, EvolutionWithACustomFitness) {
    // A fixed seed makes the evolution repeatable.
    setenv("QUILLMAR_ENGINE_SEED", "11", 1);
    qlm::RunFixture f = regressionFixture(8, 20);
    // The script returns 1000 / (1 + mean squared error), so a perfect model reaches exactly the
    // maximum of 1000 set here.
    f.set("set_ff#ErrorType", 13)
        .set("set_ff#CFFTrainMaxFitness", 1000.0)
        .set("set_ff#CFFTestMaxFitness", 1000.0)
        .set("set_ff#CustomFitnessFunction",
             "var e = 0; for (var i = 0; i < aOutputModel.length; i++) e += Math.pow(aOutputModel[i] - "
             "aOutputTarget[i], 2); return 1000 / (1 + e / aOutputModel.length);");
    f.write(path);
    std::vector<double> best;
    // The callback is a plain function pointer, so its lambda cannot capture anything and reaches
    // the vector through a static pointer. The static initializer runs just once, hence the
    // assignment below, which points it at the current vector when the test is repeated in one
    // process.
    static std::vector<double>* seen = &best;
    seen = &best;
    int32_t records = 0;
    const int32_t status = EvolveMainFF(
        nullptr,
        [](double b, double, double, double, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) {
            seen->push_back(b);
        },
        nullptr, nullptr, nullptr, nullptr, 5.0, 0, 0, 0, -1, 0, path.c_str(), dir.file("h.bin").c_str(), nullptr,
        &records);
    EXPECT_EQ(status, 0);
    // One callback for each of the 5 generations asked for.
    ASSERT_EQ(best.size(), 5u);
    for (size_t i = 1; i < best.size(); ++i) EXPECT_GE(best[i], best[i - 1]) << "elitism keeps the best";
    EXPECT_GT(best.back(), 0.0);
    unsetenv("QUILLMAR_ENGINE_SEED");
}

}  // namespace
