// The evaluation of genes and groups of chromosomes over blocks of records,
// compiled once for each vector width: included by one translation unit per
// width, which names the width's namespace in TAL3FF_WIDTH first. Each
// compilation gives the same bits (see EngineWidth); FastCore.cpp picks the
// table of the width selected.
#pragma once

#if !defined(TAL3FF_WIDTH)
#error "TAL3FF_WIDTH names the vector width these kernels are compiled for"
#endif

#include "EvaluationSwitches.h"
#include "FastCore.h"
#include "GeneCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tal3ff::TAL3FF_WIDTH {

namespace {

bool GenesOfBlock(int32_t c, const FastShape& shape, const Programs& programs, const Columns& columns,
                          Workspace& ws, int32_t r0, int32_t n, bool rootsPassOn, GeneCache* cache) {
    const int32_t N = shape.terminals;
    const int32_t G = shape.genes;
    const auto slot = [&](int32_t s) -> double* {
        if (s < N) return const_cast<double*>(columns.column(s)) + r0;
        return ws.buffers.data() + static_cast<size_t>(s - N) * static_cast<size_t>(kBufferStride);
    };
    const size_t first = static_cast<size_t>(c) * static_cast<size_t>(G);
    const bool fused = FusedGenesSelected() && !ws.sub.empty();
    for (int32_t g = 0; g < G; ++g) {
        const size_t at = first + static_cast<size_t>(g);
        const int32_t read = cache != nullptr ? cache->readSlot[at] : -1;
        if (read >= 0) {
            ws.genes[static_cast<size_t>(g)] = cache->valuesOf(read) + r0;
            continue;
        }
        const int32_t write = cache != nullptr ? cache->writeSlot[at] : -1;
        const int32_t last = programs.counts[at] - 1;
        const Node* nodes = programs.nodesOf(at);
        // Node by node over records [from, n) of the block.
        const auto nodeByNode = [&](int32_t from) {
            return RunNodes(nodes, last + 1, [&](int32_t s) { return slot(s) + from; },
                            [&](int32_t j, const Node& node, double* out, const double* const* args) {
                                return rootsPassOn && j == last ? ApplyNodeOf<false>(node, out, args, n - from)
                                                                : ApplyNode(node, out, args, n - from);
                            });
        };
        // A gene of exact arithmetic alone goes sub-block by sub-block, its
        // values kept near; the records after the last whole sub-block, and
        // a block where a value was not finite, go node by node.
        bool fusable = last >= 0 && fused;
        for (int32_t j = 0; j <= last && fusable; ++j) fusable = FusableKernel(nodes[j].kernel);
        const int32_t whole = fusable ? n - n % kSubBlock : 0;
        bool finite = false;
        if (whole > 0) {
            const auto leaf = [&](int32_t s, int32_t i0) { return columns.column(s) + r0 + i0; };
            finite = FusedGene(nodes, last + 1, N, programs.results[at], leaf, ws.sub.data(),
                               slot(programs.results[at]), whole, rootsPassOn) &&
                     (whole == n || nodeByNode(whole));
        }
        if (!finite) finite = nodeByNode(0);
        if (!finite) {
            if (write >= 0) cache->seen[at] |= GeneCache::FailedNode;
            return false;
        }
        const double* values = slot(programs.results[at]);
        ws.genes[static_cast<size_t>(g)] = values;
        if (write >= 0) {
            double* __restrict kept = cache->valuesOf(write) + r0;
            uint64_t marks = 0;
            for (int32_t i = 0; i < n; ++i) {
                kept[i] = values[i];
                marks |= FiniteMark(values[i]);
            }
            if (!AllFinite(marks)) cache->seen[at] |= GeneCache::FailedRoot;
            ++cache->blocksWritten[at];
        }
    }
    return true;
}

bool LinkOfBlock(const FastShape& shape, Workspace& ws, double* out, int32_t n, bool rootsPassOn, bool& linked) {
    const int32_t G = shape.genes;
    const double** genePtr = ws.genes.data();
    if (LinkBlock(genePtr, G, shape.linkingFunction, out, ws.dead.data(), n)) return true;
    uint64_t marks = 0;
    for (int32_t g = 0; g < G && rootsPassOn; ++g)
        for (int32_t i = 0; i < n; ++i) marks |= FiniteMark(genePtr[g][i]);
    if (!AllFinite(marks)) return false;
    linked = false;
    return true;
}

void GroupOfBlocks(const int32_t* group, int32_t K, const FastShape& shape, const Programs& programs,
                   const Columns& columns, const Fused& fused, GeneCache* cache, const StoreView& store, Workspace& ws,
                   double* sums, Counter* counters, bool* written) {
    const ErrorSum errorSum = fused.errorSum;
    const int32_t R = shape.records;
    const int32_t N = shape.terminals;
    const double* targets = columns.column(N);
    bool alive[kItem] = {};
    bool linked[kItem] = {};
    const double* outputs[kItem] = {};
    const bool rows = fused.rows;
    const size_t span = OutputSpan(rows, R);  // of each chromosome's outputs
    const int32_t places = K <= kGroup ? kGroup : kItem;
    for (int32_t k = 0; k < places; ++k) {
        sums[k] = 0.0;
        // Unused places of the last group read the first one's outputs.
        outputs[k] = ws.outputs.data() + static_cast<size_t>(k < K ? k : 0) * span;
        alive[k] = k < K;
        linked[k] = true;
        written[k] = false;
        if (k < K) store.isErrorFree[static_cast<size_t>(group[k])] = 1;
        // A chromosome expressing a gene kept as failing is erroneous.
        if (k < K && cache != nullptr && cache->failing[static_cast<size_t>(group[k])] != 0) {
            alive[k] = false;
            store.isErrorFree[static_cast<size_t>(group[k])] = 0;
        }
    }
    // Linked with + - or *, a gene's non-finite value makes the linked value
    // non-finite too: the roots go unchecked, and a block whose link fails
    // is looked at again for a non-finite gene value (the chromosome's
    // failure then is the function's, as the reference finds it).
    const bool rootsPassOn = RootsPassOn(shape);
    // An error sum of outputs that are not all finite is not finite (every
    // error is at least 0): when the outputs are only summed, a block is
    // linked without looking at its values, and only a chromosome whose sum
    // is not finite after it (a failed link, or errors too large for a
    // double) has the block's genes and link evaluated again as they would
    // have been, to find what that failure makes of it.
    const bool sumsShowFailures = !rows && errorSum != ErrorSum::None && shape.genes >= 2 &&
                                  shape.linkingFunction >= 0 && shape.linkingFunction <= 3;
    for (int32_t r0 = 0; r0 < R; r0 += kBlock) {
        const int32_t n = std::min(kBlock, R - r0);
        bool any = false;
        for (int32_t k = 0; k < K; ++k) {
            if (!alive[k]) continue;
            double* out = const_cast<double*>(outputs[k]) + (rows ? r0 : 0);
            bool evaluated = GenesOfBlock(group[k], shape, programs, columns, ws, r0, n, rootsPassOn, cache);
            if (evaluated && sumsShowFailures)
                LinkBlockUnmarked(ws.genes.data(), shape.genes, shape.linkingFunction, out, n);
            else if (evaluated)
                evaluated = LinkOfBlock(shape, ws, out, n, rootsPassOn, linked[k]);
            if (!evaluated) {
                alive[k] = false;
                store.isErrorFree[static_cast<size_t>(group[k])] = 0;
                continue;
            }
            any = true;
            if (fused.counts) CountBlock(counters[k], out, targets + r0, n, fused.threshold);
        }
        if (!any) break;
        const double* blockOutputs[kItem];
        for (int32_t k = 0; k < places; ++k) blockOutputs[k] = outputs[k] + (rows ? r0 : 0);
        const double* __restrict blockTargets = targets + r0;
        if (errorSum == ErrorSum::Squared) {
            if (places == kItem) AddErrors<ErrorSum::Squared, 2>(sums, blockOutputs, blockTargets, n);
            else AddErrors<ErrorSum::Squared, 1>(sums, blockOutputs, blockTargets, n);
        } else if (errorSum == ErrorSum::Absolute) {
            if (places == kItem) AddErrors<ErrorSum::Absolute, 2>(sums, blockOutputs, blockTargets, n);
            else AddErrors<ErrorSum::Absolute, 1>(sums, blockOutputs, blockTargets, n);
        }
        for (int32_t k = 0; k < K && sumsShowFailures; ++k) {
            if (!alive[k] || AllFinite(FiniteMark(sums[k]))) continue;
            // The gene cache has its part of this block already.
            double* out = const_cast<double*>(outputs[k]);
            if (!GenesOfBlock(group[k], shape, programs, columns, ws, r0, n, rootsPassOn, nullptr) ||
                !LinkOfBlock(shape, ws, out, n, rootsPassOn, linked[k])) {
                alive[k] = false;
                store.isErrorFree[static_cast<size_t>(group[k])] = 0;
            }
        }
    }
    const bool matrix = store.modelOutputs != nullptr;
    for (int32_t k = 0; k < K; ++k) {
        if (!alive[k]) continue;
        if (!linked[k]) store.isErrorFree[static_cast<size_t>(group[k])] = 0;
        written[k] = true;
        if (!rows) continue;
        // Without the store's matrix the outputs stay in the workspace.
        double* from = const_cast<double*>(outputs[k]);
        double* __restrict row = matrix ? store.outputsOf(group[k]) : from;
        if (fused.counts && linked[k]) {
            const double threshold = fused.threshold;
            for (int32_t i = 0; i < R; ++i) row[i] = from[i] < threshold ? 0.0 : 1.0;
        } else if (matrix) {
            StreamCopy(row, from, R);
        }
    }
}

}  // namespace

extern const BlockKernelTable kBlockKernels;
const BlockKernelTable kBlockKernels = {&GenesOfBlock, &LinkOfBlock, &GroupOfBlocks};

}  // namespace tal3ff::TAL3FF_WIDTH
