// Settings, sizes, symbols and chromosome rules of the engine with random
// constants, and the drawing of its constants.
#include "RandTestSupport.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <array>
#include <cmath>
#include <set>

using namespace tal3ff;
using namespace randtest;

namespace {

// The engine keeps its settings and its population in globals, so each test starts from fresh
// constant settings and frees the population at the end; otherwise one test's sizes and constants
// would reach the next.
class RandLayout : public ::testing::Test {
protected:
    void SetUp() override { freshConstantSettings(); }
    void TearDown() override { FreePopulation(); }
    // Must stay declared before path: members are initialised in order of declaration, and path
    // asks dir for its name.
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

TEST_F(RandLayout, RunWithoutConstantKeysReadInAFreshProcessHasNoConstants) {
    qlm::RunFixture f = constantsFixture(rowsOf(5, [](double x) { return x; }));
    for (const char* key : {"set_ncs#NCnumconsts", "set_ncs#NClbound", "set_ncs#NCubound", "set_ncs#NCmutation",
                            "set_ncs#NCdcMutation", "set_ncs#NCdcTransp", "set_ncs#NCdcInversion", "set_ncs#NCtype"})
        f.remove(key);
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    const ConstantSettings& c = runState.constants;
    EXPECT_EQ(c.perGene, 0);
    EXPECT_EQ(c.lowerBound, 0.0);
    EXPECT_EQ(c.upperBound, 0.0);
    EXPECT_EQ(c.mutationRate + c.dcMutationRate + c.dcTranspRate + c.dcInversionRate, 0.0);
    EXPECT_EQ(c.type, 'I');
}

// Besides the two usual types, 0 and 7 show that an unexpected number is read as integer and does
// not fail the load.
TEST_F(RandLayout, ConstantTypeOneIsRealAnyOtherIsInteger) {
    for (const auto& [type, expected] : std::vector<std::pair<int, char>>{{1, 'F'}, {2, 'I'}, {0, 'I'}, {7, 'I'}}) {
        constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 1, 4, 0, 10, type).write(path);
        ASSERT_EQ(loadRun(path), 0);
        EXPECT_EQ(runState.constants.type, expected) << type;
    }
}

TEST_F(RandLayout, ConstantKeysAFileLacksTakeTheirDefaultsWhateverWasLoadedBefore) {
    constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 1, 3, -4.0, 6.0, 1, 10, 0.25).write(path);
    ASSERT_EQ(loadRun(path), 0);
    qlm::RunFixture f = constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 1, 3, -4.0, 6.0, 1, 10, 0.25);
    f.remove("set_ncs#NCnumconsts").remove("set_ncs#NClbound").remove("set_ncs#NCdcTransp").remove("set_ncs#NCtype");
    const std::string other = dir.file("other.evx");
    f.write(other);
    // Not even the exports that keep the other settings of the last load
    // (TestModel) keep them.
    ASSERT_EQ(LoadRunSettings(other.c_str(), kTrainingSet), 0);
    EXPECT_EQ(runState.constants.perGene, 0);
    EXPECT_EQ(runState.constants.lowerBound, 0.0);
    EXPECT_EQ(runState.constants.dcTranspRate, 0.0);
    EXPECT_EQ(runState.constants.type, 'I');
    // The two keys left in the second file show that the load did read it and did not just clear
    // everything.
    EXPECT_EQ(runState.constants.upperBound, 6.0);  // read from the second file
    EXPECT_EQ(runState.constants.dcInversionRate, 0.25);
    // A seed of the first run's shape no longer loads: its Dc names constants
    // that the second run's genes do not have.
    const std::vector<int32_t> model = {kPlus, kQ, d(0), d(0), d(0), c(2), c(0), c(0)};
    // The model has head 2, tail 3 and Dc 3. Its c(2) is the last constant of a gene that has
    // three, so the first file accepts it; both calls pass the same model, and the file alone
    // decides the status.
    const std::vector<double> constants = {1, 2, 3};
    std::vector<int32_t> sizes(1);
    EXPECT_EQ(CalculateModelSize(path.c_str(), model.data(), constants.data(), sizes.data()), 0);
    EXPECT_EQ(CalculateModelSize(other.c_str(), model.data(), constants.data(), sizes.data()),
              TAL3FF_INVALID_CHROMOSOME);
}

// With two arguments at most, the tail is 4 x (2 - 1) + 1 = 5 and the Dc is as long as the tail. A
// gene is then 4 + 5 + 5 = 14 and three genes are 42. The largest program is 3 x (4 + 5) = 27, as
// the Dc adds no nodes of its own.
TEST_F(RandLayout, SizesOfHeadFourArityTwoThreeGenes) {
    constantsFixture(rowsOf(5, [](double x) { return x; }), 4, 3, 2).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.tail, 5);
    EXPECT_EQ(runState.dcLength, 5);
    EXPECT_EQ(runState.geneLength, 14);
    EXPECT_EQ(runState.chromosomeLength, 42);
    EXPECT_EQ(runState.maxProgramSize, 27);
    EXPECT_EQ(population.L, 42);
    // The stores are sized from the genes and constants: 3 x 2 per chromosome, zeroed.
    EXPECT_EQ(population.constants.size(), 10u * 3u * 2u);
    EXPECT_EQ(population.bestConstants.size(), 6u);
    // Loading only sizes the store; values appear when CreateRandomConstants is called.
    for (double v : population.constants) EXPECT_EQ(v, 0.0);
}

TEST_F(RandLayout, SymbolTablePlacesThePlaceholderAndTheConstantsBehindTheTerminals) {
    constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 1, 3).write(path);
    ASSERT_EQ(loadRun(path), 0);
    // 4 functions, 1 terminal: "?" is 6, constant k is 7 + k.
    EXPECT_EQ(SymbolToCode(kQ), 6);
    EXPECT_EQ(runState.placeholderCode(), 6);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(SymbolToCode(c(k)), 7 + k);
    // With three constants the codes end at 9, so c(3) gets no code of its own and maps to the
    // unknown id.
    EXPECT_EQ(SymbolToCode(c(3)), kUnknownSymbolId);
    EXPECT_EQ(CodeToSymbol(6), kQ);
    // The catalogue counts from 0 and the codes from 1, so code n is at index n - 1: index 5 is
    // code 6, the placeholder, and index 8 is code 9, the constant c2.
    const FunctionEntry& q = runState.catalogue[5];
    EXPECT_EQ(q.symbol, "?");
    EXPECT_EQ(q.itemType, 2000);
    EXPECT_EQ(runState.catalogue[8].symbol, "c2");
    EXPECT_EQ(runState.catalogue[8].itemType, 1001);
}

TEST_F(RandLayout, SelectionRangeZeroIsASizeOfZero) {
    qlm::RunFixture f = constantsFixture(rowsOf(5, [](double x) { return x; }));
    f.set("set_ff#SelectionRange", 0.0).write(path);
    ResetRunState();
    EXPECT_EQ(LoadRun(path.c_str(), path.c_str(), kTrainingSet), TAL3FF_SIZE_ZERO);
    // The model is well formed for head 2, tail 3 and Dc 3, so the status can come only from the
    // selection range. Loading, testing and sizing must all report the same one.
    const std::vector<int32_t> model = {kPlus, d(0), d(0), d(0), d(0), c(0), c(0), c(0)};
    const std::vector<double> constants(4, 1.0);
    std::array<double, TAL3FF_RESULT_COUNT> results{};
    int32_t size = 0;
    EXPECT_EQ(TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results.data(), model.data(), constants.data()),
              TAL3FF_SIZE_ZERO);
    std::vector<int32_t> sizes(1);
    EXPECT_EQ(CalculateModelSize(path.c_str(), model.data(), constants.data(), sizes.data()), TAL3FF_SIZE_ZERO);
}

// One gene of head 2 (tail 3, Dc 3), four constants: which models load.
TEST_F(RandLayout, CallerModelsAreCheckedRegionByRegion) {
    constantsFixture(rowsOf(5, [](double x) { return 2 * x; })).write(path);
    const std::vector<double> constants = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::vector<int32_t> model;
        int32_t status;
    };
    // Positions 0 and 1 are the head, 2 to 4 the tail and 5 to 7 the Dc. The valid model has
    // placeholders in both head and tail. Each refused model differs in a single code from a plain
    // valid one, so its status points to one rule; c(4), for example, is one past c(3), the last
    // of four constants.
    const std::vector<Case> cases = {
        {"valid", {kPlus, kQ, d(0), kQ, d(0), c(3), c(0), c(1)}, TAL3FF_OK},
        {"constant code in the head", {kPlus, c(0), d(0), d(0), d(0), c(0), c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"constant code in the tail", {kPlus, d(0), c(1), d(0), d(0), c(0), c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"placeholder in the Dc", {kPlus, d(0), d(0), d(0), d(0), kQ, c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"terminal in the Dc", {kPlus, d(0), d(0), d(0), d(0), c(0), d(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"function in the tail", {kPlus, d(0), kTimes, d(0), d(0), c(0), c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"constant beyond the gene's", {kPlus, d(0), d(0), d(0), d(0), c(4), c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
        {"unknown id", {kPlus, 77, d(0), d(0), d(0), c(0), c(0), c(0)}, TAL3FF_INVALID_CHROMOSOME},
    };
    for (const Case& k : cases) {
        std::array<double, TAL3FF_RESULT_COUNT> results{};
        int32_t size = 0;
        EXPECT_EQ(TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results.data(), k.model.data(), constants.data()),
                  k.status)
            << k.what;
        // The size starts at -1, a value no count can have. Both entry points have to give the
        // same status for a model.
        std::vector<int32_t> sizes(1, -1);
        EXPECT_EQ(CalculateModelSize(path.c_str(), k.model.data(), constants.data(), sizes.data()), k.status) << k.what;
    }
}

// --- constants ---------------------------------------------------------------

struct Bounds {
    double lb, ub;
    int32_t type;  // 1 real, 2 integer
};

class RandConstants : public RandLayout {
protected:
    // Gives 200 chromosomes x 2 genes x 10 constants = 4000 values, repeatable for a given seed.
    // Seeding comes after the load and right before the draw. The result is a copy, so it outlives
    // the next load. The load is checked with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    std::vector<double> draw(const Bounds& b, uint32_t seed = 17) {
        constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 2, 10, b.lb, b.ub, b.type, 200).write(path);
        EXPECT_EQ(loadRun(path), 0);
        SeedRandom(seed);
        CreateRandomConstants();
        return population.constants;
    }
};

// Scales by a million and measures the distance to the nearest whole number: 1.234567 gives about
// 1234567 and passes, 1.2345675 ends a half away and fails. The tolerance of 0.001 absorbs binary
// rounding, and fabs lets negative values take the same test.
bool sixDecimals(double v) {
    const double scaled = std::fabs(v) * 1e6;
    return std::fabs(scaled - std::round(scaled)) < 1e-3;
}

TEST_F(RandConstants, WholeBoundsOfIntegerTypeGiveWholeNumbersWithinThem) {
    const std::vector<double> v = draw({0, 10, 2});
    std::set<double> seen;
    for (double x : v) {
        EXPECT_EQ(x, std::floor(x));
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 10.0);
        seen.insert(x);
    }
    EXPECT_EQ(seen.size(), 11u);  // 4000 draws reach every value 0..10
}

TEST_F(RandConstants, RealTypeOverWholeBoundsCarriesSixDecimals) {
    for (const Bounds& b : {Bounds{0, 10, 1}, Bounds{-10, 0, 1}}) {
        for (double x : draw(b)) {
            EXPECT_GE(x, b.lb);
            // The upper bound itself is not drawn over 0 to 10. Over -10 to 0 the limit is moved
            // just above zero, so that a value of exactly 0 is accepted.
            EXPECT_LT(x, b.ub == 0 ? 0.0 + 1e-12 : b.ub);
            EXPECT_TRUE(sixDecimals(x)) << x;
        }
    }
}

TEST_F(RandConstants, SymmetricRealBoundsChooseTheSignByAFairDraw) {
    int negative = 0;
    const std::vector<double> v = draw({-10, 10, 1});
    for (double x : v) {
        EXPECT_GT(x, -10.0);
        EXPECT_LT(x, 10.0);
        EXPECT_TRUE(sixDecimals(x)) << x;
        negative += x < 0 ? 1 : 0;
    }
    // For a fair sign over 4000 draws the standard deviation of the share is about 0.008, so 0.05
    // leaves wide room for chance but still catches a biased sign.
    EXPECT_NEAR(static_cast<double>(negative) / static_cast<double>(v.size()), 0.5, 0.05);
}

TEST_F(RandConstants, UnevenRealBoundsFollowTheShareOfTheRangeBelowZero) {
    // lb -1, ub 3: p = 75, a quarter of the pool is negative.
    int negative = 0;
    const std::vector<double> v = draw({-1, 3, 1});
    for (double x : v) {
        EXPECT_GT(x, -1.0);
        EXPECT_LT(x, 3.0);
        negative += x < 0 ? 1 : 0;
    }
    // The range below zero is 1 of 4 units, hence 0.25. A fair sign draw, as for symmetric bounds,
    // would give 0.5 and fail.
    EXPECT_NEAR(static_cast<double>(negative) / static_cast<double>(v.size()), 0.25, 0.05);
}

// Type 2 asks for integers, but bounds of -2.5 and 2.5 override it. One value with a fraction is
// enough to prove this, since whole-number drawing would give none.
TEST_F(RandConstants, BoundsThatAreNotWholeGiveRealsWhateverTheType) {
    bool fractional = false;
    for (double x : draw({-2.5, 2.5, 2})) {
        EXPECT_GE(x, -2.5);
        EXPECT_LE(x, 2.5);
        fractional = fractional || x != std::floor(x);
    }
    EXPECT_TRUE(fractional);
}

// A range of zero width has to work for both types.
TEST_F(RandConstants, EqualBoundsGiveThatValue) {
    for (int32_t type : {1, 2}) {
        for (double x : draw({7, 7, type})) EXPECT_EQ(x, 7.0);
    }
}

// The zeros are those the load put in the store. All 4000 must still be zero, so even one stray
// draw between -5 and 5 would almost surely show.
TEST_F(RandConstants, WholeBoundsTheWrongWayRoundDrawNothingAndTheStoreStaysZero) {
    for (double x : draw({5, -5, 2})) EXPECT_EQ(x, 0.0);
}

TEST_F(RandConstants, PopulationDrawsEveryRegionFromItsOwnSymbols) {
    constantsFixture(rowsOf(5, [](double x) { return x; }), 5, 3, 4, 0, 10, 2, 100).write(path);
    ASSERT_EQ(loadRun(path), 0);
    SeedRandom(3);
    CreateRandomPopulation();
    // 4 functions, 1 terminal, "?" 6, constants 7..10; H 5, T 6, W 17.
    std::set<int32_t> heads, tails, dcs;
    for (int32_t i = 0; i < population.C; ++i)
        for (int32_t g = 0; g < 3; ++g)
            for (int32_t p = 0; p < 17; ++p) {
                // A gene is 5 + 6 + 6 = 17 codes, so g * 17 is where gene g starts and p is the
                // position inside it.
                const int32_t code = population.chromosome(i)[g * 17 + p];
                // The root of each gene must be a function, codes 1 to 4; the other head positions
                // may also hold the terminal or the placeholder.
                if (p == 0) {
                    EXPECT_LE(code, 4);
                }
                (p < 5 ? heads : p < 11 ? tails : dcs).insert(code);
            }
    // Comparing whole sets checks two things at once: no region holds a foreign code, and each
    // code allowed there does turn up. The placeholder belongs to head and tail, the constants to
    // the Dc alone.
    EXPECT_EQ(heads, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(tails, (std::set<int32_t>{5, 6}));
    EXPECT_EQ(dcs, (std::set<int32_t>{7, 8, 9, 10}));
}

// c is the number of inputs over the number of functions, 4 / 2. The codes here are 1 and 2 for
// the functions, 3 to 6 for the inputs and 7 for the placeholder.
TEST_F(RandConstants, HeadsOfManyTerminalsAreHalfFunctionsAndAThirdOfTheRestPlaceholders) {
    // Four inputs, two functions: c = 2 > 1.
    qlm::RunFixture f;
    f.withEvolution(0, 2000, 5, 1, 5).set("set_ncs#NCnumconsts", 2);
    f.addFunction(qlm::RunFixture::builtIn(kPlus, "+", 2)).addFunction(qlm::RunFixture::builtIn(kTimes, "*", 2));
    // Each row holds four inputs and then the target.
    f.trainingSet({{1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}}).testingSet({{1, 2, 3, 4, 5}});
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    SeedRandom(11);
    CreateRandomPopulation();
    int functions = 0, placeholders = 0, total = 0;
    for (int32_t i = 0; i < population.C; ++i)
        for (int32_t p = 1; p < 5; ++p) {
            const int32_t code = population.chromosome(i)[p];
            functions += code <= 2 ? 1 : 0;
            placeholders += code == runState.placeholderCode() ? 1 : 0;
            ++total;
        }
    EXPECT_NEAR(static_cast<double>(functions) / total, 0.5, 0.02);
    // The share is taken of the positions that are not functions. An even draw among four inputs
    // and the placeholder would give 1/5, well outside the tolerance around 1/3.
    EXPECT_NEAR(static_cast<double>(placeholders) / (total - functions), 1.0 / 3.0, 0.02);
}

}  // namespace
