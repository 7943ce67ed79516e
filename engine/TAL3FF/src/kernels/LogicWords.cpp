/*
 * Evaluates Boolean programs on packed bits, one bit a record. LoadBitColumns checks that the run
 * qualifies and packs inputs and targets; EvaluateLogicProgram then runs a chromosome's nodes
 * through ApplyLogicWords, links the gene results, optionally counts them against the targets, and
 * unpacks the outcome to doubles. The bit columns must be loaded first, and each concurrent caller
 * needs its own Workspace, as the nodes' words are written there.
 */
#include "LogicWords.h"

#include "BlockKernels.h"
#include "Functions.h"

#include <algorithm>

namespace tal3ff {

namespace {

// Compares bit patterns, so -0.0 and NaN are refused as well as other numbers.
uint64_t IsBit(double v) {
    const uint64_t u = BitsOf(v);
    return u == 0 || u == BitsOf(1.0);
}

inline int32_t PopCount(uint64_t v) { return __builtin_popcountll(v); }

}  // namespace

bool LoadBitColumns(BitColumns& bits, const FastShape& shape, const KarvaCodes& codes, const DataRows& rows) {
    // All refusals come before the first write to bits, so a false result leaves them as they
    // were. The linking function matters only with more than one gene.
    for (int32_t i = 0; i < codes.functionCount; ++i)
        if (codes.functionIds[i] < kFirstLogicFunction || codes.arities[i] < 1) return false;
    if (shape.genes > 1 && shape.linkingFunction < kFirstLogicFunction) return false;
    const int32_t R = shape.records;
    const int32_t N = shape.terminals;
    // Rounded up to whole words: 130 records take 3, the last holding 2 records.
    const int32_t W = (R + 63) / 64;
    for (int32_t r = 0; r < R; ++r) {
        const double* row = rows.row(r);
        for (int32_t t = 0; t < N; ++t)
            if (IsBit(row[t]) == 0) return false;
    }
    bits.wordsPerColumn = W;
    bits.words.assign(static_cast<size_t>(W) * static_cast<size_t>(N), 0);
    bits.targets.assign(static_cast<size_t>(W), 0);
    bits.targetsAreBits = true;
    for (int32_t r = 0; r < R; ++r) {
        const double* row = rows.row(r);
        const uint64_t bit = 1ULL << (r % 64);
        for (int32_t t = 0; t < N; ++t)
            if (row[t] == 1.0) bits.words[static_cast<size_t>(t) * static_cast<size_t>(W) + static_cast<size_t>(r / 64)] |= bit;
        // Unlike an input, a target that is neither 0.0 nor 1.0 does not refuse the run; it only
        // clears targetsAreBits, and its bit stays 0.
        const double target = row[N];
        if (target == 1.0)
            bits.targets[static_cast<size_t>(r / 64)] |= bit;
        else if (target != 0.0)
            bits.targetsAreBits = false;
    }
    return true;
}

// Bit c of outputs is the function's value for combination c, in which the first argument is the
// highest bit. An id without a truth table yields all zeros.
void ApplyLogicWords(int32_t id, int32_t arity, const uint64_t* const* x, uint64_t* out, int32_t W) {
    int32_t inputs = 0;
    uint32_t outputs = 0;
    if (!LogicTruthTable(id, inputs, outputs)) {
        std::fill(out, out + W, 0);
        return;
    }
    const uint64_t* a = arity > 0 && inputs > 0 ? x[0] : nullptr;
    const uint64_t* b = arity > 1 && inputs > 1 ? x[1] : nullptr;
    if (inputs == 1 && outputs == 0x1 && a) {  // NOT
        for (int32_t w = 0; w < W; ++w) out[w] = ~a[w];
        return;
    }
    // 0x8 has only bit 3 set, the combination 11. Likewise 0xE below has bits 1, 2 and 3, all but
    // 00.
    if (inputs == 2 && outputs == 0x8 && a && b) {  // AND
        for (int32_t w = 0; w < W; ++w) out[w] = a[w] & b[w];
        return;
    }
    if (inputs == 2 && outputs == 0xE && a && b) {  // OR
        for (int32_t w = 0; w < W; ++w) out[w] = a[w] | b[w];
        return;
    }
    for (int32_t w = 0; w < W; ++w) {
        uint64_t in[8];
        // The word of each input is copied before out[w] is written, which is what allows out to
        // be the same array as an argument.
        for (int32_t i = 0; i < inputs; ++i) in[i] = i < arity ? x[i][w] : 0;
        uint64_t r = 0;
        for (uint32_t c = 0; c < (1u << inputs); ++c) {
            if (((outputs >> c) & 1u) == 0) continue;
            uint64_t term = ~0ULL;
            // For two inputs and outputs 0x2 only c = 1 counts: its high bit is 0 and its low bit
            // 1, so the term is ~a & b, true in the records where the first is false and the
            // second true.
            for (int32_t i = 0; i < inputs; ++i) term &= ((c >> (inputs - 1 - i)) & 1u) != 0 ? in[i] : ~in[i];
            r |= term;
        }
        out[w] = r;
    }
}

void EvaluateLogicProgram(int32_t c, const FastShape& shape, const Programs& programs, const BitColumns& bits,
                          Workspace& ws, double* row, double threshold, ClassificationCounts* counts) {
    const int32_t R = shape.records;
    const int32_t N = shape.terminals;
    const int32_t G = shape.genes;
    const int32_t W = bits.wordsPerColumn;
    const size_t first = static_cast<size_t>(c) * static_cast<size_t>(G);
    // Slots below N are the shared input columns, the others rows of this workspace. The
    // const_cast only gives both one return type; writing to an input column would change the data
    // for other chromosomes.
    const auto slot = [&](int32_t sl) -> uint64_t* {
        if (sl < N) return const_cast<uint64_t*>(bits.column(sl));
        return ws.words.data() + static_cast<size_t>(sl - N) * static_cast<size_t>(W);
    };
    for (int32_t g = 0; g < G; ++g) {
        const size_t at = first + static_cast<size_t>(g);
        const Node* nodes = programs.nodesOf(at);
        // Nodes run in stored order, so each must come after those whose outputs it reads.
        for (int32_t k = 0; k < programs.counts[at]; ++k) {
            const Node& node = nodes[k];
            const uint64_t* args[kMaxArity] = {};
            for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
            ApplyLogicWords(node.id, node.arity, args, slot(node.out), W);
        }
    }
    // The linked result gets a row of its own behind those of the nodes. A gene's result may be an
    // input column, so linking in place would overwrite the data.
    uint64_t* out = ws.words.data() + static_cast<size_t>(G + programs.capacity) * static_cast<size_t>(W);
    const uint64_t* g0 = slot(programs.results[first]);
    std::copy(g0, g0 + W, out);
    // Links from the left: the result so far is the first argument, the next gene the second.
    for (int32_t g = 1; g < G; ++g) {
        const uint64_t* args[2] = {out, slot(programs.results[first + static_cast<size_t>(g)])};
        ApplyLogicWords(shape.linkingFunction, 2, args, out, W);
    }

    if (counts != nullptr) {
        // Rounding of 0.0 and 1.0 against the threshold, as the reference rounds.
        const uint64_t zeroTo = 0.0 < threshold ? 0 : ~0ULL;
        // The two masks tell what a 0 and a 1 become. Threshold 0.5 gives 0 and all ones, leaving
        // outputs as they are; threshold 0 turns both into 1, and a threshold above 1 turns both
        // into 0.
        const uint64_t oneTo = 1.0 < threshold ? 0 : ~0ULL;
        int32_t tp = 0, tn = 0, fp = 0, fn = 0;
        for (int32_t w = 0; w < W; ++w) {
            // Masks the unused bits of the last word, which the complements below would otherwise
            // count as true negatives. With 130 records the last mask is binary 11; a multiple of
            // 64 needs none, and the word is used whole.
            const uint64_t valid = w == W - 1 && R % 64 != 0 ? (1ULL << (R % 64)) - 1 : ~0ULL;
            const uint64_t o = (out[w] & oneTo) | (~out[w] & zeroTo);
            const uint64_t t = bits.targets[static_cast<size_t>(w)];
            // Stored back so that row receives the rounded outputs too.
            out[w] = o;
            tp += PopCount(o & t & valid);
            tn += PopCount(~o & ~t & valid);
            fp += PopCount(o & ~t & valid);
            fn += PopCount(~o & t & valid);
        }
        *counts = ClassificationCounts();
        counts->truePositives = tp;
        counts->trueNegatives = tn;
        counts->falsePositives = fp;
        counts->falseNegatives = fn;
        counts->hits = static_cast<double>(tp + tn);
    }
    for (int32_t r = 0; r < R; ++r) row[r] = ((out[r / 64] >> (r % 64)) & 1u) != 0 ? 1.0 : 0.0;
}

}  // namespace tal3ff
