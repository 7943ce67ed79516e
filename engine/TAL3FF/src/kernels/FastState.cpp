/*
 * Holds the one evaluator state of the process and lets callers measure or drop it. State() builds
 * it on first use, and both other functions reach it through State(), so they act on the same
 * buffers the evaluator fills.
 */
#include "FastState.h"

namespace tal3ff {

FastState& State() {
    static FastState state;
    return state;
}

// Adds up reserved capacity rather than size, since a vector that shrank still holds its memory. A
// vector with capacity 1000 of int32_t adds 4000 bytes even when empty; v[0] inside sizeof is not
// evaluated.
std::size_t FastEvaluatorBytes() {
    const FastState& state = State();
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    std::size_t total = bytes(state.programs.nodes) + bytes(state.programs.counts) + bytes(state.programs.results) +
                        bytes(state.programs.complete) + bytes(state.columns.values) + bytes(state.bits.words) +
                        bytes(state.bits.targets) + bytes(state.keptCodes) + bytes(state.kept) + bytes(state.row) +
                        bytes(state.sameAs) + bytes(state.firstSame) + bytes(state.nextSame) + bytes(state.written) + bytes(state.pending) + bytes(state.order) + bytes(state.buckets) + bytes(state.sorted) + state.shares.capacity() * sizeof(WorkerShare) + bytes(state.hashes) + bytes(state.firsts.places) +
                        bytes(state.cache.values) + bytes(state.cache.readSlot) + bytes(state.cache.writeSlot) +
                        bytes(state.cache.seen) + bytes(state.cache.blocksWritten) + bytes(state.cache.failing) +
                        bytes(state.chunkHashes);
    for (const Workspace& ws : state.workspaces)
        total += bytes(ws.levelCodes) + bytes(ws.cellSlot) + bytes(ws.cellNode) + bytes(ws.freeBuffers) + bytes(ws.buffers) + bytes(ws.sub) +
                 bytes(ws.outputs) + bytes(ws.dead) + bytes(ws.genes) + bytes(ws.words) + bytes(ws.compiled.places) +
                 bytes(ws.compiledGenes.places) + bytes(ws.geneHashes);
    return total;
}

void ReleaseFastEvaluator() {
    FastState& state = State();
    // Move assignment from a fresh state hands back the vectors' storage, which clear() would
    // keep. References from State() stay valid, but pointers into the old buffers do not.
    state = FastState();
}

}  // namespace tal3ff
