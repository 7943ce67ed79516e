/*
 * Keeps the value columns of genes in numbered slots found by a hash of their expressed codes, so
 * that a gene seen before need not be computed again. PlanGeneCache runs before the evaluation and
 * fills readSlot, writeSlot and failing; the evaluation is to read or write the slots' values and
 * to record seen and blocksWritten. FinishGeneCache then settles each slot being written as Good,
 * Failing or free. Slots are reused round robin, sparing those the current evaluation has touched.
 */
#include "GeneCache.h"

#include "BlockKernels.h"
#include "EvaluationSwitches.h"

#include <algorithm>
#include <atomic>

namespace tal3ff {

namespace {

// Memory the kept gene values may take, whatever the population size.
constexpr size_t kGeneCacheBytes = size_t{64} << 20;

std::atomic<int64_t>& HitCount() {
    static std::atomic<int64_t> value{0};
    return value;
}

// The hash only narrows the search: sizes and codes are compared in full, so two genes with
// colliding hashes never share values. Returns -1 when no slot matches, whatever the state of the
// slot found otherwise.
int32_t FindGene(const GeneCache& cache, uint64_t hash, const int32_t* codes, int32_t size) {
    const auto [from, to] = cache.byHash.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const GeneCache::Slot& slot = cache.slots[static_cast<size_t>(it->second)];
        if (slot.codes.size() == static_cast<size_t>(size) && std::equal(codes, codes + size, slot.codes.begin()))
            return it->second;
    }
    return -1;
}

// Must run while slot.hash is still the one the slot was entered under, as that is how its entry
// is found.
void ReleaseGeneSlot(GeneCache& cache, int32_t index) {
    GeneCache::Slot& slot = cache.slots[static_cast<size_t>(index)];
    const auto [from, to] = cache.byHash.equal_range(slot.hash);
    for (auto it = from; it != to; ++it) {
        // Several slots may stand under one hash, through a collision or because equal new genes
        // of one chromosome each got a slot, so the entry is picked by its index and the others
        // stay.
        if (it->second == index) {
            cache.byHash.erase(it);
            break;
        }
    }
    slot.state = GeneCache::Free;
    slot.codes.clear();
    cache.freeSlots.push_back(index);
}

// A slot for a new gene: a free one, else the next one no gene of this
// evaluation uses; -1 when there is none.
int32_t TakeGeneSlot(GeneCache& cache) {
    if (cache.freeSlots.empty()) {
        const size_t count = cache.slots.size();
        for (size_t step = 0; step < count; ++step) {
            // The search resumes behind the slot taken last, so reuse is spread over the whole
            // cache. With 4 slots and hand 3 it tries 3, 0, 1, 2. A slot whose used equals the
            // current evaluation is passed over, because a gene of this round reads or writes it.
            const size_t index = (cache.hand + step) % count;
            if (cache.slots[index].used < cache.evaluation) {
                cache.hand = (index + 1) % count;
                ReleaseGeneSlot(cache, static_cast<int32_t>(index));
                break;
            }
        }
        // Still empty after a full turn: each slot is in use by this evaluation.
        if (cache.freeSlots.empty()) return -1;
    }
    const int32_t index = cache.freeSlots.back();
    cache.freeSlots.pop_back();
    return index;
}

}  // namespace

// Keeping and fetching a gene's values costs about two additions a record
// (they come from a larger and colder buffer than the node values) besides
// looking the gene up: with only arithmetic functions the genes are computed
// again sooner than they are kept and fetched, so the cache takes part only
// in runs whose function set has a costly kernel.
int32_t GeneCacheCapacity(const FastShape& shape, const KarvaCodes& codes, bool rows, bool bitwise) {
    if (!GeneCacheSelected() || rows || bitwise || shape.records <= 0 || shape.chromosomes <= 0 || shape.genes <= 0)
        return 0;
    bool costly = false;
    for (int32_t i = 0; i < codes.functionCount; ++i)
        costly = costly || CostlyKernel(KernelOf(codes.functionIds[i], codes.arities[i]));
    if (!costly) return 0;
    const size_t genes = static_cast<size_t>(shape.chromosomes) * static_cast<size_t>(shape.genes);
    // For 1000 records a slot takes 8000 bytes and 8388 slots fit; 500 chromosomes of 3 genes are
    // 1500 genes, so the capacity is min(8388, 3000) = 3000. For 100000 records only 83 fit, 166
    // is below 1500, and the cache stays out.
    const size_t fit = kGeneCacheBytes / (static_cast<size_t>(shape.records) * sizeof(double));
    if (fit * 2 < genes) return 0;
    return static_cast<int32_t>(std::min(fit, 2 * genes));
}

void PlanGeneCache(GeneCache& cache, int32_t capacity, const FastShape& shape, const KarvaCodes& codes,
                   const std::vector<uint64_t>& chunkHashes, const Programs& programs,
                   const std::vector<int32_t>& sameAs, const int32_t* chromosomes, const int32_t* programSizes) {
    // Returning here leaves the slots and values untouched, so a later evaluation with the same
    // inputs and capacity can still use them.
    cache.active = capacity > 0;
    if (!cache.active) return;
    const int32_t C = shape.chromosomes, G = shape.genes, R = shape.records;
    // Mixing the chunk hashes in order makes one key of them, to which the position of a chunk
    // matters as well as its content.
    uint64_t inputs = kHashStart;
    for (const uint64_t h : chunkHashes) inputs = MixHash(inputs, h);
    const std::vector<int32_t> ids(codes.functionIds, codes.functionIds + codes.functionCount);
    const std::vector<int32_t> arities(codes.arities, codes.arities + codes.functionCount);
    // Kept values hold only for the same records, terminals, inputs and functions, the latter
    // compared in order. A changed capacity also starts afresh, because values is laid out for
    // exactly that many slots.
    if (cache.records != R || cache.terminals != shape.terminals || cache.inputsHash != inputs || cache.functionIds != ids ||
        cache.arities != arities || cache.slots.size() != static_cast<size_t>(capacity)) {
        cache.records = R;
        cache.terminals = shape.terminals;
        cache.inputsHash = inputs;
        cache.functionIds = ids;
        cache.arities = arities;
        cache.slots.assign(static_cast<size_t>(capacity), GeneCache::Slot{});
        cache.values.resize(static_cast<size_t>(capacity) * static_cast<size_t>(R));
        cache.byHash.clear();
        cache.freeSlots.clear();
        // Pushed from the highest down, so that pop_back hands out slot 0 first.
        for (int32_t i = capacity - 1; i >= 0; --i) cache.freeSlots.push_back(i);
        cache.hand = 0;
    }
    // Raised before any lookup: each slot's used is now below evaluation, which makes it reusable
    // until this round marks it.
    ++cache.evaluation;
    const size_t genes = static_cast<size_t>(C) * static_cast<size_t>(G);
    cache.readSlot.assign(genes, -1);
    cache.writeSlot.assign(genes, -1);
    cache.seen.assign(genes, 0);
    cache.blocksWritten.assign(genes, 0);
    cache.failing.assign(static_cast<size_t>(C), 0);
    const int32_t W = shape.geneLength;
    std::vector<int32_t> found(static_cast<size_t>(G));
    std::vector<uint64_t> hashes(static_cast<size_t>(G));
    int64_t hits = 0;
    for (int32_t c = 0; c < C; ++c) {
        // Its result comes from the earlier chromosome, so its genes need no slots; its entries
        // stay -1.
        if (sameAs[static_cast<size_t>(c)] >= 0) continue;
        bool failing = false;
        for (int32_t g = 0; g < G; ++g) {
            const size_t at = static_cast<size_t>(c) * static_cast<size_t>(G) + static_cast<size_t>(g);
            // Kept apart from -1, which means looked up and not found and leads to a new slot
            // below.
            found[static_cast<size_t>(g)] = -2;  // a gene without functions is read from its column
            if (programs.counts[at] == 0) continue;
            const int32_t* gene = chromosomes + static_cast<size_t>(c) * static_cast<size_t>(shape.length) +
                                   static_cast<size_t>(g) * static_cast<size_t>(W);
            const int32_t size = programSizes[at];
            uint64_t h = kHashStart;
            // Only the expressed part of the gene counts, so genes that differ behind it share a
            // slot. The cast to 32 bits keeps a negative code from being sign-extended.
            for (int32_t k = 0; k < size; ++k) h = MixHash(h, static_cast<uint32_t>(gene[k]));
            hashes[static_cast<size_t>(g)] = h;
            const int32_t slot = FindGene(cache, h, gene, size);
            found[static_cast<size_t>(g)] = slot;
            if (slot >= 0 && cache.slots[static_cast<size_t>(slot)].state == GeneCache::Failing) {
                // Marked as used so that no new gene of this round takes the slot away. The
                // remaining genes need no lookup, since one failing gene decides the chromosome.
                cache.slots[static_cast<size_t>(slot)].used = cache.evaluation;
                failing = true;
                break;
            }
        }
        if (failing) {
            cache.failing[static_cast<size_t>(c)] = 1;
            ++hits;
            continue;
        }
        // A second pass, so that a chromosome found failing takes no slots for its other genes.
        for (int32_t g = 0; g < G; ++g) {
            const size_t at = static_cast<size_t>(c) * static_cast<size_t>(G) + static_cast<size_t>(g);
            const int32_t slot = found[static_cast<size_t>(g)];
            if (slot == -2) continue;
            if (slot >= 0) {
                GeneCache::Slot& kept = cache.slots[static_cast<size_t>(slot)];
                // One being written in this evaluation is computed again.
                if (kept.state == GeneCache::Good) {
                    kept.used = cache.evaluation;
                    cache.readSlot[at] = slot;
                    ++hits;
                }
                continue;
            }
            const int32_t fresh = TakeGeneSlot(cache);
            // Without a slot both tables keep -1 and the gene is computed without being kept.
            if (fresh < 0) continue;
            GeneCache::Slot& kept = cache.slots[static_cast<size_t>(fresh)];
            const int32_t* gene = chromosomes + static_cast<size_t>(c) * static_cast<size_t>(shape.length) +
                                   static_cast<size_t>(g) * static_cast<size_t>(W);
            kept.codes.assign(gene, gene + programSizes[at]);
            kept.hash = hashes[static_cast<size_t>(g)];
            // Entered in byHash before its values exist; Writing keeps later chromosomes with the
            // same gene from reading them.
            kept.state = GeneCache::Writing;
            kept.used = cache.evaluation;
            cache.byHash.emplace(kept.hash, fresh);
            cache.writeSlot[at] = fresh;
        }
    }
    // Summed locally and added once. A chromosome that fails through the cache counts as one hit,
    // a gene read from it as one each.
    HitCount().fetch_add(hits, std::memory_order_relaxed);
}

void FinishGeneCache(GeneCache& cache) {
    if (!cache.active) return;
    // Rounded up, so a last block that is only partly filled counts too.
    const int32_t blocks = (cache.records + kBlock - 1) / kBlock;
    for (size_t at = 0; at < cache.writeSlot.size(); ++at) {
        const int32_t slot = cache.writeSlot[at];
        if (slot < 0) continue;
        // Tested before the block count, so a gene that met a non-finite value is never kept as
        // Good, even with all its blocks written.
        if (cache.seen[at] != 0)
            cache.slots[static_cast<size_t>(slot)].state = GeneCache::Failing;
        else if (cache.blocksWritten[at] == blocks)
            cache.slots[static_cast<size_t>(slot)].state = GeneCache::Good;
        else
            ReleaseGeneSlot(cache, slot);
    }
    // A second call does nothing, and the per-gene tables are not settled twice.
    cache.active = false;
}

int64_t GeneCacheHits() { return HitCount().load(); }

}  // namespace tal3ff
