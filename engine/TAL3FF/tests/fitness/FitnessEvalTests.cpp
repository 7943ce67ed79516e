/*
 * Checks how model outputs become fitnesses, along two paths. The PopulationFitnessTest cases put
 * outputs straight into the global population, then let PopulationFitness or ModelFitness score
 * them and update the best fitness and index in runState. The CalculateFitness test needs no
 * population: it passes its own targets, outputs and record flags and reads a results array of 23
 * slots. Its calls share one flags array, so a flag changed for one call stays changed for those
 * after it.
 */
#include "FitnessEval.h"
#include "RunTestSupport.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cmath>
#include <vector>

using namespace tal3ff;
using tal3fftest::loadRun;
using tal3fftest::regressionFixture;

namespace {

class PopulationFitnessTest : public ::testing::Test {
protected:
    // Three records with targets 2, 6 and 0, and four chromosomes. The zero target matters for
    // relative errors, which cannot be divided by it.
    void SetUp() override {
        regressionFixture(3, 4).trainingSet({{1.0, 2.0}, {2.0, 6.0}, {3.0, 0.0}}).write(path);
        ASSERT_EQ(loadRun(path), 0);
    }
    // No chromosome is evaluated in these tests, so the outputs, the error flag and the first
    // gene's program size are filled in by hand.
    void outputs(int c, std::vector<double> v, bool errorFree = true) {
        for (int r = 0; r < 3; ++r) population.modelOutput(r, c) = v[static_cast<size_t>(r)];
        population.isErrorFree[static_cast<size_t>(c)] = errorFree ? 1 : 0;
        population.programSizesOf(c)[0] = 1;
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

TEST_F(PopulationFitnessTest, TiesGoToTheLaterChromosomeAndErrorsScoreZero) {
    outputs(0, {2.0, 6.0, 0.0});
    outputs(1, {1.0, 1.0, 1.0});
    outputs(2, {2.0, 6.0, 0.0});
    outputs(3, {2.0, 6.0, 0.0}, false);  // exact, but not error-free
    PopulationFitness();
    EXPECT_EQ(population.fitnesses[0], 1000.0);
    EXPECT_EQ(population.fitnesses[2], 1000.0);
    EXPECT_EQ(population.fitnesses[3], 0.0);
    EXPECT_GT(population.fitnesses[1], 0.0);
    EXPECT_LT(population.fitnesses[1], 1000.0);
    EXPECT_EQ(runState.bestFitness, 1000.0);
    // Chromosomes 0 and 2 both reach 1000 and the later one is kept. Chromosome 3 has the same
    // outputs but scores 0, so it does not take part in the tie.
    EXPECT_EQ(runState.bestIndex, 2);
}

TEST_F(PopulationFitnessTest, AllZeroPopulationPointsAtTheLastChromosome) {
    for (int c = 0; c < 4; ++c) outputs(c, {0.0, 0.0, 0.0}, false);
    PopulationFitness();
    EXPECT_EQ(runState.bestFitness, 0.0);
    // Equal scores go to the later chromosome even at 0, which leads to the last index.
    EXPECT_EQ(runState.bestIndex, 3);
}

TEST_F(PopulationFitnessTest, ModelFitnessCountsOutliersOfTheBestModel) {
    // Relative with SR (id 0): a zero target with output 5 is e = 500 > SR.
    runState.fitnessId = 0;
    outputs(1, {2.0, 6.0, 5.0});
    population.isDefined.assign(3, 1);
    runState.bestIndex = 1;
    int32_t outliers = 0;
    ModelFitness(&outliers);
    EXPECT_EQ(outliers, 1);
    // The two exact records add 100 each; the outlier adds nothing.
    EXPECT_EQ(population.fitnesses[1], 200.0);
    EXPECT_EQ(runState.bestFitness, 0.0) << "the model setting leaves bestFitness";
}

// Global because the record callback is a plain function and cannot carry state of its own.
std::vector<int32_t> seenRecords;
// Outputs equal targets in the call that uses this, hence the value 0. The keepGoing variable
// arrives as 1; clearing it at record 2 ends the pass, so record 3 is not reported.
void recordSeen(int32_t record, double value, int32_t flag, int32_t* keepGoing) {
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(*keepGoing, 1);
    seenRecords.push_back(record);
    if (record == 2) *keepGoing = 0;
}

TEST(CalculateFitness, ResultsAndReturnCodes) {
    std::vector<double> targets = {1.0, 2.0, 0.0, 4.0}, outputs = targets;
    std::vector<int32_t> flags(4, 1);
    double results[23] = {};
    double info[3] = {5, 1, 0};
    EXPECT_EQ(CalculateFitness(nullptr, 4, targets.data(), outputs.data(), flags.data(), 100.0, 0.01, 0.5, 5, 0, 5, 1, 9,
                               results, "", info),
              0);
    // Slot 1 is the fitness and slot 3 the maximum it can reach; a perfect model has both at 1000.
    EXPECT_EQ(results[1], 1000.0);
    EXPECT_EQ(results[3], 1000.0);

    // A classification id: -1, only the maximum written.
    double other[23] = {};
    // A marker that shows the fitness slot is left alone when the id is refused.
    other[1] = 7.0;
    EXPECT_EQ(CalculateFitness(nullptr, 4, targets.data(), outputs.data(), flags.data(), 100.0, 0.01, 0.5, 12, 0, 5, 1,
                               9, other, "", info),
              -1);
    EXPECT_EQ(other[1], 7.0);
    EXPECT_EQ(other[3], 1000.0);

    // A zero record flag leaves the record out of the hits.
    std::vector<double> off = {1.0, 2.0, 0.0, 9.0};
    flags[3] = 0;
    double hits[23] = {};
    EXPECT_EQ(CalculateFitness(nullptr, 4, targets.data(), off.data(), flags.data(), 100.0, 0.01, 0.5, 1, 0, 5, 1, 9,
                               hits, "", info),
              0);
    // Records 0 to 2 match and count one each. Record 3, with 9 against 4, is switched off by its
    // flag.
    EXPECT_EQ(hits[1], 3.0);
    EXPECT_EQ(hits[15], 0.0);

    // The record callback stops the pass.
    seenRecords.clear();
    double stopped[23] = {};
    // Stopping from the callback makes the call return -1, although the data itself is fine.
    EXPECT_EQ(CalculateFitness(recordSeen, 4, targets.data(), outputs.data(), flags.data(), 100.0, 0.01, 0.5, 5, 0, 5,
                               1, 9, stopped, "", info),
              -1);
    EXPECT_EQ(seenRecords, (std::vector<int32_t>{0, 1, 2}));

    // The custom fitness function: its script's value, or -11111 and the
    // first record flag cleared when the script fails.
    double custom[23] = {};
    EXPECT_EQ(CalculateFitness(nullptr, 4, targets.data(), outputs.data(), flags.data(), 100.0, 0.01, 0.5, 13, 0, 5, 1,
                               9, custom, "return 1;", info),
              0);
    EXPECT_EQ(custom[1], 1.0);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(CalculateFitness(nullptr, 4, targets.data(), outputs.data(), flags.data(), 100.0, 0.01, 0.5, 13, 0, 5, 1,
                               9, custom, "throw 1;", info),
              -1);
    // The array is reused from the successful call, so the failure value has replaced the earlier
    // 1.
    EXPECT_EQ(custom[1], -11111.0);
    EXPECT_EQ(flags[0], 0);
}

}  // namespace
