// The bottom-up walk over a decoded level table, shared by the native
// evaluation and the script-aware one: they differ only in how a function
// node's value is computed.
#pragma once

#include "Karva.h"

#include <cmath>
#include <cstddef>

namespace tal3ff {

// Evaluates the gene decoded last for one record. `apply(code, args, n)`
// gives the value of function code `code` over its n argument values. False,
// with `output` unchanged, as soon as a function value is not finite.
template <class Apply>
bool EvaluateLevels(const KarvaCodes& codes, const LevelTable& table, const double* record, const double* udfValues,
                    double& output, Apply&& apply) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    const auto isFunction = [&codes](int32_t code) { return code >= 1 && code <= codes.functionCount; };

    // Leaves: terminal values, user-function values and the values of
    // functions without arguments (a function set may declare a constant so).
    for (int32_t level = 0; level < table.levelCount; ++level) {
        const int32_t* refs = table.codes + static_cast<size_t>(level) * stride;
        double* values = table.values + static_cast<size_t>(level) * stride;
        for (int32_t column = 0; column < table.levelWidth && refs[column] != 0; ++column) {
            const int32_t code = refs[column];
            if (code >= firstTerminal) {
                if constexpr (kRandomConstants) {
                    // Past the terminals: a constant of the gene.
                    const int32_t t = code - firstTerminal;
                    values[column] = t < codes.terminalCount ? record[t] : ConstantLeafValue(codes, code);
                } else {
                    values[column] = record[code - firstTerminal];
                }
            } else if (code > codes.functionCount && code <= codes.functionCount + codes.udfCount) {
                values[column] = udfValues[code - codes.functionCount - 1];
            } else if (isFunction(code) && codes.arities[code - 1] == 0) {
                const double value = apply(code, values + column, 0);
                values[column] = value;
                if (!std::isfinite(value)) return false;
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
        int32_t c = 0;
        int32_t q = 0;
        while (c < table.levelWidth && children[c] != 0 && q < table.levelWidth) {
            const int32_t parent = parents[q];
            if (parent == 0) break;
            if (!isFunction(parent)) {
                ++q;
                continue;
            }
            const int32_t n = codes.arities[parent - 1];
            if (n == 0) {  // computed with the leaves
                ++q;
                continue;
            }
            const double value = apply(parent, childValues + c, n);
            parentValues[q] = value;
            ++q;
            c += n;
            if (!std::isfinite(value)) return false;
        }
    }
    output = table.values[0];
    return true;
}

}  // namespace tal3ff
