/*
 * Checks the engine's random source, the seed taken from the environment, and how the global
 * population and runState are sized, filled and freed. The Random tests need no run file: they
 * seed the generator and compare its draws with values worked out by hand. The PopulationStore
 * tests write a run file into a temporary directory and load it with loadRun. They then inspect
 * the shared globals, or fill the chromosomes at random or from a seed chromosome. A default
 * chromosome has 18 codes, two genes of 9, each with a head of 4 and a tail of 5.
 */
#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <utility>

using namespace tal3ff;
using tal3fftest::Draws;
using tal3fftest::loadRun;
using tal3fftest::regressionFixture;

namespace {

TEST(Random, FifteenBitLinearCongruentialSequence) {
    SeedRandom(1);
    std::vector<int32_t> got;
    for (int i = 0; i < 10; ++i) got.push_back(NextRandom());
    EXPECT_EQ(got, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464}));
}

// Every draw of a sweep of seeds over ranges of both signs and the widest
// ones: the value is the scaled draw truncated toward zero, as std::trunc
// takes it.
TEST(Random, RandomIntIsTheTruncatedScaledDraw) {
    // Truncation toward zero makes ranges with a negative lower bound uneven: for -3..3 the scaled
    // value gives 0 all the way from above -1 to below 1, but -3 only for a draw of 0. The widest
    // range has 4294967294 values, more than an int32_t can count, so the width has to be computed
    // in double.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 9}, {-3, 3}, {-1000, 5}, {-7, -2}, {1, 2147483646},
                                                  {-2147483647, 2147483646}, {5, 5}};
    for (const auto& [a, b] : ranges) {
        for (uint32_t seed = 0; seed < 4000; ++seed) {
            // The unsigned product wraps modulo 2^32, which spreads the small loop counters over
            // the whole seed range.
            SeedRandom(seed * 2654435761u);
            const double r = static_cast<double>(NextRandom());
            // Seeding again makes RandomInt consume the very draw that r has just recorded.
            SeedRandom(seed * 2654435761u);
            const double v = r * (static_cast<double>(b) - static_cast<double>(a) + 1.0) / 32768.0 + static_cast<double>(a);
            ASSERT_EQ(RandomInt(a, b), static_cast<int32_t>(std::trunc(v))) << a << ".." << b << ", draw " << r;
        }
    }
}

TEST(Random, RandomIntScalesTheDrawAndTruncates) {
    SeedRandom(1);
    EXPECT_EQ(RandomInt(0, 9), 0);      // 41 * 10 / 32768
    EXPECT_EQ(RandomInt(0, 9), 5);      // 18467 * 10 / 32768 = 5.63
    EXPECT_EQ(RandomInt(-3, 3), -1);    // 6334 * 7 / 32768 - 3 = -1.65, toward zero
    // The width is 6 - 7 + 1 = 0, so the draw is multiplied away and the lower bound remains.
    EXPECT_EQ(RandomInt(7, 6), 7) << "an upper bound one below the lower gives the lower";
    SeedRandom(1);
    // Reals divide by 32767, not by 32768 as integers do, so the largest draw reaches the upper
    // bound itself.
    EXPECT_DOUBLE_EQ(RandomReal(0.0, 2.0), 2.0 * 41 / 32767.0);
}

TEST(Random, EnvironmentSeedFixesTheRun) {
    setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    EXPECT_EQ(RunSeed(), 12345u);
    // The whole text must be a number; the leading 12 is not taken. A clock seed cannot be
    // predicted, so its value is not asserted.
    setenv("QUILLMAR_ENGINE_SEED", "12x", 1);
    uint32_t clockSeed = RunSeed();
    (void)clockSeed;  // falls back to the clock
    // The variable belongs to the whole process and would fix the seed of later tests as well.
    unsetenv("QUILLMAR_ENGINE_SEED");
}

class PopulationStore : public ::testing::Test {
protected:
    // Must be declared before path, whose initializer calls dir.file().
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

TEST_F(PopulationStore, ShapesFollowTheSettings) {
    regressionFixture(10, 6).write(path);
    ASSERT_EQ(loadRun(path), 0);
    const Population& p = population;
    // Six chromosomes over 10 records: outputs take 10 * 6 = 60, gene outputs 10 * 2 genes = 20,
    // program sizes 6 * 2 = 12. The parse tree has one row per level, head + 1 = 5.
    EXPECT_EQ(p.chromosomes.size(), 6u * 18u);
    EXPECT_EQ(p.modelOutputs.size(), 60u);
    EXPECT_EQ(p.geneOutputs.size(), 20u);
    EXPECT_EQ(p.programSizes.size(), 12u);
    EXPECT_EQ(p.symbolsUsage.size(), 6u);
    EXPECT_EQ(p.parseTreeRef.size(), 5u * 1539u);
    FreePopulation();
    EXPECT_TRUE(population.chromosomes.empty());
    EXPECT_TRUE(runState.catalogue.empty());
    EXPECT_TRUE(runState.data.empty());
    FreePopulation();  // a second call does nothing
}

TEST_F(PopulationStore, WideLevelsGrowTheLevelRows) {
    // Arity 10 with head 200: 9 * 200 + 2 = 1802 codes on one level.
    qlm::RunFixture f = regressionFixture(3, 2);
    f.set("set_gen#Head", 200).addFunction(qlm::RunFixture::builtIn(150, "F10", 10));
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.levelWidth, 1802);
    EXPECT_EQ(population.levelRowWidth, 1802);
    EXPECT_EQ(population.parseTreeRef.size(), 201u * 1802u);
}

TEST_F(PopulationStore, RandomPopulationDrawsRootsThenHeadsThenTails) {
    regressionFixture(10, 2).write(path);
    ASSERT_EQ(loadRun(path), 0);
    // F = 4, N = 1: N div F = 0, so head positions draw over all five codes
    // and the only terminal fills the tails without a draw.
    std::vector<int32_t> expected(2 * 18, 5);
    Draws d(77);
    // Order matters here: the roots of all genes come first (4 draws), then head positions 1 to 3
    // of all genes (12 draws). Filling gene by gene would hand the same draws to other positions.
    for (int c = 0; c < 2; ++c)
        for (int g = 0; g < 2; ++g) expected[static_cast<size_t>(c * 18 + g * 9)] = d.next(1, 4);
    for (int c = 0; c < 2; ++c)
        for (int g = 0; g < 2; ++g)
            for (int i = 1; i < 4; ++i) expected[static_cast<size_t>(c * 18 + g * 9 + i)] = d.next(1, 5);
    // The value that follows the last expected draw. It matches after CreateRandomPopulation only
    // if that consumed exactly as many draws.
    int32_t after = NextRandom();
    SeedRandom(77);
    CreateRandomPopulation();
    EXPECT_EQ(population.chromosomes, expected);
    EXPECT_EQ(NextRandom(), after) << "tails of one terminal draw nothing";
}

TEST_F(PopulationStore, ManyTerminalsDrawHalfFunctionsHalfTerminals) {
    qlm::RunFixture f = regressionFixture(2, 200);
    f.set("set_gen#Genes", 1).trainingSet({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    ASSERT_EQ(runState.terminalCount, 10);
    SeedRandom(5);
    CreateRandomPopulation();
    int functions = 0, terminals = 0;
    for (int c = 0; c < population.C; ++c) {
        const int32_t* chr = population.chromosome(c);
        EXPECT_TRUE(runState.isFunctionCode(chr[0]));
        for (int i = 1; i < 4; ++i) (runState.isFunctionCode(chr[i]) ? functions : terminals) += 1;
        for (int i = 4; i < runState.geneLength; ++i) EXPECT_TRUE(runState.isTerminalCode(chr[i]));
    }
    // 600 head draws split about evenly (uniform over all codes would give 4 in 14 functions).
    EXPECT_GT(functions, 240);
    EXPECT_GT(terminals, 240);
}

TEST_F(PopulationStore, SeedChromosomesAreCheckedAgainstTheHeadAndTailRules) {
    regressionFixture().write(path);
    ASSERT_EQ(loadRun(path), 0);
    // Gene: * d0 + d0 | d0 d0 d0 d0 d0, twice.
    std::vector<int32_t> seed = {2, -1, 0, -1, -1, -1, -1, -1, -1, 2, -1, 0, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(LoadSeedChromosome(seed.data()), 0);
    // Seed ids differ from stored codes: function 2 is stored as 3, and terminal -1 (d0) as 5, the
    // first code after the four functions.
    EXPECT_EQ(population.chromosome(0)[0], 3);
    EXPECT_EQ(population.chromosome(0)[1], 5);
    EXPECT_TRUE(IsValidChromosome());

    std::vector<int32_t> tailFunction = seed;
    // Position 6 lies in the first gene's tail (4 to 8), where functions are not allowed.
    tailFunction[6] = 1;
    EXPECT_EQ(LoadSeedChromosome(tailFunction.data()), StatusInvalidChromosome);
    std::vector<int32_t> unknown = seed;
    unknown[3] = 77;
    EXPECT_EQ(LoadSeedChromosome(unknown.data()), StatusUnknownSymbol);
    std::vector<int32_t> terminalRoot = seed;
    terminalRoot[0] = -1;
    EXPECT_EQ(LoadSeedChromosome(terminalRoot.data()), 0) << "a terminal may stand at the root";
}

}  // namespace
