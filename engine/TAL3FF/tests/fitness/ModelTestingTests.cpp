// TestingMainFF, TestModel, CalculateModelSize, the live statistics exports
// and the guard of the run state against re-entrant calls.
#include "ModelTestSupport.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cmath>
#include <functional>

using namespace tal3ff;
using namespace tal3fftest;

namespace {

// Runs the exported C functions against small run files written to a temporary directory, and
// checks return statuses, result slots and callback traffic. The first fixture sends fixed models
// through TestingMainFF, whose record callback collects what it is given. The second starts a
// seeded evolution and calls other exports from inside its generation callback, where a live
// population exists. The callbacks carry no user argument, so both fixtures reach their state
// through file-level pointers set in SetUp and cleared in TearDown. Buffers are prefilled with odd
// values such as this one, so that a slot nobody wrote can be told from a computed zero.
constexpr double kUntouched = 77.0;

struct Seen {
    int32_t record;
    double value;
    int32_t errorFlag;
};
// Points at the fixture's vector between SetUp and TearDown; recordSeen dereferences it without a
// check, so it must be set before a pass starts.
std::vector<Seen>* seenRecords = nullptr;
// Record numbers start at 0, so -1 matches none and the pass runs to its end.
int32_t stopAtRecord = -1;

// Expects the keep-going flag to arrive as 1 for each record, and clears it at the chosen record
// to ask for a stop. The record is stored before the stop, so stopping at record 1 leaves two
// entries.
void recordSeen(int32_t record, double value, int32_t errorFlag, int32_t* keepGoing) {
    EXPECT_EQ(*keepGoing, 1);
    seenRecords->push_back({record, value, errorFlag});
    if (record == stopAtRecord) *keepGoing = 0;
}

class ModelTesting : public ::testing::Test {
protected:
    void SetUp() override {
        seenRecords = &seen;
        stopAtRecord = -1;
        std::fill(std::begin(results), std::end(results), kUntouched);
    }
    void TearDown() override { seenRecords = nullptr; }
    // Selector 2 runs the testing set and 1 the training set. Only the record list is cleared
    // here; results and size keep their contents between calls, so a test that expects untouched
    // slots must not run a completed pass first.
    int32_t test(const std::vector<int32_t>& model, int32_t selector = 2) {
        seen.clear();
        return TestingMainFF(recordSeen, selector, 0, path.c_str(), &size, results, model.data());
    }
    // Must stay declared before path, whose initializer calls it; members are initialized in
    // declaration order.
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    std::vector<Seen> seen;
    double results[23];
    int32_t size = -1;
};

TEST_F(ModelTesting, RegressionResults) {
    oneGeneFixture(rowsOf(6, [](double x) { return x * x; }), rowsOf(4, [](double x) { return x * x + 1; })).write(path);
    // The product uses the first three ids, d0 * d0, which gives size 3. The last two ids fill up
    // the gene without being read.
    ASSERT_EQ(test({kTimes, d(0), d(0), d(0), d(0)}), 0);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(results[0], kUntouched);
    // The fitness is 1000 / (1 + MSE). Each testing target is x * x + 1 against an output of x *
    // x, so each error is 1, the MSE is 1 and the fitness is 500.
    EXPECT_EQ(results[1], 1000.0 / (1.0 + 1.0)) << "MSE 1 on the testing set";
    EXPECT_EQ(results[2], 1.0);
    EXPECT_EQ(results[3], 1000.0);
    EXPECT_EQ(results[4], 0.0);
    EXPECT_EQ(results[5], 0.0);
    for (int i = 6; i <= 14; ++i) EXPECT_EQ(results[i], kUntouched) << "slot " << i << " is for classification";
    EXPECT_EQ(results[15], 0.0);
    EXPECT_EQ(results[16], 1.0);
    EXPECT_EQ(results[17], 1.0);
    EXPECT_EQ(results[18], 1.0);
    EXPECT_GT(results[19], 0.0);
    EXPECT_GT(results[20], 0.0);
    EXPECT_GT(results[21], 0.0);
    EXPECT_DOUBLE_EQ(results[22], 1.0);
    // An ASSERT and not an EXPECT, because the loop below indexes seen and would read past its end
    // if fewer records had arrived.
    ASSERT_EQ(seen.size(), 4u);
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(seen[r].record, r);
        EXPECT_EQ(seen[r].value, double((r + 1) * (r + 1)));
        EXPECT_EQ(seen[r].errorFlag, 0);
    }
    // The training set through selector 1: a perfect model.
    ASSERT_EQ(test({kTimes, d(0), d(0), d(0), d(0)}, 1), 0);
    EXPECT_EQ(results[1], 1000.0);
    EXPECT_EQ(seen.size(), 6u);
}

// The model is d0 / d0, undefined only for the first record, where d0 is 0. That one record puts
// -11111 into slots 1, 2 and 5, while slot 4 counts it and slot 3 still holds the maximum of 1000.
// The pass goes on: the callback gets value 0 with flag 1 for that record, then 1 with flag 0 for
// the other three.
TEST_F(ModelTesting, DivisionByZeroOnOneRecord) {
    qlm::RunFixture::Rows testing = {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {4.0, 5.0}};
    oneGeneFixture(rowsOf(6, [](double) { return 1.0; }), testing).write(path);
    ASSERT_EQ(test({kDivide, d(0), d(0), d(0), d(0)}), 0);
    EXPECT_EQ(results[4], 1.0);
    EXPECT_EQ(results[1], -11111.0);
    EXPECT_EQ(results[2], -11111.0);
    EXPECT_EQ(results[5], -11111.0);
    EXPECT_EQ(results[3], 1000.0);
    for (int i = 16; i <= 21; ++i) EXPECT_TRUE(std::isfinite(results[i])) << "slot " << i << " is still filled";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].errorFlag, 1);
    EXPECT_EQ(seen[0].value, 0.0);
    for (int32_t r = 1; r < 4; ++r) {
        EXPECT_EQ(seen[r].errorFlag, 0);
        EXPECT_EQ(seen[r].value, 1.0);
    }
}

TEST_F(ModelTesting, ClassificationResults) {
    // d0 against the threshold 0.5: 0.5 counts as 1, 0.49 as 0.
    qlm::RunFixture::Rows testing = {{0.5, 1.0}, {0.49, 0.0}, {0.9, 1.0}, {0.2, 1.0}};
    qlm::RunFixture f = oneGeneFixture(testing, testing, 1);
    f.set("set_ff#ErrorType", 23);  // number of hits
    f.write(path);
    ASSERT_EQ(test({d(0), d(0), d(0), d(0), d(0)}), 0);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].value, 1.0);
    EXPECT_EQ(seen[1].value, 0.0);
    EXPECT_EQ(seen[2].value, 1.0);
    EXPECT_EQ(seen[3].value, 0.0);
    // Outputs 1 0 1 0 against targets 1 0 1 1 give three hits out of a possible four, hence 75
    // percent right and 25 percent wrong.
    EXPECT_EQ(results[1], 3.0);
    EXPECT_EQ(results[3], 4.0);
    EXPECT_EQ(results[4], 0.0);
    EXPECT_EQ(results[5], 75.0);
    EXPECT_EQ(results[6], 25.0);
    // Two of the three records with target 1 are found, so 2 / 3. Slot 10 is 50 because only one
    // of the two outputs of 0 has target 0.
    EXPECT_DOUBLE_EQ(results[7], 200.0 / 3.0);
    EXPECT_EQ(results[8], 100.0);
    EXPECT_EQ(results[9], 100.0);
    EXPECT_EQ(results[10], 50.0);
    // Slots 11 to 14 hold true positives, true negatives, false positives and false negatives, in
    // that order: 2 + 1 + 0 + 1 covers the four records.
    EXPECT_EQ(results[11], 2.0);
    EXPECT_EQ(results[12], 1.0);
    EXPECT_EQ(results[13], 0.0);
    EXPECT_EQ(results[14], 1.0);
    for (int i = 15; i <= 22; ++i) EXPECT_NE(results[i], kUntouched) << "slot " << i;

    // One undefined record: 1, 2 and 5 carry the failure mark.
    qlm::RunFixture::Rows zero = {{0.0, 1.0}, {0.49, 0.0}, {0.9, 1.0}};
    oneGeneFixture(zero, zero, 1).write(path);
    ASSERT_EQ(test({kDivide, d(0), d(0), d(0), d(0)}), 0);
    EXPECT_EQ(results[4], 1.0);
    EXPECT_EQ(results[1], -11111.0);
    EXPECT_EQ(results[2], -11111.0);
    EXPECT_EQ(results[5], -11111.0);
    EXPECT_EQ(seen[0].errorFlag, 1);
}

// A refused model is reported before any record reaches the callback. A stop asked for by the
// callback is no error: the status is 0, yet neither results nor size is written, so a caller
// can't take status 0 alone as proof that the slots are filled.
TEST_F(ModelTesting, RefusedModelsAndStops) {
    oneGeneFixture(rowsOf(6, [](double x) { return x; }), rowsOf(4, [](double x) { return x; })).write(path);
    // Position 2 is the first tail position of this gene, where only terminals are allowed; the
    // functions are confined to positions 0 and 1.
    EXPECT_EQ(test({kTimes, d(0), kPlus, d(0), d(0)}), TAL3FF_INVALID_CHROMOSOME) << "a function in the tail";
    EXPECT_EQ(test({kTimes, d(0), d(7), d(0), d(0)}), TAL3FF_INVALID_CHROMOSOME) << "an unknown id";
    EXPECT_TRUE(seen.empty());
    for (double r : results) EXPECT_EQ(r, kUntouched);

    stopAtRecord = 1;
    EXPECT_EQ(test({kTimes, d(0), d(0), d(0), d(0)}), 0);
    EXPECT_EQ(seen.size(), 2u);
    for (double r : results) EXPECT_EQ(r, kUntouched) << "a stopped pass leaves the results";
    EXPECT_EQ(size, -1);

    EXPECT_EQ(TestingMainFF(nullptr, 2, 0, dir.file("missing.evx").c_str(), &size, results,
                            std::vector<int32_t>(5, -1).data()),
              TAL3FF_SETTINGS);
}

TEST_F(ModelTesting, ModelSizes) {
    oneGeneFixture(rowsOf(6, [](double x) { return x; }), rowsOf(4, [](double x) { return x; })).write(path);
    int32_t sizes[1] = {-1};
    const std::vector<int32_t> product = {kTimes, d(0), d(0), d(0), d(0)};
    EXPECT_EQ(CalculateModelSize(path.c_str(), product.data(), sizes), 0);
    EXPECT_EQ(sizes[0], 3);
    // Here the sum is an argument of the product, so all five ids are used: two functions and
    // three terminals.
    const std::vector<int32_t> nested = {kTimes, kPlus, d(0), d(0), d(0)};
    EXPECT_EQ(CalculateModelSize(path.c_str(), nested.data(), sizes), 0);
    EXPECT_EQ(sizes[0], 5);
    // An unknown id has a status of its own here, while TestingMainFF answers d(7) with
    // TAL3FF_INVALID_CHROMOSOME.
    const std::vector<int32_t> unknown = {kTimes, 99, d(0), d(0), d(0)};
    EXPECT_EQ(CalculateModelSize(path.c_str(), unknown.data(), sizes), TAL3FF_UNKNOWN_SYMBOL);
    const std::vector<int32_t> tail = {kTimes, d(0), kPlus, d(0), d(0)};
    EXPECT_EQ(CalculateModelSize(path.c_str(), tail.data(), sizes), TAL3FF_INVALID_CHROMOSOME);

    // No training table at all: the sizes need none.
    qlm::RunFixture noData = oneGeneFixture({}, {});
    // The sample and terminal counts are given without any rows behind them. The size comes from
    // the model and the settings alone, but a sample count of 0 is still refused below.
    noData.set("data#train_Samples", 5).set("data#train_TerminalCount", 1).write(path);
    EXPECT_EQ(CalculateModelSize(path.c_str(), product.data(), sizes), 0);
    EXPECT_EQ(sizes[0], 3);
    noData.set("data#train_Samples", 0).write(path);
    EXPECT_EQ(CalculateModelSize(path.c_str(), product.data(), sizes), TAL3FF_SIZE_ZERO);
}

TEST_F(ModelTesting, TestModelUsesTheDataOfAnotherRunFile) {
    oneGeneFixture(rowsOf(6, [](double x) { return x; }), rowsOf(4, [](double x) { return x; })).write(path);
    const std::string data = dir.file("data.evx");
    // The targets differ on purpose. x * x fits only the training rows of this second file; its
    // testing rows and both tables of the first file have target x. A fitness of 1000 therefore
    // shows that the training rows of the second path were used.
    oneGeneFixture(rowsOf(6, [](double x) { return x * x; }), rowsOf(2, [](double x) { return x; })).write(data);
    const std::vector<int32_t> product = {kTimes, d(0), d(0), d(0), d(0)};
    double fitness = -1.0;
    EXPECT_EQ(TestModel(path.c_str(), data.c_str(), product.data(), &fitness), 0);
    EXPECT_EQ(fitness, 1000.0);
    EXPECT_EQ(TestModel(path.c_str(), path.c_str(), product.data(), &fitness), 0);
    EXPECT_LT(fitness, 1000.0);
}

// --- live statistics and the run-state guard -----------------------------------

struct Probe {
    // Left empty by default; probeGeneration tests it before calling, so a run without a hook goes
    // through undisturbed.
    std::function<void(double best)> onGeneration;
};
Probe* probe = nullptr;

// Forwards only the best fitness and drops the other arguments. The keep-going pointer is left
// alone, so the run is never stopped from here.
void probeGeneration(double best, double, double, double, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) {
    if (probe && probe->onGeneration) probe->onGeneration(best);
}

class LiveStatistics : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes two runs on the same file produce the same history, which the byte
        // comparison of the busy test depends on. It must be set before evolve is called.
        setenv("QUILLMAR_ENGINE_SEED", "424242", 1);
        probe = &p;
        regressionFixture(10, 30).write(path);
    }
    void TearDown() override {
        probe = nullptr;
        unsetenv("QUILLMAR_ENGINE_SEED");
    }
    // Only the generation callback is passed, the others are null. The tests count on four
    // generation callbacks from this call.
    int32_t evolve(const std::string& history) {
        return EvolveMainFF(nullptr, probeGeneration, nullptr, nullptr, nullptr, nullptr, 4.0, 0, 0, 0, -1, 0,
                            path.c_str(), history.c_str(), nullptr, nullptr);
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    Probe p;
};

TEST_F(LiveStatistics, ReadFromInsideTheCallbacksWithinTheLiveArrays) {
    int generations = 0;
    p.onGeneration = [&](double best) {
        ++generations;
        std::vector<double> fitnesses(40, kUntouched);
        // Asks for more entries than there are chromosomes. The count is cut to the 30 live ones,
        // so the last ten keep their mark.
        GetAllFitnesses(40, fitnesses.data());
        for (int i = 30; i < 40; ++i) EXPECT_EQ(fitnesses[i], kUntouched) << "only the 30 chromosomes";
        EXPECT_EQ(*std::max_element(fitnesses.begin(), fitnesses.begin() + 30), best);

        std::vector<int32_t> model(20, 12345);
        // Returns the number of ids written, 18 for two genes of nine. The buffer has two spare
        // places to catch a write past the end.
        EXPECT_EQ(GetBestModel(model.data()), 18);
        EXPECT_EQ(model[18], 12345);
        for (int i = 0; i < 18; ++i) EXPECT_TRUE(model[i] >= -1 && model[i] <= 3) << model[i];

        std::vector<double> values(14, kUntouched);
        // Element k belongs to record k - 2, so the buffer lines up with the requested range and
        // not with record 0. Records -2, -1, 10 and 11 do not exist and their elements 0, 1, 12
        // and 13 stay untouched.
        GetModelValues(-2, 11, values.data());  // records -2..11 of 0..9
        EXPECT_EQ(values[0], kUntouched);
        EXPECT_EQ(values[1], kUntouched);
        EXPECT_EQ(values[12], kUntouched);
        EXPECT_EQ(values[13], kUntouched);
        for (int k = 2; k < 12; ++k) EXPECT_NE(values[k], kUntouched);
        // A range whose first record lies after its last; the call only has to return.
        GetModelValues(5, 4, values.data());

        std::vector<int32_t> sizes(5, -7);
        double average = -1.0;
        GetProgramSizes(5, &average, sizes.data());
        EXPECT_GT(sizes[0], 0);
        EXPECT_GT(sizes[1], 0);
        EXPECT_EQ(sizes[2], -7) << "two genes";
        EXPECT_GT(average, 0.0);

        std::vector<int32_t> all(35, -7);
        GetAllSizes(9, 35, all.data());
        // Two genes with at least one node each make 2 the smallest possible size.
        for (int j = 0; j < 30; ++j) EXPECT_GE(all[j], 2);
        EXPECT_EQ(all[30], -7);

        int32_t usage[2] = {-7, -7};
        GetBestUsage(usage);
        EXPECT_GE(usage[0], 1);
        EXPECT_EQ(usage[1], -7) << "one terminal";
    };
    EXPECT_EQ(evolve(dir.file("h.bin")), 0);
    EXPECT_EQ(generations, 4);

    // After the call there is no population: nothing is written.
    std::vector<double> fitnesses(3, kUntouched);
    GetAllFitnesses(3, fitnesses.data());
    EXPECT_EQ(fitnesses, std::vector<double>(3, kUntouched));
    std::vector<int32_t> model(18, 12345);
    // A return of 0 tells the caller that there is no live model, and the buffer keeps its
    // contents.
    EXPECT_EQ(GetBestModel(model.data()), 0);
    EXPECT_EQ(model, std::vector<int32_t>(18, 12345));
    double values[2] = {kUntouched, kUntouched};
    GetModelValues(0, 1, values);
    EXPECT_EQ(values[0], kUntouched);
}

TEST_F(LiveStatistics, ExportsThatReplaceTheRunStateAreBusyInsideCallbacks) {
    // The run as it goes without interference.
    const std::string quiet = dir.file("quiet.bin");
    // Must run before the hook is installed below, since its history is the reference for the
    // comparison.
    ASSERT_EQ(evolve(quiet), 0);

    // Two genes of nine ids each; the second starts at index 9. Positions that the expressions do
    // not reach hold -1.
    const std::vector<int32_t> model = {0, 2, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<int32_t> statuses;
    p.onGeneration = [&](double) {
        double results[23] = {};
        int32_t size = 0, sizes[2] = {0, 0};
        double fitness = 0.0;
        double values[20] = {};
        int32_t flags[20] = {};
        statuses.push_back(TestingMainFF(nullptr, 2, 0, path.c_str(), &size, results, model.data()));
        statuses.push_back(TestModel(path.c_str(), path.c_str(), model.data(), &fitness));
        statuses.push_back(CalculateModelSize(path.c_str(), model.data(), sizes));
        statuses.push_back(CreateTreeFF_Init(0, path.c_str(), model.data()));
        statuses.push_back(CreateTreeFF(0));
        statuses.push_back(CreateTreeFF_End());
        statuses.push_back(TimeSeriesPredictionInit(path.c_str(), 2, path.c_str(), model.data()));
        statuses.push_back(TimeSeriesPrediction(1, 2, values, flags));
        statuses.push_back(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 0, 0, 0, 0,
                                        path.c_str(), dir.file("inner.bin").c_str(), nullptr, nullptr));
    };
    const std::string busy = dir.file("busy.bin");
    ASSERT_EQ(evolve(busy), 0);
    // Nine calls in each of four generations. Without this count, a hook that never ran would pass
    // the loop below on an empty list.
    ASSERT_EQ(statuses.size(), 4u * 9u);
    for (int32_t s : statuses) EXPECT_EQ(s, TAL3FF_BUSY);
    EXPECT_EQ(qlmtest::readFile(busy), qlmtest::readFile(quiet)) << "the live run went on untouched";

    // Free again once the run has returned.
    double results[23] = {};
    int32_t size = 0;
    // The guard has to be released on return, otherwise each later call would be answered with
    // TAL3FF_BUSY.
    EXPECT_EQ(TestingMainFF(nullptr, 2, 0, path.c_str(), &size, results, model.data()), 0);
}

int32_t nestedStatus = 0;
std::string* nestedPath = nullptr;
// Called once per record of the outer pass, so nestedStatus ends up with the status of the last
// nested call. nestedPath must be set before the outer pass begins.
void nestedTest(int32_t, double, int32_t, int32_t*) {
    const std::vector<int32_t> model = {0, 2, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
    double results[23] = {};
    int32_t size = 0;
    nestedStatus = TestingMainFF(nullptr, 2, 0, nestedPath->c_str(), &size, results, model.data());
}

TEST_F(LiveStatistics, TestingFromInsideATestingCallbackIsBusy) {
    nestedPath = &path;
    const std::vector<int32_t> model = {0, 2, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
    double results[23] = {};
    int32_t size = 0;
    // The refused inner call must not touch the state of the pass that is still running. The outer
    // status of 0 and the full fitness of 1000 below show that it finished with its own data.
    EXPECT_EQ(TestingMainFF(nestedTest, 2, 0, path.c_str(), &size, results, model.data()), 0);
    EXPECT_EQ(nestedStatus, TAL3FF_BUSY);
    EXPECT_EQ(results[1], 1000.0) << "the outer test completed";
}

}  // namespace
