/*
 * Holds the population store and fills it: flat arrays sized from runState, random genes, a given
 * chromosome in slot 0, and random constants. AllocatePopulation has to succeed first, since the
 * other steps write straight into its arrays. Genes are stored as codes, and the catalogue in
 * runState translates between those and symbol ids. The random steps draw from one shared stream,
 * so the order and number of draws are part of the result. FreePopulation ends the cycle and takes
 * the catalogue and data rows with it.
 */
#include "Population.h"

#include "FastState.h"
#include "Random.h"
#include "Settings.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace tal3ff {

Population population;

namespace {

void message(const char* text, bool alsoStderr) {
    std::printf("%s\n", text);
    std::fflush(stdout);
    if (alsoStderr) std::fprintf(stderr, "%s\n", text);
}

// Swapping with an empty temporary gives the memory back, which clear() would not do because it
// keeps the capacity.
template <typename T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// Allocates one array of the store; false after writing the message.
template <typename T>
bool allocate(std::vector<T>& v, size_t count, const char* name, bool alsoStderr = false) {
    try {
        // assign both sizes and zeroes, so a second run in the same process starts from T{} and
        // not from old contents.
        v.assign(count, T{});
        return true;
    } catch (const std::bad_alloc&) {
        message((std::string("Error! No memory for ") + name + "!!").c_str(), alsoStderr);
        return false;
    }
}

}  // namespace

// --- symbols -------------------------------------------------------------------

int32_t SymbolToCode(int32_t symbolId) {
    // A linear search in which the first matching entry wins. A symbol missing from the catalogue,
    // or an empty catalogue after FreePopulation, gives kUnknownSymbolId, which callers have to
    // test before storing the result as a code.
    for (const FunctionEntry& e : runState.catalogue)
        if (e.symbolId == symbolId) return e.code;
    return kUnknownSymbolId;
}

int32_t CodeToSymbol(int32_t code) {
    for (const FunctionEntry& e : runState.catalogue)
        if (e.code == code) return e.symbolId;
    return kUnknownCode;
}

// --- store -----------------------------------------------------------------------

int32_t AllocatePopulation(bool allOutputs) {
    const RunState& s = runState;
    Population& p = population;
    // Set before the first array exists, so the flag stays true after an out-of-memory return as
    // well. The status tells whether the arrays can be used, and FreePopulation resets the flag.
    p.allocated = true;
    p.C = s.populationSize;
    p.L = s.chromosomeLength;
    p.G = s.genes;
    p.R = s.sampleCount;
    p.N = s.terminalCount;
    p.K = s.constantsPerGene();
    p.levelCount = s.levelCount;
    p.levelRowWidth = s.levelRowWidth;
    // Widened to size_t before multiplying, so that products such as R * C are not computed in 32
    // bits.
    const size_t C = static_cast<size_t>(p.C), L = static_cast<size_t>(p.L), G = static_cast<size_t>(p.G);
    const size_t R = static_cast<size_t>(p.R), N = static_cast<size_t>(p.N);
    const size_t table = static_cast<size_t>(p.levelCount) * static_cast<size_t>(p.levelRowWidth);
    try {
        p.chromosomes.assign(C * L, 0);
    } catch (const std::bad_alloc&) {
        message("Error! No memory for pCromossomaNumerico 0", true);
        return StatusOutOfMemory;
    }
    if (!allocate(p.isErrorFree, C, "pIsErrorFree", true)) return StatusOutOfMemory;
    if (!allocate(p.isDefined, R, "pIsDefined", true)) return StatusOutOfMemory;
    if (!allocate(p.parseTreeCalc, table, "pParseTreeCalc", true)) return StatusOutOfMemory;
    try {
        p.geneOutputs.assign(R * G, 0.0);
    } catch (const std::bad_alloc&) {
        message("Error! No memory for pResultadoGene 0", false);
        return StatusOutOfMemory;
    }
    // The outputs of every chromosome on every sample take R * C values, so they are kept on
    // request or for a population of one. Otherwise an array left from an earlier run is released
    // and modelOutputs stays empty.
    if (allOutputs || C < 2) {
        if (!allocate(p.modelOutputs, R * C, "pResultadoMultigenes")) return StatusOutOfMemory;
    } else {
        release(p.modelOutputs);
    }
    if (!allocate(p.parseTreeRef, table, "pParseTreeRef")) return StatusOutOfMemory;
    if (!allocate(p.fitnesses, C, "pArrayFitnesses")) return StatusOutOfMemory;
    if (!allocate(p.bestChromosome, L, "pMelhorCromossoma")) return StatusOutOfMemory;
    if (!allocate(p.programSizes, C * G, "tamanhoKExpression")) return StatusOutOfMemory;
    if (!allocate(p.symbolsUsage, C * N, "pSymbolsUsage")) return StatusOutOfMemory;
    if constexpr (kRandomConstants) {
        // Sized from the genes and the constants per gene, zeroed.
        const size_t perChromosome = p.constantsPerChromosome();
        if (!allocate(p.constants, C * perChromosome, "valoresRandomConstants")) return StatusOutOfMemory;
        if (!allocate(p.bestConstants, perChromosome, "pValoresRandConstMelhorPrograma")) return StatusOutOfMemory;
    }
    return StatusOk;
}

// Also empties vectors of runState, among them the catalogue, so symbols can no longer be
// translated afterwards. Calling it again is harmless for the vectors, since releasing an empty
// one changes nothing.
void FreePopulation() {
    ReleaseFastEvaluator();
    Population& p = population;
    release(p.chromosomes);
    // This array and wheelSlices are not sized by AllocatePopulation, but they belong to the store
    // and are released with it.
    release(p.selectionCopies);
    release(p.wheelSlices);
    release(p.isErrorFree);
    release(p.isDefined);
    release(p.parseTreeCalc);
    release(p.parseTreeRef);
    release(p.geneOutputs);
    release(p.modelOutputs);
    release(p.fitnesses);
    release(p.bestChromosome);
    release(p.programSizes);
    release(p.symbolsUsage);
    release(p.constants);
    release(p.bestConstants);
    p.allocated = false;
    p.C = p.L = p.G = p.R = p.N = p.K = 0;
    FreeDataRows();
    RunState& s = runState;
    release(s.udfValues);
    release(s.tsTestingValues);
    release(s.catalogue);
    release(s.functionIds);
    release(s.arities);
    release(s.codes);
}

namespace {

int32_t DrawHeadCode(int32_t functions, int32_t terminals) {
    size_t used = 0;
    // Looks ahead at kHeadCodeDraws draws without consuming them. HeadCodeOfDraws reports through
    // used how many it needed, and just that many are then taken, so the stream moves on by the
    // draws that counted.
    const int32_t v = HeadCodeOfDraws(PeekRandom(kHeadCodeDraws), functions, terminals, HeadCodeHalves(functions, terminals), used);
    DrawPeeked(used);
    return v;
}

}  // namespace

int32_t DrawHeadSymbol() {
    const RunState& s = runState;
    const int32_t FU = s.functionCount + s.udfCount, N = s.terminalCount;
    if constexpr (kRandomConstants) {
        // Functions, terminals and the placeholder; with more than twice as
        // many terminals as functions, half functions, and a third of the
        // others the placeholder.
        if (FU > 0 && N / FU > 1) {
            // The division is an integer one, so this branch starts at exactly twice as many
            // terminals: 4 functions with 8 terminals enter it, 4 with 7 do not. The shares are
            // then 1/2 functions, 1/6 placeholder and 1/3 terminals. FU > 0 is tested first to
            // avoid dividing by zero.
            if (RandomInt(1, 2) == 1) return RandomInt(1, FU);
            return RandomInt(1, 3) == 1 ? s.placeholderCode() : RandomInt(FU + 1, FU + N);
        }
        return RandomInt(1, FU + N + 1);
    }
    return DrawHeadCode(FU, N);
}

// Functions are left out because a tail position must not ask for arguments. The placeholder gets
// a third of the draws, and the terminals share the other two thirds evenly.
int32_t DrawTailSymbol() {
    const RunState& s = runState;
    const int32_t FU = s.functionCount + s.udfCount;
    return RandomInt(1, 3) == 1 ? s.placeholderCode() : RandomInt(FU + 1, FU + s.terminalCount);
}

// Fills the genes in separate passes over the whole population: first positions, rest of the
// heads, tails, then constant codes. Merging the loops would hand the same draws to other
// positions and so create a different population from the same random sequence.
void CreateRandomPopulation() {
    const RunState& s = runState;
    Population& p = population;
    const int32_t FU = s.functionCount + s.udfCount, N = s.terminalCount;
    const int32_t W = s.geneLength, H = s.head, E = s.expressedLength();
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        // The first position of a gene is drawn from the functions alone, so no random gene starts
        // as a bare terminal. This needs at least one function or UDF.
        for (int32_t g = 0; g < s.genes; ++g) chr[g * W] = RandomInt(1, FU);
    }
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        for (int32_t g = 0; g < s.genes; ++g)
            for (int32_t i = 1; i < H; ++i) chr[g * W + i] = kRandomConstants ? DrawHeadSymbol() : DrawHeadCode(FU, N);
    }
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        for (int32_t g = 0; g < s.genes; ++g)
            for (int32_t i = H; i < E; ++i) {
                // With a single terminal there is no choice, and no draw is spent on it in the
                // build without constants.
                if constexpr (kRandomConstants) chr[g * W + i] = DrawTailSymbol();
                else chr[g * W + i] = N == 1 ? FU + 1 : RandomInt(FU + 1, FU + N);
            }
    }
    if constexpr (kRandomConstants) {
        // The positions from E to W hold codes of the gene's constants, not values. With 5
        // constants per gene they run from first to first + 4.
        const int32_t first = s.firstConstantCode(), last = first + s.constants.perGene - 1;
        for (int32_t c = 0; c < p.C; ++c) {
            int32_t* chr = p.chromosome(c);
            for (int32_t g = 0; g < s.genes; ++g)
                for (int32_t i = E; i < W; ++i) chr[g * W + i] = first == last ? first : RandomInt(first, last);
        }
    }
}

// Checks slot 0 alone, zone by zone. With 4 functions the first terminal has code 5, so code 3
// passes in the head but fails in the tail. Unlike random creation, it accepts a terminal at the
// first position of a gene.
bool IsValidChromosome() {
    const RunState& s = runState;
    const int32_t* chr = population.chromosome(0);
    const int32_t total = s.symbolCount(), firstTerminal = s.functionCount + s.udfCount + 1;
    const int32_t E = s.expressedLength();
    // With constants the placeholder may stand in head and tail, and the Dc
    // holds constants of the gene only.
    const int32_t lastLeaf = kRandomConstants ? s.placeholderCode() : total;
    const int32_t firstConstant = s.firstConstantCode(), lastConstant = firstConstant + s.constantsPerGene() - 1;
    for (int32_t g = 0; g < s.genes; ++g) {
        for (int32_t i = 0; i < s.geneLength; ++i) {
            const int32_t code = chr[g * s.geneLength + i];
            if (i >= E) {
                if (code < firstConstant || code > lastConstant) return false;
                continue;
            }
            const int32_t low = i < s.head ? 1 : firstTerminal;
            if (code < low || code > lastLeaf) return false;
        }
    }
    return true;
}

// Writes straight into slot 0 while translating, so after a failure the slot may hold part of the
// rejected chromosome and its former content is lost.
int32_t LoadSeedChromosome(const int32_t* symbolIds, const double* constants) {
    int32_t* chr = population.chromosome(0);
    if constexpr (kRandomConstants) {
        if (symbolIds == nullptr || (constants == nullptr && population.K > 0)) return StatusInvalidChromosome;
        std::copy(constants, constants + population.constantsPerChromosome(), population.constantsOf(0));
        for (int32_t i = 0; i < runState.chromosomeLength; ++i) {
            const int32_t code = SymbolToCode(symbolIds[i]);
            // An unknown symbol does not stop the loop here, and this branch never returns
            // StatusUnknownSymbol: the verdict is left to IsValidChromosome.
            chr[i] = code == kUnknownSymbolId ? kUnknownCode : code;
        }
        return IsValidChromosome() ? StatusOk : StatusInvalidChromosome;
    }
    (void)constants;
    for (int32_t i = 0; i < runState.chromosomeLength; ++i) {
        int32_t code = SymbolToCode(symbolIds[i]);
        if (code == kUnknownSymbolId) return StatusUnknownSymbol;
        chr[i] = code;
    }
    return IsValidChromosome() ? StatusOk : StatusInvalidChromosome;
}

// --- random constants ----------------------------------------------------------

namespace {

int32_t trunc32(double v) { return static_cast<int32_t>(std::trunc(v)); }

// Six decimals: RandomInt(0, 1000000) millionths.
double Fraction() { return static_cast<double>(RandomInt(0, 1000000)) * 0.000001; }

// True for whole-number bounds within the 32-bit range, which the integer draws need because
// trunc32 casts to int32_t. Bounds such as 0.5 to 2 fail and are drawn with RandomReal by the
// callers.
bool IntegralBounds(double lb, double ub) {
    return std::floor(lb) == lb && std::floor(ub) == ub && lb >= -2147483648.0 && ub <= 2147483647.0;
}

// Bounds below zero and above it with a real type and an uneven split: the
// values come from a pool whose share of negative values is that of the
// range below zero.
bool PooledBounds(const ConstantSettings& c) {
    // Bounds of -2 and 6 with type 'F' qualify. Bounds of -5 and 5 do not, because DrawIntegral
    // covers them with a random sign.
    return IntegralBounds(c.lowerBound, c.upperBound) && c.lowerBound < 0.0 && c.upperBound > 0.0 && c.type == 'F' &&
           std::fabs(c.lowerBound) != c.upperBound;
}

// One value of integral bounds by the signs of the bounds; false when
// nothing is drawn (pooled bounds, or bounds the wrong way round).
bool DrawIntegral(const ConstantSettings& c, double& value) {
    const double lb = c.lowerBound, ub = c.upperBound;
    const bool real = c.type == 'F';
    // An evolution refuses such bounds; a model test of a damaged file
    // reaches here with them, and only its own constants count.
    if (lb > ub) return false;
    if (lb == ub) {
        value = lb;
        return true;
    }
    if (lb >= 0.0 && ub > 0.0) {
        if (real) {
            // The whole part stops one below the upper bound to leave room for the fraction: 2 to
            // 5 draws 2, 3 or 4 and adds 0 to 1.
            const double whole = RandomInt(trunc32(lb), trunc32(ub - 1.0));
            value = whole + Fraction();
        } else {
            value = RandomInt(trunc32(lb), trunc32(ub));
        }
        return true;
    }
    if (lb < 0.0 && ub <= 0.0) {
        if (real) {
            // Draws the magnitude and negates it, so the bounds swap roles: -5 to -2 draws a whole
            // part of 2 to 4, and the result lies between -5 and -2.
            const double whole = RandomInt(trunc32(std::fabs(ub)), trunc32(std::fabs(lb) - 1.0));
            value = -(whole + Fraction());
        } else {
            value = -static_cast<double>(RandomInt(trunc32(std::fabs(ub)), trunc32(std::fabs(lb))));
        }
        return true;
    }
    if (lb < 0.0 && ub > 0.0) {
        if (!real) {
            // Rounding down gives each integer a step of equal width across zero, where truncation
            // would make zero twice as wide. With -3 to 5, an offset of 2.7 gives floor(-0.3) =
            // -1.
            value = std::floor(lb + RandomReal(0.0, std::fabs(lb) + ub));
            return true;
        }
        if (std::fabs(lb) == ub) {
            const double whole = RandomInt(0, trunc32(ub - 1.0));
            value = whole + Fraction();
            if (RandomInt(0, 1) == 0) value = -value;
            return true;
        }
    }
    return false;
}

// A pool of `count` values for pooled bounds: the negative ones first.
std::vector<double> SplitPool(const ConstantSettings& c, int64_t count) {
    const double lb = c.lowerBound, ub = c.upperBound;
    // p is the positive share in whole percent, rounded down. For -2 to 6 it is 100 * 6 / 8 = 75,
    // so a pool of 200 gets 50 negative values; for -1 to 2 it is 66, leaving 34 percent negative.
    const int64_t p = trunc32(100.0 * ub / (std::fabs(lb) + ub));
    const int64_t m = (100 - p) * count / 100;
    std::vector<double> pool(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (i < m) {
            const double whole = std::trunc(RandomReal(0.0, std::trunc(std::fabs(lb) - 1.0)));
            pool[static_cast<size_t>(i)] = -(whole + Fraction());
        } else {
            const double whole = std::trunc(RandomReal(0.0, std::trunc(ub - 1.0)));
            pool[static_cast<size_t>(i)] = whole + Fraction();
        }
    }
    return pool;
}

}  // namespace

void CreateRandomConstants() {
    const ConstantSettings& c = runState.constants;
    Population& p = population;
    const int32_t G = p.G, K = p.K;
    if (K <= 0 || p.constants.empty()) return;
    const bool integral = IntegralBounds(c.lowerBound, c.upperBound);
    for (int32_t i = 0; i < p.C; ++i) {
        double* values = p.constantsOf(i);
        for (int32_t g = 0; g < G; ++g) {
            for (int32_t k = 0; k < K; ++k) {
                double& v = values[static_cast<size_t>(g) * static_cast<size_t>(K) + static_cast<size_t>(k)];
                if (!integral) v = c.lowerBound == c.upperBound ? c.lowerBound : RandomReal(c.lowerBound, c.upperBound);
                else DrawIntegral(c, v);
            }
        }
    }
    if (PooledBounds(c)) {
        const int64_t M = static_cast<int64_t>(p.constants.size());
        const std::vector<double> pool = SplitPool(c, M);
        // Picks with replacement, so pool values may repeat or go unused and the negative share
        // holds on average, not exactly. The random index also breaks up the pool's order of
        // negatives first.
        for (double& v : p.constants) v = pool[static_cast<size_t>(RandomInt(0, static_cast<int32_t>(M - 1)))];
    }
}

// A non-positive count gives an empty pool without a draw. For pooled bounds the result is ordered
// with the negative values first, so it should be sampled by random index, not read from the
// front.
std::vector<double> DrawConstantPool(int32_t count) {
    const ConstantSettings& c = runState.constants;
    if (count <= 0) return {};
    if (PooledBounds(c)) return SplitPool(c, count);
    // Starts from zeros, which remain where DrawIntegral declines to draw, as with whole-number
    // bounds the wrong way round.
    std::vector<double> pool(static_cast<size_t>(count), 0.0);
    const bool integral = IntegralBounds(c.lowerBound, c.upperBound);
    for (double& v : pool) {
        if (!integral) v = c.lowerBound == c.upperBound ? c.lowerBound : RandomReal(c.lowerBound, c.upperBound);
        else DrawIntegral(c, v);
    }
    return pool;
}

}  // namespace tal3ff
