// Karva evaluation of one chromosome over the run state and population store.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Karva.h"
#include "Population.h"
#include "Settings.h"

namespace {

// The run-state form: one chromosome over the loaded records.
class KarvaRun : public testing::Test {
protected:
    void SetUp() override {
        using namespace tal3ff;
        RunState& s = runState;
        s = RunState{};
        // Functions + and /, terminals a and b, head 2, two genes, link +.
        s.functionCount = 2;
        s.terminalCount = 2;
        s.functionIds = {0, 3, -1, -2};
        s.arities = {2, 2, 0, 0};
        s.head = 2;
        s.genes = 2;
        s.tail = 3;
        s.geneLength = 5;
        s.chromosomeLength = 10;
        s.levelCount = 3;
        s.levelWidth = 4;
        s.levelRowWidth = 4;
        s.linkingFunction = 0;
        s.sampleCount = 3;
        s.dataStride = 3;
        s.dataRows = 3;
        s.data = {1.0, 2.0, 0.0,  //
                  3.0, 0.0, 0.0,  //
                  5.0, 4.0, 0.0};
        Population& p = population;
        p = Population{};
        p.C = 1;
        p.L = 10;
        p.G = 2;
        p.R = 3;
        p.N = 2;
        p.levelCount = 3;
        p.levelRowWidth = 4;
        p.chromosomes.assign(10, 3);
        p.isErrorFree.assign(1, 0);
        p.parseTreeRef.assign(12, 0);
        p.parseTreeCalc.assign(12, 0.0);
        p.geneOutputs.assign(6, -1.0);
        p.modelOutputs.assign(3, -1.0);
        p.programSizes.assign(2, 99);
        p.symbolsUsage.assign(2, 7);
    }
    void TearDown() override {
        tal3ff::runState = tal3ff::RunState{};
        tal3ff::population = tal3ff::Population{};
    }
};

TEST_F(KarvaRun, EvaluatesDecodesAndLinks) {
    using tal3ff::population;
    // Gene 0: a + b; gene 1: a / a.
    population.chromosomes = {1, 3, 4, 3, 3, 2, 3, 3, 4, 4};
    EXPECT_TRUE(tal3ff::EvaluateChromosome(0));
    EXPECT_EQ((std::vector<int32_t>{3, 3}), population.programSizes);
    EXPECT_EQ((std::vector<int32_t>{3, 1}), population.symbolsUsage);
    EXPECT_EQ((std::vector<double>{4.0, 4.0, 10.0}), population.modelOutputs);
    EXPECT_EQ(1, population.isErrorFree[0]);
}

TEST_F(KarvaRun, ErrorStopsTheRemainingRecordsButEveryGeneIsDecoded) {
    using tal3ff::population;
    // Gene 0: a / b, zero on record 1; gene 1: a + a.
    population.chromosomes = {2, 3, 4, 3, 3, 1, 3, 3, 4, 4};
    EXPECT_FALSE(tal3ff::EvaluateChromosome(0));
    EXPECT_EQ(0, population.isErrorFree[0]);
    EXPECT_EQ(0.5, population.geneOutput(0, 0));
    EXPECT_EQ(-1.0, population.geneOutput(2, 0));  // record 2 not evaluated
    EXPECT_EQ(-1.0, population.geneOutput(0, 1));  // gene 1 not evaluated
    EXPECT_EQ((std::vector<int32_t>{3, 3}), population.programSizes);
    EXPECT_EQ((std::vector<double>{-1.0, -1.0, -1.0}), population.modelOutputs);  // not linked
}

TEST_F(KarvaRun, LinkErrorClearsTheMarkAndStoresZero) {
    using tal3ff::population;
    tal3ff::runState.linkingFunction = 3;  // division
    // Gene 0: a; gene 1: b, zero on record 1.
    population.chromosomes = {3, 3, 3, 3, 3, 4, 3, 3, 3, 3};
    EXPECT_FALSE(tal3ff::EvaluateChromosome(0));
    EXPECT_EQ(0.5, population.modelOutput(0, 0));
    EXPECT_EQ(0.0, population.modelOutput(1, 0));
    EXPECT_EQ(1.25, population.modelOutput(2, 0));  // the later records are still linked
}

TEST_F(KarvaRun, UserFunctionSlotsBeyondTheHistoricalHundred) {
    using tal3ff::population;
    using tal3ff::runState;
    // 150 user-defined functions: codes 3..152, terminals 153 and 154; the
    // values of record r start at r * udfSlots.
    runState.udfCount = 150;
    runState.udfSlots = 150;
    runState.functionIds.assign({0, 3});
    runState.arities.assign({2, 2});
    runState.functionIds.resize(154, 0);
    runState.arities.resize(154, 0);
    runState.udfValues.assign(static_cast<size_t>(3 * 150), 0.0);
    for (int32_t r = 0; r < 3; ++r) runState.udfValues[static_cast<size_t>(r * 150 + 120)] = 100.0 * (r + 1);
    // Gene 0: a + udf 120; gene 1: b.
    population.chromosomes = {1, 153, 123, 153, 153, 154, 153, 153, 153, 153};
    EXPECT_TRUE(tal3ff::EvaluateChromosome(0));
    EXPECT_EQ((std::vector<double>{103.0, 203.0, 309.0}), population.modelOutputs);
    EXPECT_EQ((std::vector<int32_t>{1, 1}), population.symbolsUsage);  // user functions are not counted
}

}  // namespace
