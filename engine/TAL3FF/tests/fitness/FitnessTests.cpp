// Fitness measures 0..66 (but 13) on small hand-checked arrays, in the
// three settings, with the parsimony variants and the maximum fitness.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Fitness.h"

namespace {

using tal3ff::ComputeFitness;
using tal3ff::FitnessRequest;
using tal3ff::FitnessResult;
using tal3ff::FitnessSetting;
using tal3ff::FitnessStatus;
using tal3ff::MaximumFitness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Program size S = 5 within sizes 2..20 for the parsimony term.
constexpr int32_t kSize = 5, kMinSize = 2, kMaxSize = 20;

// Targets, outputs and settings of one data set.
struct DataSet {
    std::vector<double> targets;
    std::vector<double> outputs;
    double selectionRange = 50.0;
    double precision = 10.0;
    double threshold = 0.5;

    double mean() const {
        double sum = 0.0;
        for (double t : targets) sum += t;
        return sum / static_cast<double>(targets.size());
    }
};

// Regression: per-record relative errors 60 % (an outlier at SR 50), 0, a
// zero target with output 0.3 (30 %), 25 % and 4 % (within P = 10).
const DataSet kRegression = {{1.0, 2.0, 0.0, 4.0, 5.0}, {1.6, 2.0, 0.3, 3.0, 5.2}};
// Classification at T = 0.5: rounded outputs 1 0 0 1 1 1 give TP 2 (records
// 0, 4), TN 1, FN 1, FP 1 (0.5 rounds to 1) and a record of neither class.
const DataSet kClassification = {{1.0, 0.0, 1.0, 0.0, 1.0, 0.5}, {0.7, 0.2, 0.4, 0.5, 1.0, 0.9}};

// A request for the data set in a setting; outputs is the caller's copy.
FitnessRequest Request(const DataSet& data, std::vector<double>& outputs, int32_t id,
                       FitnessSetting setting = FitnessSetting::Population) {
    FitnessRequest r;
    r.setting = setting;
    r.fitnessId = id;
    r.n = static_cast<int32_t>(data.targets.size());
    r.targets = data.targets.data();
    r.outputs = outputs.data();
    r.selectionRange = data.selectionRange;
    r.precision = data.precision;
    r.threshold = data.threshold;
    r.targetMean = data.mean();
    r.programSize = kSize;
    r.minProgramSize = kMinSize;
    r.maxProgramSize = kMaxSize;
    const tal3ff::FitnessMaximum m = MaximumFitness(id, r.n, data.selectionRange, 0.0);
    r.parsimonyWeight = m.parsimonyWeight;
    r.rawMaxFitness = m.rawMaximum;
    return r;
}

double Fitness(const DataSet& data, int32_t id, FitnessSetting setting = FitnessSetting::Population) {
    std::vector<double> outputs = data.outputs;
    const FitnessResult r = ComputeFitness(Request(data, outputs, id, setting));
    EXPECT_EQ(FitnessStatus::Ok, r.status) << id;
    return r.fitness;
}

struct Expected {
    int32_t id;
    double fitness;
};

// Expected fitness of every id on the regression set (population setting).
// For example id 0: 0 + 50 + 20 + 25 + 50 = 145; id 10: RAE = 2.1 / 8.4,
// 1000 / 1.25 = 800; the variants add (w f / raw)(20 - 5)/(20 - 2).
const std::vector<Expected> kRegressionFitness = {
        {0, 145.0},
        {1, 2.0},
        {2, 250.0},
        {3, 5.0},
        {4, 919.2429372259528},
        {5, 770.4160246533128},
        {6, 646.874982110759},
        {7, 704.225352112676},
        {8, 920.2782236490102},
        {9, 772.6027693802736},
        {10, 800.0},
        {11, 2.0},
        {12, 1000.0},
        {14, 1000.0},
        {15, 418.6046511627906},
        {16, 161.29032258064515},
        {17, 304.845440523399},
        {18, 384.6153846153846},
        {19, 398.14814814814815},
        {20, 448.5345250702369},
        {21, 512.1951219512194},
        {22, 1000.0},
        {23, 2.0},
        {24, 400.0},
        {25, 160.00000000000003},
        {26, 958.7715771892452},
        {27, 646.9966392206304},
        {28, 906.766290056401},
        {29, 757.1996940815985},
        {30, 807.7544426494346},
        {31, 853.1231449531615},
        {32, 706.7506602036076},
        {33, 746.2686567164179},
        {34, 145.02416666666667},
        {35, 2.0003333333333333},
        {36, 250.04166666666666},
        {37, 5.0008333333333335},
        {38, 919.2429387580244},
        {39, 770.5444273240884},
        {40, 646.9827946077775},
        {41, 704.3427230046948},
        {42, 920.2782251828072},
        {43, 772.6027706679448},
        {44, 800.1333333333333},
        {45, 2.0003333333333333},
        {46, 1000.1666666666666},
        {47, 1000.1666666666666},
        {48, 418.67441860465107},
        {49, 161.31720430107526},
        {50, 304.8962480968196},
        {51, 384.6794871794871},
        {52, 398.2145061728395},
        {53, 448.6092808244153},
        {54, 512.280487804878},
        {55, 1000.1666666666666},
        {56, 2.0003333333333333},
        {57, 400.06666666666666},
        {58, 160.0266666666667},
        {59, 958.7715787871979},
        {60, 647.1044719938338},
        {61, 906.9174177714103},
        {62, 757.3258940306122},
        {63, 807.8890683898762},
        {64, 853.1231463750335},
        {65, 706.7506613815253},
        {66, 746.3930348258707},
};

// The same on the classification set; for example id 12:
// 1000 * 2 / 3 * 1 / 2, id 22: that * 2 / 3 * 1 / 2, id 24: 1000 * 3 / 6.
const std::vector<Expected> kClassificationFitness = {
        {0, 100.0},
        {1, 1.0},
        {2, 300.0},
        {3, 6.0},
        {4, 271.0762056694074},
        {5, 869.5652173913044},
        {6, 720.8254886814804},
        {7, 750.0},
        {8, 573.1225296442688},
        {9, 536.7588733058038},
        {10, 555.5555555555555},
        {11, 3.0},
        {12, 333.3333333333333},
        {14, 333.3333333333333},
        {15, 17.241379310344826},
        {16, 727.2727272727273},
        {17, 620.2041028867288},
        {18, 705.8823529411765},
        {19, 349.3975903614458},
        {20, 422.90871499275033},
        {21, 500.0},
        {22, 111.1111111111111},
        {23, 3.0},
        {24, 500.0},
        {25, 250.0},
        {26, 520.6497917692923},
        {27, 131.30643285972255},
        {28, 813.0081300813008},
        {29, 675.8660359334131},
        {30, 714.2857142857142},
        {31, 720.1390613359821},
        {32, 615.9932206315318},
        {33, 641.025641025641},
        {34, 100.01666666666667},
        {35, 1.0001666666666666},
        {36, 300.05},
        {37, 6.001},
        {38, 271.07620612120104},
        {39, 869.7101449275362},
        {40, 720.9456262629272},
        {41, 750.125},
        {42, 573.122530599473},
        {43, 536.7588742004019},
        {44, 555.6481481481482},
        {45, 3.0005},
        {46, 333.38888888888886},
        {47, 333.38888888888886},
        {48, 17.244252873563216},
        {49, 727.3939393939394},
        {50, 620.3074702372099},
        {51, 706.0},
        {52, 349.4558232931727},
        {53, 422.9791997785825},
        {54, 500.0833333333333},
        {55, 111.12962962962962},
        {56, 3.0005},
        {57, 500.0833333333333},
        {58, 250.04166666666666},
        {59, 520.649792637042},
        {60, 131.32831726519916},
        {61, 813.1436314363143},
        {62, 675.9786802727353},
        {63, 714.4047619047618},
        {64, 720.1390625362138},
        {65, 615.9932216581872},
        {66, 641.1324786324786},
};

TEST(FitnessFunctions, EveryIdOnTheRegressionSet) {
    for (const Expected& e : kRegressionFitness) EXPECT_EQ(e.fitness, Fitness(kRegression, e.id)) << "id " << e.id;
}

TEST(FitnessFunctions, EveryIdOnTheClassificationSet) {
    for (const Expected& e : kClassificationFitness)
        EXPECT_EQ(e.fitness, Fitness(kClassification, e.id)) << "id " << e.id;
}

TEST(FitnessFunctions, PerfectModelScoresTheMaximum) {
    DataSet perfect = kRegression;
    perfect.outputs = perfect.targets;
    // Rounded ids need 0/1 targets of both classes.
    const DataSet binary = {{1.0, 0.0, 1.0, 1.0, 0.0}, {1.0, 0.0, 1.0, 1.0, 0.0}};
    for (int32_t id : {5, 6, 7, 8, 9, 10, 28, 29, 30, 31, 32, 33}) EXPECT_EQ(1000.0, Fitness(perfect, id)) << id;
    for (int32_t id : {12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 27}) EXPECT_EQ(1000.0, Fitness(binary, id)) << id;
    EXPECT_EQ(5 * 50.0, Fitness(perfect, 0));
    EXPECT_EQ(5 * 50.0, Fitness(perfect, 2));
    // A perfect model of the smallest size reaches the maximum of every parsimony id.
    for (int32_t id = 34; id <= 66; ++id) {
        const DataSet& data = tal3ff::IsRoundedFitnessId(id) ? binary : perfect;
        std::vector<double> outputs = data.outputs;
        FitnessRequest r = Request(data, outputs, id);
        r.programSize = kMinSize;
        EXPECT_EQ(MaximumFitness(id, r.n, r.selectionRange, 0.0).maximum, ComputeFitness(r).fitness) << id;
    }
}

TEST(FitnessFunctions, RelativeWithSelectionRangeUsesTheOutputForAZeroTarget) {
    const DataSet zero = {{0.0}, {0.3}, 100.0, 0.0};
    EXPECT_EQ(100.0 - 30.0, Fitness(zero, 0));  // e = 100 |o| = 30
}

TEST(FitnessFunctions, MeanBasedMeasuresOfConstantTargetsScoreZero) {
    const DataSet flat = {{2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}};
    for (int32_t id : {8, 9, 10, 19, 20, 21, 31, 32, 33, 42, 43, 44, 64, 65, 66}) EXPECT_EQ(0.0, Fitness(flat, id)) << id;
}

TEST(FitnessFunctions, ZeroThresholds) {
    // MSE 4.5e-10 is under 1e-9 and cut to 0; 5e-9 is not.
    const DataSet cut = {{0.0, 0.0}, {3e-5, 0.0}};
    EXPECT_EQ(1000.0, Fitness(cut, 5));
    EXPECT_EQ(1000.0, Fitness(cut, 6));
    const DataSet kept = {{0.0, 0.0}, {1e-4, 0.0}};
    EXPECT_EQ(1000.0 / (1.0 + 1e-4 * 1e-4 / 2.0), Fitness(kept, 5));
    EXPECT_EQ(1000.0 / (1.0 + std::sqrt(1e-4 * 1e-4 / 2.0)), Fitness(kept, 6));
    // MAE 7.5e-6 is under 1e-5.
    const DataSet mae = {{1.0, 1.0}, {1.0 + 1.5e-5, 1.0}};
    EXPECT_EQ(1000.0, Fitness(mae, 7));
}

TEST(FitnessFunctions, ThresholdsThatDifferBySetting) {
    // Relative RSE (31) of about 2e-14: under the population threshold
    // (1e-12), over the model and outputs threshold (1e-14).
    const DataSet near = {{1.0, 3.0}, {1.0 + 1e-7, 3.0}};
    EXPECT_EQ(1000.0, Fitness(near, 31, FitnessSetting::Population));
    EXPECT_LT(Fitness(near, 31, FitnessSetting::Model), 1000.0);
    EXPECT_LT(Fitness(near, 31, FitnessSetting::Outputs), 1000.0);
    // RSE with parsimony (42) of 4.5e-14: 1e-12 in the population and model
    // settings, 1e-14 for given outputs.
    const DataSet rse = {{1.0, 3.0}, {1.0 + 3e-7, 3.0}};
    std::vector<double> o1 = rse.outputs, o2 = rse.outputs, o3 = rse.outputs;
    FitnessRequest pop = Request(rse, o1, 42), model = Request(rse, o2, 42, FitnessSetting::Model),
                   given = Request(rse, o3, 42, FitnessSetting::Outputs);
    pop.programSize = model.programSize = given.programSize = kMaxSize;  // no parsimony bonus
    EXPECT_EQ(1000.0, ComputeFitness(pop).fitness);
    EXPECT_EQ(1000.0, ComputeFitness(model).fitness);
    EXPECT_LT(ComputeFitness(given).fitness, 1000.0);
    // Plain RSE (8) keeps 1e-14 everywhere.
    EXPECT_LT(Fitness(rse, 8, FitnessSetting::Population), 1000.0);
}

TEST(FitnessFunctions, CorrelationGuards) {
    const DataSet constant = {{1.0, 2.0, 3.0}, {5.0, 5.0, 5.0}};
    EXPECT_EQ(0.0, Fitness(constant, 4));
    EXPECT_EQ(0.0, Fitness(constant, 26));
    const DataSet constantTarget = {{2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}};
    EXPECT_EQ(0.0, Fitness(constantTarget, 4));
    // Outputs 2000 times the targets (mean 1): r = 1, but the mean-ratio guard holds.
    const DataSet scaled = {{0.5, 1.0, 1.5}, {1000.0, 2000.0, 3000.0}};
    EXPECT_EQ(1000.0 * 8.180219275664176e-11, Fitness(scaled, 4));
    EXPECT_EQ(1000.0 * 8.180219275664176e-11, Fitness(scaled, 26));
    // Outputs 500 times: no guard, r rounds to 1.
    const DataSet linear = {{0.5, 1.0, 1.5}, {250.0, 500.0, 750.0}};
    EXPECT_EQ(1000.0, Fitness(linear, 4));
    // A perfectly anti-correlated model: R-square 1000, correlation 1000 |r|.
    const DataSet anti = {{1.0, 2.0, 3.0}, {3.0, 2.0, 1.0}};
    EXPECT_EQ(1000.0, Fitness(anti, 4));
    EXPECT_NEAR(1000.0, Fitness(anti, 26), 1e-9);
}

TEST(FitnessFunctions, ClassificationRounding) {
    // T = 0.5: an output of exactly 0.5 counts as 1, and the rounded values
    // are written back.
    std::vector<double> outputs = kClassification.outputs;
    ComputeFitness(Request(kClassification, outputs, 23));
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 0.0, 1.0, 1.0, 1.0}), outputs);
    // A NaN output is not below T: it rounds to 1.
    std::vector<double> nan = {kNaN};
    const DataSet one = {{1.0}, {kNaN}};
    FitnessRequest r = Request(one, nan, 23);
    EXPECT_EQ(1.0, ComputeFitness(r).fitness);
    EXPECT_EQ(1.0, nan[0]);
    // Regression ids leave the outputs alone.
    std::vector<double> kept = kClassification.outputs;
    ComputeFitness(Request(kClassification, kept, 5));
    EXPECT_EQ(kClassification.outputs, kept);
}

TEST(FitnessFunctions, HitsWithPenaltyNeedBothClasses) {
    const DataSet onlyPositives = {{1.0, 1.0, 0.0}, {1.0, 1.0, 1.0}};
    EXPECT_EQ(0.0, Fitness(onlyPositives, 11));  // TN = 0
    // The quotient measures with an absent class are 0 (0/0 clamped).
    const DataSet noNegatives = {{1.0, 1.0}, {1.0, 1.0}};
    for (int32_t id : {12, 14, 22}) EXPECT_EQ(0.0, Fitness(noNegatives, id)) << id;
}

TEST(FitnessFunctions, ParsimonyOfAZeroRawFitnessStaysZero) {
    const DataSet miss = {{1.0, 0.0}, {0.0, 1.0}};
    for (int32_t id : {45, 56, 57}) EXPECT_EQ(0.0, Fitness(miss, id)) << id;  // no hits
}

TEST(FitnessFunctions, ParsimonyTermByProgramSize) {
    // R-square 1000 with c = 2e-9 and Accuracy with c = 1/5000.
    DataSet perfect = kRegression;
    perfect.outputs = perfect.targets;
    std::vector<double> outputs = perfect.outputs;
    FitnessRequest r = Request(perfect, outputs, 38);
    r.programSize = kMaxSize;
    EXPECT_EQ(1000.0, ComputeFitness(r).fitness);  // the largest program earns nothing
    r.programSize = 11;                          // half way
    EXPECT_EQ(1000.0 + (2e-6 * 1000.0 / 1000.0) * 9.0 / 18.0, ComputeFitness(r).fitness);
    EXPECT_EQ(20.0, tal3ff::ParsimonyFitness(10.0, 2, 10.0, 10.0, 2, 20));
}

TEST(FitnessFunctions, ErroneousChromosomeInThePopulation) {
    std::vector<double> outputs = kClassification.outputs;
    FitnessRequest r = Request(kClassification, outputs, 23);
    r.errorFree = false;
    const FitnessResult result = ComputeFitness(r);
    EXPECT_EQ(FitnessStatus::Ok, result.status);
    EXPECT_EQ(0.0, result.fitness);
    EXPECT_EQ(kClassification.outputs, outputs);  // not rounded
}

TEST(FitnessFunctions, UnknownAndCustomIds) {
    std::vector<double> outputs = kRegression.outputs;
    for (int32_t id : {-1, 67, 70}) {
        testing::internal::CaptureStdout();
        const FitnessResult r = ComputeFitness(Request(kRegression, outputs, id));
        EXPECT_EQ("Switch Fitness Function vazio!\n", testing::internal::GetCapturedStdout());
        EXPECT_EQ(FitnessStatus::UnknownId, r.status);
    }
    EXPECT_EQ(FitnessStatus::Custom, ComputeFitness(Request(kRegression, outputs, 13)).status);
}

// -- the model setting ---------------------------------------------------------

TEST(FitnessModelSetting, OutliersAndDefinedRecords) {
    // Record 2 is undefined and skipped by the filtered ids.
    const DataSet data = {{1.0, 2.0, 3.0, 0.0}, {1.6, 2.0, 100.0, 5.0}, 50.0, 10.0};
    const uint8_t defined[4] = {1, 1, 0, 1};
    std::vector<double> outputs = data.outputs;
    FitnessRequest r = Request(data, outputs, 0, FitnessSetting::Model);
    r.definedRecords = defined;
    FitnessResult result = ComputeFitness(r);
    // 60 % capped (outlier), 0 %, zero target with output 5: 500 % capped (outlier).
    EXPECT_EQ(0.0 + 50.0 + 0.0, result.fitness);
    EXPECT_EQ(2, result.outliers);
    // Hits (1): record 1 only; the other two defined records are outliers.
    r.fitnessId = 1;
    result = ComputeFitness(r);
    EXPECT_EQ(1.0, result.fitness);
    EXPECT_EQ(2, result.outliers);
    // The population setting counts no outliers.
    r.setting = FitnessSetting::Population;
    EXPECT_EQ(0, ComputeFitness(r).outliers);
    // Ids without the filter take all records: MSE over four records.
    r.setting = FitnessSetting::Model;
    r.fitnessId = 5;
    const double sse = 0.6 * 0.6 + 0.0 + 97.0 * 97.0 + 25.0;
    EXPECT_NEAR(1000.0 / (1.0 + sse / 4.0), ComputeFitness(r).fitness, 1e-9);
}

TEST(FitnessModelSetting, ZeroTargetRuleOfTheParsimonyVariants) {
    // Target 0, output 0.2: under 34 the error is 100 |(0.2 - 0.1) 10| = 100;
    // under 0 it is 20.
    const DataSet data = {{0.0}, {0.2}, 150.0, 0.0};
    std::vector<double> outputs = data.outputs;
    FitnessRequest r = Request(data, outputs, 34, FitnessSetting::Model);
    r.programSize = kMaxSize;
    EXPECT_NEAR(150.0 - 100.0, ComputeFitness(r).fitness, 1e-12);
    r.fitnessId = 0;
    EXPECT_EQ(150.0 - 20.0, ComputeFitness(r).fitness);
    // The population setting keeps the plain rule for 34.
    r.fitnessId = 34;
    r.setting = FitnessSetting::Population;
    EXPECT_EQ(150.0 - 20.0, ComputeFitness(r).fitness);
    // An output of 0 for a zero target is exact under 35.
    const DataSet exact = {{0.0}, {0.0}};
    std::vector<double> zero = {0.0};
    FitnessRequest hits = Request(exact, zero, 35, FitnessSetting::Model);
    hits.programSize = kMaxSize;
    EXPECT_EQ(1.0, ComputeFitness(hits).fitness);
}

TEST(FitnessModelSetting, ErroneousModel) {
    // Filtered ids still round and count outliers, then score 0.
    const DataSet data = {{1.0, 2.0}, {5.0, 2.0}, 50.0, 10.0};
    std::vector<double> outputs = data.outputs;
    FitnessRequest r = Request(data, outputs, 0, FitnessSetting::Model);
    r.errorFree = false;
    FitnessResult result = ComputeFitness(r);
    EXPECT_EQ(0.0, result.fitness);
    EXPECT_EQ(1, result.outliers);
    std::vector<double> cls = kClassification.outputs;
    FitnessRequest hits = Request(kClassification, cls, 23, FitnessSetting::Model);
    hits.errorFree = false;
    EXPECT_EQ(0.0, ComputeFitness(hits).fitness);
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 0.0, 1.0, 1.0, 1.0}), cls);
    // Other ids do nothing.
    std::vector<double> untouched = kClassification.outputs;
    FitnessRequest sens = Request(kClassification, untouched, 12, FitnessSetting::Model);
    sens.errorFree = false;
    EXPECT_EQ(0.0, ComputeFitness(sens).fitness);
    EXPECT_EQ(kClassification.outputs, untouched);
}

// -- the outputs setting -------------------------------------------------------

struct HookLog {
    std::vector<int32_t> records;
    int32_t stopAt = -1;
};

bool Hook(void* context, int32_t record) {
    auto* log = static_cast<HookLog*>(context);
    log->records.push_back(record);
    return record != log->stopAt;
}

TEST(FitnessOutputsSetting, IdenticalArraysScoreTheMaximum) {
    DataSet same = kRegression;
    same.outputs = same.targets;
    EXPECT_EQ(1000.0, Fitness(same, 5, FitnessSetting::Outputs));
}

TEST(FitnessOutputsSetting, OnlyRegressionIdsAreSupported) {
    std::vector<double> outputs = kClassification.outputs;
    for (int32_t id : {11, 12, 14, 15, 22, 23, 27, 45, 60}) {
        FitnessRequest r = Request(kClassification, outputs, id, FitnessSetting::Outputs);
        EXPECT_EQ(FitnessStatus::Unsupported, ComputeFitness(r).status) << id;
    }
    EXPECT_EQ(kClassification.outputs, outputs);
    for (int32_t id : {0, 4, 10, 26, 28, 33, 34, 44, 59, 61, 66})
        EXPECT_EQ(Fitness(kRegression, id), Fitness(kRegression, id, FitnessSetting::Outputs)) << id;
}

TEST(FitnessOutputsSetting, RecordFlagsAndUncountedZeroTargets) {
    // Record 3 flagged 0 is neither hit nor outlier.
    const DataSet data = {{1.0, 2.0, 0.0, 4.0}, {1.0, 9.0, 5.0, 4.0}, 50.0, 10.0};
    const int32_t flags[4] = {1, 1, 1, 0};
    std::vector<double> outputs = data.outputs;
    FitnessRequest r = Request(data, outputs, 1, FitnessSetting::Outputs);
    r.recordFlags = flags;
    FitnessResult result = ComputeFitness(r);
    EXPECT_EQ(1.0, result.fitness);
    EXPECT_EQ(2, result.outliers);
    // Under 0 the zero target (error 500 > SR) is capped but not counted.
    r.fitnessId = 0;
    result = ComputeFitness(r);
    EXPECT_EQ(50.0 + 0.0 + 0.0, result.fitness);
    EXPECT_EQ(1, result.outliers);
    // The model setting counts it.
    r.setting = FitnessSetting::Model;
    EXPECT_EQ(2, ComputeFitness(r).outliers);
}

TEST(FitnessOutputsSetting, MeanComesFromTheGivenTargets) {
    std::vector<double> outputs = kRegression.outputs;
    FitnessRequest r = Request(kRegression, outputs, 10, FitnessSetting::Outputs);
    r.targetMean = 1000.0;  // ignored in this setting
    EXPECT_EQ(800.0, ComputeFitness(r).fitness);
}

TEST(FitnessOutputsSetting, RecordHookBeforeEachRecordOfEachPass) {
    std::vector<double> outputs = kRegression.outputs;
    HookLog log;
    FitnessRequest r = Request(kRegression, outputs, 5, FitnessSetting::Outputs);
    r.recordHook = Hook;
    r.hookContext = &log;
    EXPECT_EQ(FitnessStatus::Ok, ComputeFitness(r).status);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), log.records);
    // Mean-based ids make two passes.
    log.records.clear();
    r.fitnessId = 8;
    ComputeFitness(r);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}), log.records);
    // Correlation ids make no calls.
    log.records.clear();
    r.fitnessId = 4;
    ComputeFitness(r);
    EXPECT_TRUE(log.records.empty());
    // A hook that stops.
    log.stopAt = 2;
    r.fitnessId = 0;
    EXPECT_EQ(FitnessStatus::Stopped, ComputeFitness(r).status);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), log.records);
}

// -- maximum fitness -----------------------------------------------------------

TEST(FitnessMaximum, TableOfMaxima) {
    const int32_t n = 100;
    const double sr = 10.0;
    EXPECT_EQ(1000.0, MaximumFitness(0, n, sr, 0).maximum);
    EXPECT_EQ(1000.0, MaximumFitness(2, n, sr, 0).maximum);
    for (int32_t id : {1, 3, 11, 23}) EXPECT_EQ(100.0, MaximumFitness(id, n, sr, 0).maximum) << id;
    for (int32_t id : {4, 5, 10, 12, 14, 22, 24, 33}) {
        EXPECT_EQ(1000.0, MaximumFitness(id, n, sr, 0).maximum) << id;
        EXPECT_FALSE(MaximumFitness(id, n, sr, 0).parsimony) << id;
    }
    EXPECT_EQ(77.5, MaximumFitness(13, n, sr, 77.5).maximum);
    const auto m34 = MaximumFitness(34, n, sr, 0);
    EXPECT_TRUE(m34.parsimony);
    EXPECT_EQ(1000.0, m34.rawMaximum);
    EXPECT_EQ(1000.0 * 0.2 * 0.001, m34.parsimonyWeight);
    EXPECT_EQ(1000.0 + 1000.0 * 0.2 * 0.001, m34.maximum);
    for (int32_t id : {35, 37, 45, 56}) {
        const auto m = MaximumFitness(id, n, sr, 0);
        EXPECT_EQ(100.0, m.rawMaximum) << id;
        EXPECT_EQ(100.0 + 100.0 * 0.2 * 0.001, m.maximum) << id;
    }
    for (int32_t id : {38, 42, 43, 59, 64, 65}) {
        const auto m = MaximumFitness(id, n, sr, 0);
        EXPECT_EQ(1000.000002, m.maximum) << id;
        EXPECT_EQ(2e-6, m.parsimonyWeight) << id;
    }
    for (int32_t id : {39, 40, 41, 44, 46, 47, 55, 57, 58, 60, 63, 66}) {
        const auto m = MaximumFitness(id, n, sr, 0);
        EXPECT_EQ(1000.2, m.maximum) << id;
        EXPECT_EQ(0.2, m.parsimonyWeight) << id;
        EXPECT_EQ(1000.0, m.rawMaximum) << id;
    }
    for (int32_t id : {-1, 67, 70}) EXPECT_EQ(-1.0, MaximumFitness(id, n, sr, 0).maximum) << id;
}

TEST(FitnessMaximum, IdMappings) {
    EXPECT_EQ(0, tal3ff::PlainFitnessId(34));
    EXPECT_EQ(12, tal3ff::PlainFitnessId(46));
    EXPECT_EQ(14, tal3ff::PlainFitnessId(47));
    EXPECT_EQ(33, tal3ff::PlainFitnessId(66));
    EXPECT_EQ(13, tal3ff::PlainFitnessId(13));
    EXPECT_TRUE(tal3ff::IsRoundedFitnessId(60));
    EXPECT_FALSE(tal3ff::IsRoundedFitnessId(59));
    EXPECT_FALSE(tal3ff::IsRoundedFitnessId(26));
}

}  // namespace
