/*
 * Keeps the one population of the process: allocates and frees its arrays, fills the chromosomes
 * at random or from given symbols, and translates between symbol ids and codes. The sizes are
 * copied from the run state at allocation, so settings must be loaded and sizes computed before
 * that. Random creation and seed loading then write into the allocated chromosomes. Freeing also
 * drops the data rows and the function catalogue of the run state, so a later run has to load them
 * again.
 */
#include "Population.h"

#include "FastState.h"
#include "Random.h"
#include "Settings.h"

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

template <typename T>
void release(std::vector<T>& v) {
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<T>().swap(v);
}

// Allocates one array of the store; false after writing the message.
template <typename T>
bool allocate(std::vector<T>& v, size_t count, const char* name, bool alsoStderr = false) {
    try {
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
    // The first match wins. A function of weight 3 has three codes with one symbol id, and this
    // gives the lowest of them.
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
    // Set before the first array is made, so it also holds after a failure, when the arrays
    // already allocated stay until they are released.
    p.allocated = true;
    p.C = s.populationSize;
    p.L = s.chromosomeLength;
    p.G = s.genes;
    p.R = s.sampleCount;
    p.N = s.terminalCount;
    p.levelCount = s.levelCount;
    p.levelRowWidth = s.levelRowWidth;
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
    // A value for every record and chromosome is the costly array: 1000 records and 100
    // chromosomes take 100000 doubles. It is kept only on request or when there is at most one
    // chromosome.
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
    return StatusOk;
}

void FreePopulation() {
    ReleaseFastEvaluator();
    Population& p = population;
    release(p.chromosomes);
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
    p.allocated = false;
    p.C = p.L = p.G = p.R = p.N = 0;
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

// A head position after the root: uniform over all codes, or half functions
// and half terminals when terminals outnumber functions more than twice.
int32_t DrawHeadCode(int32_t functions, int32_t terminals) {
    // Drawn even when the branch below replaces it, so one position uses up one or three random
    // numbers. Leaving this draw out would change the population that a given seed produces.
    int32_t v = RandomInt(1, functions + terminals);
    // The integer quotient must be at least 2: 4 terminals with 2 functions take the even split, 3
    // with 2 do not.
    if (functions > 0 && terminals / functions > 1) {
        int32_t kind = RandomInt(1, 2);
        v = kind == 1 ? RandomInt(1, functions) : RandomInt(functions + 1, functions + terminals);
    }
    return v;
}

}  // namespace

int32_t DrawHeadSymbol() {
    const RunState& s = runState;
    return DrawHeadCode(s.functionCount + s.udfCount, s.terminalCount);
}

// Roots, the rest of the heads, and tails are filled in three passes over the whole population.
// Merging the passes would change the order of the draws and so the result for a given seed. Each
// root is a function or a user function, never a terminal.
void CreateRandomPopulation() {
    const RunState& s = runState;
    Population& p = population;
    const int32_t FU = s.functionCount + s.udfCount, N = s.terminalCount;
    const int32_t W = s.geneLength, H = s.head;
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        for (int32_t g = 0; g < s.genes; ++g) chr[g * W] = RandomInt(1, FU);
    }
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        for (int32_t g = 0; g < s.genes; ++g)
            for (int32_t i = 1; i < H; ++i) chr[g * W + i] = DrawHeadCode(FU, N);
    }
    // Tails hold terminals only, so that open arguments of the head can be closed. With a single
    // terminal no random number is drawn.
    for (int32_t c = 0; c < p.C; ++c) {
        int32_t* chr = p.chromosome(c);
        for (int32_t g = 0; g < s.genes; ++g)
            for (int32_t i = H; i < W; ++i) chr[g * W + i] = N == 1 ? FU + 1 : RandomInt(FU + 1, FU + N);
    }
}

// Checks chromosome 0 only. With 7 functions and user functions together, tail codes must start at
// 8, while head codes may start at 1. A terminal at the root is accepted here, although random
// creation never puts one there.
bool IsValidChromosome() {
    const RunState& s = runState;
    const int32_t* chr = population.chromosome(0);
    const int32_t total = s.symbolCount(), firstTerminal = s.functionCount + s.udfCount + 1;
    for (int32_t g = 0; g < s.genes; ++g) {
        for (int32_t i = 0; i < s.geneLength; ++i) {
            int32_t code = chr[g * s.geneLength + i];
            int32_t low = i < s.head ? 1 : firstTerminal;
            if (code < low || code > total) return false;
        }
    }
    return true;
}

// The input must hold one id for each position of the chromosome. Codes are stored while
// translating, so a failure leaves chromosome 0 partly or wholly overwritten. Terminal ids are
// found only after PrepareTerminals has added them to the catalogue.
int32_t LoadSeedChromosome(const int32_t* symbolIds) {
    int32_t* chr = population.chromosome(0);
    for (int32_t i = 0; i < runState.chromosomeLength; ++i) {
        int32_t code = SymbolToCode(symbolIds[i]);
        if (code == kUnknownSymbolId) return StatusUnknownSymbol;
        chr[i] = code;
    }
    return IsValidChromosome() ? StatusOk : StatusInvalidChromosome;
}

}  // namespace tal3ff
