// What the fast evaluator keeps between the evaluations of a run: the
// compiled programs, the columns, the workers' buffers, the gene cache and
// the codes kept for the rows of a store without its output matrix.
#pragma once

#include "FastCore.h"
#include "FastProgram.h"
#include "GeneCache.h"
#include "LogicWords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tal3ff {

// The chromosomes a worker decodes and evaluates first: which indexes are
// left to decode, and which of the chromosomes to evaluate (positions in
// FastState::pending, set once decoding is done).
struct alignas(64) WorkerShare {
    std::atomic<int32_t> next{0};
    int32_t first = 0;
    int32_t end = 0;
    std::atomic<int32_t> nextPending{0};
    int32_t pendingEnd = 0;
};

struct FastState {
    std::vector<int32_t> sameAs;    // C: an earlier chromosome of the same expression, or -1
    std::vector<uint8_t> written;   // C: the chromosome's outputs were stored
    std::vector<int32_t> firstSame;  // C: a later chromosome of the same expression, or -1
    std::vector<int32_t> nextSame;   // C: the next one of the same expression as sameAs, or -1
    std::vector<int32_t> pending;   // the chromosomes to evaluate, in index order or the largest first
    std::vector<int32_t> order;     // for that sort: the nodes of each pending chromosome
    std::vector<int32_t> buckets;   // and where each node count starts
    std::vector<int32_t> sorted;    // the pending chromosomes in that order
    std::vector<WorkerShare> shares;  // a worker's share of the chromosomes, each on its own cache line
    std::vector<uint64_t> hashes;   // C: what each chromosome expresses, hashed as it is compiled
    FirstOfHash firsts;             // the first chromosome of each of those hashes (FindSameExpressions)
    GeneCache cache;
    std::vector<uint64_t> chunkHashes;  // of the inputs, a load chunk each
    Programs programs;
    Columns columns;
    BitColumns bits;
    bool bitwise = false;           // the last evaluation went 64 records a word
    std::vector<Workspace> workspaces;
    // Without the store's output matrix: per chromosome index, the codes of
    // the last chromosome whose outputs the reference would have stored
    // there (kept[c] == 0: none yet, the row holds zeros), and one row
    // computed again from them on request.
    std::vector<int32_t> keptCodes;  // C * L
    std::vector<uint8_t> kept;       // C
    std::vector<double> row;         // R
    int32_t rowIndex = -1;           // the index `row` belongs to, -1 for none
};

// The process's fast evaluator state.
FastState& State();

// Frees what the fast path keeps between generations (the worker threads
// stay parked).
void ReleaseFastEvaluator();

// Bytes the fast path holds now (programs, columns, worker buffers and the
// codes kept for the rows of the store it does without).
std::size_t FastEvaluatorBytes();

}  // namespace tal3ff
