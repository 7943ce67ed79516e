// Statistics of the population and of the model at bestIndex, and the
// maximum fitness, over the run state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Fitness.h"
#include "Population.h"
#include "Settings.h"
#include "Statistics.h"

namespace {

using tal3ff::population;
using tal3ff::runState;

// Three chromosomes over four records of one input and a 0/1 target.
class RunStatisticsTest : public testing::Test {
protected:
    void SetUp() override {
        runState = tal3ff::RunState{};
        population = tal3ff::Population{};
        runState.terminalCount = 1;
        runState.dataStride = 2;
        runState.dataRows = 4;
        runState.sampleCount = 4;
        runState.data = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0};  // targets 1 0 1 1
        runState.targetMean = 0.75;
        population.C = 3;
        population.G = 2;
        population.R = 4;
        population.fitnesses = {10.0, 20.0, 60.0};
        population.isErrorFree = {1, 0, 1};
        population.programSizes = {3, 1, 5, 7, 2, 2};
        population.isDefined = {1, 1, 1, 0};
        // Outputs chromosome by chromosome; chromosome 2 is the best.
        population.modelOutputs = {0, 0, 0, 0,  //
                                   5, 5, 5, 5,  //
                                   1, 1, 0, 1};
        runState.bestIndex = 2;
    }
    void TearDown() override {
        runState = tal3ff::RunState{};
        population = tal3ff::Population{};
    }
};

TEST_F(RunStatisticsTest, RegressionRunLeavesTheClassificationFields) {
    runState.problemCategory = 0;
    runState.accuracy = 55.0;  // from an earlier classification run
    tal3ff::RunStatistics();
    EXPECT_EQ(70.0 / 3.0, runState.averageFitness);
    EXPECT_EQ(20.0 / 3.0, runState.averageProgramSize);
    bool ok = false;
    const double r2 = tal3ff::RSquareOfModel(runState.data.data() + 1, 2, population.outputsOf(2), 4, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r2, runState.rSquare);
    EXPECT_EQ(0, runState.truePositives);
    EXPECT_EQ(0, runState.falseNegatives);
    EXPECT_EQ(55.0, runState.accuracy);
}

TEST_F(RunStatisticsTest, ClassificationRunCountsTheBestModel) {
    runState.problemCategory = 3;
    tal3ff::RunStatistics();
    // Outputs 1 1 0 1 against targets 1 0 1 1.
    EXPECT_EQ(2, runState.truePositives);
    EXPECT_EQ(0, runState.trueNegatives);
    EXPECT_EQ(1, runState.falsePositives);
    EXPECT_EQ(1, runState.falseNegatives);
    EXPECT_EQ(50.0, runState.accuracy);
    // Best model with equal outputs: R-square undefined.
    runState.bestIndex = 1;
    tal3ff::RunStatistics();
    EXPECT_EQ(-1.0, runState.rSquare);
    EXPECT_EQ(0.0, runState.accuracy);
}

TEST_F(RunStatisticsTest, TestingClassificationCountsDefinedRecords) {
    runState.problemCategory = 1;
    population.modelOutputs[8 + 3] = 0.0;  // a miss on record 3, which is not defined
    population.modelOutputs[8 + 1] = 0.0;  // record 1 now correct (TN)
    population.modelOutputs[8 + 0] = 0.0;  // record 0 now a miss (FN)
    tal3ff::TestingClassificationStatistics();
    EXPECT_EQ(0, runState.truePositives);
    EXPECT_EQ(2, runState.falseNegatives);
    EXPECT_EQ(1, runState.trueNegatives);
    EXPECT_EQ(0, runState.falsePositives);
    EXPECT_EQ(0.0, runState.sensitivity);
    EXPECT_EQ(100.0, runState.specificity);
    EXPECT_TRUE(std::isnan(runState.positivePredictiveValue));  // 0 / 0
    EXPECT_EQ(1.0 / 3.0 * 100.0, runState.negativePredictiveValue);
    EXPECT_EQ(1.0 / 4.0 * 100.0, runState.testingAccuracy);  // N counts every record
    EXPECT_EQ(2.0 / 4.0 * 100.0, runState.classificationError);
}

TEST_F(RunStatisticsTest, TestingErrorStatisticsOfTheBestModel) {
    double mse, rmse, mae, rse, rrse, rae, r;
    tal3ff::TestingErrorStatistics(&mse, &rmse, &mae, &rse, &rrse, &rae, &r);
    // Outputs 1 1 0 1 against 1 0 1 1: two misses of 1.
    EXPECT_EQ(0.5, mse);
    EXPECT_EQ(std::sqrt(0.5), rmse);
    EXPECT_EQ(0.5, mae);
    EXPECT_EQ(2.0 / 0.75, rse);  // SSD = 0.0625 * 3 + 0.5625
    EXPECT_EQ(2.0 / 1.5, rae);   // SAD = 0.25 * 3 + 0.75
    EXPECT_EQ(std::sqrt(rse), rrse);
    bool ok = false;
    EXPECT_EQ(tal3ff::CorrelationOfModel(runState.data.data() + 1, 2, population.outputsOf(2), 4, ok), r);
}

class FitnessMaximaTest : public testing::Test {
protected:
    void SetUp() override { runState = tal3ff::RunState{}; }
    void TearDown() override { runState = tal3ff::RunState{}; }
};

TEST_F(FitnessMaximaTest, ParsimonyIdSetsTheRawMaximumAndWeight) {
    EXPECT_EQ(1000.0 + 1000.0 * 0.2 * 0.001, tal3ff::CalcularFitnessMaxima(100, 10.0, 0, 1));
    EXPECT_EQ(1000.0, runState.rawMaxFitness);
    EXPECT_EQ(1000.0 * 0.2 * 0.001, runState.parsimonyWeight);
    // A plain id keeps them.
    EXPECT_EQ(1000.0, tal3ff::CalcularFitnessMaxima(100, 10.0, 0, 0));
    EXPECT_EQ(1000.0, runState.rawMaxFitness);
    EXPECT_EQ(-1.0, tal3ff::CalcularFitnessMaxima(100, 10.0, 70, 0));
    EXPECT_EQ(1000.0 * 0.2 * 0.001, runState.parsimonyWeight);
    // Only exactly 1 maps to the parsimony id.
    EXPECT_EQ(100.0, tal3ff::CalcularFitnessMaxima(100, 10.0, 1, -1));
}

TEST_F(FitnessMaximaTest, CustomIdReturnsTheStoredMaximum) {
    runState.cffTrainMaxFitness = 123.5;
    EXPECT_EQ(123.5, tal3ff::CalcularFitnessMaxima(100, 10.0, 13, 1));
}

}  // namespace
