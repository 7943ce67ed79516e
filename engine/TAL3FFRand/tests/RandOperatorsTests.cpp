// The genetic operators with random constants: the four of the Dc and the
// constants, and the constants following their genes through the others.
#include "RandTestSupport.h"

#include "Operators.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <functional>
#include <numeric>

using namespace tal3ff;
using namespace randtest;

namespace {

// The operators change the global population in place, so each test loads a small run with the
// usual rates at 0, raises the rates it needs directly in runState, calls the operator and reads
// the population back. In the genes made by load, positions 0 to 3 are the head, 4 to 8 the tail
// and 9 to 13 the Dc, with constant codes 7 to 11.
class RandOperators : public ::testing::Test {
protected:
    void SetUp() override { freshConstantSettings(); }
    void TearDown() override { FreePopulation(); }
    // Head 4 over + - * / (tail 5, Dc 5, gene length 14), `genes` genes,
    // five constants, C chromosomes, every rate 0.
    void load(int32_t genes, int32_t chromosomes, int32_t constants = 5) {
        qlm::RunFixture f = constantsFixture(rowsOf(5, [](double x) { return x; }), 4, genes, constants, -10, 10, 1,
                                             chromosomes);
        for (const char* key : {"set_gop#Mutation", "set_gop#Inversion", "set_gop#IS", "set_gop#RIS",
                                "set_gop#GeneTransp", "set_gop#OnePointRec", "set_gop#TwoPointRec", "set_gop#GeneRec"})
            f.set(key, 0.0);
        f.write(path);
        ASSERT_EQ(loadRun(path), 0);
        // The settings must be loaded before anything is created, as they size the stores. The
        // fixed seed makes the starting population the same in each run.
        SeedRandom(5);
        CreateRandomPopulation();
        CreateRandomConstants();
    }
    // The first seed whose draws from `draws` satisfy `wanted`.
    static uint32_t seedFor(const std::function<bool()>& wanted) {
        // Each seed is tried by replaying the draws in wanted, which must make the same calls with
        // the same ranges in the same order as the operator; if the operator's draws change, the
        // lambda has to change with them. The trial uses up draws, so the caller seeds again with
        // the result before it runs the operator.
        for (uint32_t seed = 1; seed < 200000; ++seed) {
            SeedRandom(seed);
            if (wanted()) return seed;
        }
        ADD_FAILURE() << "no seed gives the draws";
        return 0;
    }
    std::vector<int32_t> dc(int32_t chromosome, int32_t gene) const {
        // 14 is the gene length and 9 the head plus tail, so this and setDc fit only genes of the
        // shape load makes.
        const int32_t* at = population.chromosome(chromosome) + gene * 14 + 9;
        return std::vector<int32_t>(at, at + 5);
    }
    void setDc(int32_t chromosome, int32_t gene, const std::vector<int32_t>& codes) {
        std::copy(codes.begin(), codes.end(), population.chromosome(chromosome) + gene * 14 + 9);
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

// Dc elements e0..e4 of one gene (constant codes 7 + k, so e_k = 7 + k).
const std::vector<int32_t> kElements = {7, 8, 9, 10, 11};

TEST_F(RandOperators, DcTranspositionDropsTheFirstElementsAndInsertsTheTransposonAtTheTarget) {
    load(1, 1);
    setDc(0, 0, kElements);
    runState.constants.dcTranspRate = 1.0;
    // D0 = 9, D1 = 13: gene 0, len 2, source D0 + 1, target D1.
    const uint32_t seed = seedFor([] {
        // The choice of gene has one possible result here, but it is called to keep step with the
        // operator's sequence.
        RandomInt(0, 0);
        const int32_t len = RandomInt(1, 4);
        // The ranges below depend on the length. For length 2 the source is drawn from 9 to 11 and
        // the target from 11 to 13.
        if (len != 2) return false;
        return RandomInt(9, 13 - len) == 10 && RandomInt(9 + len, 13) == 13;
    });
    SeedRandom(seed);
    // The transposon is a copy of e1 e2, from positions 10 and 11. The first two elements, e0 and
    // e1, drop out, e2 e3 e4 move down to positions 9 to 11, and the copy fills 12 and 13, ending
    // at the target.
    DcTransposition();
    // e2 e3 e4 e1 e2
    EXPECT_EQ(dc(0, 0), (std::vector<int32_t>{9, 10, 11, 8, 9}));
}

TEST_F(RandOperators, DcInversionReversesBetweenTwoPositions) {
    load(1, 1);
    setDc(0, 0, kElements);
    runState.constants.dcInversionRate = 1.0;
    const uint32_t seed = seedFor([] {
        RandomInt(0, 0);
        const int32_t a = RandomInt(9, 13), b = RandomInt(9, 13);
        // The larger position is drawn first, so the test also covers a pair that arrives in
        // reverse order.
        return a == 11 && b == 9;
    });
    SeedRandom(seed);
    DcInversion();
    // Positions D0 + 2 and D0: e2 e1 e0 e3 e4
    EXPECT_EQ(dc(0, 0), (std::vector<int32_t>{9, 8, 7, 10, 11}));
}

// A head of 3 with one-argument functions gives a tail of 3 x 0 + 1 = 1 and a Dc of the same
// length, which leaves nothing to reverse or move. Both rates are 1, so the operators are
// certainly asked to act.
TEST_F(RandOperators, DcOperatorsLeaveADcOfOneElementAlone) {
    // Functions of one argument: tail 1, Dc 1.
    qlm::RunFixture f;
    f.withEvolution(0, 5, 3, 1, 5).set("set_ncs#NCnumconsts", 3);
    f.addFunction(qlm::RunFixture::builtIn(17, "Neg", 1)).addFunction(qlm::RunFixture::builtIn(14, "Abs", 1));
    f.trainingSet(rowsOf(3, [](double x) { return x; })).testingSet(rowsOf(3, [](double x) { return x; }));
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    ASSERT_EQ(runState.dcLength, 1);
    SeedRandom(2);
    CreateRandomPopulation();
    const std::vector<int32_t> before = population.chromosomes;
    runState.constants.dcInversionRate = runState.constants.dcTranspRate = 1.0;
    DcInversion();
    DcTransposition();
    EXPECT_EQ(population.chromosomes, before);
}

TEST_F(RandOperators, DcMutationDrawsConstantsOfTheGeneIntoTheDcOnly) {
    load(2, 20);
    const std::vector<int32_t> before = population.chromosomes;
    runState.constants.dcMutationRate = 0.5;
    DcMutation();
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == population.chromosomes[i]) continue;
        ++changed;
        // The store holds whole chromosomes of 28 codes one after another, so the index modulo 14
        // is the position in the gene; 9 and above is the Dc.
        EXPECT_GE(i % 14, 9u);
        EXPECT_GE(population.chromosomes[i], 7);
        EXPECT_LE(population.chromosomes[i], 11);
    }
    // Without this the test would pass if the operator did nothing at all.
    EXPECT_GT(changed, 0);
}

TEST_F(RandOperators, RandomConstantMutationBelowOneDrawChangesNothing) {
    load(2, 4);
    const std::vector<double> before = population.constants;
    runState.constants.mutationRate = 0.02;  // 0.02 x 5 x 2 x 4 = 0.8
    RandomConstantMutation();
    EXPECT_EQ(population.constants, before);
    // Now 0.5 x 5 x 2 x 4 = 20 draws are due, so the store has to change.
    runState.constants.mutationRate = 0.5;
    RandomConstantMutation();
    EXPECT_NE(population.constants, before);
    for (double v : population.constants) {
        EXPECT_GT(v, -10.0);
        EXPECT_LT(v, 10.0);
    }
}

TEST_F(RandOperators, ConstantsMoveWithTheirGenesThroughTranspositionAndRecombination) {
    load(3, 2);
    // Gene g of chromosome i: every constant 100 i + g, and a root that tells it.
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t g = 0; g < 3; ++g) {
            population.chromosome(i)[g * 14] = 1 + g;
            // Gene 2 of chromosome 1, for example, gets root 3 and five constants of 102. Wherever
            // it ends up, 102 % 100 = 2 = 3 - 1 must hold, while constants left behind would give
            // another remainder.
            std::fill(population.constantsOf(i) + g * 5, population.constantsOf(i) + g * 5 + 5, 100.0 * i + g);
        }
    runState.geneTranspRate = 1.0;
    runState.geneRecRate = 1.0;
    SeedRandom(9);
    GeneTransposition();
    GeneRecombination();
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t g = 0; g < 3; ++g) {
            const int32_t root = population.chromosome(i)[g * 14];
            const double value = population.constantsOf(i)[g * 5];
            // The gene's constants still tell the gene (root 1 + g0) they belong to.
            EXPECT_EQ(static_cast<int32_t>(value) % 100, root - 1) << i << " " << g;
            // The five constants of a gene must travel as one block, never mixed with another
            // gene's.
            for (int k = 1; k < 5; ++k) EXPECT_EQ(population.constantsOf(i)[g * 5 + k], value);
        }
}

TEST_F(RandOperators, SelectionCopiesTheConstantsWithTheirChromosomes) {
    load(2, 30);
    // Chromosome i: constants all i, and its own first root.
    for (int32_t i = 0; i < 30; ++i) {
        population.chromosome(i)[0] = 1 + i % 4;
        population.chromosome(i)[1] = 100 + i;  // a mark that tells the chromosome
        std::fill(population.constantsOf(i), population.constantsOf(i) + 10, double(i));
        population.fitnesses[static_cast<size_t>(i)] = 1.0 + i;
    }
    // The mean of the fitnesses 1 to 30, set by hand because no evaluation has run; selection
    // works from these values.
    runState.averageFitness = 15.5;
    SeedRandom(4);
    RouletteSelection();
    for (int32_t i = 0; i < 30; ++i) {
        // The mark gives the source: 112 in position 1 means chromosome 12, so all ten constants
        // must be 12.
        const double from = population.chromosome(i)[1] - 100;
        for (int k = 0; k < 10; ++k) EXPECT_EQ(population.constantsOf(i)[k], from);
    }
}

TEST_F(RandOperators, TheBestChromosomeComesBackWithItsConstantsAfterEveryOperator) {
    load(2, 20);
    runState.mutationRate = runState.inversionRate = runState.isRate = runState.risRate = 0.5;
    runState.geneTranspRate = runState.onePointRecRate = runState.twoPointRecRate = runState.geneRecRate = 0.5;
    runState.constants.mutationRate = runState.constants.dcMutationRate = 0.5;
    runState.constants.dcTranspRate = runState.constants.dcInversionRate = 0.5;
    for (int32_t i = 0; i < 20; ++i) population.fitnesses[static_cast<size_t>(i)] = 1.0 + i;
    runState.averageFitness = 10.5;
    // Copies are taken first because breeding overwrites the population. Chromosome 7 does not
    // have the highest fitness, so its return shows that the saved one is restored, whatever its
    // rank.
    const std::vector<int32_t> best = chromosomeIds(7);
    const std::vector<double> bestConstants = constantsOf(7);
    SaveBestChromosome(7);
    ASSERT_EQ(BreedNextGeneration(), 0);
    // The saved chromosome comes back at place 0, not at its old place 7, and no operator may have
    // touched it or its constants.
    EXPECT_EQ(chromosomeIds(0), best);
    EXPECT_EQ(constantsOf(0), bestConstants);
}

TEST_F(RandOperators, GenerationsOfEveryOperatorKeepEveryChromosomeWithinTheRules) {
    load(3, 40);
    runState.mutationRate = runState.inversionRate = runState.isRate = runState.risRate = 0.3;
    runState.geneTranspRate = runState.onePointRecRate = runState.twoPointRecRate = runState.geneRecRate = 0.3;
    runState.constants.mutationRate = runState.constants.dcMutationRate = 0.3;
    runState.constants.dcTranspRate = runState.constants.dcInversionRate = 0.3;
    // Uneven fitnesses between 1 and 13 make selection favour some chromosomes. They are not
    // computed again between generations.
    for (int32_t i = 0; i < 40; ++i) population.fitnesses[static_cast<size_t>(i)] = 1.0 + (i * 7) % 13;
    runState.averageFitness = 7.0;
    SaveBestChromosome(0);
    for (int generation = 0; generation < 50; ++generation) {
        ASSERT_EQ(BreedNextGeneration(), 0);
        for (int32_t i = 0; i < 40; ++i) {
            // IsValidChromosome takes no index and checks the chromosome at place 0, so each one
            // is swapped there for the check. The second swap puts it back; without it the codes
            // would no longer match their constants and fitnesses when the next generation is
            // bred.
            std::swap_ranges(population.chromosome(0), population.chromosome(0) + population.L, population.chromosome(i));
            EXPECT_TRUE(IsValidChromosome()) << "generation " << generation << " chromosome " << i;
            std::swap_ranges(population.chromosome(0), population.chromosome(0) + population.L, population.chromosome(i));
        }
    }
}

}  // namespace
