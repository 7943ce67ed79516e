/*
 * Lays the data set out column by column, hands block evaluation to the kernels of the selected
 * vector width, and recognises chromosomes that express the same thing. SizeColumns must run
 * before LoadColumnRecords, which writes into the storage it sized. The evaluation functions hold
 * no logic of their own and forward to one of the width tables. The hash functions reduce an
 * expression to 64 bits, FirstOfHash remembers which index first had each hash, and
 * FindSameExpressions joins the two, confirming every match code by code.
 */
#include "FastCore.h"

#include "EvaluationSwitches.h"
#include "GeneCache.h"

// The baseline width's kernels; the wider ones have translation units of
// their own (widths/), compiled for their instructions.
#define TAL3FF_WIDTH sse2
#include "FastCoreKernels.h"
#undef TAL3FF_WIDTH

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tal3ff {

// One column more than the terminals leaves room for the target. With 10 records and 3 terminals
// the stride is 16 and 4 * 16 = 64 values are held; the last 6 of each column are padding that no
// record fills.
void SizeColumns(Columns& columns, const FastShape& shape) {
    columns.records = shape.records;
    columns.stride = ColumnStride(shape.records);
    columns.values.resize(columns.stride * static_cast<size_t>(shape.terminals + 1));
}

// The columns must already be sized for these terminals and records, and each row must hold
// terminals + 1 values. Calls with disjoint record ranges write disjoint cells.
void LoadColumnRecords(Columns& columns, const DataRows& rows, int32_t terminals, int32_t first, int32_t last) {
    const size_t stride = columns.stride;
    // Only the values that differ are written: an evolution copies the same
    // records every generation, and a value stored again, even the same one,
    // takes its cache line from every other worker's cache, which each of
    // them then fetches back from the one that stored it to evaluate.
    for (int32_t r = first; r < last; ++r) {
        const double* row = rows.row(r);
        for (int32_t t = 0; t <= terminals; ++t) {
            double& cell = columns.values[static_cast<size_t>(t) * stride + static_cast<size_t>(r)];
            // Comparing bits rather than values keeps the copy exact: 0.0 == -0.0 would leave the
            // wrong sign behind, and a NaN, unequal to itself, would be stored again every time.
            if (std::memcmp(&cell, row + t, sizeof cell) != 0) cell = row[t];
        }
    }
}

// Infinity minus infinity and 0 times infinity give NaN, so no such link turns a bad value finite
// again. A quotient could: 1 / infinity is 0. With a single gene there is no link to carry the
// failure.
bool RootsPassOn(const FastShape& shape) {
    const int32_t link = shape.linkingFunction;
    return shape.genes > 1 && (link == 0 || link == 1 || link == 2);
}

ClassificationCounts Counter::counts() const {
    ClassificationCounts k;
    k.truePositives = static_cast<double>(truePositives);
    k.trueNegatives = static_cast<double>(trueNegatives);
    k.falsePositives = static_cast<double>(falsePositives);
    k.falseNegatives = static_cast<double>(falseNegatives);
    k.hits = static_cast<double>(hits);
    return k;
}

namespace {

// The table of each width, the selected one's read at every call.
const BlockKernelTable& KernelsOf(EngineWidth width) {
#if defined(TAL3FF_WIDE_KERNELS)
    // The baseline case leaves the switch for the shared return, which also serves builds without
    // the wide kernels, whatever width is asked for.
    switch (width) {
    case EngineWidth::Avx512: return avx512::kBlockKernels;
    case EngineWidth::Avx2: return avx2::kBlockKernels;
    case EngineWidth::Sse2: break;
    }
#else
    (void)width;
#endif
    return sse2::kBlockKernels;
}

// A newly selected width takes effect at the next forwarded call. A group already running finishes
// on its own table, since its kernels call each other directly.
const BlockKernelTable& Kernels() { return KernelsOf(SelectedWidth()); }

}  // namespace

bool EvaluateGenesOfBlock(int32_t c, const FastShape& shape, const Programs& programs, const Columns& columns,
                          Workspace& ws, int32_t r0, int32_t n, bool rootsPassOn, GeneCache* cache) {
    return Kernels().evaluateGenesOfBlock(c, shape, programs, columns, ws, r0, n, rootsPassOn, cache);
}

bool LinkGenesOfBlock(const FastShape& shape, Workspace& ws, double* out, int32_t n, bool rootsPassOn, bool& linked) {
    return Kernels().linkGenesOfBlock(shape, ws, out, n, rootsPassOn, linked);
}

void EvaluateGroup(const int32_t* group, int32_t K, const FastShape& shape, const Programs& programs,
                   const Columns& columns, const Fused& fused, GeneCache* cache, const StoreView& store, Workspace& ws,
                   double* sums, Counter* counters, bool* written) {
    Kernels().evaluateGroup(group, K, shape, programs, columns, fused, cache, store, ws, sums, counters, written);
}

namespace {

// The Dc of every gene and the chromosome's constants, bit for bit.
bool SameConstants(const FastShape& shape, const int32_t* chromosomes, const double* constants, int32_t a, int32_t b) {
    // D counts the codes from dcOffset to the gene's end: a gene of 20 codes with dcOffset 13 has
    // 7 to compare.
    const int32_t W = shape.geneLength, D = W - shape.dcOffset;
    for (int32_t g = 0; g < shape.genes; ++g) {
        const int32_t* x = chromosomes + static_cast<size_t>(a) * static_cast<size_t>(shape.length) + static_cast<size_t>(g * W + shape.dcOffset);
        const int32_t* y = chromosomes + static_cast<size_t>(b) * static_cast<size_t>(shape.length) + static_cast<size_t>(g * W + shape.dcOffset);
        if (!std::equal(x, x + D, y)) return false;
    }
    // Constants that differ only in the sign of zero count as different here, which can cost a
    // repeated evaluation but never merges two chromosomes.
    const size_t perChromosome = static_cast<size_t>(shape.genes) * static_cast<size_t>(shape.constantsPerGene);
    return std::memcmp(constants + static_cast<size_t>(a) * perChromosome, constants + static_cast<size_t>(b) * perChromosome,
                       perChromosome * sizeof(double)) == 0;
}

bool SameGeneOf(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a, int32_t b,
                int32_t g) {
    // Sizes are compared first, so the code comparison below has one length valid for both genes.
    // Codes beyond it are ignored: with size 5, a difference at position 12 leaves the genes the
    // same.
    const int32_t size = programSizes[static_cast<size_t>(a) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g)];
    if (size != programSizes[static_cast<size_t>(b) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g)])
        return false;
    const size_t offset = static_cast<size_t>(g) * static_cast<size_t>(shape.geneLength);
    const int32_t* x = chromosomes + static_cast<size_t>(a) * static_cast<size_t>(shape.length) + offset;
    const int32_t* y = chromosomes + static_cast<size_t>(b) * static_cast<size_t>(shape.length) + offset;
    return std::equal(x, x + size, y);
}

bool SameExpressionOf(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a,
                      int32_t b) {
    for (int32_t g = 0; g < shape.genes; ++g)
        if (!SameGeneOf(shape, chromosomes, programSizes, a, b, g)) return false;
    return true;
}

}  // namespace

bool SameExpression(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a,
                    int32_t b) {
    return SameExpressionOf(shape, chromosomes, programSizes, a, b);
}

bool SameGeneExpression(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a,
                        int32_t b, int32_t g) {
    return SameGeneOf(shape, chromosomes, programSizes, a, b, g);
}

uint64_t GeneExpressionHash(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t c,
                            int32_t g) {
    const int32_t size = programSizes[static_cast<size_t>(c) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g)];
    const int32_t* x = chromosomes + static_cast<size_t>(c) * static_cast<size_t>(shape.length) +
                       static_cast<size_t>(g) * static_cast<size_t>(shape.geneLength);
    // The gene's index goes in first, so equal codes at different gene positions are hashed from
    // different input.
    uint64_t h = MixHash(MixHash(kHashStart, static_cast<uint64_t>(g)), static_cast<uint64_t>(size));
    for (int32_t k = 0; k < size; ++k) h = MixHash(h, static_cast<uint64_t>(static_cast<uint32_t>(x[k])));
    return h;
}

void FirstOfHash::reset(int32_t indexes) {
    // A power of two lets a mask replace the remainder when probing. For 100 indexes the size
    // doubles from 16 to 256, the first not below 200; at least half the places stay empty, which
    // ends every search.
    size_t size = 16;
    while (size < 2 * static_cast<size_t>(std::max(indexes, 0))) size *= 2;
    places.assign(size, {0, -1});
}

int32_t FirstOfHash::find(uint64_t hash) const {
    const size_t mask = places.size() - 1;
    // Folding the high bits down lets them influence the place, as the mask keeps only low ones.
    // Collisions step to the next place, wrapping at the end. Emptiness is judged by the index, so
    // a hash of 0 is an ordinary key. Needs a prior reset.
    size_t at = static_cast<size_t>(hash ^ (hash >> 29)) & mask;
    while (places[at].second >= 0 && places[at].first != hash) at = (at + 1) & mask;
    return places[at].second;
}

int32_t FirstOfHash::firstOr(uint64_t hash, int32_t index) {
    const size_t mask = places.size() - 1;
    size_t at = static_cast<size_t>(hash ^ (hash >> 29)) & mask;
    while (places[at].second >= 0 && places[at].first != hash) at = (at + 1) & mask;
    if (places[at].second >= 0) return places[at].second;
    // Only the first index of a hash is stored, and it is never replaced. It must not be negative,
    // or the place would still read as empty.
    places[at] = {hash, index};
    return -1;
}

// Gene hashes are mixed in gene order. Random constants are not part of the result, so chromosomes
// differing only in them share a hash.
uint64_t ExpressionHash(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t c,
                        uint64_t* geneHashes) {
    uint64_t h = kHashStart;
    for (int32_t g = 0; g < shape.genes; ++g) {
        const uint64_t gene = GeneExpressionHash(shape, chromosomes, programSizes, c, g);
        if (geneHashes != nullptr) geneHashes[g] = gene;
        h = MixHash(h, gene);
    }
    return h;
}

void FindSameExpressions(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes,
                         std::vector<int32_t>& sameAs, const double* constants, const uint64_t* hashes,
                         FirstOfHash* firsts) {
    const int32_t C = shape.chromosomes;
    sameAs.assign(static_cast<size_t>(C), -1);
    // The first chromosome of each hash (one table, where a node-based map
    // allocated a node per chromosome each generation). A later chromosome
    // of the same hash is compared with that first one only.
    FirstOfHash own;
    FirstOfHash& table = firsts != nullptr ? *firsts : own;
    table.reset(C);
    for (int32_t c = 0; c < C; ++c) {
        const uint64_t hash =
            hashes != nullptr ? hashes[static_cast<size_t>(c)] : ExpressionHash(shape, chromosomes, programSizes, c);
        // If chromosomes 0, 3 and 5 match, both 3 and 5 get 0. The first of a hash keeps -1
        // itself, so an entry never points to another copy and needs no following.
        const int32_t first = table.firstOr(hash, c);
        if (first < 0) continue;
        // A shared hash is only a hint. If 3 collides with 0 but differs from it, and 5 equals 3,
        // both keep -1: a duplicate is missed, but no wrong match is made.
        if (SameExpressionOf(shape, chromosomes, programSizes, first, c) &&
            (constants == nullptr || SameConstants(shape, chromosomes, constants, first, c)))
            sameAs[static_cast<size_t>(c)] = first;
    }
}

}  // namespace tal3ff
