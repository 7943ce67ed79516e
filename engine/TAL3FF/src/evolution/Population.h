// Chromosomes, symbol codes and the population store.
//
// Symbol codes inside the engine (from the catalogue in runState):
//   1 .. F          functions (a function of weight w holds w codes)
//   F+1 .. F+U      user-defined functions (leaves with precomputed values)
//   F+U+1 .. F+U+N  terminals; terminal k is code F+U+1+k
// A valid chromosome holds codes 1..F+U+N at head positions and terminal codes
// at tail positions. Position p of gene g is index g * W + p.
//
// Outside the engine a chromosome is an array of caller symbol ids: the
// function set's idx for functions, -1 - k for terminal k.
//
// With random constants (Variant.h) the placeholder "?" is code F+U+N+1 and
// constant k of a gene code F+U+N+2+k; a gene is its head, its tail and a
// Dc of T positions (head: any code up to the placeholder; tail: terminals
// and the placeholder; Dc: constants only). Every gene of every chromosome
// owns K constants (K = set_ncs#NCnumconsts); the caller codes are -40000
// for the placeholder and -50000 - k for constant k.
#pragma once

#include "Random.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tal3ff {

// Marks used at the boundary.
constexpr int32_t kUnknownSymbolId = -12001;  // SymbolToCode: id without entry
constexpr int32_t kUnknownCode = -999999;     // CodeToSymbol: code without entry

// The population store. Shapes are fixed by the settings at allocation time
// (C chromosomes, L positions, G genes, R records, N terminals).
struct Population {
    bool allocated = false;
    int32_t C = 0, L = 0, G = 0, R = 0, N = 0;
    int32_t K = 0;               // constants per gene (random constants only)
    int32_t levelCount = 0;
    int32_t levelRowWidth = 0;   // row stride of the level tables

    std::vector<int32_t> chromosomes;   // C rows of L codes
    std::vector<int32_t> selectionCopies;  // what selection copies the chromosomes into (then swapped with them)
    std::vector<int32_t> wheelSlices;      // selection's slice of each spin of the wheel
    std::vector<uint8_t> isErrorFree;   // C: 1 while only finite values came out
    std::vector<uint8_t> isDefined;     // R: the tested model's output is defined
    std::vector<double> parseTreeCalc;  // levelCount rows of levelRowWidth values
    std::vector<int32_t> parseTreeRef;  // levelCount rows of levelRowWidth codes (0 = empty)
    std::vector<double> geneOutputs;    // gene output per record, stored gene by gene (G * R)
    std::vector<double> modelOutputs;   // linked output per record, stored chromosome by chromosome (C * R);
                                        // empty while the fast path keeps only what can be asked for (ModelOutputsOf)
    std::vector<double> fitnesses;      // C
    std::vector<int32_t> bestChromosome;  // L: saved best chromosome (elitism)
    std::vector<int32_t> programSizes;  // C rows of G: expressed K-expression length per gene
    std::vector<int32_t> symbolsUsage;  // C rows of N: terminal uses per chromosome
    std::vector<double> constants;      // C rows of G * K: constant k of gene g at g * K + k (valoresRandomConstants)
    std::vector<double> bestConstants;  // G * K: those of the saved best chromosome (pValoresRandConstMelhorPrograma)

    int32_t* chromosome(int32_t c) { return chromosomes.data() + static_cast<size_t>(c) * static_cast<size_t>(L); }
    const int32_t* chromosome(int32_t c) const { return chromosomes.data() + static_cast<size_t>(c) * static_cast<size_t>(L); }

    // pResultadoGene[record][gene]
    double& geneOutput(int32_t record, int32_t gene) { return geneOutputs[static_cast<size_t>(gene) * static_cast<size_t>(R) + static_cast<size_t>(record)]; }
    // pResultadoMultigenes[record][chromosome]
    double& modelOutput(int32_t record, int32_t c) { return modelOutputs[static_cast<size_t>(c) * static_cast<size_t>(R) + static_cast<size_t>(record)]; }
    double modelOutput(int32_t record, int32_t c) const { return modelOutputs[static_cast<size_t>(c) * static_cast<size_t>(R) + static_cast<size_t>(record)]; }
    // The R outputs of one chromosome, contiguous.
    double* outputsOf(int32_t c) { return modelOutputs.data() + static_cast<size_t>(c) * static_cast<size_t>(R); }
    const double* outputsOf(int32_t c) const { return modelOutputs.data() + static_cast<size_t>(c) * static_cast<size_t>(R); }

    double* constantsOf(int32_t c) { return constants.data() + static_cast<size_t>(c) * static_cast<size_t>(G) * static_cast<size_t>(K); }
    const double* constantsOf(int32_t c) const { return constants.data() + static_cast<size_t>(c) * static_cast<size_t>(G) * static_cast<size_t>(K); }
    size_t constantsPerChromosome() const { return static_cast<size_t>(G) * static_cast<size_t>(K); }

    int32_t* programSizesOf(int32_t c) { return programSizes.data() + static_cast<size_t>(c) * static_cast<size_t>(G); }
    int32_t* symbolsUsageOf(int32_t c) { return symbolsUsage.data() + static_cast<size_t>(c) * static_cast<size_t>(N); }
    // Program size S of a chromosome: sum of its gene sizes.
    int32_t programSize(int32_t c) const {
        int32_t s = 0;
        for (int32_t g = 0; g < G; ++g) s += programSizes[static_cast<size_t>(c) * static_cast<size_t>(G) + static_cast<size_t>(g)];
        return s;
    }

    int32_t& treeRef(int32_t level, int32_t column) { return parseTreeRef[static_cast<size_t>(level) * static_cast<size_t>(levelRowWidth) + static_cast<size_t>(column)]; }
    double& treeCalc(int32_t level, int32_t column) { return parseTreeCalc[static_cast<size_t>(level) * static_cast<size_t>(levelRowWidth) + static_cast<size_t>(column)]; }
};

// The process-wide population store.
extern Population population;

// Symbol translation over the catalogue of runState.
int32_t SymbolToCode(int32_t symbolId);
int32_t CodeToSymbol(int32_t code);

// Allocates the store for the current settings. 0, StatusAllocation or
// StatusOutOfMemory. Without allOutputs (a population the fast path will
// evaluate) the output matrix is left out unless the population has a single
// chromosome (see ModelOutputsOf).
int32_t AllocatePopulation(bool allOutputs = true);
// Frees the store, the data rows, the user-function values, the time-series
// testing values and the catalogue. A second call does nothing.
void FreePopulation();

void CreateRandomPopulation();
// A code for a head position after the root (also used by mutation).
int32_t DrawHeadSymbol();
// Without random constants, a head position after the root from the next
// draws `d` (PeekRandom(kHeadCodeDraws)): uniform over all codes, or, with
// `halves` (HeadCodeHalves), half functions and half terminals. `used`: how
// many of the draws that took (1 or 3).
constexpr size_t kHeadCodeDraws = 3;
// Whether terminals outnumber functions more than twice.
inline bool HeadCodeHalves(int32_t functions, int32_t terminals) {
    return functions > 0 && terminals / functions > 1;
}
inline int32_t HeadCodeOfDraws(const uint16_t* d, int32_t functions, int32_t terminals, bool halves, size_t& used) {
    const int32_t uniform = IntOfRandom(d[0], 1, functions + terminals);
    const int32_t function = IntOfRandom(d[2], 1, functions);
    const int32_t terminal = IntOfRandom(d[2], functions + 1, functions + terminals);
    const int32_t half = IntOfRandom(d[1], 1, 2) == 1 ? function : terminal;
    used = halves ? 3 : 1;
    return halves ? half : uniform;
}
// A code for a tail position (random constants only: terminal or placeholder).
int32_t DrawTailSymbol();
bool IsValidChromosome();  // checks chromosome 0
// Chromosome 0 := the caller's symbol ids. Plain: StatusUnknownSymbol at the
// first id without entry, then StatusInvalidChromosome when the rules are
// broken. With random constants the caller's G * K constants go to
// chromosome 0 first, an id without entry is kept as kUnknownCode, and any
// breach is StatusInvalidChromosome.
int32_t LoadSeedChromosome(const int32_t* symbolIds, const double* constants = nullptr);

// Random constants: every constant of every gene of every chromosome
// (CreateRandomConstants), and `count` values drawn by the same rules for
// random-constant mutation.
void CreateRandomConstants();
std::vector<double> DrawConstantPool(int32_t count);

}  // namespace tal3ff
