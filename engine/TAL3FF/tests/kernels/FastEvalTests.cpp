// The fast evaluator against the reference one: the same population, data
// and settings evaluated on both paths must leave the population store and
// the run statistics identical bit for bit, whatever the thread count.
#include "Driver.h"
#include "EvaluationSwitches.h"
#include "FastEval.h"
#include "FastCore.h"
#include "FastProgram.h"
#include "FitnessEval.h"
#include "Functions.h"
#include "GeneCache.h"
#include "Karva.h"
#include "RunTestSupport.h"
#include "ScriptFunctions.h"
#include "Statistics.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tal3ff;

namespace {

// The arity an operation names (constants, which name none, take one).
int32_t NaturalArity(int32_t id) {
    if (id >= 10000) return 1 + (id % 4);
    if (id <= 5 || (id >= 42 && id <= 57) || id == 83 || id == 92 || id == 95 || id == 98 || id == 101 ||
        id == 105 || (id >= 109 && id <= 146))
        return 2;
    if ((id >= 58 && id <= 63) || id == 84 || id == 86 || id == 88 || id == 90 || id == 93 || id == 96 ||
        id == 99 || id == 102 || id == 106 || (id >= 147 && id <= 212))
        return 3;
    if ((id >= 64 && id <= 69) || id == 85 || id == 87 || id == 89 || id == 91 || id == 94 || id == 97 ||
        id == 100 || id == 103 || id == 107 || id >= 213)
        return 4;
    return 1;
}

// A generator of the test's own for data values.
struct Values {
    uint64_t state;
    explicit Values(uint64_t seed) : state(seed * 2862933555777941757ULL + 3037000493ULL) {}
    uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 17;
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }
    // Mostly ordinary reals, with zeros, ones, negatives and large values
    // that make functions overflow or leave their domain.
    double real() {
        switch (below(10)) {
        case 0: return 0.0;
        case 1: return 1.0;
        case 2: return -1.0;
        case 3: return static_cast<double>(below(2000)) * 0.37;
        default: return (static_cast<double>(below(1 << 20)) / static_cast<double>(1 << 20) - 0.4) * 12.0;
        }
    }
};

struct Case {
    std::vector<int32_t> functions;  // ids, each with its natural arity unless odd arities are asked
    bool oddArities = false;
    bool bareConstants = false;  // the constants 70-75 without arguments
    int32_t fitnessId = 5;
    int32_t category = kCategoryRegression;
    int32_t records = 40;
    int32_t inputs = 3;
    int32_t head = 5;
    int32_t genes = 2;
    int32_t link = 0;
    int32_t population = 40;
    bool logicData = false;
    bool parsimony = false;
    bool formulaTarget = false;  // the target a formula of the inputs, so that the best models are not constants
};

qlm::RunFixture FixtureOf(const Case& k, uint64_t seed) {
    Values v(seed);
    qlm::RunFixture f;
    f.withEvolution(k.category, k.population, k.head, k.genes, k.fitnessId)
        .set("set_gen#LinkingFunction", k.link)
        .set("set_ff#WithParsimony", k.parsimony ? "1" : "0")
        .set("set_ff#Precision", 0.5)
        .set("set_ff#Threshold", 0.5);
    for (int32_t id : k.functions) {
        const int32_t arity = k.bareConstants && id >= 70 && id <= 75 ? 0 : k.oddArities ? 1 + v.below(5) : NaturalArity(id);
        f.addFunction(qlm::RunFixture::builtIn(id, "f" + std::to_string(id), arity));
    }
    const bool zeroOne = k.logicData || IsRoundedFitnessId(k.fitnessId) || k.category != kCategoryRegression;
    qlm::RunFixture::Rows rows;
    for (int32_t r = 0; r < k.records; ++r) {
        std::vector<double> row;
        for (int32_t i = 0; i < k.inputs; ++i) row.push_back(k.logicData ? static_cast<double>(v.below(2)) : v.real());
        if (k.formulaTarget && !zeroOne)
            row.push_back(row[0] * row[1] + row[row.size() - 1]);
        else
            row.push_back(zeroOne ? static_cast<double>(v.below(2)) : v.real());
        rows.push_back(row);
    }
    f.trainingSet(rows).testingSet(rows);
    return f;
}

// What one evaluation leaves behind.
struct Outcome {
    Population store;
    double bestFitness = 0, averageFitness = 0, rSquare = 0, accuracy = 0;
    int32_t bestIndex = -1;
};

Outcome Evaluate(const Population& start, bool reference, int32_t threads) {
    population = start;
    SetEvaluationThreads(threads);
    if (reference) {
        EvaluatePopulation();
        PopulationFitness();
    } else {
        EXPECT_TRUE(FastEvaluatePopulationFitness());
    }
    RunStatistics();
    Outcome o;
    o.store = population;
    o.bestFitness = runState.bestFitness;
    o.bestIndex = runState.bestIndex;
    o.averageFitness = runState.averageFitness;
    o.rSquare = runState.rSquare;
    o.accuracy = runState.accuracy;
    return o;
}

// The vector widths this processor has; the ones it lacks are named once on
// the test's output, since their kernels go untested here. With
// QUILLMAR_ENGINE_WIDTH set (a CTest entry per width), that one alone.
std::vector<EngineWidth> Widths() {
    std::vector<EngineWidth> widths;
    const char* asked = std::getenv("QUILLMAR_ENGINE_WIDTH");
    if (asked != nullptr && *asked != '\0') return {WidthNamed(asked)};
    for (const EngineWidth width : kEngineWidths) {
        if (WidthAvailable(width)) {
            widths.push_back(width);
        } else {
            static bool told[3] = {};
            if (!told[static_cast<int>(width)])
                std::printf("[ NOTE     ] this processor lacks %s: its kernels are not tested here\n", WidthName(width));
            told[static_cast<int>(width)] = true;
        }
    }
    return widths;
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSame(const Outcome& fast, const Outcome& ref, const std::string& what) {
    EXPECT_TRUE(SameBits(fast.store.fitnesses, ref.store.fitnesses)) << what << ": fitnesses";
    EXPECT_TRUE(SameBits(fast.store.modelOutputs, ref.store.modelOutputs)) << what << ": outputs";
    EXPECT_TRUE(SameBits(fast.store.isErrorFree, ref.store.isErrorFree)) << what << ": error marks";
    EXPECT_TRUE(SameBits(fast.store.programSizes, ref.store.programSizes)) << what << ": gene sizes";
    EXPECT_TRUE(SameBits(fast.store.symbolsUsage, ref.store.symbolsUsage)) << what << ": terminal uses";
    EXPECT_EQ(fast.bestIndex, ref.bestIndex) << what;
    EXPECT_TRUE(SameBits(fast.bestFitness, ref.bestFitness)) << what << ": best fitness";
    EXPECT_TRUE(SameBits(fast.averageFitness, ref.averageFitness)) << what << ": average fitness";
    EXPECT_TRUE(SameBits(fast.rSquare, ref.rSquare)) << what << ": R-square";
    EXPECT_TRUE(SameBits(fast.accuracy, ref.accuracy)) << what << ": accuracy";
}

class FastEval : public ::testing::Test {
protected:
    void TearDown() override {
        SelectReferencePath(false);
        SelectBitwiseLogic(true);
        SelectGeneCache(true);
        SetEvaluationThreads(0);
        SelectWidth(BestWidth());
        SelectFusedGenes(false);
        FreePopulation();
    }

    // Loads the case, draws `rounds` random populations and compares the two
    // paths on each; the model outputs start from the same (earlier) values
    // so that outputs left untouched are compared too. Returns the number of
    // chromosomes compared; counts the erroneous ones in `erroneous`.
    int32_t Compare(const Case& k, uint64_t seed, int rounds = 2) { return Compare(k, FixtureOf(k, seed), seed, rounds); }

    int32_t Compare(const Case& k, const qlm::RunFixture& fixture, uint64_t seed, int rounds = 2) {
        fixture.write(path);
        EXPECT_EQ(tal3fftest::loadRun(path), 0);
        if (::testing::Test::HasFailure()) return 0;
        EXPECT_TRUE(FastPathApplies());
        SeedRandom(static_cast<uint32_t>(seed));
        int32_t chromosomes = 0;
        // A second pair of chains over the same populations: the reference
        // from a zeroed matrix, and the fast path without the matrix, whose
        // rows (stale ones of erroneous chromosomes too) must read the same.
        std::vector<double> chain(static_cast<size_t>(population.C) * static_cast<size_t>(population.R), 0.0);
        for (int round = 0; round < rounds; ++round) {
            CreateRandomPopulation();
            // The second round holds copies, as selection makes them: the
            // same codes, or the same expression with a different last tail code.
            if (round == 1) {
                for (int32_t c = 1; c < population.C; c += 3) {
                    std::copy(population.chromosome(c - 1), population.chromosome(c - 1) + population.L,
                              population.chromosome(c));
                    if (c % 2 == 0) population.chromosome(c)[population.L - 1] = population.chromosome(c + 1 < population.C ? c + 1 : 0)[population.L - 1];
                }
            }
            Values v(seed + static_cast<uint64_t>(round));
            for (double& o : population.modelOutputs) o = v.real();
            const Population start = population;
            const Outcome ref = Evaluate(start, true, 1);
            // Every width on three threads, the first also on one; genes of
            // exact arithmetic fused (sub-block by sub-block) at the last.
            const std::vector<EngineWidth> all = Widths();
            for (const EngineWidth width : all) {
                SelectWidth(width);
                const bool fused = width == all.back();
                for (int32_t threads : {1, 3}) {
                    if (threads == 1 && width != all.front()) continue;
                    const Outcome fast = Evaluate(start, false, threads);
                    ExpectSame(fast, ref,
                               "fitness " + std::to_string(k.fitnessId) + ", seed " + std::to_string(seed) +
                                   ", round " + std::to_string(round) + ", threads " + std::to_string(threads) +
                                   ", " + WidthName(width));
                }
                if (!fused) continue;
                SelectFusedGenes(true);
                ExpectSame(Evaluate(start, false, 2), ref,
                           "fused, fitness " + std::to_string(k.fitnessId) + ", seed " + std::to_string(seed) +
                               ", round " + std::to_string(round) + ", " + WidthName(width));
                SelectFusedGenes(false);
            }
            // The rows without the matrix (a chain over the rounds), at a
            // width that changes from round to round.
            const std::vector<EngineWidth> widths = Widths();
            const EngineWidth width = widths[static_cast<size_t>(round + static_cast<int>(seed % 3)) % widths.size()];
            SelectWidth(width);
            ExpectSameRowsWithoutMatrix(start, chain, round + 1 == rounds,
                                        "fitness " + std::to_string(k.fitnessId) + ", seed " + std::to_string(seed) +
                                            ", round " + std::to_string(round) + ", " + WidthName(width));
            SelectWidth(BestWidth());
            chromosomes += start.C;
            for (int32_t c = 0; c < start.C; ++c) erroneous += ref.store.isErrorFree[static_cast<size_t>(c)] == 0;
            population = ref.store;
        }
        return chromosomes;
    }

    // Evaluates `start` on the reference path over `chain` (the matrix of the
    // previous round) and on the fast path without the matrix, and compares
    // every row; with `materialize`, also the matrix the fast path's store
    // gets back before a reference evaluation.
    void ExpectSameRowsWithoutMatrix(const Population& start, std::vector<double>& chain, bool materialize,
                                     const std::string& what) {
        population = start;
        population.modelOutputs = chain;
        EvaluatePopulation();
        PopulationFitness();
        const Population ref = population;
        chain = ref.modelOutputs;

        population = start;
        population.modelOutputs.clear();
        SetEvaluationThreads(3);
        ASSERT_TRUE(FastEvaluatePopulationFitness()) << what;
        EXPECT_TRUE(population.modelOutputs.empty()) << what;
        EXPECT_TRUE(SameBits(population.fitnesses, ref.fitnesses)) << what << ": fitnesses";
        EXPECT_TRUE(SameBits(population.isErrorFree, ref.isErrorFree)) << what << ": error marks";
        const size_t R = static_cast<size_t>(start.R);
        for (int32_t c = 0; c < start.C; ++c) {
            const double* row = ModelOutputsOf(c);
            ASSERT_EQ(std::memcmp(row, ref.modelOutputs.data() + static_cast<size_t>(c) * R, R * sizeof(double)), 0)
                << what << ": row " << c << (ref.isErrorFree[static_cast<size_t>(c)] ? "" : " (erroneous)");
        }
        // Reading rows again leaves the population as the evaluation left it.
        EXPECT_TRUE(SameBits(population.fitnesses, ref.fitnesses)) << what << ": fitnesses after reading rows";
        EXPECT_TRUE(SameBits(population.programSizes, ref.programSizes)) << what << ": gene sizes after reading rows";
        EXPECT_TRUE(SameBits(population.chromosomes, ref.chromosomes)) << what << ": codes after reading rows";
        if (materialize) {
            KeepAllOutputs();
            EXPECT_TRUE(SameBits(population.modelOutputs, ref.modelOutputs)) << what << ": the matrix given back";
        }
    }

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    int32_t erroneous = 0;
};

// Every numeric function id, in sets of a dozen, under varied shapes.
TEST_F(FastEval, EveryNumericFunctionGivesTheReferenceBits) {
    int32_t chromosomes = 0;
    for (int32_t first = 0; first <= kLastNumericFunction; first += 12) {
        Case k;
        for (int32_t id = first; id < first + 12 && id <= kLastNumericFunction; ++id) k.functions.push_back(id);
        k.records = 1 + (first * 37) % 1300;  // partial blocks and several blocks
        k.head = 3 + first % 6;
        k.genes = 1 + first % 4;
        k.link = first % 4;
        k.inputs = 1 + first % 5;
        chromosomes += Compare(k, static_cast<uint64_t>(first) + 1);
    }
    EXPECT_GT(chromosomes, 1000);
    EXPECT_GT(erroneous, 100);
    EXPECT_LT(erroneous, chromosomes - 100);
}

// Inputs near the top of the range (and tiny ones), so that linking finite
// gene values overflows in some records of a block and not in others, with
// every linking function and two to five genes.
TEST_F(FastEval, LinksThatOverflowInSomeRecordsGiveTheReferenceBits) {
    for (int32_t link = 0; link < 4; ++link) {
        for (int32_t genes : {2, 3, 5}) {
            Case k;
            k.functions = {0, 1, 2, 3};
            k.link = link;
            k.genes = genes;
            k.head = 2;
            k.inputs = 2;
            k.records = 1100;
            k.population = 203;  // the last group of chromosomes partly filled
            const uint64_t seed = static_cast<uint64_t>(link * 10 + genes);
            qlm::RunFixture f = FixtureOf(k, seed);
            Values v(seed);
            qlm::RunFixture::Rows rows;
            const double extremes[] = {1.5e308, -1.5e308, 1e-300};
            for (int32_t r = 0; r < k.records; ++r) {
                std::vector<double> row;
                for (int32_t i = 0; i <= k.inputs; ++i)
                    row.push_back(i == 0 && r % 97 == 5 ? extremes[v.below(3)] : v.real());
                rows.push_back(row);
            }
            f.trainingSet(rows).testingSet(rows);
            Compare(k, f, seed);
        }
    }
}

// Two nodes of + - * / joined in one loop (the inner over two leaves): an
// inner value that is not finite where the outer one is (x / (y / 0) is 0)
// fails the chromosome as the inner node's own check does, whether the outer
// node is checked or left to its parent; inputs with zeros and huge values
// make such records in some blocks and not in others.
TEST_F(FastEval, JoinedNodesFailWhereTheirInnerValuesDo) {
    const std::vector<std::vector<int32_t>> sets = {{3}, {1, 3}, {0, 2, 3}, {0, 1, 2, 3}};
    int32_t chromosomes = 0;
    for (size_t set = 0; set < sets.size(); ++set) {
        for (int32_t genes : {1, 3}) {
            Case k;
            k.functions = sets[set];
            k.genes = genes;
            k.link = static_cast<int32_t>(set) % 4;
            k.head = 2 + static_cast<int32_t>(set);
            k.inputs = 3;
            k.records = 700;
            k.population = 61;
            const uint64_t seed = 500 + set * 10 + static_cast<uint64_t>(genes);
            qlm::RunFixture f = FixtureOf(k, seed);
            Values v(seed);
            qlm::RunFixture::Rows rows;
            const double values[] = {0.0, 1.0, -2.5, 3.0, 1e200, -1e-200};
            for (int32_t r = 0; r < k.records; ++r) {
                std::vector<double> row;
                // Most records of ordinary values; a zero or an extreme in a few.
                for (int32_t i = 0; i <= k.inputs; ++i)
                    row.push_back(r % 53 == 7 + i ? values[v.below(6)] : 1.0 + static_cast<double>(v.below(100)) * 0.01);
                rows.push_back(row);
            }
            f.trainingSet(rows).testingSet(rows);
            chromosomes += Compare(k, f, seed);
        }
    }
    EXPECT_GT(erroneous, 50);
    EXPECT_LT(erroneous, chromosomes - 50);
}

// The usual functions (their own loops) with arities they do not name: the
// missing arguments read as 0.0, extra ones are ignored.
// Constants declared without arguments are computed on both paths.
TEST_F(FastEval, FunctionsWithoutArgumentsGiveTheReferenceBits) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        Case k;
        k.functions = {0, 1, 2, 3, 17, 70, 71, 72, 73, 74, 75};
        k.bareConstants = true;
        k.records = 300;
        Compare(k, seed);
    }
}

TEST_F(FastEval, OddAritiesGiveTheReferenceBits) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        Case k;
        k.functions = {0, 1, 2, 3, 5, 6, 7, 9, 11, 14, 17, 18, 76, 77, 84, 85, 88, 98, 99, 100};
        k.oddArities = true;
        k.records = 700;
        Compare(k, seed);
    }
}

TEST_F(FastEval, EveryLogicFunctionGivesTheReferenceBits) {
    for (int32_t first = kFirstLogicFunction; first <= kLastLogicFunction; first += 16) {
        Case k;
        for (int32_t id = first; id < first + 16 && id <= kLastLogicFunction; ++id) k.functions.push_back(id);
        k.category = kCategoryLogic;
        k.logicData = true;
        k.fitnessId = 24;
        k.records = 64 + first % 200;
        k.inputs = 4;
        k.link = first % 2 == 0 ? 10002 : 0;
        Compare(k, static_cast<uint64_t>(first));
    }
}

// Logic runs 64 records a word: classification counts under thresholds that
// round 0 and 1 either way, other measures on the expanded outputs, targets
// that are not bits, arities that differ from the tables' inputs and ids
// without a table; the same runs with the word path off.
TEST_F(FastEval, LogicWordsGiveTheReferenceBits) {
    const struct {
        int32_t fitnessId;
        double threshold;
        bool bitTargets;
    } cases[] = {{24, 0.5, true}, {23, 0.0, true}, {11, 1.5, true}, {12, 0.5, true}, {47, 0.5, true},
                 {5, 0.5, true},  {4, 0.5, true},  {24, 0.5, false}, {0, 0.5, true}};
    for (const auto& c : cases) {
        for (bool bitwise : {true, false}) {
            SelectBitwiseLogic(bitwise);
            Case k;
            k.functions = {10000, 10001, 10002, 10037, 10011, 10200, 10300};
            k.oddArities = c.fitnessId % 2 == 0;
            k.category = kCategoryLogic;
            k.logicData = true;
            k.fitnessId = c.fitnessId;
            k.records = 64 * 5 + c.fitnessId;  // a last word in part
            k.inputs = 6;
            k.link = 10002;
            k.genes = 3;
            qlm::RunFixture f = FixtureOf(k, static_cast<uint64_t>(c.fitnessId) + 3);
            f.set("set_ff#Threshold", c.threshold);
            if (!c.bitTargets) {
                qlm::RunFixture::Rows rows;
                for (int32_t r = 0; r < k.records; ++r)
                    rows.push_back({double(r & 1), double((r >> 1) & 1), double((r >> 2) & 1), double((r >> 3) & 1),
                                    double((r >> 4) & 1), double((r >> 5) & 1), r % 7 == 0 ? 0.5 : double(r & 1)});
                f.trainingSet(rows).testingSet(rows);
            }
            Compare(k, f, static_cast<uint64_t>(c.fitnessId) + 3);
        }
    }
    SelectBitwiseLogic(true);
}

// Every fitness id, with and without parsimony, on a function set that gives
// finite and non-finite values alike.
TEST_F(FastEval, EveryFitnessIdGivesTheReferenceBits) {
    for (int32_t id = 0; id <= kLastFitnessId; ++id) {
        if (id == kCustomFitnessId) continue;
        Case k;
        k.functions = {0, 1, 2, 3, 6, 7, 9, 18, 26, 95};
        k.fitnessId = id;
        k.parsimony = id % 3 == 0;
        k.category = IsRoundedFitnessId(id) ? kCategoryClassification : kCategoryRegression;
        k.records = 30 + id * 17;
        k.genes = 1 + id % 3;
        k.link = id % 4;
        Compare(k, static_cast<uint64_t>(id) + 100);
    }
}

// The error sums of a population evaluated without the output matrix, large
// enough that chromosomes go sixteen to a group: every lane of the wide
// widths' sums adds its own chromosome's errors in record order, over blocks
// whose records are not a whole number of vectors (a full block and a
// tail of five), at every width the rounds pass through.
TEST_F(FastEval, ErrorSumsOfWholeGroupsGiveTheReferenceBits) {
    for (const int32_t id : {5, 6, 7}) {
        Case k;
        k.functions = {0, 1, 2, 3, 76};
        k.fitnessId = id;
        k.records = 517;
        k.population = 240;
        k.genes = 3;
        k.head = 6;
        k.formulaTarget = true;
        Compare(k, static_cast<uint64_t>(id) + 900, 3);
    }
}

// Gene values kept from one evaluation serve the next only while the inputs
// are the same: a population evaluated again reads its genes from the cache,
// and after one input value of one record changes, every fitness is the
// reference's for the new data (MSE, and a count fitness).
TEST_F(FastEval, KeptGenesServeOnlyTheDataTheyWereComputedFrom) {
    for (const int32_t fitnessId : {5, 24}) {
        Case k;
        k.functions = {0, 1, 2, 18};  // no model fails (a libm function brings the cache in)
        k.fitnessId = fitnessId;
        k.category = fitnessId == 5 ? kCategoryRegression : kCategoryClassification;
        k.records = 700;
        k.inputs = 4;
        k.genes = 3;
        k.population = 60;
        k.formulaTarget = true;
        FixtureOf(k, 11).write(path);
        ASSERT_EQ(tal3fftest::loadRun(path), 0);
        SeedRandom(11);
        CreateRandomPopulation();
        const Population start = population;
        const auto fast = [&] {
            population = start;
            population.modelOutputs.clear();
            SetEvaluationThreads(2);
            EXPECT_TRUE(FastEvaluatePopulationFitness());
            return population;
        };
        const auto reference = [&] {
            population = start;
            EvaluatePopulation();
            PopulationFitness();
            return population;
        };
        fast();
        const int64_t before = GeneCacheHits();
        const Population again = fast();
        EXPECT_GT(GeneCacheHits() - before, 2 * start.C) << "fitness " << fitnessId << ": genes read from the cache";
        const Population unchanged = reference();
        EXPECT_TRUE(SameBits(again.fitnesses, unchanged.fitnesses)) << "fitness " << fitnessId;
        EXPECT_TRUE(SameBits(again.isErrorFree, unchanged.isErrorFree)) << "fitness " << fitnessId;

        runState.dataRow(7)[0] += 1.0;
        const Population changed = fast();
        const Population expected = reference();
        EXPECT_TRUE(SameBits(changed.fitnesses, expected.fitnesses)) << "fitness " << fitnessId << " after the change";
        EXPECT_TRUE(SameBits(changed.isErrorFree, expected.isErrorFree)) << "fitness " << fitnessId << " after the change";
        EXPECT_FALSE(SameBits(expected.fitnesses, unchanged.fitnesses)) << "the change must matter";
        FreePopulation();
    }
}

// The switch and the run state decide the path; what the fast path cannot
// promise goes to the reference path.
TEST_F(FastEval, RunsItCannotMatchStayOnTheReferencePath) {
    Case k;
    k.functions = {0, 1, 2, 3};
    FixtureOf(k, 1).write(path);
    ASSERT_EQ(tal3fftest::loadRun(path), 0);
    EXPECT_TRUE(FastPathApplies());

    runState.fitnessId = kCustomFitnessId;
    EXPECT_FALSE(FastPathApplies());
    runState.fitnessId = kLastFitnessId + 1;
    EXPECT_FALSE(FastPathApplies());
    runState.fitnessId = 5;

    runState.arities[0] = 9;  // more arguments than a node takes
    EXPECT_FALSE(FastPathApplies());
    runState.arities[0] = 2;
    runState.functionIds[1] = 500;  // an id outside the catalogue
    EXPECT_FALSE(FastPathApplies());
    runState.functionIds[1] = 1;
    runState.udfCount = 1;
    EXPECT_FALSE(FastPathApplies());
    runState.udfCount = 0;
    EXPECT_TRUE(FastPathApplies());
    FunctionEntry& entry = runState.catalogue[0];  // a script function (its engine is bound to its thread)
    const FunctionEntry saved = entry;
    entry.itemType = kItemScript;
    entry.scriptText = "function f0(a, b) { return a + b; }";
    EXPECT_FALSE(FastPathApplies());
    entry = saved;
    EXPECT_TRUE(FastPathApplies());

    // A chromosome whose last gene runs off its end: nothing is stored.
    CreateRandomPopulation();
    int32_t* last = population.chromosome(population.C - 1);
    for (int32_t i = 0; i < population.L; ++i) last[i] = 1;
    const std::vector<double> fitnesses = population.fitnesses;
    EXPECT_FALSE(FastEvaluatePopulationFitness());
    EXPECT_TRUE(SameBits(population.fitnesses, fitnesses));
}

// The width switch: a known name the processor has is taken, anything else
// gives the best width there is, with a message rather than a failure.
TEST_F(FastEval, WidthSwitchFallsBackToTheBestWidth) {
    const struct {
        const char* text;
        bool told;
    } cases[] = {{"sse2", false}, {"avx2", !WidthAvailable(EngineWidth::Avx2)},
                 {"avx512", !WidthAvailable(EngineWidth::Avx512)}, {"", false}, {"AVX2", true}, {"neon", true},
                 {"avx2 ", true}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const EngineWidth width = WidthNamed(c.text);
        const std::string told = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!told.empty(), c.told) << "'" << c.text << "': " << told;
        if (c.told) {
            EXPECT_EQ(width, BestWidth()) << c.text;
            EXPECT_NE(told.find(WidthName(BestWidth())), std::string::npos) << told;
        } else if (*c.text != '\0') {
            EXPECT_STREQ(WidthName(width), c.text);
        }
    }
    EXPECT_EQ(WidthNamed(nullptr), BestWidth());
    EXPECT_TRUE(WidthAvailable(EngineWidth::Sse2));
    for (const EngineWidth width : kEngineWidths)
        EXPECT_EQ(SelectWidth(width), WidthAvailable(width) ? width : BestWidth()) << WidthName(width);
}

TEST_F(FastEval, ThreadSettingDefaultsToTheCores) {
    SetEvaluationThreads(0);
    EXPECT_GE(EvaluationThreads(), 1);
    SetEvaluationThreads(5);
    EXPECT_EQ(EvaluationThreads(), 5);
}

// The record pass of TestingMainFF and TestModel with each gene decoded
// once: the same callbacks (values to the bit), results, sizes and statuses as
// record by record, for random models with and without undefined records, a
// stop through the callback, and the size-only pass.
struct TestCall {
    std::vector<std::vector<double>> callbacks;  // record, value, error flag
    std::vector<double> results = std::vector<double>(23, -7.0);
    int32_t size = -1;
    int32_t status = 0;
    double modelFitness = -7.0;
    int32_t testModelStatus = 0;
};
TestCall* call = nullptr;
int32_t stopAt = -1;

void onRecord(int32_t record, double value, int32_t errorFlag, int32_t* keepGoing) {
    call->callbacks.push_back({static_cast<double>(record), value, static_cast<double>(errorFlag)});
    if (record == stopAt) *keepGoing = 0;
}

TEST_F(FastEval, ModelTestingGivesTheReferenceBits) {
    for (int32_t category : {kCategoryRegression, kCategoryClassification}) {
        Case k;
        k.functions = {0, 1, 2, 3, 6, 7, 9, 18, 95};
        k.category = category;
        k.fitnessId = category == kCategoryRegression ? 5 : 24;
        k.records = 700;
        k.genes = 3;
        k.link = category == kCategoryRegression ? 0 : 2;
        FixtureOf(k, 11).write(path);
        ASSERT_EQ(tal3fftest::loadRun(path), 0);
        SeedRandom(99);
        CreateRandomPopulation();
        std::vector<std::vector<int32_t>> models;
        for (int32_t c = 0; c < 30; ++c) {
            std::vector<int32_t> ids;
            for (int32_t i = 0; i < population.L; ++i) ids.push_back(CodeToSymbol(population.chromosome(c)[i]));
            models.push_back(ids);
        }
        FreePopulation();
        int32_t undefinedSeen = 0;
        for (size_t m = 0; m < models.size(); ++m) {
            const auto once = [&](bool reference, int32_t sizeOnly, int32_t stop) {
                SelectReferencePath(reference);
                TestCall out;
                call = &out;
                stopAt = stop;
                out.status = TestingMainFF(onRecord, m % 2 == 0 ? 1 : 2, sizeOnly, path.c_str(), &out.size,
                                           out.results.data(), models[m].data());
                out.testModelStatus = TestModel(path.c_str(), path.c_str(), models[m].data(), &out.modelFitness);
                call = nullptr;
                return out;
            };
            for (int32_t sizeOnly : {0, 1}) {
                const int32_t stop = m % 5 == 0 ? 37 : -1;
                const TestCall ref = once(true, sizeOnly, stop);
                const TestCall fast = once(false, sizeOnly, stop);
                const std::string what = "model " + std::to_string(m) + ", size only " + std::to_string(sizeOnly);
                EXPECT_EQ(fast.status, ref.status) << what;
                EXPECT_EQ(fast.size, ref.size) << what;
                EXPECT_TRUE(SameBits(fast.results, ref.results)) << what;
                EXPECT_EQ(fast.testModelStatus, ref.testModelStatus) << what;
                EXPECT_TRUE(SameBits(fast.modelFitness, ref.modelFitness)) << what;
                ASSERT_EQ(fast.callbacks.size(), ref.callbacks.size()) << what;
                for (size_t i = 0; i < ref.callbacks.size(); ++i) {
                    EXPECT_TRUE(SameBits(fast.callbacks[i], ref.callbacks[i])) << what << ", callback " << i;
                    undefinedSeen += ref.callbacks[i][2] != 0.0;
                }
            }
        }
        EXPECT_GT(undefinedSeen, 0) << "some models have undefined records";
    }
}

// The Gaussians 104..107 on both paths give the C library's e^-pow(x, 2), also
// where the compiler's x * x for pow(x, 2.0) would differ in the last bit.
TEST_F(FastEval, GaussiansTakeTheLibrarysPowOnBothPaths) {
    double (*volatile libraryPow)(double, double) = &::pow;
    double (*volatile libraryExp)(double) = &::exp;
    const auto gaussian = [&](double x) { return libraryExp(-libraryPow(x, 2.0)); };
    std::vector<double> xs = {0.503223, 0.504846, 0.506509, 0.507346, 0.50904, 2.759, -4.536, 0.0, 1.0, -1.5};
    for (int k = 0; k < 1500; ++k) xs.push_back(0.5 + k * 7e-6);
    qlm::RunFixture::Rows rows;
    for (double x : xs) {
        rows.push_back({x, 0.0, 0.0, 0.0, 0.0});
        rows.push_back({x - 0.375, 0.25, 0.125, 0.0, 0.0});
    }
    const std::vector<int32_t> ids = {104, 105, 106, 107};
    qlm::RunFixture f;
    f.withEvolution(kCategoryRegression, static_cast<int32_t>(ids.size()), 1, 1, 5).set("set_ff#WithParsimony", "0");
    for (int32_t id : ids) f.addFunction(qlm::RunFixture::builtIn(id, "f" + std::to_string(id), id - 103));
    f.trainingSet(rows).testingSet(rows).write(path);
    ASSERT_EQ(tal3fftest::loadRun(path), 0);
    ASSERT_TRUE(FastPathApplies());
    ASSERT_EQ(population.L, 5);
    // Chromosome c is one gene: function ids[c] over d0 .. d3.
    CreateRandomPopulation();
    for (size_t c = 0; c < ids.size(); ++c) {
        const int32_t symbols[] = {ids[c], -1, -2, -3, -4};
        for (int32_t i = 0; i < 5; ++i) population.chromosome(static_cast<int32_t>(c))[i] = SymbolToCode(symbols[i]);
    }
    const Population start = population;
    int32_t folded = 0;
    std::vector<std::pair<bool, EngineWidth>> paths = {{true, EngineWidth::Sse2}};
    for (const EngineWidth width : Widths()) paths.push_back({false, width});
    for (const auto& [reference, width] : paths) {
        population = start;
        SelectWidth(width);
        if (reference) {
            EvaluatePopulation();
            PopulationFitness();
        } else {
            SetEvaluationThreads(3);
            ASSERT_TRUE(FastEvaluatePopulationFitness());
        }
        for (size_t c = 0; c < ids.size(); ++c) {
            const double* out = reference ? population.modelOutputs.data() + c * rows.size()
                                          : ModelOutputsOf(static_cast<int32_t>(c));
            ASSERT_EQ(population.isErrorFree[c], 1) << ids[c];
            for (size_t r = 0; r < rows.size(); ++r) {
                double sum = rows[r][0];
                for (int32_t k = 1; k <= ids[c] - 104; ++k) sum += rows[r][static_cast<size_t>(k)];
                const double expected = gaussian(sum);
                folded += libraryExp(-(sum * sum)) != expected;
                ASSERT_TRUE(SameBits(out[r], expected))
 << (reference ? "reference" : "fast") << " path (" << WidthName(width) << "), id " << ids[c] << ", record " << r << ": "
                    << out[r] << " for " << expected;
            }
        }
    }
    EXPECT_GT(folded, 0) << "the records hold arguments where x * x differs from pow(x, 2)";
}

// Whole runs: the history files of both paths are the same bytes, with 1, 2
// and 8 threads, for every problem category.
class FastRuns : public FastEval, public ::testing::WithParamInterface<int32_t> {
protected:
    Case RunCase() const {
        const int32_t category = GetParam();
        Case k;
        k.functions = {0, 1, 2, 3, 6, 9, 18, 76};
        k.category = category;
        k.fitnessId = category == kCategoryRegression || category == kCategoryTimeSeries ? 5 : 24;
        k.records = 600;
        k.population = 60;
        k.head = 6;
        k.genes = 3;
        if (category == kCategoryLogic) {
            k.functions = {10001, 10002, 10000, 10005, 10011};
            k.logicData = true;
            k.inputs = 5;
            k.link = 10002;
        }
        return k;
    }
    void ExpectSameHistories(const Case& k, double generations) {
        FixtureOf(k, 7).write(path);
        setenv("QUILLMAR_ENGINE_SEED", "4242", 1);
        const auto runOnce = [&](bool reference, int32_t threads) {
            SelectReferencePath(reference);
            SetEvaluationThreads(threads);
            const std::string history = dir.file("history-" + std::to_string(reference) + "-" + std::to_string(threads));
            int32_t records = 0;
            EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, generations, 0, 0, 0, 1, 0,
                                   path.c_str(), history.c_str(), nullptr, &records),
                      0);
            return qlmtest::readFile(history);
        };
        const std::string reference = runOnce(true, 1);
        ASSERT_FALSE(reference.empty());
        const int64_t hits = GeneCacheHits();
        for (const EngineWidth width : Widths()) {
            SelectWidth(width);
            for (int32_t threads : {1, 2, 8})
                EXPECT_TRUE(runOnce(false, threads) == reference) << "threads " << threads << ", " << WidthName(width);
        }
        SelectWidth(BestWidth());
        // Error sums and counts keep no rows: the gene cache takes part
        // (the logic runs go 64 records a word without it).
        if (k.category != kCategoryLogic) {
            EXPECT_GT(GeneCacheHits(), hits) << "genes read from the cache";
        }
        SelectGeneCache(false);
        EXPECT_TRUE(runOnce(false, 2) == reference) << "without the gene cache";
        SelectGeneCache(true);
        SelectFusedGenes(true);
        EXPECT_TRUE(runOnce(false, 2) == reference) << "genes fused";
        SelectFusedGenes(false);
        unsetenv("QUILLMAR_ENGINE_SEED");
    }
};

TEST_P(FastRuns, HistoryFilesAreIdenticalOnBothPaths) { ExpectSameHistories(RunCase(), 40.0); }

// Data sets long enough that the best model's row is computed again by all
// the workers, a few blocks each (with a last block in part, and links that
// overflow in some records).
class LongFastRuns : public FastRuns {};

TEST_P(LongFastRuns, HistoryFilesAreIdenticalOnBothPaths) {
    Case k = RunCase();
    k.functions = {0, 1, 2, 3, 7, 76};
    k.link = 2;  // products of genes overflow where the genes do not
    k.inputs = 4;
    k.records = 17 * 512 + 300;
    k.population = 24;
    k.formulaTarget = true;
    ExpectSameHistories(k, 8.0);
}

// Populations large enough that two threads take two groups a work item,
// and single groups at the end of each share.
class LargerFastRuns : public FastRuns {};

TEST_P(LargerFastRuns, HistoryFilesAreIdenticalOnBothPaths) {
    Case k = RunCase();
    k.records = 300;
    k.population = 240;
    ExpectSameHistories(k, 12.0);
}

INSTANTIATE_TEST_SUITE_P(Categories, FastRuns,
                         ::testing::Values(kCategoryRegression, kCategoryClassification, kCategoryTimeSeries,
                                           kCategoryLogic));
INSTANTIATE_TEST_SUITE_P(Categories, LongFastRuns, ::testing::Values(kCategoryRegression, kCategoryClassification));
INSTANTIATE_TEST_SUITE_P(Categories, LargerFastRuns, ::testing::Values(kCategoryRegression, kCategoryClassification));

}  // namespace

// A node names its argument and output slots in 16 bits: a gene whose
// slots could pass that (inputs, genes and nodes together) is not compiled,
// and its run goes the reference path, rather than reading another slot.
TEST(FastProgram, GenesWhoseSlotsWouldNotFitSixteenBitsAreNotCompiled) {
    const int32_t ids[] = {0};  // +
    const int32_t arities[] = {2};
    KarvaCodes codes;
    codes.functionCount = 1;
    codes.terminalCount = 2;
    codes.functionIds = ids;
    codes.arities = arities;
    // + a b: codes 1, then terminals 2 and 3.
    const int32_t chromosome[] = {1, 2, 3};
    std::vector<int32_t> cells(2 * 3, 0);
    LevelTable table;
    table.codes = cells.data();
    table.levelCount = 2;
    table.levelWidth = 3;
    table.rowWidth = 3;
    ASSERT_EQ(DecodeGeneCodes(codes, table, chromosome, 3, 3, 0, nullptr), 3);
    ProgramScratch scratch;
    SizeScratch(scratch, table, 3);
    for (const int32_t capacity : {3, kMaxSlots - 3, kMaxSlots - 2, kMaxSlots + 1000}) {
        SCOPED_TRACE(capacity);
        std::vector<Node> nodes(static_cast<size_t>(capacity));
        int32_t count = 0, result = 0;
        const bool compiled = CompileGene(codes, table, 0, 1, nodes.data(), capacity, count, result, scratch);
        EXPECT_EQ(compiled, 2 + 1 + capacity <= kMaxSlots);
        if (!compiled) continue;
        ASSERT_EQ(count, 1);
        EXPECT_EQ(nodes[0].kernel, Kernel::Add);
        EXPECT_EQ(nodes[0].in[0], 0);
        EXPECT_EQ(nodes[0].in[1], 1);
        EXPECT_EQ(result, 2);  // the gene's output buffer, after the two columns
    }
}

// The wide kernels' loads and stores stay within cache lines: every column
// starts on one whatever the record count, and each holds its records.
TEST(FastProgram, ColumnsStartOnCacheLinesAndHoldTheirRecords) {
    for (const int32_t records : {1, 7, 9, 1000, 1001}) {
        SCOPED_TRACE(records);
        FastShape shape;
        shape.records = records;
        shape.terminals = 3;
        Columns columns;
        SizeColumns(columns, shape);
        std::vector<double> rows(static_cast<size_t>(records) * 4);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<double>(i) + 0.5;
        DataRows data;
        data.data = rows.data();
        data.stride = 4;
        LoadColumnRecords(columns, data, 3, 0, records);
        for (int32_t t = 0; t <= 3; ++t) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(columns.column(t)) % 64, 0u) << "column " << t;
            for (int32_t r = 0; r < records; ++r)
                ASSERT_EQ(columns.column(t)[r], rows[static_cast<size_t>(r) * 4 + static_cast<size_t>(t)]);
        }
    }
}
