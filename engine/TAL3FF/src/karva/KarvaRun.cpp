// Karva decoding and evaluation over the process-wide run state and
// population store.
#include <algorithm>

#include "Karva.h"
#include "Population.h"
#include "Settings.h"

namespace tal3ff {
namespace {

// Each record owns a row of udfSlots values, so with 3 slots record 2 starts at index 6. Null
// tells the evaluator that the run has no such values.
const double* UdfValuesOf(int32_t record) {
    if (runState.udfCount == 0 || runState.udfValues.empty()) return nullptr;
    return runState.udfValues.data() + static_cast<size_t>(record) * static_cast<size_t>(runState.udfSlots);
}

}  // namespace

// The id and arity pointers are borrowed from the run state's vectors, so the result must not
// outlive a resize of either.
KarvaCodes RunKarvaCodes() {
    KarvaCodes codes;
    codes.functionCount = runState.functionCount;
    codes.udfCount = runState.udfCount;
    codes.terminalCount = runState.terminalCount;
    codes.functionIds = runState.functionIds.data();
    codes.arities = runState.arities.data();
    if constexpr (kRandomConstants) {
        codes.dcOffset = runState.expressedLength();
        codes.constantCount = runState.constantsPerGene();
    }
    return codes;
}

// Adds the gene's own constants to the run-wide codes: with K = 10, gene 2 reads from the
// chromosome's constant 20 onwards.
KarvaCodes GeneKarvaCodes(int32_t chromosome, int32_t gene) {
    KarvaCodes codes = RunKarvaCodes();
    if constexpr (kRandomConstants) {
        if (!population.constants.empty())
            codes.constants = population.constantsOf(chromosome) + static_cast<size_t>(gene) * static_cast<size_t>(population.K);
    }
    return codes;
}

// The view names no chromosome or gene: every decode goes to these same rows, so a gene has to be
// evaluated before the next one is decoded.
LevelTable RunLevelTable() {
    LevelTable table;
    table.codes = population.parseTreeRef.data();
    table.values = population.parseTreeCalc.data();
    table.levelCount = population.levelCount;
    table.rowWidth = population.levelRowWidth;
    // rowWidth is the stride between levels, levelWidth the columns in use; the minimum keeps a
    // level from running into the next row.
    table.levelWidth = std::min(runState.levelWidth, population.levelRowWidth);
    return table;
}

// Passes the chromosome's usage counts on without zeroing them; EvaluateChromosome clears them
// once before its first gene.
void DecodeGene(int32_t chromosome, int32_t gene) {
    population.programSizesOf(chromosome)[gene] =
        DecodeGeneCodes(GeneKarvaCodes(chromosome, gene), RunLevelTable(), population.chromosome(chromosome), population.L,
                        runState.geneLength, gene, population.symbolsUsageOf(chromosome));
}

// Works on whatever gene the level table holds, so DecodeGene for the same gene must come first. A
// failure stores no output and only clears the mark; success does not set it again.
bool EvaluateGene(int32_t chromosome, int32_t gene, int32_t record) {
    double value = 0.0;
    if (!EvaluateDecodedGene(GeneKarvaCodes(chromosome, gene), RunLevelTable(), runState.dataRow(record),
                             UdfValuesOf(record), value)) {
        population.isErrorFree[static_cast<size_t>(chromosome)] = 0;
        return false;
    }
    population.geneOutput(record, gene) = value;
    return true;
}

// A record's gene outputs lie R values apart, hence the stride: with R = 100, gene 2 is 200 values
// after gene 0. The output is stored even when linking fails.
void LinkGenes(int32_t chromosome, int32_t record, int32_t linkingFunction) {
    double out = 0.0;
    if (!LinkGeneOutputs(&population.geneOutput(record, 0), static_cast<size_t>(population.R), population.G,
                         linkingFunction, out))
        population.isErrorFree[static_cast<size_t>(chromosome)] = 0;
    population.modelOutput(record, chromosome) = out;
}

bool EvaluateChromosome(int32_t chromosome) {
    KarvaCodes codes = RunKarvaCodes();
    const LevelTable table = RunLevelTable();
    // Held by reference, so that a mark cleared inside LinkGenes also reaches the return value
    // below.
    uint8_t& errorFree = population.isErrorFree[static_cast<size_t>(chromosome)];
    errorFree = 1;
    int32_t* usage = population.symbolsUsageOf(chromosome);
    std::fill(usage, usage + population.N, 0);

    const int32_t records = population.R;
    // Every gene is decoded (its size and terminal uses are recorded) even
    // after an error; only the evaluation stops.
    for (int32_t gene = 0; gene < population.G; ++gene) {
        // Only the constants differ between genes; without them the codes built above serve all
        // genes.
        if constexpr (kRandomConstants) codes = GeneKarvaCodes(chromosome, gene);
        population.programSizesOf(chromosome)[gene] = DecodeGeneCodes(
            codes, table, population.chromosome(chromosome), population.L, runState.geneLength, gene, usage);
        for (int32_t record = 0; record < records && errorFree != 0; ++record) {
            double value = 0.0;
            if (!EvaluateDecodedGene(codes, table, runState.dataRow(record), UdfValuesOf(record), value)) {
                errorFree = 0;
                break;
            }
            population.geneOutput(record, gene) = value;
        }
    }
    // Linking needs the outputs of every gene on every record, which exist only if no evaluation
    // stopped.
    if (errorFree != 0) {
        for (int32_t record = 0; record < records; ++record) LinkGenes(chromosome, record, runState.linkingFunction);
    }
    return errorFree != 0;
}

}  // namespace tal3ff
