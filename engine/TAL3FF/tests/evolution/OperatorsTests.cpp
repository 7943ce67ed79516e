/*
 * Checks the random generator and the genetic operators draw by draw. Most operator tests work out
 * the expected population first, taking the same draws in the same order through Draws, then
 * reseed with the same number, run the operator and compare whole rows. The generator is shared
 * state, so an operator that takes one draw more, one fewer or in another order fails even if its
 * result would be a valid one. The Random tests secure the base for this by comparing the
 * generator and its conversion to whole numbers with plain reference versions.
 */
#include "Operators.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <algorithm>
#include <cmath>

using namespace tal3ff;
using tal3fftest::Draws;
using tal3fftest::loadRun;
using tal3fftest::regressionFixture;

namespace {

using Chromosome = std::vector<int32_t>;

// Populations of 4 chromosomes, head 4, one terminal (tail 5), 2 genes: L = 18.
class Operators : public ::testing::Test {
protected:
    // Tests that need another gene count or population size call load again, which replaces the
    // population and resets the rates and markers.
    void SetUp() override { load(2); }

    void load(int genes, int populationSize = 4) {
        qlm::RunFixture f = regressionFixture(10, populationSize);
        f.set("set_gen#Genes", genes).write(path);
        ASSERT_EQ(loadRun(path), 0);
        RunState& s = runState;
        // With the rates at zero, a test switches on just the operator it examines, and no other
        // one takes draws from the sequence.
        s.mutationRate = s.isRate = s.risRate = s.inversionRate = 0.0;
        s.geneTranspRate = s.onePointRecRate = s.twoPointRecRate = s.geneRecRate = 0.0;
        // Distinct markers: chromosome c, position i holds 100 c + i + 10.
        for (int c = 0; c < population.C; ++c)
            for (int i = 0; i < population.L; ++i) population.chromosome(c)[i] = 100 * c + i + 10;
    }
    // Returns a copy, so a row saved before an operator runs is not affected when the operator
    // changes the population in place.
    Chromosome row(int c) const { return Chromosome(population.chromosome(c), population.chromosome(c) + population.L); }
    // Copies as many codes as v holds without a check, so v must not be longer than L.
    void setRow(int c, const Chromosome& v) { std::copy(v.begin(), v.end(), population.chromosome(c)); }
    std::vector<Chromosome> rows() const {
        std::vector<Chromosome> all;
        for (int c = 0; c < population.C; ++c) all.push_back(row(c));
        return all;
    }

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

// The generator as its definition reads, one state after the other.
struct PlainGenerator {
    uint32_t state;
    int32_t next() {
        // Unsigned arithmetic wraps modulo 2^32, which the sequence relies on. The result is bits
        // 16 to 30 of the state, a value from 0 to 32767.
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu);
    }
};

// The whole number of a draw as the double expression gives it.
int32_t PlainIntOf(int32_t value, int32_t a, int32_t b) {
    // The draw is scaled to the b - a + 1 values of the range: 16384 in 0..3 gives 16384 * 4 /
    // 32768 = 2. Subtracting in double avoids overflow for wide ranges. Truncation goes toward
    // zero, so below zero the values are not equally likely: in -3..4 a draw of 0 gives -3, but a
    // draw of 1 already gives -2.
    return static_cast<int32_t>(std::trunc(static_cast<double>(value) * (static_cast<double>(b) - a + 1.0) / 32768.0 + a));
}

TEST(Random, DrawsComputedAheadAreTheGeneratorsSequence) {
    // Single draws, peeks of every size across the refills, and a new seed
    // in the middle.
    for (const uint32_t seed : {0u, 1u, 4242u, 0xFFFFFFFFu}) {
        SeedRandom(seed);
        PlainGenerator plain{seed};
        for (int32_t i = 0; i < 5000; ++i) {
            // The peek size n cycles through 0 to 8, where 0 stands for a single draw.
            const size_t n = static_cast<size_t>(i % 9);
            if (n == 0) {
                ASSERT_EQ(NextRandom(), plain.next()) << seed << ", draw " << i;
                continue;
            }
            const uint16_t* d = PeekRandom(n);
            // Consumes between 1 and n of the peeked values; i = 12 peeks 3 and uses 1. The values
            // left over must come back in the next round, which shows that peeking itself does not
            // advance the sequence.
            const size_t used = 1 + static_cast<size_t>(i) % n;
            for (size_t k = 0; k < used; ++k) ASSERT_EQ(d[k], plain.next()) << seed << ", draw " << i << "+" << k;
            DrawPeeked(used);
        }
    }
    SeedRandom(77);
    PlainGenerator plain{77};
    // The divisor is 32767, not 32768, so both ends can be reached: a draw of 0 gives -1.5 and
    // 32767 gives 2.0.
    for (int32_t i = 0; i < 700; ++i) ASSERT_EQ(RandomReal(-1.5, 2.0), -1.5 + 3.5 * static_cast<double>(plain.next()) / 32767.0);
}

TEST(Random, WholeNumbersAreTheTruncationsOfTheDoubleExpression) {
    // Bounds with a >= 0 (computed without doubles) and the others.
    const std::pair<int32_t, int32_t> bounds[] = {{0, 0},     {0, 1},         {1, 2},      {0, 499},
                                                  {5, 5},     {13, 20},       {0, 32767},  {0, 32768},
                                                  {7, 100000}, {0, 2147483646}, {1000, 2147483647},
                                                  {-3, 4},    {-100, -90},    {4, 3},      {0, -1}};
    // All 32768 possible draws are tried for each range. The last two ranges are empty, with b - a
    // + 1 = 0, and yield a for every draw; IS transposition relies on this.
    for (const auto& [a, b] : bounds)
        for (int32_t v = 0; v < 32768; ++v) ASSERT_EQ(IntOfRandom(v, a, b), PlainIntOf(v, a, b)) << a << ".." << b << ", " << v;
}

TEST(Random, TheFirstValueReachingABoundIsWhereDrawsReachIt) {
    for (const int32_t n : {1, 2, 3, 7, 21, 63, 500, 32768, 40000}) {
        for (const int32_t x : {0, 1, n / 3, n / 2, n - 1, n}) {
            // A linear scan serves as the reference. For n = 2 and x = 1 it stops at 16384. If no
            // draw reaches x, as for x = n, it stops at 32768, one past the largest draw, and the
            // function must return that too.
            int32_t first = 0;
            while (first < 32768 && IntOfRandom(first, 0, n - 1) < x) ++first;
            EXPECT_EQ(FirstRandomReaching(n, x), first) << n << ", " << x;
        }
    }
}

TEST_F(Operators, RateZeroDrawsNothingAndChangesNothing) {
    auto before = rows();
    population.fitnesses = {1, 2, 3, 4};
    runState.averageFitness = 2.5;
    SeedRandom(9);
    // Remembers the first value after the seed. If it is still the next one after all eight
    // operators have run, none of them took a draw.
    int32_t first = NextRandom();
    SeedRandom(9);
    RisTransposition();
    IsTransposition();
    InversionOperator();
    MutationOperator();
    GeneTransposition();
    OnePointRecombination();
    TwoPointRecombination();
    GeneRecombination();
    EXPECT_EQ(NextRandom(), first);
    EXPECT_EQ(rows(), before);
}

TEST_F(Operators, RateOneTakesChromosomesInIndexOrderWithoutDraws) {
    SeedRandom(3);
    int32_t first = NextRandom();
    SeedRandom(3);
    // At rate 1 nothing is left to chance, so the sequence must stay untouched; several tests
    // below count on this when they predict draws.
    EXPECT_EQ(ChooseChromosomes(3, 1.0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(NextRandom(), first);
    EXPECT_TRUE(ChooseChromosomes(0, 0.5).empty());
}

TEST_F(Operators, DistinctChromosomesRedrawRepeats) {
    Draws d(11);
    std::vector<int32_t> expected{d.next(0, 3)};
    // A repeated index costs a draw but adds nothing. Choosing 4 of 4 forces the loop to run until
    // each index has turned up, which makes repeats likely.
    while (expected.size() < 4) {
        int32_t c = d.next(0, 3);
        if (std::find(expected.begin(), expected.end(), c) == expected.end()) expected.push_back(c);
    }
    SeedRandom(11);
    std::vector<int32_t> chosen = ChooseChromosomes(4, 0.99);
    EXPECT_EQ(chosen, expected);
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(Operators, RouletteGivesSlicesByFitness) {
    // Bounds 0, 10, 40, 40: chromosome 0 and 3 cannot be drawn.
    population.fitnesses = {0.0, 1.0, 3.0, 0.0};
    // Each slice is 10 * 4 * fitness / (4 * average) wide, so a fitness of 1 gets 10 units and a
    // fitness of 3 gets 30.
    runState.averageFitness = 1.0;
    auto before = rows();
    Draws d(21);
    std::vector<Chromosome> expected;
    // Parents are read from the snapshot, because selection must copy from the old population even
    // after some rows have been replaced.
    for (int j = 0; j < 4; ++j) expected.push_back(before[d.next(1, 40) <= 10 ? 1 : 2]);
    SeedRandom(21);
    RouletteSelection();
    EXPECT_EQ(rows(), expected);
}

// Every spin lands in the slice std::lower_bound finds over the wheel's
// bounds, on wheels of every size up to a few hundred slices, with runs of
// empty slices (equal bounds) at the start, inside and at the end, and on a
// wheel out of order (a negative fitness), where the library's search decides.
TEST_F(Operators, RouletteLandsWhereTheLibrarysSearchDoes) {
    struct Wheel {
        int32_t size;
        std::vector<double> pattern;  // repeated over the population
    };
    const std::vector<Wheel> wheels = {
        {1, {2.0}},           {2, {0.0, 5.0}},           {3, {5.0, 0.0, 0.0}}, {7, {0.0, 0.0, 1.0, 3.0}},
        {64, {1.0, 0.0, 2.5}}, {257, {0.0, 0.0, 0.0, 9.0}}, {500, {0.5, 7.0}},    {31, {4.0, -3.0, 1.0}},
    };
    for (const Wheel& w : wheels) {
        load(1, w.size);
        std::vector<double> fitnesses;
        for (int32_t c = 0; c < w.size; ++c) fitnesses.push_back(w.pattern[static_cast<size_t>(c) % w.pattern.size()]);
        double sum = 0.0;
        for (double f : fitnesses) sum += f;
        population.fitnesses = fitnesses;
        runState.averageFitness = sum / w.size;
        std::vector<int32_t> bounds;
        int32_t bound = 0;
        for (double f : fitnesses) {
            // The running bound is truncated at every step, not once at the end. With 500 slices
            // of 0.5 and 7 the widths are 1.33 and 18.67, so the bounds run 1, 19, 20, 38 and end
            // at 4750 rather than 5000. The spins therefore go up to the last bound. With the
            // pattern 4, -3, 1 over 31 slices the bounds begin 51, 12, 24, which are out of order.
            bound = static_cast<int32_t>(std::trunc(
                static_cast<double>(bound) + 10.0 * w.size * f / (static_cast<double>(w.size) * runState.averageFitness)));
            bounds.push_back(bound);
        }
        const auto before = rows();
        Draws d(77);
        std::vector<Chromosome> expected;
        for (int32_t j = 0; j < w.size; ++j) {
            const auto at = std::lower_bound(bounds.begin(), bounds.end(), d.next(1, bound)) - bounds.begin();
            // A search that ends past the last slice falls back to that slice, which keeps the
            // index inside the population.
            expected.push_back(before[static_cast<size_t>(at == w.size ? w.size - 1 : at)]);
        }
        SeedRandom(77);
        RouletteSelection();
        EXPECT_EQ(rows(), expected) << w.size << " slices";
    }
}

TEST_F(Operators, RouletteWithAverageFitnessZeroKeepsThePopulationAndDrawsNothing) {
    population.fitnesses = {0.0, 0.0, 0.0, 0.0};
    // The slice width divides by this average, so zero has to be handled before any spin.
    runState.averageFitness = 0.0;
    auto before = rows();
    SeedRandom(4);
    int32_t first = NextRandom();
    SeedRandom(4);
    RouletteSelection();
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(NextRandom(), first);
}

TEST_F(Operators, OnePointRecombinationSwapsTheTails) {
    runState.onePointRecRate = 1.0;  // one pair of four: chromosomes 0 and 1
    Chromosome a = row(0), b = row(1);
    // At rate 1 the pair costs no draws, so the cut point is the first one. The range 1..17 of 18
    // positions leaves at least one code on each side.
    int32_t x = Draws(5).next(1, 17);
    SeedRandom(5);
    OnePointRecombination();
    Chromosome ea(a.begin(), a.begin() + x), eb(b.begin(), b.begin() + x);
    ea.insert(ea.end(), b.begin() + x, b.end());
    eb.insert(eb.end(), a.begin() + x, a.end());
    EXPECT_EQ(row(0), ea);
    EXPECT_EQ(row(1), eb);
    EXPECT_EQ(row(2)[0], 210) << "the other pair is not chosen at rate 1 with C div 2 pairs";
}

TEST_F(Operators, TwoPointRecombinationSwapsTheMiddle) {
    runState.twoPointRecRate = 0.5;  // trunc(0.5 * 2) = 1 pair, drawn
    auto before = rows();
    Draws d(8);
    int32_t first = d.next(0, 3), second;
    // The partner is redrawn until it differs from the first; each failed try uses up a draw and
    // has to be repeated here as well.
    do second = d.next(0, 3);
    while (second == first);
    int32_t x, y;
    // On a tie both points are drawn again, not just the second one.
    do {
        x = d.next(1, 17);
        y = d.next(1, 17);
    } while (x == y);
    int32_t lo = std::min(x, y), hi = std::max(x, y);
    SeedRandom(8);
    TwoPointRecombination();
    Chromosome ea = before[first], eb = before[second];
    // The stretch includes lo and excludes hi. As both lie in 1..17, positions 0 and 17 stay where
    // they are.
    std::swap_ranges(ea.begin() + lo, ea.begin() + hi, eb.begin() + lo);
    EXPECT_EQ(row(first), ea);
    EXPECT_EQ(row(second), eb);
}

TEST_F(Operators, GeneRecombinationExchangesOneGene) {
    runState.geneRecRate = 1.0;
    Chromosome a = row(0), b = row(1);
    int32_t g = Draws(6).next(0, 1);
    SeedRandom(6);
    GeneRecombination();
    // A gene is 9 codes long, head 4 plus tail 5, so gene g starts at g * 9 and is swapped whole.
    std::swap_ranges(a.begin() + g * 9, a.begin() + g * 9 + 9, b.begin() + g * 9);
    EXPECT_EQ(row(0), a);
    EXPECT_EQ(row(1), b);
}

TEST_F(Operators, GeneTranspositionMovesAGeneToTheFront) {
    load(3);
    runState.geneTranspRate = 1.0;  // all four
    auto before = rows();
    Draws d(14);
    std::vector<int32_t> genes;
    // Gene 0 is left out of the range, as moving it to the front would change nothing.
    for (int c = 0; c < 4; ++c) genes.push_back(d.next(1, 2));
    SeedRandom(14);
    GeneTransposition();
    for (int c = 0; c < 4; ++c) {
        const Chromosome& old = before[c];
        // The chosen gene comes first and the others follow in their old order, without the chosen
        // one, so the length stays 27. Choosing gene 2 gives the order 2, 0, 1.
        Chromosome e(old.begin() + genes[c] * 9, old.begin() + genes[c] * 9 + 9);
        for (int g = 0; g < 3; ++g)
            if (g != genes[c]) e.insert(e.end(), old.begin() + g * 9, old.begin() + g * 9 + 9);
        EXPECT_EQ(row(c), e) << c;
    }
}

TEST_F(Operators, MutationPutsHeadSymbolsInHeadsAndTerminalsInTails) {
    runState.mutationRate = 3.0 / 72.0;  // trunc(r * 4 * 18) = 3 point mutations
    auto expected = rows();
    Draws d(31);
    for (int m = 0; m < 3; ++m) {
        int32_t c = d.next(0, 3), g = d.next(0, 1), p = d.next(0, 8);
        // Codes 1 to 4 are functions and 5 is the one terminal. A tail can get nothing but 5, yet
        // the draw is still taken, and leaving it out would shift the later mutations.
        int32_t v = p < 4 ? d.next(1, 5) : d.next(5, 5);
        expected[c][g * 9 + p] = v;
    }
    // The value that follows the last predicted draw. Meeting it again after the operator has run
    // proves that the number of draws matches exactly.
    int32_t after = NextRandom();
    SeedRandom(31);
    MutationOperator();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(NextRandom(), after);
}

TEST_F(Operators, MutationDrawsHalfFunctionsHalfTerminalsWhereTerminalsOutnumberFunctions) {
    // Four functions and nine terminals: a head code is a kind, then a
    // function or a terminal; a tail code one terminal.
    RunState& s = runState;
    s.terminalCount = 9;
    s.mutationRate = 40.0 / 72.0;  // 40 point mutations
    const int32_t FU = s.functionCount + s.udfCount, N = 9;
    ASSERT_EQ(FU, 4);
    auto expected = rows();
    Draws d(123);
    int32_t heads = 0;
    for (int m = 0; m < 40; ++m) {
        const int32_t c = d.next(0, 3), g = d.next(0, 1), p = d.next(0, 8);
        int32_t v;
        if (p < 4) {
            ++heads;
            // This value is replaced on the next line, but its draw counts: the operator consumes
            // it too, so a head position costs three draws after its place is chosen and a tail
            // position one.
            v = d.next(1, FU + N);
            // The extra draw for the kind gives functions an even chance; a single draw over 1..13
            // would give them 4 in 13.
            v = d.next(1, 2) == 1 ? d.next(1, FU) : d.next(FU + 1, FU + N);
        } else {
            v = d.next(FU + 1, FU + N);
        }
        expected[static_cast<size_t>(c)][static_cast<size_t>(g * 9 + p)] = v;
    }
    // Guards the test itself: the seed must yield a fair number of both head and tail positions,
    // or one branch would go almost untested.
    EXPECT_GT(heads, 5);
    EXPECT_LT(heads, 35);
    const int32_t after = NextRandom();
    SeedRandom(123);
    MutationOperator();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(NextRandom(), after);
}

TEST_F(Operators, InversionReversesAStretchOfAHead) {
    runState.inversionRate = 0.25;  // one chromosome, drawn
    auto expected = rows();
    Draws d(17);
    int32_t c = d.next(0, 3), g = d.next(0, 1), a, b;
    do {
        a = d.next(g * 9, g * 9 + 3);
        b = d.next(g * 9, g * 9 + 3);
    } while (a == b);
    // Both ends belong to the stretch, hence the + 1 for the half-open range. With a = 9 and b =
    // 11, positions 9, 10 and 11 become 11, 10, 9. The draws stay within one head, so functions
    // cannot slip into a tail.
    std::reverse(expected[c].begin() + std::min(a, b), expected[c].begin() + std::max(a, b) + 1);
    SeedRandom(17);
    InversionOperator();
    EXPECT_EQ(rows(), expected);
}

TEST_F(Operators, IsTranspositionInsertsASequenceAfterTheRoot) {
    runState.isRate = 1.0;
    auto before = rows();
    Draws d(23);
    std::vector<Chromosome> expected = before;
    for (int c = 0; c < 4; ++c) {
        int32_t g = d.next(0, 1), len = d.next(1, 3), s = d.next(0, 18 - len - 1);
        // The target starts at g * 9 + 1, which keeps the root in place. For length 3 the range is
        // empty and gives its lower bound, so the sequence fills the head right after the root.
        int32_t t = d.next(g * 9 + 1, g * 9 + 4 - len - 1);
        Chromosome e = before[c];
        Chromosome head(before[c].begin() + g * 9, before[c].begin() + g * 9 + 4);
        // Taken from the old row, since the sequence may overlap the head that is being rewritten.
        Chromosome seq(before[c].begin() + s, before[c].begin() + s + len);
        // New head: positions up to t, the sequence, then the old head from t, cut to 4.
        Chromosome newHead(head.begin(), head.begin() + (t - g * 9));
        newHead.insert(newHead.end(), seq.begin(), seq.end());
        newHead.insert(newHead.end(), head.begin() + (t - g * 9), head.end());
        // Codes pushed beyond the head are lost and the tail is untouched. With length 2 and t =
        // 1, a head h0 h1 h2 h3 becomes h0 s0 s1 h1.
        newHead.resize(4);
        std::copy(newHead.begin(), newHead.end(), e.begin() + g * 9);
        expected[c] = e;
    }
    SeedRandom(23);
    IsTransposition();
    EXPECT_EQ(rows(), expected);
}

TEST_F(Operators, RisTranspositionStartsTheHeadWithAFunctionSequence) {
    // Gene 0: d0 d0 * d0 | tail; gene 1: all terminals.
    Chromosome c0(18, 5);
    c0[2] = 3;
    setRow(0, c0);
    Chromosome terminals(18, 5);
    for (int c = 1; c < 4; ++c) setRow(c, terminals);
    runState.risRate = 1.0;
    Draws d(2);
    std::vector<Chromosome> expected = rows();
    // Chromosome 0 changes only when gene 0 is drawn and the scan reaches the function.
    int32_t g = d.next(0, 1), s = d.next(g * 9 + 1, g * 9 + 3);
    // The scan runs forward from s, so it finds the function at position 2 from a start of 1 or 2,
    // but not from 3. The end of the sequence is drawn just in the case of a find.
    if (g == 0 && s <= 2) {
        int32_t e = d.next(2, 3);
        // The old head 5 5 3 5 becomes 3 5 5 3 if the sequence ends at position 2, and 3 5 5 5 if
        // it ends at 3.
        Chromosome head = {3};
        if (e == 3) head.push_back(5);
        for (int i = 0; head.size() < 4; ++i) head.push_back(c0[static_cast<size_t>(i)]);
        std::copy(head.begin(), head.end(), expected[0].begin());
    }
    SeedRandom(2);
    RisTransposition();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(rows()[1], terminals) << "a head of terminals only stays";
}

TEST_F(Operators, AfterTheTenStepsSlotZeroHoldsTheSavedBest) {
    RunState& s = runState;
    s.mutationRate = 0.5;
    s.isRate = s.risRate = s.inversionRate = s.geneTranspRate = 1.0;
    s.onePointRecRate = s.twoPointRecRate = s.geneRecRate = 1.0;
    population.fitnesses = {1.0, 5.0, 1.0, 1.0};
    s.averageFitness = 2.0;
    Chromosome best = row(1);
    // The best row must be saved before breeding, since selection and the other operators
    // overwrite the rows, slot 0 included.
    SaveBestChromosome(1);
    SeedRandom(99);
    BreedNextGeneration();
    EXPECT_EQ(row(0), best);
}

TEST_F(Operators, RecombinationsNeedTwoChromosomes) {
    // With a single chromosome a search for a different partner could not end, so the operators
    // have to return before they draw.
    load(2, 1);
    runState.onePointRecRate = runState.twoPointRecRate = runState.geneRecRate = 1.0;
    auto before = rows();
    SeedRandom(1);
    OnePointRecombination();
    TwoPointRecombination();
    GeneRecombination();
    EXPECT_EQ(rows(), before);
    // The first value after seed 1: (214013 + 2531011) >> 16 = 41, so no draw was taken.
    EXPECT_EQ(NextRandom(), 41);
}

}  // namespace
