/*
 * Decodes one gene of a chromosome, a run of integer codes in breadth-first order, into a table of
 * levels, then computes the gene's value for one data record from that table. Codes count from 1
 * with functions first, user functions next and terminals last, while 0 marks an empty cell.
 * Decoding fills the code rows that evaluation reads, so it has to come first and one decoding
 * serves many records. The gene values are then joined into one model output by the linking
 * function.
 */
#include "Karva.h"

#include <cmath>
#include <cstring>

#include "Functions.h"

namespace tal3ff {
namespace {

bool IsFunction(const KarvaCodes& codes, int32_t code) { return code >= 1 && code <= codes.functionCount; }

bool IsUdf(const KarvaCodes& codes, int32_t code) {
    return code > codes.functionCount && code <= codes.functionCount + codes.udfCount;
}

}  // namespace

// Returns the number of codes the expression uses. If + and * take two arguments, the codes + a *
// b c decode as level 0 with +, level 1 with a and *, and level 2 with b and c, and the size is 5.
// Codes after that are ignored.
int32_t DecodeGeneCodes(const KarvaCodes& codes, const LevelTable& table, const int32_t* chromosome,
                        int32_t chromosomeLength, int32_t geneLength, int32_t gene, int32_t* symbolsUsage) {
    const auto row = [&](int32_t level) { return table.codes + static_cast<size_t>(level) * static_cast<size_t>(table.rowWidth); };
    // Evaluation stops a row at its first 0, so cells left from a longer gene would be read as
    // part of this one.
    for (int32_t level = 0; level < table.levelCount; ++level)
        std::memset(row(level), 0, sizeof(int32_t) * static_cast<size_t>(table.levelWidth));

    int32_t p = gene * geneLength;
    int32_t level = 0;
    int32_t wanted = 1;
    int32_t size = 0;
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    while (p < chromosomeLength && level < table.levelCount) {
        int32_t* out = row(level);
        int32_t read = 0;
        int32_t aritySum = 0;
        // The end of the chromosome also ends a level, so that a chromosome
        // that breaks the head and tail rules cannot be read past its end.
        while (read < wanted && read < table.levelWidth && p < chromosomeLength) {
            const int32_t code = chromosome[p++];
            out[read++] = code;
            if (IsFunction(codes, code)) {
                aritySum += codes.arities[code - 1];
            } else {
                // Negative for a user function, which is therefore not counted.
                const int32_t t = code - firstTerminal;
                if (symbolsUsage != nullptr && t >= 0 && t < codes.terminalCount) ++symbolsUsage[t];
            }
        }
        size += read;
        if (aritySum == 0) break;
        ++level;
        wanted = aritySum;
    }
    return size;
}

// Returns false, with the output untouched, as soon as a function gives a value that is not
// finite. Terminal values are not tested.
bool EvaluateDecodedGene(const KarvaCodes& codes, const LevelTable& table, const double* record,
                         const double* udfValues, double& output) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;

    // Leaves: terminal values and user-function values.
    for (int32_t level = 0; level < table.levelCount; ++level) {
        const int32_t* refs = table.codes + static_cast<size_t>(level) * stride;
        double* values = table.values + static_cast<size_t>(level) * stride;
        for (int32_t column = 0; column < table.levelWidth && refs[column] != 0; ++column) {
            const int32_t code = refs[column];
            if (code >= firstTerminal) {
                values[column] = record[code - firstTerminal];
            } else if (IsUdf(codes, code)) {
                values[column] = udfValues[code - codes.functionCount - 1];
            }
        }
    }

    // Functions, bottom-up: one left-to-right pass over a child row and its
    // parent row pairs every function with its arguments.
    for (int32_t level = table.levelCount - 1; level >= 1; --level) {
        const int32_t* children = table.codes + static_cast<size_t>(level) * stride;
        const double* childValues = table.values + static_cast<size_t>(level) * stride;
        const int32_t* parents = children - stride;
        double* parentValues = table.values + static_cast<size_t>(level - 1) * stride;
        // c is the first child not yet taken and q the current parent. For parents + a * over
        // children b c d e, + takes b and c, a is skipped, and * takes d and e.
        int32_t c = 0;
        int32_t q = 0;
        while (c < table.levelWidth && children[c] != 0 && q < table.levelWidth) {
            const int32_t parent = parents[q];
            if (parent == 0) break;
            if (!IsFunction(codes, parent)) {
                ++q;
                continue;
            }
            const int32_t n = codes.arities[parent - 1];
            const double value = ApplyFunction(codes.functionIds[parent - 1], childValues + c, n);
            parentValues[q] = value;
            ++q;
            c += n;
            if (!std::isfinite(value)) return false;
        }
    }
    output = table.values[0];
    return true;
}

// Folds from the left, so three genes give f(f(g0, g1), g2). A single gene passes through without
// the linking function or the finite test.
bool LinkGeneOutputs(const double* geneOutputs, std::size_t stride, int32_t genes, int32_t linkingFunction,
                     double& output) {
    double out = geneOutputs[0];
    for (int32_t g = 1; g < genes; ++g) {
        const double args[2] = {out, geneOutputs[static_cast<size_t>(g) * stride]};
        out = ApplyFunction(linkingFunction, args, 2);
        if (!std::isfinite(out)) {
            output = 0.0;
            return false;
        }
    }
    output = out;
    return true;
}

}  // namespace tal3ff
