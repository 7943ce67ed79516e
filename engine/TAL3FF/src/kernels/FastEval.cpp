#include "FastEval.h"

#include "EvaluationSwitches.h"
#include "FastCore.h"
#include "FastState.h"
#include "FitnessEval.h"
#include "Karva.h"
#include "Population.h"
#include "ScriptFunctions.h"
#include "Settings.h"
#include "StepTimes.h"
#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace tal3ff {

FastShape RunShape() {
    const Population& p = population;
    FastShape shape;
    shape.chromosomes = p.C;
    shape.length = p.L;
    shape.genes = p.G;
    shape.records = p.R;
    shape.terminals = p.N;
    shape.geneLength = runState.geneLength;
    shape.linkingFunction = runState.linkingFunction;
    if constexpr (kRandomConstants) {
        shape.dcOffset = runState.expressedLength();
        shape.constantsPerGene = p.K;
    }
    return shape;
}

DataRows RunDataRows() {
    DataRows rows;
    rows.data = runState.data.data();
    rows.stride = static_cast<size_t>(runState.dataStride);
    return rows;
}

namespace {

StoreView RunStore() {
    Population& p = population;
    StoreView store;
    store.isErrorFree = p.isErrorFree.data();
    store.modelOutputs = p.modelOutputs.empty() ? nullptr : p.modelOutputs.data();
    store.records = p.R;
    return store;
}

// The population's programs join nodes in pairs (see CompileGene), except on the
// logic path, whose words take the catalogue's functions one by one.
void CompileRunChromosome(int32_t c, const KarvaCodes& codes, const LevelTable& table, const FastShape& shape,
                          Programs& programs, Workspace& ws, bool bitwise, const ProgramSource* source = nullptr) {
    Population& p = population;
    CompileChromosome(codes, table, shape, p.chromosome(c), p.programSizesOf(c), p.symbolsUsageOf(c), c, programs, ws,
                      kRandomConstants ? p.constantsOf(c) : nullptr, !bitwise, source);
}

// What a worker's decoding round asks when a chromosome's genes are
// decoded: its expression hash (kept for the same-expression search), and
// whether this worker compiled the same expression earlier in the round,
// whose programs it then takes (selection makes many copies).
struct CompiledByWorker {
    const FastShape* shape = nullptr;
    Workspace* ws = nullptr;
    uint64_t* hashes = nullptr;

    static int32_t Same(void* context, int32_t c) {
        CompiledByWorker& self = *static_cast<CompiledByWorker*>(context);
        const Population& p = population;
        const uint64_t hash =
            ExpressionHash(*self.shape, p.chromosomes.data(), p.programSizes.data(), c, self.ws->geneHashes.data());
        self.hashes[static_cast<size_t>(c)] = hash;
        const int32_t first = self.ws->compiled.firstOr(hash, c);
        if (first < 0) return -1;
        return SameExpression(*self.shape, p.chromosomes.data(), p.programSizes.data(), first, c) ? first : -1;
    }

    // Genes repeat far more often than whole chromosomes (a changed gene
    // leaves its chromosome's others as they were): gene g of c is copied
    // from one this worker compiled in the round that expresses the same.
    // (Same took the genes' hashes.)
    static int32_t SameGene(void* context, int32_t c, int32_t g) {
        CompiledByWorker& self = *static_cast<CompiledByWorker*>(context);
        const Population& p = population;
        const int32_t at = self.ws->compiledGenes.find(self.ws->geneHashes[static_cast<size_t>(g)]);
        if (at < 0) return -1;
        const int32_t G = self.shape->genes;
        return at % G == g && SameGeneExpression(*self.shape, p.chromosomes.data(), p.programSizes.data(), at / G, c, g)
                   ? at
                   : -1;
    }

    // Gene g of c, just compiled.
    static void CompiledGene(void* context, int32_t c, int32_t g) {
        CompiledByWorker& self = *static_cast<CompiledByWorker*>(context);
        self.ws->compiledGenes.firstOr(self.ws->geneHashes[static_cast<size_t>(g)], c * self.shape->genes + g);
    }
};

// Writes a few cache lines from `at` on back with the values they hold (so
// that this core holds them for writing) and returns where it stopped.
int32_t* TakeLinesBack(int32_t* at, int32_t* end) {
    constexpr ptrdiff_t kPerLine = 64 / sizeof(int32_t);
    for (int32_t k = 0; k < 8 && at < end; ++k) {
        volatile int32_t* v = at;
        *v = *v;
        // Then the last value, whose line a stride from the start may miss.
        const ptrdiff_t left = end - at;
        at += left > kPerLine ? kPerLine : left > 1 ? left - 1 : 1;
    }
    return at;
}

// Records beyond which the workers evaluate the largest programs first.
constexpr int32_t kLargestFirstRecords = 4 * kBlock;

// Puts `pending` in the order of their programs' nodes, the most first, then
// in index order (counting sort; the other vectors are its scratch).
void SortByNodes(std::vector<int32_t>& pending, const Programs& programs, int32_t G, std::vector<int32_t>& order,
                 std::vector<int32_t>& buckets, std::vector<int32_t>& sorted) {
    const size_t most = static_cast<size_t>(G) * static_cast<size_t>(programs.capacity);
    order.resize(pending.size());
    buckets.assign(most + 2, 0);
    for (size_t i = 0; i < pending.size(); ++i) {
        const size_t first = static_cast<size_t>(pending[i]) * static_cast<size_t>(G);
        int32_t nodes = 0;
        for (int32_t g = 0; g < G; ++g) nodes += programs.counts[first + static_cast<size_t>(g)];
        order[i] = nodes;
        ++buckets[most - static_cast<size_t>(nodes) + 1];
    }
    for (size_t b = 1; b < buckets.size(); ++b) buckets[b] += buckets[b - 1];
    sorted.resize(pending.size());
    for (size_t i = 0; i < pending.size(); ++i)
        sorted[static_cast<size_t>(buckets[most - static_cast<size_t>(order[i])]++)] = pending[i];
    pending.swap(sorted);
}

// Evaluates the chromosomes of a group (one at a time bit-wise) and gives
// them their fitness; state.written says which ones stored outputs.
void EvaluatePending(const int32_t* group, int32_t K, FastState& state, const FastShape& shape, const Fused& fused,
                     Workspace& ws) {
    Population& p = population;
    const RunState& s = runState;
    if (state.bitwise) {
        for (int32_t k = 0; k < K; ++k) {
            // A Boolean chromosome is always error-free, and its outputs are
            // 0.0 or 1.0 (rounded in place for a classification count id,
            // whose counts come from the words).
            const int32_t c = group[k];
            p.isErrorFree[static_cast<size_t>(c)] = 1;
            FitnessRequest request = RunFitnessRequest(FitnessSetting::Population, c);
            double* row = p.modelOutputs.empty() ? ws.outputs.data() : p.outputsOf(c);
            request.outputs = row;
            const bool counted = state.bits.targetsAreBits && IsCountFitnessId(s.fitnessId);
            ClassificationCounts counts;
            EvaluateLogicProgram(c, shape, state.programs, state.bits, ws, row, s.threshold, counted ? &counts : nullptr);
            p.fitnesses[static_cast<size_t>(c)] =
                counted ? PopulationFitnessOfCounts(request, counts) : ComputeFitness(request).fitness;
            state.written[static_cast<size_t>(c)] = 1;
        }
        return;
    }
    double sums[kItem];
    Counter counters[kItem];
    bool written[kItem];
    EvaluateGroup(group, K, shape, state.programs, state.columns, fused, state.cache.active ? &state.cache : nullptr,
                  RunStore(), ws, sums, counters, written);
    for (int32_t k = 0; k < K; ++k) {
        const int32_t c = group[k];
        state.written[static_cast<size_t>(c)] = written[k] ? 1 : 0;
        FitnessRequest request = RunFitnessRequest(FitnessSetting::Population, c);
        if (p.modelOutputs.empty() && fused.rows)
            request.outputs = ws.outputs.data() + static_cast<size_t>(k) * static_cast<size_t>(p.R);
        double& fitness = p.fitnesses[static_cast<size_t>(c)];
        if (fused.errorSum != ErrorSum::None)
            fitness = PopulationFitnessOfErrorSum(request, sums[k]);
        else if (fused.counts)
            fitness = PopulationFitnessOfCounts(request, counters[k].counts());
        else
            fitness = ComputeFitness(request).fitness;
    }
}

// `rows`: the outputs of every record are wanted (see Fused::rows).
Fused RunFused(bool rows) {
    Fused fused;
    fused.errorSum = ErrorSumOf(runState.fitnessId);
    fused.counts = IsCountFitnessId(runState.fitnessId);
    fused.threshold = runState.threshold;
    fused.rows = rows || !population.modelOutputs.empty() || (fused.errorSum == ErrorSum::None && !fused.counts);
    return fused;
}

// The hash of the inputs of records [first, last), column by column.
uint64_t InputsHash(const Columns& columns, int32_t terminals, int32_t first, int32_t last) {
    uint64_t h = kHashStart;
    for (int32_t t = 0; t < terminals; ++t) {
        const double* column = columns.column(t);
        for (int32_t r = first; r < last; ++r) h = MixHash(h, BitsOf(column[r]));
    }
    return h;
}

// Allocates everything the workers use, on the caller's thread, and sizes
// the columns (which LoadColumnRecords then fills) or loads the bit columns
// of the data set. `rows`: as Fused::rows.
void PrepareBuffers(int32_t threads, bool rows) {
    const Population& p = population;
    FastState& state = State();
    const FastShape shape = RunShape();
    const LevelTable table = RunLevelTable();
    Programs& programs = state.programs;
    SizePrograms(programs, p.C, shape);
    state.workspaces.resize(static_cast<size_t>(threads));
    for (Workspace& ws : state.workspaces) {
        SizeScratch(ws, table, programs.capacity);
        ws.buffers.resize(static_cast<size_t>(p.G + programs.capacity) * static_cast<size_t>(kBufferStride));
        ws.sub.resize(static_cast<size_t>(p.G + programs.capacity) * static_cast<size_t>(kSubBlock));
        ws.outputs.resize(static_cast<size_t>(rows ? kGroup : kItem) * OutputSpan(rows, p.R));
        ws.dead.resize(static_cast<size_t>(kBlock));
        ws.genes.resize(static_cast<size_t>(p.G));
        ws.geneHashes.resize(static_cast<size_t>(p.G));
    }
    const bool matrix = !p.modelOutputs.empty();
    if (!matrix) {
        state.keptCodes.resize(static_cast<size_t>(p.C) * static_cast<size_t>(p.L));
        state.kept.resize(static_cast<size_t>(p.C), 0);
        state.row.resize(static_cast<size_t>(p.R));
    }
    // Constants are no bits: a run with them goes record by record.
    const bool bitwise = !kRandomConstants && BitwiseLogicSelected() && LoadBitColumns(state.bits, shape, RunKarvaCodes(), RunDataRows());
    state.bitwise = bitwise;
    if (bitwise) {
        const size_t W = static_cast<size_t>(state.bits.wordsPerColumn);
        for (Workspace& ws : state.workspaces) {
            ws.words.resize((static_cast<size_t>(p.G + programs.capacity) + 1) * W);
            ws.outputs.resize(std::max(ws.outputs.size(), static_cast<size_t>(p.R)));  // one chromosome's row
        }
    } else {
        SizeColumns(state.columns, shape);
    }
}

// The fast path; every allocation happens before anything is stored.
bool FastEvaluate() {
    const StepTimer whole(Step::FastPath);
    RunState& s = runState;
    Population& p = population;
    FastState& state = State();
    const FastShape shape = RunShape();
    const KarvaCodes codes = RunKarvaCodes();
    const LevelTable table = RunLevelTable();
    const DataRows rows = RunDataRows();
    const int32_t threads = std::max(1, std::min(EvaluationThreads(), p.C));
    const Fused fused = RunFused(false);
    PrepareBuffers(threads, fused.rows);
    Programs& programs = state.programs;
    const bool matrix = !p.modelOutputs.empty();
    const bool bitwise = state.bitwise;

    // One round of the workers decodes and evaluates: each worker compiles
    // its own share of the population first (the same indexes every
    // generation), then takes what is left of the others'; the worker that
    // decodes the last chromosome checks that every gene could be read, finds
    // the chromosomes of the same expression and plans the gene cache while
    // the others wait; then each evaluates the chromosomes of its own share
    // first (their programs are still in its core's cache) and then the
    // others'. A gene that cannot be read completely sends the population to
    // the reference path before anything else is stored.
    // The columns of the data set are copied first (and hashed for the gene
    // cache).
    const int32_t loadRecords = bitwise ? 0 : p.R;
    const int32_t loadChunks = (loadRecords + kLoadChunk - 1) / kLoadChunk;
    // A gene's values depend on its constants too, which the cache does not key.
    const int32_t cacheCapacity = kRandomConstants ? 0 : GeneCacheCapacity(shape, codes, fused.rows, bitwise);
    state.chunkHashes.assign(cacheCapacity > 0 ? static_cast<size_t>((p.R + kLoadChunk - 1) / kLoadChunk) : 0, 0);
    const int32_t compileRun = std::clamp(p.C / (16 * threads), 1, 32);
    std::vector<WorkerShare>& shares = state.shares;
    if (shares.size() < static_cast<size_t>(threads)) shares = std::vector<WorkerShare>(static_cast<size_t>(threads));
    for (int32_t w = 0; w < threads; ++w) {
        WorkerShare& share = shares[static_cast<size_t>(w)];
        share.first = static_cast<int32_t>(static_cast<int64_t>(p.C) * w / threads);
        share.end = static_cast<int32_t>(static_cast<int64_t>(p.C) * (w + 1) / threads);
        share.next.store(share.first, std::memory_order_relaxed);
    }
    // The round's counters, each on a line of its own.
    struct alignas(64) Counter32 {
        std::atomic<int32_t> value{0};
    };
    Counter32 nextRecord, loaded, decoded, ready;  // ready: 0 decoding, 1 evaluating, 2 stopped
    state.hashes.resize(static_cast<size_t>(p.C));
    std::vector<int32_t>& pending = state.pending;
    int32_t step = 1;
    // Without the matrix, each worker keeps the codes of the chromosomes it
    // evaluated that stored outputs (see FastState::keptCodes).
    const auto keepCodes = [&](int32_t c) {
        std::copy(p.chromosome(c), p.chromosome(c) + p.L,
                  state.keptCodes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(c) * static_cast<size_t>(p.L)));
        state.kept[static_cast<size_t>(c)] = 1;
    };
    // Between decoding and evaluation, on the worker that decoded last.
    // False when a chromosome cannot be evaluated here.
    const auto plan = [&]() {
        while (loaded.value.load(std::memory_order_acquire) < loadChunks) PauseWaiting();
        for (int32_t c = 0; c < p.C; ++c)
            if (programs.complete[static_cast<size_t>(c)] == 0) return false;
        FindSameExpressions(shape, p.chromosomes.data(), p.programSizes.data(), state.sameAs,
                            kRandomConstants ? p.constants.data() : nullptr, state.hashes.data(), &state.firsts);
        state.written.assign(static_cast<size_t>(p.C), 0);
        // The chromosomes of each one's expression, which its evaluator gives
        // its results.
        state.firstSame.assign(static_cast<size_t>(p.C), -1);
        state.nextSame.resize(static_cast<size_t>(p.C));
        for (int32_t c = p.C - 1; c >= 0; --c) {
            const int32_t r = state.sameAs[static_cast<size_t>(c)];
            if (r < 0) continue;
            state.nextSame[static_cast<size_t>(c)] = state.firstSame[static_cast<size_t>(r)];
            state.firstSame[static_cast<size_t>(r)] = c;
        }
        // Evaluation and fitness of each chromosome: the error sums of MSE,
        // RMSE and MAE while the outputs are computed, any other measure by
        // the reference code once they are stored. Each chromosome's values
        // and sums are its own: which worker takes it and in which group
        // changes none.
        pending.clear();
        int32_t w = 0;
        for (int32_t c = 0; c < p.C; ++c) {
            while (c == shares[static_cast<size_t>(w)].end) {
                shares[static_cast<size_t>(w)].pendingEnd = static_cast<int32_t>(pending.size());
                shares[static_cast<size_t>(++w)].nextPending.store(static_cast<int32_t>(pending.size()),
                                                                    std::memory_order_relaxed);
            }
            if (state.sameAs[static_cast<size_t>(c)] < 0) pending.push_back(c);
        }
        for (; w < threads; ++w) {
            shares[static_cast<size_t>(w)].pendingEnd = static_cast<int32_t>(pending.size());
            if (w + 1 < threads)
                shares[static_cast<size_t>(w + 1)].nextPending.store(static_cast<int32_t>(pending.size()),
                                                                     std::memory_order_relaxed);
        }
        shares[0].nextPending.store(0, std::memory_order_relaxed);
        const int32_t count = static_cast<int32_t>(pending.size());
        // Over many records a chromosome's evaluation outweighs its decoding
        // by far: then the workers share one list, the largest programs
        // first, so that the last groups taken are small and the workers
        // finish together. Sorted by counting: the most nodes first, then
        // in index order.
        if (threads > 1 && p.R > kLargestFirstRecords) {
            SortByNodes(pending, programs, p.G, state.order, state.buckets, state.sorted);
            for (int32_t v = 0; v < threads; ++v) {
                shares[static_cast<size_t>(v)].nextPending.store(v == 0 ? 0 : count, std::memory_order_relaxed);
                shares[static_cast<size_t>(v)].pendingEnd = count;
            }
        }
        // Two groups an item when no rows are kept, unless that would leave
        // some workers with fewer than three items.
        step = bitwise ? 1 : !fused.rows && count >= 3 * threads * kItem ? kItem : kGroup;
        PlanGeneCache(state.cache, cacheCapacity, shape, codes, state.chunkHashes, programs, state.sameAs,
                      p.chromosomes.data(), p.programSizes.data());
        return true;
    };
    auto job = [&](int32_t worker) {
        Workspace& ws = state.workspaces[static_cast<size_t>(worker)];
        std::optional<StepTimer> decodeTimer;
        if (worker == 0) decodeTimer.emplace(Step::Decode);
        CompiledByWorker compiled;
        compiled.shape = &shape;
        compiled.ws = &ws;
        compiled.hashes = state.hashes.data();
        ProgramSource source;
        source.same = &CompiledByWorker::Same;
        source.context = &compiled;
        source.sameGene = &CompiledByWorker::SameGene;
        source.compiledGene = &CompiledByWorker::CompiledGene;
        if (!kRandomConstants) {
            ws.compiled.reset(p.C);
            ws.compiledGenes.reset(p.C * p.G);
        }
        for (int32_t r = nextRecord.value.fetch_add(kLoadChunk); r < loadRecords;
             r = nextRecord.value.fetch_add(kLoadChunk)) {
            const int32_t last = std::min(loadRecords, r + kLoadChunk);
            LoadColumnRecords(state.columns, rows, p.N, r, last);
            if (cacheCapacity > 0)
                state.chunkHashes[static_cast<size_t>(r / kLoadChunk)] = InputsHash(state.columns, p.N, r, last);
            loaded.value.fetch_add(1, std::memory_order_release);
        }
        // Runs of neighbouring chromosomes: their programs, sizes and marks
        // lie side by side.
        for (int32_t k = 0; k < threads; ++k) {
            WorkerShare& share = shares[static_cast<size_t>((worker + k) % threads)];
            for (int32_t c0 = share.next.fetch_add(compileRun); c0 < share.end; c0 = share.next.fetch_add(compileRun)) {
                const int32_t last = std::min(share.end, c0 + compileRun);
                for (int32_t c = c0; c < last; ++c) {
                    if constexpr (kRandomConstants) {
                        CompileRunChromosome(c, codes, table, shape, programs, ws, bitwise);
                        state.hashes[static_cast<size_t>(c)] =
                            ExpressionHash(shape, p.chromosomes.data(), p.programSizes.data(), c);
                    } else {
                        CompileRunChromosome(c, codes, table, shape, programs, ws, bitwise, &source);
                    }
                }
                if (decoded.value.fetch_add(last - c0, std::memory_order_acq_rel) + (last - c0) == p.C)
                    ready.value.store(plan() ? 1 : 2, std::memory_order_release);
            }
        }
        // The caller's thread, while it waits, writes the lines of the buffer
        // the next selection copies into back as they are: the workers read
        // them when it was the population, and the selection then finds them
        // its own core's instead of taking each from the others.
        int32_t* back = worker == 0 ? p.selectionCopies.data() : nullptr;
        int32_t* const backEnd = back + (worker == 0 ? p.selectionCopies.size() : 0);
        int32_t phase = ready.value.load(std::memory_order_acquire);
        for (int32_t spins = 0; phase == 0; phase = ready.value.load(std::memory_order_acquire)) {
            if (back < backEnd) {
                back = TakeLinesBack(back, backEnd);
                continue;
            }
            if (++spins < 4096)
                PauseWaiting();
            else
                std::this_thread::yield();
        }
        decodeTimer.reset();
        if (phase != 1) return;
        std::optional<StepTimer> evaluateTimer;
        if (worker == 0) evaluateTimer.emplace(Step::Evaluate);
        for (int32_t k = 0; k < threads; ++k) {
            WorkerShare& share = shares[static_cast<size_t>((worker + k) % threads)];
            // The last items of a share are single groups: the workers
            // then end closer together, and the round's wait for the last
            // of them is shorter.
            const auto take = [&] {
                const int32_t left = share.pendingEnd - share.nextPending.load(std::memory_order_relaxed);
                return step == kItem && left <= threads * kItem ? kGroup : step;
            };
            for (int32_t size = take(), i = share.nextPending.fetch_add(size); i < share.pendingEnd;
                 size = take(), i = share.nextPending.fetch_add(size)) {
                const int32_t n = std::min(size, share.pendingEnd - i);
                EvaluatePending(pending.data() + i, n, state, shape, fused, ws);
                for (int32_t j = i; j < i + n; ++j) {
                    const int32_t r = pending[static_cast<size_t>(j)];
                    const bool written = state.written[static_cast<size_t>(r)] != 0;
                    if (!matrix && written) keepCodes(r);
                    // A chromosome that expresses what an earlier one does
                    // gets that one's mark, fitness and stored (possibly
                    // rounded) outputs, or without the matrix keeps its codes
                    // for them: the reference would have computed the same.
                    for (int32_t c = state.firstSame[static_cast<size_t>(r)]; c >= 0;
                         c = state.nextSame[static_cast<size_t>(c)]) {
                        p.isErrorFree[static_cast<size_t>(c)] = p.isErrorFree[static_cast<size_t>(r)];
                        p.fitnesses[static_cast<size_t>(c)] = p.fitnesses[static_cast<size_t>(r)];
                        if (!written) continue;
                        if (matrix)
                            std::copy(p.outputsOf(r), p.outputsOf(r) + p.R, p.outputsOf(c));
                        else
                            keepCodes(c);
                    }
                }
            }
        }
    };
    Pool().run(threads, job);
    if (ready.value.load(std::memory_order_acquire) != 1) return false;
    FinishGeneCache(state.cache);

    if (!matrix) state.rowIndex = -1;

    // The best and its tie rule, in index order.
    s.bestIndex = 0;
    s.bestFitness = 0.0;
    for (int32_t c = 0; c < p.C; ++c) {
        const double f = p.fitnesses[static_cast<size_t>(c)];
        if (s.bestFitness <= f) {
            s.bestFitness = f;
            s.bestIndex = c;
        }
    }
    return true;
}

// Records of one row from which its evaluation is shared among the workers.
constexpr int32_t kParallelRowRecords = 16 * kBlock;

// The stored row of the compiled chromosome c, into `out`, its blocks shared
// out among the workers: the record values do not depend on each other. False
// when a function value was not finite (`out` then holds nothing of use).
bool EvaluateRowInParallel(int32_t c, FastState& state, const Fused& fused, double* out, int32_t threads) {
    const FastShape shape = RunShape();
    const int32_t R = shape.records;
    const int32_t blocks = (R + kBlock - 1) / kBlock;
    constexpr int32_t kRun = 4;  // blocks a worker takes at a time
    const bool rootsPassOn = RootsPassOn(shape);
    std::atomic<int32_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> unlinked{false};
    auto job = [&](int32_t worker) {
        Workspace& ws = state.workspaces[static_cast<size_t>(worker)];
        bool linked = true;
        for (int32_t b = next.fetch_add(kRun); b < blocks && !failed.load(std::memory_order_relaxed);
             b = next.fetch_add(kRun)) {
            for (int32_t k = b; k < std::min(blocks, b + kRun); ++k) {
                const int32_t r0 = k * kBlock;
                const int32_t n = std::min(kBlock, R - r0);
                if (!EvaluateGenesOfBlock(c, shape, state.programs, state.columns, ws, r0, n, rootsPassOn, nullptr) ||
                    !LinkGenesOfBlock(shape, ws, out + r0, n, rootsPassOn, linked)) {
                    failed.store(true, std::memory_order_relaxed);
                    break;
                }
            }
        }
        if (!linked) unlinked.store(true, std::memory_order_relaxed);
    };
    Pool().run(threads, job);
    if (failed.load()) return false;
    // Rounded as EvaluateGroup rounds a stored row.
    if (fused.counts && !unlinked.load())
        for (int32_t i = 0; i < R; ++i) out[i] = out[i] < fused.threshold ? 0.0 : 1.0;
    return true;
}

// Computes into `out` the row the reference holds at index c (see
// FastState::keptCodes): the kept chromosome is put at c for the time of one
// evaluation, and everything that evaluation stores for c is put back.
void ComputeKeptRow(int32_t c, double* out) {
    FastState& state = State();
    Population& p = population;
    const size_t R = static_cast<size_t>(p.R);
    if (static_cast<size_t>(c) >= state.kept.size() || state.kept[static_cast<size_t>(c)] == 0) {
        std::fill(out, out + R, 0.0);
        return;
    }
    int32_t* chromosome = p.chromosome(c);
    const std::vector<int32_t> codes(chromosome, chromosome + p.L);
    const std::vector<int32_t> sizes(p.programSizesOf(c), p.programSizesOf(c) + p.G);
    const std::vector<int32_t> usage(p.symbolsUsageOf(c), p.symbolsUsageOf(c) + p.N);
    const uint8_t errorFree = p.isErrorFree[static_cast<size_t>(c)];
    const double fitness = p.fitnesses[static_cast<size_t>(c)];
    const uint8_t written = state.written[static_cast<size_t>(c)];
    const auto first = state.keptCodes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(c) * static_cast<size_t>(p.L));
    std::copy(first, first + p.L, chromosome);

    const FastShape shape = RunShape();
    if (state.workspaces.empty() || state.programs.complete.size() != static_cast<size_t>(p.C)) {
        PrepareBuffers(1, true);
        if (!state.bitwise) LoadColumnRecords(state.columns, RunDataRows(), p.N, 0, state.columns.records);
    }
    Workspace& ws = state.workspaces.front();
    CompileRunChromosome(c, RunKarvaCodes(), RunLevelTable(), shape, state.programs, ws, state.bitwise);
    const Fused fused = RunFused(true);
    const int32_t threads = std::min(EvaluationThreads(), static_cast<int32_t>(state.workspaces.size()));
    if (state.bitwise || threads < 2 || p.R < kParallelRowRecords || !EvaluateRowInParallel(c, state, fused, out, threads)) {
        if (ws.outputs.size() < R) ws.outputs.resize(R);
        EvaluatePending(&c, 1, state, shape, fused, ws);
        std::copy(ws.outputs.begin(), ws.outputs.begin() + static_cast<std::ptrdiff_t>(R), out);
    }

    std::copy(codes.begin(), codes.end(), chromosome);
    std::copy(sizes.begin(), sizes.end(), p.programSizesOf(c));
    std::copy(usage.begin(), usage.end(), p.symbolsUsageOf(c));
    p.isErrorFree[static_cast<size_t>(c)] = errorFree;
    p.fitnesses[static_cast<size_t>(c)] = fitness;
    state.written[static_cast<size_t>(c)] = written;
    // The programs at c are the kept chromosome's until the next evaluation
    // compiles them again.
}

}  // namespace

bool FastPathApplies() {
    const Population& p = population;
    if (!p.allocated || p.C <= 0 || p.G <= 0 || p.R <= 0) return false;
    return FastPathAppliesToRun();
}

bool FastPathAppliesToRun() {
    const RunState& s = runState;
    if (s.populationSize <= 0 || s.genes <= 0 || s.sampleCount <= 0) return false;
    // Each worker holds a block of values for every gene and every node of a
    // gene: for shapes no run of the workbench makes (tens of thousands of
    // genes, from a damaged file) that would be gigabytes, so the reference
    // path, which gives the same results, evaluates them.
    constexpr double kMaxWorkspaceBytes = 64.0 * 1024 * 1024;
    if ((static_cast<double>(s.genes) + static_cast<double>(s.geneLength)) * kBlock * sizeof(double) >
        kMaxWorkspaceBytes)
        return false;
    if (s.fitnessId < 0 || s.fitnessId > kLastFitnessId || s.fitnessId == kCustomFitnessId) return false;
    return FastPathAppliesTo(s);
}

bool FastEvaluatePopulationFitness() {
    if (!FastPathApplies()) return false;
    try {
        return FastEvaluate();
    } catch (const std::bad_alloc&) {
        // Nothing is stored before the buffers are in place: the reference
        // path, which needs none of them, takes over (with the rows it would
        // hold, from the codes kept for them).
        FastState& state = State();
        std::vector<int32_t> keptCodes = std::move(state.keptCodes);
        std::vector<uint8_t> kept = std::move(state.kept);
        ReleaseFastEvaluator();
        state.keptCodes = std::move(keptCodes);
        state.kept = std::move(kept);
        return false;
    }
}

const double* ModelOutputsOf(int32_t c) {
    Population& p = population;
    if (!p.modelOutputs.empty()) return p.outputsOf(c);
    FastState& state = State();
    if (state.rowIndex != c) {
        state.row.resize(static_cast<size_t>(p.R));
        state.rowIndex = -1;
        ComputeKeptRow(c, state.row.data());
        state.rowIndex = c;
    }
    return state.row.data();
}

void KeepAllOutputs() {
    Population& p = population;
    if (!p.allocated || !p.modelOutputs.empty()) return;
    std::vector<double> all(static_cast<size_t>(p.C) * static_cast<size_t>(p.R));
    for (int32_t c = 0; c < p.C; ++c) ComputeKeptRow(c, all.data() + static_cast<size_t>(c) * static_cast<size_t>(p.R));
    p.modelOutputs = std::move(all);
    FastState& state = State();
    state.keptCodes = {};
    state.kept = {};
    state.row = {};
    state.rowIndex = -1;
}

void EvaluatePopulationFitness() {
    ClearUpperVectorState();
    if (!ReferencePathSelected() && FastEvaluatePopulationFitness()) return;
    const StepTimer timer(Step::Reference);
    KeepAllOutputs();
    EvaluatePopulation();
    PopulationFitness();
}

}  // namespace tal3ff
