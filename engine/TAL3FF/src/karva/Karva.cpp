#include "Karva.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Functions.h"
#include "KarvaLevels.h"

namespace tal3ff {
namespace {

bool IsFunction(const KarvaCodes& codes, int32_t code) { return code >= 1 && code <= codes.functionCount; }

}  // namespace

int32_t DecodeGeneCodes(const KarvaCodes& codes, const LevelTable& table, const int32_t* chromosome,
                        int32_t chromosomeLength, int32_t geneLength, int32_t gene, int32_t* symbolsUsage) {
    const auto row = [&](int32_t level) { return table.codes + static_cast<size_t>(level) * static_cast<size_t>(table.rowWidth); };
    if (table.rowWidth == table.levelWidth)
        std::memset(table.codes, 0, sizeof(int32_t) * static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.levelWidth));
    else
        for (int32_t level = 0; level < table.levelCount; ++level)
            std::memset(row(level), 0, sizeof(int32_t) * static_cast<size_t>(table.levelWidth));

    int32_t p = gene * geneLength;
    int32_t level = 0;
    int32_t wanted = 1;
    int32_t size = 0;
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    // With random constants decoding stops at the gene's Dc, whose elements
    // the placeholders take one after another.
    int32_t end = chromosomeLength;
    int32_t dc = 0, dcEnd = 0;
    if constexpr (kRandomConstants) {
        end = std::min(chromosomeLength, p + codes.dcOffset);
        dc = end;
        dcEnd = std::min(chromosomeLength, p + geneLength);
    }
    while (p < end && level < table.levelCount) {
        int32_t* out = row(level);
        int32_t read = 0;
        int64_t aritySum = 0;  // a damaged file's arities cannot overflow it
        // The end of the chromosome also ends a level, so that a chromosome
        // that breaks the head and tail rules cannot be read past its end.
        while (read < wanted && read < table.levelWidth && p < end) {
            int32_t code = chromosome[p++];
            if constexpr (kRandomConstants) {
                // A placeholder past the Dc, or a Dc element that is no
                // code, stays the placeholder (whose value is NaN).
                if (code == codes.placeholder() && dc < dcEnd) {
                    const int32_t constant = chromosome[dc++];
                    if (constant > 0) code = constant;
                }
            }
            out[read++] = code;
            if (IsFunction(codes, code)) {
                aritySum += codes.arities[code - 1];
            } else {
                const int32_t t = code - firstTerminal;
                if (symbolsUsage != nullptr && t >= 0 && t < codes.terminalCount) ++symbolsUsage[t];
            }
        }
        size += read;
        if (aritySum == 0) break;
        ++level;
        wanted = static_cast<int32_t>(std::min<int64_t>(aritySum, table.levelWidth));
    }
    return size;
}

bool EvaluateDecodedGene(const KarvaCodes& codes, const LevelTable& table, const double* record,
                         const double* udfValues, double& output) {
    return EvaluateLevels(codes, table, record, udfValues, output, [&codes](int32_t code, const double* args, int32_t n) {
        return ApplyFunction(codes.functionIds[code - 1], args, n);
    });
}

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
