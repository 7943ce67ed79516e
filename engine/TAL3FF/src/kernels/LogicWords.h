// The logic path of the fast evaluator: runs whose functions and linking are
// all Boolean and whose inputs are all exactly 0.0 or 1.0 go 64 records a
// machine word, the truth tables applied bit-sliced, the confusion counts by
// popcount.
#pragma once

#include "FastCore.h"
#include "FastProgram.h"
#include "Fitness.h"
#include "Karva.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tal3ff {

// The data set as bits: 64 records a word, record r at bit r % 64 of word
// r / 64; terminal t at words[t * W].
struct BitColumns {
    std::vector<uint64_t> words;
    std::vector<uint64_t> targets;  // bit set for a target 1.0 (every target 0.0 or 1.0)
    bool targetsAreBits = false;
    int32_t wordsPerColumn = 0;
    const uint64_t* column(int32_t t) const {
        return words.data() + static_cast<size_t>(t) * static_cast<size_t>(wordsPerColumn);
    }
};

// True when the run can be evaluated bit-wise: Boolean functions (of at
// least one argument) and linking only, and every input exactly 0.0 or 1.0.
// Loads the bit columns then.
bool LoadBitColumns(BitColumns& bits, const FastShape& shape, const KarvaCodes& codes, const DataRows& rows);

// Boolean function `id` of `arity` arguments over W words: the truth table as
// a sum of its true combinations, an argument beyond the arity counting as
// false, as ApplyLogicFunction reads them. `out` may be the first argument
// (the linking of genes).
void ApplyLogicWords(int32_t id, int32_t arity, const uint64_t* const* x, uint64_t* out, int32_t W);

// Evaluates the compiled chromosome c bit-wise into `row` (R values, each
// 0.0 or 1.0; ws.words holds the nodes' words). With `counts`, the outputs
// are first rounded at `threshold` as the reference rounds them and their
// confusion counts against the target bits go there (the targets must be
// bits).
void EvaluateLogicProgram(int32_t c, const FastShape& shape, const Programs& programs, const BitColumns& bits,
                          Workspace& ws, double* row, double threshold, ClassificationCounts* counts);

}  // namespace tal3ff
