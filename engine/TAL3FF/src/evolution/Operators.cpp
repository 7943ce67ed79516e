#include "Operators.h"

#include "Population.h"
#include "Random.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace tal3ff {

namespace {

// The conversion truncates as std::trunc does (and gives what the library
// call and then the conversion give on any value), without the library call
// the baseline instruction set needs.
int32_t trunc32(double v) { return static_cast<int32_t>(v); }

// Count of chromosomes (trunc(r * C)).
int32_t chromosomeCount(double rate) { return trunc32(rate * static_cast<double>(runState.populationSize)); }
// Count of pairs (trunc(r * (C div 2))).
int32_t pairCount(double rate) { return trunc32(rate * static_cast<double>(runState.populationSize / 2)); }

}  // namespace

void SaveBestChromosome(int32_t index) {
    const int32_t* from = population.chromosome(index);
    std::copy(from, from + population.L, population.bestChromosome.begin());
    if constexpr (kRandomConstants) {
        const double* constants = population.constantsOf(index);
        std::copy(constants, constants + population.constantsPerChromosome(), population.bestConstants.begin());
    }
}

void RestoreBestChromosome() {
    std::copy(population.bestChromosome.begin(), population.bestChromosome.end(), population.chromosome(0));
    if constexpr (kRandomConstants)
        std::copy(population.bestConstants.begin(), population.bestConstants.end(), population.constantsOf(0));
}

std::vector<int32_t> ChooseChromosomes(int32_t k, double rate) {
    std::vector<int32_t> chosen;
    if (k <= 0) return chosen;
    const int32_t C = runState.populationSize;
    chosen.reserve(static_cast<size_t>(k));
    if (rate == 1.0) {
        for (int32_t i = 0; i < k; ++i) chosen.push_back(i);
        return chosen;
    }
    // The same draws as looking each one up among those chosen so far.
    std::vector<uint8_t> taken(static_cast<size_t>(C), 0);
    const int32_t first = RandomInt(0, C - 1);
    chosen.push_back(first);
    taken[static_cast<size_t>(first)] = 1;
    while (static_cast<int32_t>(chosen.size()) < k) {
        int32_t c;
        do {
            c = RandomInt(0, C - 1);
        } while (taken[static_cast<size_t>(c)] != 0);
        taken[static_cast<size_t>(c)] = 1;
        chosen.push_back(c);
    }
    return chosen;
}

void RouletteSelection() {
    const RunState& s = runState;
    Population& p = population;
    const int32_t C = s.populationSize;
    const double average = s.averageFitness;
    // Every chromosome of fitness 0: no wheel can be built; keep the population.
    if (!(average > 0.0)) return;
    std::vector<int32_t> bounds(static_cast<size_t>(C));
    int32_t bound = 0;
    for (int32_t i = 0; i < C; ++i) {
        double slice = 10.0 * static_cast<double>(C) * p.fitnesses[static_cast<size_t>(i)] /
                       (static_cast<double>(C) * average);
        bound = trunc32(static_cast<double>(bound) + slice);
        bounds[static_cast<size_t>(i)] = bound;
    }
    const int32_t total = bound;
    std::vector<int32_t> spins(static_cast<size_t>(C));
    for (int32_t j = 0; j < C; ++j) spins[static_cast<size_t>(j)] = RandomInt(1, total);
    std::vector<int32_t> selected(static_cast<size_t>(C));
    // The slice a spin lands in: the first bound not below it. The wheel's
    // bounds never decrease (fitnesses are not negative), and then a search
    // without branches finds what std::lower_bound does without a
    // mispredicted jump at every step; a wheel out of order takes the
    // library's own search, whose probes decide there.
    const bool ordered = C > 0 && std::is_sorted(bounds.begin(), bounds.end());
    // The wheel's bounds add up to about 10 C: a table of the slice of
    // every spin from 1 to the total then answers each spin with one load.
    const bool tabled = ordered && total >= 1 && total <= 16 * C + 16;
    std::vector<int32_t>& slices = p.wheelSlices;
    if (tabled) {
        slices.resize(static_cast<size_t>(total));
        int32_t v = 1;
        for (int32_t i = 0; i < C; ++i)
            for (const int32_t last = bounds[static_cast<size_t>(i)]; v <= last; ++v) slices[static_cast<size_t>(v - 1)] = i;
    }
    for (int32_t j = 0; j < C; ++j) {
        const int32_t spin = spins[static_cast<size_t>(j)];
        size_t at;
        if (tabled) {
            // Every spin lies in 1 .. total.
            at = static_cast<size_t>(slices[static_cast<size_t>(spin - 1)]);
        } else if (ordered) {
            const int32_t* base = bounds.data();
            for (size_t n = static_cast<size_t>(C); n > 1;) {
                const size_t half = n / 2;
                base += static_cast<size_t>(base[half] < spin) * half;
                n -= half;
            }
            at = static_cast<size_t>(base - bounds.data()) + static_cast<size_t>(*base < spin);
        } else {
            at = static_cast<size_t>(std::lower_bound(bounds.begin(), bounds.end(), spin) - bounds.begin());
        }
        selected[static_cast<size_t>(j)] = at == static_cast<size_t>(C) ? C - 1 : static_cast<int32_t>(at);
    }
    // The copies go to the buffer the last selection left behind (sized once
    // a run, every code written over).
    std::vector<int32_t>& copies = p.selectionCopies;
    copies.resize(p.chromosomes.size());
    const size_t L = static_cast<size_t>(p.L);
    for (int32_t j = 0; j < C; ++j)
        std::memcpy(copies.data() + static_cast<size_t>(j) * L, p.chromosome(selected[static_cast<size_t>(j)]),
                    L * sizeof(int32_t));
    p.chromosomes.swap(copies);
    if constexpr (kRandomConstants) {
        // Every new chromosome carries the constants of the one it copies.
        const size_t K = p.constantsPerChromosome();
        std::vector<double> constants(p.constants.size());
        for (int32_t j = 0; j < C; ++j)
            std::copy(p.constantsOf(selected[static_cast<size_t>(j)]), p.constantsOf(selected[static_cast<size_t>(j)]) + K,
                      constants.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(j) * K));
        p.constants.swap(constants);
    }
}

void RisTransposition() {
    const RunState& s = runState;
    const int32_t H = s.head, W = s.geneLength, G = s.genes;
    if (s.risRate == 0.0) return;
    const int32_t n = chromosomeCount(s.risRate);
    if (n <= 0 || H < 2) return;
    std::vector<int32_t> head(static_cast<size_t>(H));
    for (int32_t c : ChooseChromosomes(n, s.risRate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(0, G - 1);
        const int32_t start = RandomInt(g * W + 1, g * W + H - 1);
        int32_t q = -1;
        for (int32_t i = start; i <= g * W + H; ++i) {
            if (s.isFunctionCode(chr[i])) {
                q = i;
                break;
            }
        }
        if (q < 0) continue;
        const int32_t e = RandomInt(q, g * W + H - 1);
        int32_t k = 0;
        for (int32_t i = q; i <= e && k < H; ++i) head[static_cast<size_t>(k++)] = chr[i];
        for (int32_t i = 0; k < H; ++i) head[static_cast<size_t>(k++)] = chr[g * W + i];
        std::copy(head.begin(), head.end(), chr + g * W);
    }
}

void IsTransposition() {
    const RunState& s = runState;
    const int32_t H = s.head, W = s.geneLength, G = s.genes, L = s.chromosomeLength;
    if (s.isRate == 0.0) return;
    const int32_t n = chromosomeCount(s.isRate);
    if (n <= 0 || H < 2) return;
    std::vector<int32_t> copy(static_cast<size_t>(L));
    for (int32_t c : ChooseChromosomes(n, s.isRate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(0, G - 1);
        const int32_t len = RandomInt(1, H - 1);
        // With random constants the transposon comes from the gene's own
        // head and tail.
        const int32_t start = kRandomConstants ? RandomInt(g * W, g * W + s.expressedLength() - len - 1)
                                               : RandomInt(0, L - len - 1);
        const int32_t t = RandomInt(g * W + 1, g * W + H - len - 1);
        std::copy(chr, chr + L, copy.begin());
        const int32_t headEnd = g * W + H;  // first position after the head
        int32_t k = t;
        for (int32_t i = 0; i < len && k < headEnd; ++i) chr[k++] = copy[static_cast<size_t>(start + i)];
        for (int32_t i = t; k < headEnd; ++i) chr[k++] = copy[static_cast<size_t>(i)];
    }
}

void InversionOperator() {
    const RunState& s = runState;
    const int32_t H = s.head, W = s.geneLength, G = s.genes;
    if (s.inversionRate == 0.0) return;
    const int32_t n = chromosomeCount(s.inversionRate);
    if (n <= 0 || H < 2) return;
    for (int32_t c : ChooseChromosomes(n, s.inversionRate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(0, G - 1);
        int32_t a, b;
        do {
            a = RandomInt(g * W, g * W + H - 1);
            b = RandomInt(g * W, g * W + H - 1);
        } while (a == b);
        std::reverse(chr + std::min(a, b), chr + std::max(a, b) + 1);
    }
}

void MutationOperator() {
    const RunState& s = runState;
    if (s.mutationRate == 0.0) return;
    // With random constants the Dc has operators of its own.
    const int32_t n = kRandomConstants ? trunc32(s.mutationRate * static_cast<double>(s.expressedLength()) *
                                                 static_cast<double>(s.genes) * static_cast<double>(s.populationSize))
                                       : trunc32(s.mutationRate * static_cast<double>(s.populationSize) *
                                                 static_cast<double>(s.chromosomeLength));
    const int32_t FU = s.functionCount + s.udfCount, N = s.terminalCount;
    if constexpr (kRandomConstants) {
        for (int32_t m = 0; m < n; ++m) {
            const int32_t c = RandomInt(0, s.populationSize - 1);
            const int32_t g = RandomInt(0, s.genes - 1);
            const int32_t p = RandomInt(0, s.expressedLength() - 1);
            const int32_t v = p < s.head ? DrawHeadSymbol() : DrawTailSymbol();
            population.chromosome(c)[g * s.geneLength + p] = v;
        }
    } else {
        // Every outcome computed from the next draws, then as many drawn as
        // the position took: whether a position is in the head is a coin
        // toss, which a branch would mispredict at every other mutation.
        const int32_t C = s.populationSize, G = s.genes, E = s.expressedLength(), H = s.head, W = s.geneLength;
        int32_t* chromosomes = population.chromosomes.data();
        const size_t L = static_cast<size_t>(population.L);
        const bool halves = HeadCodeHalves(FU, N);
        const int32_t tailFrom = FirstRandomReaching(E, H);
        for (int32_t m = 0; m < n; ++m) {
            const uint16_t* d = PeekRandom(3 + kHeadCodeDraws);
            const int32_t c = IntOfRandom(d[0], 0, C - 1);
            const int32_t g = IntOfRandom(d[1], 0, G - 1);
            const int32_t p = IntOfRandom(d[2], 0, E - 1);
            size_t headDraws = 0;
            const int32_t head = HeadCodeOfDraws(d + 3, FU, N, halves, headDraws);
            const int32_t tail = IntOfRandom(d[3], FU + 1, FU + N);
            // p < H, known from the value itself: the next mutation's draws
            // wait for this comparison alone.
            const bool inHead = d[2] < tailFrom;
            // Selected by arithmetic: compilers turn a conditional into the
            // branch this avoids.
            const int32_t headMask = -static_cast<int32_t>(inHead);
            DrawPeeked(4 + (static_cast<size_t>(inHead) * (headDraws - 1)));
            chromosomes[static_cast<size_t>(c) * L + static_cast<size_t>(g * W + p)] = tail ^ ((head ^ tail) & headMask);
        }
    }
}

void GeneTransposition() {
    const RunState& s = runState;
    const int32_t W = s.geneLength, G = s.genes;
    if (s.geneTranspRate == 0.0) return;
    const int32_t n = chromosomeCount(s.geneTranspRate);
    if (n <= 0 || G < 2) return;
    for (int32_t c : ChooseChromosomes(n, s.geneTranspRate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(1, G - 1);
        // Gene g to the front: a rotation of genes 0..g.
        std::rotate(chr, chr + g * W, chr + (g + 1) * W);
        if constexpr (kRandomConstants) {
            // The constants move with their genes.
            double* constants = population.constantsOf(c);
            const int32_t K = population.K;
            std::rotate(constants, constants + g * K, constants + (g + 1) * K);
        }
    }
}

namespace {

template <typename Exchange>
void recombine(double rate, Exchange exchange) {
    if (rate == 0.0) return;
    const int32_t pairs = pairCount(rate);
    if (pairs <= 0) return;
    std::vector<int32_t> chosen = ChooseChromosomes(2 * pairs, rate);
    for (size_t i = 0; i + 1 < chosen.size(); i += 2) exchange(chosen[i], chosen[i + 1]);
}

}  // namespace

void OnePointRecombination() {
    const int32_t L = runState.chromosomeLength;
    recombine(runState.onePointRecRate, [L](int32_t i, int32_t j) {
        int32_t* a = population.chromosome(i);
        int32_t* b = population.chromosome(j);
        const int32_t x = RandomInt(1, L - 1);
        std::swap_ranges(a + x, a + L, b + x);
    });
}

void TwoPointRecombination() {
    const int32_t L = runState.chromosomeLength;
    // Two distinct cut points need at least three positions.
    if (L < 3) return;
    recombine(runState.twoPointRecRate, [L](int32_t i, int32_t j) {
        int32_t* a = population.chromosome(i);
        int32_t* b = population.chromosome(j);
        int32_t x, y;
        do {
            x = RandomInt(1, L - 1);
            y = RandomInt(1, L - 1);
        } while (x == y);
        std::swap_ranges(a + std::min(x, y), a + std::max(x, y), b + std::min(x, y));
    });
}

void GeneRecombination() {
    const int32_t W = runState.geneLength, G = runState.genes;
    if (G < 2) return;
    recombine(runState.geneRecRate, [W, G](int32_t i, int32_t j) {
        int32_t* a = population.chromosome(i);
        int32_t* b = population.chromosome(j);
        const int32_t g = RandomInt(0, G - 1);
        std::swap_ranges(a + g * W, a + (g + 1) * W, b + g * W);
        if constexpr (kRandomConstants) {
            // The gene's constants go with it.
            const int32_t K = population.K;
            double* x = population.constantsOf(i);
            std::swap_ranges(x + g * K, x + (g + 1) * K, population.constantsOf(j) + g * K);
        }
    });
}

void DcMutation() {
    const RunState& s = runState;
    const double rate = s.constants.dcMutationRate;
    if (!kRandomConstants || rate == 0.0) return;
    const int32_t H = s.head, T = s.tail, W = s.geneLength;
    const int32_t n = trunc32(rate * static_cast<double>(T) * static_cast<double>(s.genes) *
                              static_cast<double>(s.populationSize));
    const int32_t first = s.firstConstantCode(), last = first + s.constants.perGene - 1;
    for (int32_t m = 0; m < n; ++m) {
        const int32_t c = RandomInt(0, s.populationSize - 1);
        const int32_t g = RandomInt(0, s.genes - 1);
        const int32_t p = RandomInt(H + T, H + 2 * T - 1);
        population.chromosome(c)[g * W + p] = RandomInt(first, last);
    }
}

void RandomConstantMutation() {
    const RunState& s = runState;
    const double rate = s.constants.mutationRate;
    const int32_t K = population.K;
    if (!kRandomConstants || rate == 0.0 || K <= 0) return;
    const int32_t n = trunc32(rate * static_cast<double>(K) * static_cast<double>(s.genes) *
                              static_cast<double>(s.populationSize));
    if (n <= 0) return;
    const std::vector<double> pool = DrawConstantPool(n);
    for (int32_t m = 0; m < n; ++m) {
        const int32_t c = RandomInt(0, s.populationSize - 1);
        const int32_t g = RandomInt(0, s.genes - 1);
        const int32_t k = RandomInt(0, K - 1);
        population.constantsOf(c)[g * K + k] = pool[static_cast<size_t>(RandomInt(0, n - 1))];
    }
}

void DcInversion() {
    const RunState& s = runState;
    const double rate = s.constants.dcInversionRate;
    const int32_t T = s.tail, W = s.geneLength;
    if (!kRandomConstants || rate == 0.0 || T < 2) return;
    const int32_t n = chromosomeCount(rate);
    if (n <= 0) return;
    for (int32_t c : ChooseChromosomes(n, rate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(0, s.genes - 1);
        const int32_t d0 = g * W + s.head + T, d1 = d0 + T - 1;
        int32_t a, b;
        do {
            a = RandomInt(d0, d1);
            b = RandomInt(d0, d1);
        } while (a == b);
        std::reverse(chr + std::min(a, b), chr + std::max(a, b) + 1);
    }
}

void DcTransposition() {
    const RunState& s = runState;
    const double rate = s.constants.dcTranspRate;
    const int32_t T = s.tail, W = s.geneLength;
    if (!kRandomConstants || rate == 0.0 || T < 2) return;
    const int32_t n = chromosomeCount(rate);
    if (n <= 0) return;
    std::vector<int32_t> before(static_cast<size_t>(T));
    for (int32_t c : ChooseChromosomes(n, rate)) {
        int32_t* chr = population.chromosome(c);
        const int32_t g = RandomInt(0, s.genes - 1);
        const int32_t d0 = g * W + s.head + T, d1 = d0 + T - 1;
        const int32_t len = RandomInt(1, T - 1);
        const int32_t from = RandomInt(d0, d1 - len);
        const int32_t to = RandomInt(d0 + len, d1);
        std::copy(chr + d0, chr + d0 + T, before.begin());
        const auto old = [&](int32_t position) { return before[static_cast<size_t>(position - d0)]; };
        // The transposon ends at `to`; what stood after the first len
        // elements up to `to` moves to the front; the rest stays.
        for (int32_t i = 0; i < len; ++i) chr[to - len + 1 + i] = old(from + i);
        for (int32_t i = d0; i <= to - len; ++i) chr[i] = old(i + len);
    }
}

namespace {

// One breeding step: a work array that cannot be allocated skips the step
// with its message; the population is left as the step found it and the
// run goes on.
bool step(void (*operation)(), const char* workArray) {
    try {
        operation();
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("Error! No memory for %s!!\n", workArray);
        std::fflush(stdout);
        return false;
    }
}

}  // namespace

int32_t BreedNextGeneration() {
    bool ok = step(RouletteSelection, kRandomConstants ? "valoresRandConstSorteadas" : "pFatiaRoleta");
    ok = step(RisTransposition, "pCromossomaPosMod") && ok;
    ok = step(IsTransposition, "pCromossomaPosMod") && ok;
    ok = step(InversionOperator, "pCromossomaPosMod") && ok;
    ok = step(MutationOperator, "pCromossomaPosMod") && ok;
    ok = step(GeneTransposition, kRandomConstants ? "pValoresRandConstTemp" : "pCromossomaPosMod") && ok;
    ok = step(OnePointRecombination, "pCromossomaPosRecA") && ok;
    ok = step(TwoPointRecombination, "pCromossomaPosRecA") && ok;
    ok = step(GeneRecombination, kRandomConstants ? "pValoresRandConstTempA" : "pCromossomaPosRecA") && ok;
    if constexpr (kRandomConstants) {
        ok = ok && step(DcMutation, "pCromossomaPosMod");
        ok = ok && step(RandomConstantMutation, "pValoresRandConstTemp");
        ok = ok && step(DcInversion, "pCromossomaPosMod");
        ok = ok && step(DcTransposition, "pCromossomaPosMod");
    }
    RestoreBestChromosome();
    // Without constants a skipped step only leaves the population as it was.
    return kRandomConstants && !ok ? StatusOutOfMemory : StatusOk;
}

}  // namespace tal3ff
