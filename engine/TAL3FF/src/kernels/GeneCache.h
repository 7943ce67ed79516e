// Gene results kept from generation to generation: copies that selection
// makes and genes the operators left unchanged come back every generation.
// A gene's values depend only on its expressed codes, the function set and
// the inputs, so they are kept under its codes while those stay the same
// (the inputs are compared by a hash of their bits, taken as they are copied
// into the columns). A gene whose values are all finite is kept with them; a
// gene with a non-finite value anywhere, which makes every chromosome that
// expresses it erroneous, is kept as failing, without values. Only
// evaluations that keep no rows use it (error sums and counts without the
// store's matrix: an erroneous chromosome there stores nothing), within a
// fixed memory budget.
#pragma once

#include "FastProgram.h"
#include "Karva.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tal3ff {

// The hash of the cache (and of expressions): FNV-1a over 64-bit words.
inline constexpr uint64_t kHashStart = 1469598103934665603ULL;
inline uint64_t MixHash(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ULL; }

struct GeneCache {
    enum State : uint8_t { Free, Good, Failing, Writing };
    // What a gene being written met: a non-finite value at a checked node,
    // or at its root.
    enum Seen : uint8_t { FailedNode = 1, FailedRoot = 2 };
    struct Slot {
        std::vector<int32_t> codes;
        uint64_t hash = 0;
        State state = Free;
        int64_t used = -1;  // the evaluation that last read or wrote it
    };
    // What the kept values were computed from.
    int32_t records = -1;
    int32_t terminals = -1;
    std::vector<int32_t> functionIds;
    std::vector<int32_t> arities;
    uint64_t inputsHash = 0;

    int64_t evaluation = 0;
    std::vector<Slot> slots;
    std::vector<double> values;  // slots.size() * records
    std::unordered_multimap<uint64_t, int32_t> byHash;
    std::vector<int32_t> freeSlots;
    size_t hand = 0;  // where the search for a slot to reuse goes on

    // For the evaluation under way, per gene of the population (c * G + g):
    // the slot its values are read from, or written to, or -1; what a gene
    // being written met, and the blocks written. Per chromosome: a gene of
    // it is kept as failing.
    bool active = false;
    std::vector<int32_t> readSlot;
    std::vector<int32_t> writeSlot;
    std::vector<uint8_t> seen;
    std::vector<int32_t> blocksWritten;
    std::vector<uint8_t> failing;

    double* valuesOf(int32_t slot) {
        return values.data() + static_cast<size_t>(slot) * static_cast<size_t>(records);
    }
};

// The genes the cache can hold for an evaluation of the shape's population
// with the catalogue's functions; 0 when it stays out of it (switched off,
// rows kept, the logic path, no costly function in the set, or records so
// many that not even half a generation's genes would fit).
int32_t GeneCacheCapacity(const FastShape& shape, const KarvaCodes& codes, bool rows, bool bitwise);

// Before the evaluation round: starts the cache afresh when what its values
// were computed from changed (the records, the functions, the hashes of the
// input chunks), then looks up every expressed gene of the chromosomes to
// evaluate (those without a same-expression earlier one, in index order, so
// that what is kept does not depend on the workers): a kept gene is read, a
// failing one makes its chromosome erroneous, a new one gets a slot to be
// written if there is one.
void PlanGeneCache(GeneCache& cache, int32_t capacity, const FastShape& shape, const KarvaCodes& codes,
                   const std::vector<uint64_t>& chunkHashes, const Programs& programs,
                   const std::vector<int32_t>& sameAs, const int32_t* chromosomes, const int32_t* programSizes);

// After the evaluation round: a gene that met a non-finite value is kept as
// failing, one whose values were written over every block is kept with
// them, any other (its chromosome gave up for another reason) is let go.
void FinishGeneCache(GeneCache& cache);

// Genes whose values came from the cache since the process started (for
// tests and benchmarks).
int64_t GeneCacheHits();

}  // namespace tal3ff
