// The core of the fast evaluator: chromosomes compiled into fast programs
// (FastProgram.h) evaluated over the data set held column by column, block
// by block (BlockKernels.h), a group of chromosomes at a time.
//
// Like Karva.h it works on what it is handed (the shape, the columns, the
// programs, views of the store's arrays) and reads no process-wide state;
// FastEval.cpp drives it over the run state and population store.
#pragma once

#include "BlockKernels.h"
#include "FastProgram.h"
#include "Fitness.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tal3ff {

struct GeneCache;

// Storage that starts on a cache line: a vector load of 64 bytes from it
// never spans two lines when its offset is a multiple of 64 bytes (the
// allocator's own 16-byte alignment lands the wide kernels' loads and stores
// across lines more often than not).
template <typename T>
struct CacheLineAllocator {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};
    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator(const CacheLineAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
    template <typename U>
    bool operator==(const CacheLineAllocator<U>&) const { return true; }
};
template <typename T>
using LineVector = std::vector<T, CacheLineAllocator<T>>;

// The loaded records, one row each: the inputs, then the target.
struct DataRows {
    const double* data = nullptr;
    size_t stride = 0;
    const double* row(int32_t record) const { return data + static_cast<size_t>(record) * stride; }
};

// The data set column by column: terminal t at values[t * stride], the
// target after the last terminal; each column starts on a cache line.
struct Columns {
    LineVector<double> values;
    int32_t records = 0;
    size_t stride = 0;  // ColumnStride(records)
    const double* column(int32_t t) const { return values.data() + static_cast<size_t>(t) * stride; }
};

// The values from one column to the next: the records rounded up to a cache
// line.
inline size_t ColumnStride(int32_t records) { return (static_cast<size_t>(std::max(records, 0)) + 7) & ~size_t(7); }

// Sizes the columns for the shape's records and terminals; LoadColumnRecords
// fills them.
void SizeColumns(Columns& columns, const FastShape& shape);
// Copies records [first, last) of `rows` (N inputs and the target each) into the columns.
void LoadColumnRecords(Columns& columns, const DataRows& rows, int32_t terminals, int32_t first, int32_t last);

// Records a worker copies into the columns at a time.
constexpr int32_t kLoadChunk = 8192;

// The first index stored under each expression hash: an open-addressed
// table of at least twice as many places as indexes, emptied by reset.
struct FirstOfHash {
    std::vector<std::pair<uint64_t, int32_t>> places;  // hash, index (-1: empty)
    void reset(int32_t indexes);
    // The index stored under `hash`; -1 when there was none, `index` now being it.
    int32_t firstOr(uint64_t hash, int32_t index);
    // The index stored under `hash`, or -1.
    int32_t find(uint64_t hash) const;
};

// What one worker reuses from chromosome to chromosome.
struct Workspace : ProgramScratch {
    LineVector<double> buffers;        // (G + capacity) * kBufferStride
    LineVector<double> sub;            // (G + capacity) * kSubBlock: a fused gene's node values
    LineVector<double> outputs;        // linked outputs: kGroup * R when rows are kept, else kItem * kBufferStride
    std::vector<uint64_t> dead;        // kBlock: all ones once the link of the record failed
    std::vector<const double*> genes;  // G: the gene outputs of a block
    std::vector<uint64_t> words;       // logic path: (G + capacity) * W node words, then W output words
    FirstOfHash compiled;  // the chromosomes this worker compiled in the current decoding round
    FirstOfHash compiledGenes;  // the genes (chromosome * G + gene) it compiled in that round
    std::vector<uint64_t> geneHashes;  // G: those of the chromosome being compiled
};

// What the evaluation of a group computes besides the outputs: an error sum,
// or the confusion counts of a classification id (whose stored outputs are
// then rounded, as the reference rounds them, when the chromosome is error-free).
struct Fused {
    ErrorSum errorSum = ErrorSum::None;
    bool counts = false;
    double threshold = 0.0;
    // The outputs of every record stay in the workspace after the group (for
    // the store's matrix, a fitness computed from them, or a row asked for);
    // otherwise each block's outputs are dropped once summed or counted.
    bool rows = true;
};

// The arrays of the population store the evaluation writes.
struct StoreView {
    uint8_t* isErrorFree = nullptr;  // C
    double* modelOutputs = nullptr;  // C * R; null when the store keeps no output matrix
    int32_t records = 0;
    double* outputsOf(int32_t c) const { return modelOutputs + static_cast<size_t>(c) * static_cast<size_t>(records); }
};

// The values from one chromosome's linked outputs to the next in a
// workspace: every record's when rows are kept, otherwise a block's.
inline size_t OutputSpan(bool rows, int32_t records) {
    return rows ? static_cast<size_t>(records)
                : std::min(static_cast<size_t>(kBufferStride), ColumnStride(records) + static_cast<size_t>(kBufferPad));
}

// Linked with + - or *, a gene's non-finite value makes the linked value
// non-finite too: the roots can go unchecked.
bool RootsPassOn(const FastShape& shape);

// The genes of chromosome c over the block of n records at r0, their
// outputs' places into ws.genes. False when a function value was not
// finite. `rootsPassOn`: the genes' roots go unchecked (see EvaluateGroup).
bool EvaluateGenesOfBlock(int32_t c, const FastShape& shape, const Programs& programs, const Columns& columns,
                          Workspace& ws, int32_t r0, int32_t n, bool rootsPassOn, GeneCache* cache);

// Links the block's gene outputs (in ws.genes) into out. False when the
// chromosome is erroneous: a link failed because a gene value was not finite
// (unchecked roots). `linked` turns false when a link value was not finite.
bool LinkGenesOfBlock(const FastShape& shape, Workspace& ws, double* out, int32_t n, bool rootsPassOn, bool& linked);

// Evaluates the chromosomes of a group (up to kGroup, or kItem when no rows
// are kept; the arrays hold kItem) and stores what the reference would: the
// error-free mark, and the outputs unless a function value was not finite
// (written[k] says whether they were). With an error-sum fitness, sums[k] is
// the sum of the record errors (meaningful only for an error-free
// chromosome). A chromosome with a gene the cache keeps as failing is
// erroneous without evaluation.
void EvaluateGroup(const int32_t* group, int32_t K, const FastShape& shape, const Programs& programs,
                   const Columns& columns, const Fused& fused, GeneCache* cache, const StoreView& store, Workspace& ws,
                   double* sums, Counter* counters, bool* written);

// The evaluation functions above as compiled for one vector width
// (FastCoreKernels.h); the functions above call the selected width's.
struct BlockKernelTable {
    bool (*evaluateGenesOfBlock)(int32_t, const FastShape&, const Programs&, const Columns&, Workspace&, int32_t,
                                 int32_t, bool, GeneCache*);
    bool (*linkGenesOfBlock)(const FastShape&, Workspace&, double*, int32_t, bool, bool&);
    void (*evaluateGroup)(const int32_t*, int32_t, const FastShape&, const Programs&, const Columns&, const Fused&,
                          GeneCache*, const StoreView&, Workspace&, double*, Counter*, bool*);
};

namespace sse2 { extern const BlockKernelTable kBlockKernels; }
namespace avx2 { extern const BlockKernelTable kBlockKernels; }
namespace avx512 { extern const BlockKernelTable kBlockKernels; }

// For every chromosome, the first earlier one that expresses the same genes
// (copies that selection made, and changes that fell outside what is
// expressed), or -1: for every gene the same first programSizes codes (the
// part decoding reads).
// With random constants (`constants`: the shape's constants per gene for
// every chromosome) a gene's Dc and constants must be the same too.
// `hashes`, when given, holds ExpressionHash of every chromosome; `firsts`,
// when given, is the table of each hash's first chromosome to use (kept by
// the caller from one population to the next rather than allocated anew).
void FindSameExpressions(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes,
                         std::vector<int32_t>& sameAs, const double* constants = nullptr,
                         const uint64_t* hashes = nullptr, FirstOfHash* firsts = nullptr);

// The hash of what gene g of chromosome c expresses: its index, its size
// and the codes decoding reads.
uint64_t GeneExpressionHash(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t c,
                            int32_t g);

// Gene g of chromosomes a and b expresses the same: the same size and the
// same codes up to it.
bool SameGeneExpression(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a,
                        int32_t b, int32_t g);

// Chromosomes a and b express the same genes: for every gene the same size
// and the same codes up to it.
bool SameExpression(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t a,
                    int32_t b);

// The hash of what chromosome c expresses: its genes' sizes and the codes
// decoding reads.
// The genes' hashes (GeneExpressionHash) go to `geneHashes` when given (G).
uint64_t ExpressionHash(const FastShape& shape, const int32_t* chromosomes, const int32_t* programSizes, int32_t c,
                        uint64_t* geneHashes = nullptr);

}  // namespace tal3ff
