// Evaluation of models with placeholders: the exports that test, size and
// lay out a caller's model, and the fast evaluator against the reference.
#include "RandTestSupport.h"

#include "EvaluationSwitches.h"
#include "FastEval.h"
#include "Operators.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <array>
#include <cmath>
#include <cstring>

using namespace tal3ff;
using namespace randtest;

namespace {

// What the record callback was given during one call of TestingMainFF, one entry per record in
// each vector.
struct Seen {
    std::vector<int32_t> records;
    std::vector<double> values;
    std::vector<int32_t> errors;
};
// The callback has no parameter for a context, so it finds the running test's log through this
// pointer. SetUp must set it before an export is called with onRecord.
Seen* seen = nullptr;

// The flag has to arrive as 1 and is left alone, so the engine goes on to the last record.
void onRecord(int32_t record, double value, int32_t error, int32_t* keepGoing) {
    EXPECT_EQ(*keepGoing, 1);
    seen->records.push_back(record);
    seen->values.push_back(value);
    seen->errors.push_back(error);
}

class RandModels : public ::testing::Test {
protected:
    void SetUp() override {
        freshConstantSettings();
        seen = &log;
    }
    // The path switch and the population outlive a fixture, so they are put back here; otherwise a
    // test that ends on the reference path would leave the next one running on it.
    void TearDown() override {
        seen = nullptr;
        SelectReferencePath(false);
        FreePopulation();
    }
    // Tests a model on the training rows (selector 1). The results are cleared first, so a value
    // left by an earlier call cannot satisfy a check.
    int32_t test(const std::vector<int32_t>& model, const std::vector<double>& constants, int32_t firstOnly = 0) {
        results.fill(0.0);
        return TestingMainFF(onRecord, 1, firstOnly, path.c_str(), &size, results.data(), model.data(),
                             constants.data());
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    Seen log;
    int32_t size = -1;
    std::array<double, TAL3FF_RESULT_COUNT> results{};
};

// Head 2 (tail 3, Dc 3): + ? ? with the Dc naming constants 3 and 1.
const std::vector<int32_t> kSumOfTwo = {kPlus, kQ, kQ, d(0), d(0), c(3), c(1), c(0)};
// Four different values, so that a wrong constant shows in the sum: the Dc of the model above
// begins with constants 3 and 1, giving 3 + 20 = 23.
const std::vector<double> kConstants = {100.0, 20.0, 0.5, 3.0};

TEST_F(RandModels, PlaceholdersTakeTheDcElementsInExpressionOrder) {
    constantsFixture(rowsOf(4, [](double) { return 23.0; })).write(path);
    for (bool reference : {true, false}) {
        SelectReferencePath(reference);
        // Assigning to log keeps its address, so the pointer the callback uses still holds for the
        // second pass.
        log = Seen{};
        ASSERT_EQ(test(kSumOfTwo, kConstants), 0);
        EXPECT_EQ(log.values, std::vector<double>(4, 23.0)) << reference;  // constant 3 + constant 1
        // Only the expressed symbols count: "+" and its two placeholders. The two unused tail
        // symbols and the Dc add nothing.
        EXPECT_EQ(size, 3);
        EXPECT_EQ(results[TAL3FF_RESULT_FITNESS], 1000.0);
    }
}

TEST_F(RandModels, TheCallersConstantsAreTheModelsWithInputsBeside) {
    // * ? d0 (tail ? d0 d0), Dc c2: 0.5 x; then (x * 0.5) over the records.
    constantsFixture(rowsOf(6, [](double x) { return x * 0.5; })).write(path);
    // The single placeholder takes the first Dc element, constant 2, which is 0.5. The inputs run
    // 1, 2, 3 and so on, so record i must give 0.5 * (i + 1).
    const std::vector<int32_t> model = {kTimes, kQ, d(0), d(0), d(0), c(2), c(0), c(0)};
    for (bool reference : {true, false}) {
        SelectReferencePath(reference);
        log = Seen{};
        ASSERT_EQ(test(model, kConstants), 0);
        ASSERT_EQ(log.values.size(), 6u);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(log.values[static_cast<size_t>(i)], 0.5 * (i + 1));
        EXPECT_EQ(results[TAL3FF_RESULT_FITNESS], 1000.0);
    }
}

TEST_F(RandModels, FirstRecordOnlyWritesTheSizeAndCallsNoCallback) {
    constantsFixture(rowsOf(4, [](double) { return 23.0; })).write(path);
    ASSERT_EQ(test(kSumOfTwo, kConstants, 1), 0);
    EXPECT_EQ(size, 3);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(RandModels, DivisionByAZeroConstantIsAnUndefinedRecord) {
    constantsFixture(rowsOf(3, [](double x) { return x; })).write(path);
    // Reads as d0 / ?, with the placeholder taking constant 0, which the call below sets to 0.0.
    // Each of the three records divides by zero and must be reported to the callback with error 1
    // and counted in the results.
    const std::vector<int32_t> model = {kDivide, d(0), kQ, d(0), d(0), c(0), c(0), c(0)};
    for (bool reference : {true, false}) {
        SelectReferencePath(reference);
        log = Seen{};
        ASSERT_EQ(test(model, {0.0, 1.0, 1.0, 1.0}), 0);
        EXPECT_EQ(log.errors, std::vector<int32_t>(3, 1));
        EXPECT_EQ(results[TAL3FF_RESULT_CALCULATION_ERRORS], 3.0);
    }
}

TEST_F(RandModels, GeneSizesLeaveTheDcOut) {
    constantsFixture(rowsOf(3, [](double x) { return x; }), 2, 2).write(path);
    // Gene 0: + ? ? (3 symbols); gene 1: d0 alone (1), whatever their Dc.
    const std::vector<int32_t> model = {kPlus, kQ, kQ, d(0), d(0), c(3), c(2), c(1),
                                        d(0), kPlus, kQ, kQ, kQ, c(0), c(0), c(0)};
    std::vector<int32_t> sizes(2, -1);
    // Two genes of four constants need eight values. Sizes start at -1, so a gene the export
    // skipped would show.
    ASSERT_EQ(CalculateModelSize(path.c_str(), model.data(), std::vector<double>(8, 1.0).data(), sizes.data()), 0);
    EXPECT_EQ(sizes, (std::vector<int32_t>{3, 1}));
}

// Mirrors the record that get_NextPosition fills through a void pointer, so the order and width of
// the fields matter: four int32, two floats and four child floats make 40 bytes, which the
// assertion below holds fixed.
struct Node {
    int32_t gene, kind, function, terminal;
    float x, level, children[4];
};
static_assert(sizeof(Node) == 40);

TEST_F(RandModels, TreeLeavesOfConstantCodesAreNodesOfKindThree) {
    constantsFixture(rowsOf(3, [](double x) { return x; }), 2, 1, 4).write(path);
    // The tree form: constants as their codes in head and tail, Dc not read.
    const std::vector<int32_t> tree = {kPlus, c(3), d(0), d(0), d(0), 0, 0, 0};
    ASSERT_EQ(CreateTreeFF_Init(0, path.c_str(), tree.data()), 0);
    ASSERT_EQ(CreateTreeFF(0), 0);
    std::vector<Node> nodes;
    Node n{};
    // Records are fetched until the export answers something other than 0. Those of kind -1 are
    // left out, so the indexes below count real nodes: the root, then its two leaves from left to
    // right.
    while (get_NextPosition(&n) == 0)
        if (n.kind != -1) nodes.push_back(n);
    CreateTreeFF_End();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].kind, 2);
    EXPECT_EQ(nodes[0].function, kPlus);
    EXPECT_EQ(nodes[1].kind, 3);
    EXPECT_EQ(nodes[1].function, -1);
    EXPECT_EQ(nodes[1].terminal, c(3));
    EXPECT_EQ(nodes[2].kind, 1);
    EXPECT_EQ(nodes[2].terminal, d(0));
    // The root is centred over its children, halfway between their x positions.
    EXPECT_EQ(nodes[0].x, (nodes[1].x + nodes[2].x) / 2);
}

TEST_F(RandModels, TreeChromosomesThatBreakTheRulesAreRefused) {
    constantsFixture(rowsOf(3, [](double x) { return x; }), 2, 1, 4).write(path);
    for (const std::vector<int32_t>& tree : std::vector<std::vector<int32_t>>{
             {kPlus, c(4), d(0), d(0), d(0), 0, 0, 0},     // a constant beyond the gene's four
             {kPlus, d(0), kTimes, d(0), d(0), 0, 0, 0},   // a function in the tail
             {kPlus, 55, d(0), d(0), d(0), 0, 0, 0}}) {    // an unknown id
        // A refused chromosome must leave no layout behind, so asking for gene 0 afterwards
        // answers -1.
        EXPECT_EQ(CreateTreeFF_Init(0, path.c_str(), tree.data()), TAL3FF_INVALID_CHROMOSOME);
        EXPECT_EQ(CreateTreeFF(0), -1);
    }
    CreateTreeFF_End();
}

TEST_F(RandModels, TimeSeriesModelsAreCheckedAndPredictWithTheirConstants) {
    // Category 2 over two lags; the model d1 + ? with the constant 1.
    qlm::RunFixture f;
    f.withEvolution(2, 4, 2, 1, 5).set("set_ncs#NCnumconsts", 2).set("set_gen#tsTestSamples", 3);
    f.addFunction(qlm::RunFixture::builtIn(kPlus, "+", 2)).addFunction(qlm::RunFixture::builtIn(kTimes, "*", 2));
    f.trainingSet({{1, 2, 3}, {2, 3, 4}, {3, 4, 5}}).testingSet({{4, 5, 6}});
    f.write(path);
    // One gene with two constants. The model's placeholder takes constant 0, which is 1; the 9
    // would show at once if the wrong constant were read.
    const std::vector<double> constants = {1.0, 9.0};
    // With a head of 2 the tail begins at position 2, so the "*" there breaks the regions.
    const std::vector<int32_t> broken = {kPlus, d(1), kTimes, d(0), d(0), c(0), c(0), c(0)};
    EXPECT_EQ(TimeSeriesPredictionInit(path.c_str(), 3, path.c_str(), broken.data(), constants.data()),
              TAL3FF_INVALID_CHROMOSOME);
    const std::vector<int32_t> model = {kPlus, d(1), kQ, d(0), d(0), c(0), c(1), c(1)};
    ASSERT_EQ(TimeSeriesPredictionInit(path.c_str(), 3, path.c_str(), model.data(), constants.data()), 0);
    std::vector<double> values(6, 0.0);
    std::vector<int32_t> flags(6, 0);
    ASSERT_EQ(TimeSeriesPrediction(0, 3, values.data(), flags.data()), 0);
    // The model adds 1 to the second lag. The rows with second lags 2, 3 and 4 give 3, 4 and 5,
    // and the series then goes on by one each step to 8.
    EXPECT_EQ(values, (std::vector<double>{3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(flags, std::vector<int32_t>(6, 1));
}

// --- fast against reference ------------------------------------------------------

struct PopulationResult {
    // These are copies of what an evaluation leaves in the engine's global population and run
    // state, since the next evaluation overwrites them there.
    std::vector<double> fitnesses;
    std::vector<uint8_t> errorFree;
    std::vector<int32_t> sizes;
    std::vector<double> best;
    double bestFitness = 0;
    int32_t bestIndex = 0;
};

// Evaluates the given population on one path. The codes and constants are written back into the
// global population first, so every call starts from the same input whatever ran before it.
PopulationResult evaluate(bool reference, int32_t threads, const std::vector<int32_t>& codes,
                          const std::vector<double>& constants) {
    SelectReferencePath(reference);
    SetEvaluationThreads(threads);
    population.chromosomes = codes;
    population.constants = constants;
    if (reference)
        EvaluatePopulationFitness();
    else
        EXPECT_TRUE(FastEvaluatePopulationFitness()) << "the fast path took the population";
    PopulationResult r;
    r.fitnesses = population.fitnesses;
    r.errorFree = population.isErrorFree;
    r.sizes = population.programSizes;
    r.bestFitness = runState.bestFitness;
    r.bestIndex = runState.bestIndex;
    // The outputs stay in the engine's own storage, so all R of them are copied out before another
    // evaluation.
    const double* best = ModelOutputsOf(runState.bestIndex);
    r.best.assign(best, best + population.R);
    return r;
}

// Compares bytes instead of values: a NaN then matches the same NaN, while 0.0 and -0.0 count as
// different, which == would treat the other way round. The sizes are compared first, so memcmp
// cannot read past the shorter vector.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(RandModels, FastEvaluationGivesTheReferenceBitsOnRandomPopulations) {
    // Real constants around zero over inputs of both signs: divisions by
    // small constants, undefined chromosomes and exact copies (selection)
    // all occur.
    struct Shape {
        // The type is 1 for real constants and 2 for whole ones; lb and ub bound the values drawn.
        int32_t head, genes, constants;
        double lb, ub;
        int32_t type;
    };
    for (const Shape& shape : {Shape{4, 3, 5, -10, 10, 1}, Shape{6, 2, 3, -1, 3, 1}, Shape{3, 1, 2, 0, 4, 2}}) {
        constantsFixture(rowsOf(700, [](double x) { return 2.5 * (x - 350) + 1.25; }), shape.head, shape.genes,
                         shape.constants, shape.lb, shape.ub, shape.type, 60, 0.1)
            .write(path);
        ASSERT_EQ(loadRun(path), 0);
        for (uint32_t seed : {1u, 2u, 3u}) {
            // The seed must be set before the chromosomes and constants are drawn, as both take
            // their values from the generator.
            SeedRandom(seed);
            CreateRandomPopulation();
            CreateRandomConstants();
            // A generation's operators make copies that share their expression.
            EvaluatePopulationFitness();
            // Saving needs the best index found by the evaluation above, and must come before
            // breeding replaces the generation.
            SaveBestChromosome(runState.bestIndex);
            BreedNextGeneration();
            // Kept as copies, because evaluate writes them into the population again for the
            // reference and for each thread count.
            const std::vector<int32_t> codes = population.chromosomes;
            const std::vector<double> constants = population.constants;
            const PopulationResult ref = evaluate(true, 1, codes, constants);
            for (int32_t threads : {1, 4}) {
                const PopulationResult fast = evaluate(false, threads, codes, constants);
                EXPECT_TRUE(sameBits(ref.fitnesses, fast.fitnesses)) << seed << " threads " << threads;
                EXPECT_EQ(ref.errorFree, fast.errorFree);
                EXPECT_EQ(ref.sizes, fast.sizes);
                EXPECT_EQ(ref.bestIndex, fast.bestIndex);
                EXPECT_TRUE(sameBits(ref.best, fast.best));
            }
        }
    }
    // TearDown does not reset the thread count, so the setting of 4 is undone here.
    SetEvaluationThreads(0);
}

// Guards against results being shared between chromosomes merely because their codes are equal.
// All four read d0 + ?, and chromosome i has i + 1 in each constant, so they compute x + 1 to x +
// 4 against the target x + 3.
TEST_F(RandModels, ChromosomesOfOneExpressionButOtherConstantsAreEvaluatedApart) {
    constantsFixture(rowsOf(8, [](double x) { return x + 3.0; }), 2, 1, 4, 0, 10, 2, 4).write(path);
    ASSERT_EQ(loadRun(path), 0);
    for (int32_t i = 0; i < 4; ++i) setChromosome(i, {kPlus, d(0), kQ, d(0), d(0), c(0), c(0), c(0)});
    for (int32_t i = 0; i < 4; ++i) std::fill(population.constantsOf(i), population.constantsOf(i) + 4, double(i + 1));
    const PopulationResult fast = evaluate(false, 1, population.chromosomes, population.constants);
    // Only chromosome 2 (constant 3) is exact.
    EXPECT_EQ(fast.fitnesses[2], 1000.0);
    EXPECT_LT(fast.fitnesses[0], 1000.0);
    EXPECT_LT(fast.fitnesses[3], 1000.0);
    EXPECT_EQ(fast.bestIndex, 2);
    // Chromosome 0 is off by 2 and chromosome 3 by 1, so equal fitnesses would mean that one had
    // been given the other's result.
    EXPECT_NE(fast.fitnesses[0], fast.fitnesses[3]);
}

}  // namespace
