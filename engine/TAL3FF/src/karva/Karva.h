// Karva decoding and gene expression.
//
// A gene in Karva notation is read breadth-first: the first code is the root,
// the next codes fill its arguments, then the arguments of those nodes, level
// by level, until a level holds no function. Decoding writes the codes of
// each level into one row of a level table; evaluation walks that table
// bottom-up for one record at a time, so no tree of pointers is built and
// nothing is allocated per record.
//
// The core works on explicit views (KarvaCodes, LevelTable) so that it can be
// driven by hand; the second half of this header wraps it over the
// process-wide run state and population store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Variant.h"

namespace tal3ff {

// What decoding and evaluation need of the function catalogue. Codes:
// 1..F functions, F+1..F+U user-defined functions (leaves with precomputed
// values), F+U+1..F+U+N terminals (terminal t = code - F - U - 1).
struct KarvaCodes {
    int32_t functionCount = 0;          // F
    int32_t udfCount = 0;               // U
    int32_t terminalCount = 0;          // N
    const int32_t* functionIds = nullptr;  // by code - 1: the function id for ApplyFunction
    const int32_t* arities = nullptr;      // by code - 1: the arity of a function code
    // With random constants (kRandomConstants): a gene's Dc starts dcOffset
    // (H + T) codes into the gene, and decoding gives each placeholder it
    // reads (code F+U+N+1) the next Dc element, a constant code F+U+N+2+k;
    // `constants` holds the constantCount values of the gene decoded or
    // evaluated (null for decoding alone).
    int32_t dcOffset = 0;
    int32_t constantCount = 0;
    const double* constants = nullptr;
    int32_t placeholder() const { return functionCount + udfCount + terminalCount + 1; }
};

// The value of a leaf that stands for a constant (code F+U+N+2+k): constant k
// of the gene, NaN for a code beyond its constants.
inline double ConstantLeafValue(const KarvaCodes& codes, int32_t code) {
    const int32_t k = code - codes.placeholder() - 1;
    if (codes.constants == nullptr || k < 0 || k >= codes.constantCount) return __builtin_nan("");
    return codes.constants[k];
}

// The level table of the gene decoded last and its node values.
// Row k (k < levelCount) starts at k * rowWidth; at most levelWidth codes are
// read on one level (rowWidth >= levelWidth). A 0 code ends a row.
struct LevelTable {
    int32_t* codes = nullptr;    // levelCount * rowWidth codes
    double* values = nullptr;    // levelCount * rowWidth node values
    int32_t levelCount = 0;      // H + 1
    int32_t levelWidth = 0;      // (maxArity - 1) * H + 2
    int32_t rowWidth = 0;        // row stride
};

// Decodes gene `gene` of `chromosome` (chromosomeLength codes, genes of
// geneLength) into the level table; adds terminal uses to symbolsUsage
// (N counters, may be null); returns the gene's program size.
int32_t DecodeGeneCodes(const KarvaCodes& codes, const LevelTable& table, const int32_t* chromosome,
                        int32_t chromosomeLength, int32_t geneLength, int32_t gene, int32_t* symbolsUsage);

// Evaluates the gene decoded last for one record (its N inputs, then the
// target) and the record's user-function values (may be null when U is 0).
// Returns false, leaving `output` unchanged, when a function value is not finite.
bool EvaluateDecodedGene(const KarvaCodes& codes, const LevelTable& table, const double* record,
                         const double* udfValues, double& output);

// Links the outputs of `genes` genes for one record (gene g at geneOutputs[g * stride])
// with the linking function. Returns false, with output 0.0, when a linked value is not finite.
bool LinkGeneOutputs(const double* geneOutputs, std::size_t stride, int32_t genes, int32_t linkingFunction,
                     double& output);

// ---------------------------------------------------------------------------
// Over the run state (runState) and the population store (population).

// Views of the loaded catalogue and of the population's level table.
KarvaCodes RunKarvaCodes();
// RunKarvaCodes with the constants of gene `gene` of chromosome `chromosome`
// (the same as RunKarvaCodes without random constants).
KarvaCodes GeneKarvaCodes(int32_t chromosome, int32_t gene);
LevelTable RunLevelTable();

// Decodes gene `gene` of chromosome `chromosome`: fills the level table,
// stores the gene's program size and adds its terminal uses.
void DecodeGene(int32_t chromosome, int32_t gene);

// Evaluates the gene decoded last for `record` and stores the gene output;
// on a non-finite value clears the chromosome's error-free mark and returns false.
bool EvaluateGene(int32_t chromosome, int32_t gene, int32_t record);

// Links the gene outputs of `record` into the chromosome's model output; a
// non-finite link stores 0.0 and clears the error-free mark.
void LinkGenes(int32_t chromosome, int32_t record, int32_t linkingFunction);

// The native evaluation of one chromosome over all loaded records: marks it
// error-free, clears its terminal uses, decodes every gene and evaluates it
// record by record while it stays error-free, then links every record.
// Returns the chromosome's error-free mark.
bool EvaluateChromosome(int32_t chromosome);

}  // namespace tal3ff
