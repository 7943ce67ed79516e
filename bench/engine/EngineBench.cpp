// engine_bench [--quick] [--only NAME] [--fast-only] [--no-widths] [--repeat N] [--threads N] [seed]
//
// Fixed-seed evolutions on generated data sets, each run on the reference
// evaluation path, on the fast path with one thread and on the fast path with
// every core the process may use (the engine's default thread count), all
// in one process:
//
//   baseline        1,000 records, 5 inputs, population 500, head 8, 3 genes,
//                   + - * /, MSE (the engine's first benchmark)
//   regression      1,000 and 100,000 records, 8 inputs, population 500,
//                   head 10, 3 genes, arithmetic (+ - * /) and transcendental
//                   (+ - * / sqrt exp ln sin cos tanh) function sets
//   classification  10,000 records, 8 inputs, accuracy fitness
//   logic           the 11-input multiplexer, 2,048 records, NOT AND OR IF
//   memory          100,000 records, populations 500 and 2,000: what the
//                   fast path and the population store hold
//
// For each it prints generations per second and node evaluations per second
// in two conventions: the function nodes of every evaluated chromosome times
// the records (an erroneous chromosome counts in full), and every node, the
// leaves and the links of the genes too (as other symbolic-regression
// interpreters count), both counted in the progress callbacks outside the
// timed part. The yardstick is the plain add a[i] = b[i] + c[i] over arrays
// in the first-level cache, allocated apart, compiled for this machine
// (-O3 -march=native, and again with 512-bit vectors preferred; the faster
// counts), measured on one thread and on every core after every scenario;
// the ratios to it are what holds from machine to machine. The other limits
// are measured in the same run over the same block size with the engine's
// own flags: plain loops over each function the run uses (libm calls per element),
// each over one block of mild values and, for the libm functions, over the
// argument values that function's nodes were applied to in the one-thread fast run (sampled in
// the callbacks, a few records of every gene of every counted population,
// outside the timed part), weighted by that run's node counts.
//
// Each fast run is made N times (3 unless --repeat says otherwise), the
// one-thread and all-core runs taking turns, and the fastest of each is
// reported: on a shared machine a run can only be slowed down by others, and
// a fixed seed evaluates the same populations every time. The one-thread
// runs are also timed in the caller thread's CPU time (and the yardstick in
// its thread's), the least of the repeats kept: on a machine that others keep
// busy that is what a run costs, without the time it waited for a core.
#include "EvaluationSwitches.h"
#include "Yardstick.h"
#include "FastState.h"
#include "GeneCache.h"
#include "Functions.h"
#include "Karva.h"
#include "KarvaLevels.h"
#include "Population.h"
#include "Settings.h"
#include "StepTimes.h"
#include "TAL3FF.h"
#include "UsableCores.h"
#include "Workers.h"

#include <RunFixture/RunFixture.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

bool fastOnly = false;  // leave out the reference runs (for profiling)
bool widths = true;     // the arithmetic scenarios again at every vector width
int repeats = 3;        // of each fast run, the fastest kept

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 512;

// Seconds of CPU time of the calling thread: on a machine others keep busy,
// a one-thread run's CPU time is what it costs, its wall time also what it
// waited for a core.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// ---------------------------------------------------------------------------
// Counting in the callbacks

struct Counts {
    // Timed: from the first report of an evaluated population to the last,
    // so that loading the run and writing its history are left out.
    Clock::time_point first, last;
    int32_t evaluations = 0;               // populations evaluated after the first
    uint64_t nodes = 0;                    // function nodes x records
    uint64_t leaves = 0;                   // terminal nodes x records
    uint64_t links = 0;                    // linking nodes x records
    std::map<int32_t, uint64_t> byId;      // function id -> nodes x records
    int32_t generations = 0;
    double best = 0.0;
    double callbackSeconds = 0.0;
    Clock::time_point lastCallbackStart;
    // The same span in the caller thread's CPU time.
    double cpuFirst = 0.0, cpuLast = 0.0, cpuLastCallbackStart = 0.0, cpuCallbackSeconds = 0.0;
    int64_t populationGenes = 0;  // chromosomes x genes of the population
    std::size_t fastBytes = 0;
    std::size_t storeBytes = 0;
    // The argument values function nodes were applied to, by function id
    // (first and second argument), sampled from every counted population.
    std::map<int32_t, std::pair<std::vector<double>, std::vector<double>>> arguments;
};

// Records sampled per chromosome and population for the argument values
// (set per run so that a run's sample stays at a few million values).
int32_t sampledRecords = 4;

// Bytes of the population store now.
std::size_t StoreBytes() {
    const tal3ff::Population& p = tal3ff::population;
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    return bytes(p.chromosomes) + bytes(p.selectionCopies) + bytes(p.isErrorFree) + bytes(p.isDefined) + bytes(p.parseTreeCalc) +
           bytes(p.parseTreeRef) + bytes(p.geneOutputs) + bytes(p.modelOutputs) + bytes(p.fitnesses) +
           bytes(p.bestChromosome) + bytes(p.programSizes) + bytes(p.symbolsUsage);
}
Counts counts;

void countPopulation() {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuSeconds();
    if (counts.evaluations++ == 0) {
        counts.first = start;
        counts.last = start;
        counts.cpuFirst = cpuStart;
        counts.cpuLast = cpuStart;
        return;
    }
    counts.last = start;
    counts.cpuLast = cpuStart;
    const tal3ff::Population& p = tal3ff::population;
    counts.populationGenes = static_cast<int64_t>(p.C) * p.G;
    const tal3ff::KarvaCodes codes = tal3ff::RunKarvaCodes();
    tal3ff::LevelTable table = tal3ff::RunLevelTable();
    std::vector<int32_t> cells(static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth));
    std::vector<double> values(cells.size());
    table.codes = cells.data();
    table.values = values.data();
    const int32_t samples = std::min(sampledRecords, p.R);
    std::vector<std::pair<int32_t, std::pair<double, double>>> seen;  // one record's applications
    for (int32_t c = 0; c < p.C; ++c) {
        for (int32_t g = 0; g < p.G; ++g) {
            tal3ff::DecodeGeneCodes(codes, table, p.chromosome(c), p.L, tal3ff::runState.geneLength, g, nullptr);
            // The arguments of every function node on a few records, taken
            // from records where the gene evaluates to finite values (the fast
            // path gives up on a chromosome in the block where a value is not
            // finite, so those are the values its libm calls see). Kept node
            // by node, as the evaluator applies them.
            seen.clear();
            int32_t finiteRecords = 0;
            for (int32_t s = 0; s < samples && codes.udfCount == 0; ++s) {
                const int32_t record = static_cast<int32_t>(
                    (static_cast<uint64_t>(counts.evaluations) * 7919u + static_cast<uint64_t>(c) * 104729u +
                     static_cast<uint64_t>(s) * 15485863u) % static_cast<uint64_t>(p.R));
                const size_t before = seen.size();
                double output = 0.0;
                const bool finite = tal3ff::EvaluateLevels(
                    codes, table, tal3ff::runState.dataRow(record), nullptr, output,
                    [&](int32_t code, const double* args, int32_t n) {
                        seen.push_back({codes.functionIds[code - 1], {n > 0 ? args[0] : 0.0, n > 1 ? args[1] : 1.0}});
                        return tal3ff::ApplyFunction(codes.functionIds[code - 1], args, n);
                    });
                if (!finite) {
                    seen.resize(before);
                    continue;
                }
                ++finiteRecords;
            }
            const size_t perRecord = finiteRecords > 0 ? seen.size() / static_cast<size_t>(finiteRecords) : 0;
            for (size_t j = 0; j < perRecord; ++j) {
                auto& [xs, ys] = counts.arguments[seen[j].first];
                for (int32_t r = 0; r < finiteRecords; ++r) {
                    const auto& xy = seen[static_cast<size_t>(r) * perRecord + j].second;
                    xs.push_back(xy.first);
                    ys.push_back(xy.second);
                }
            }
            if (g > 0) counts.links += static_cast<uint64_t>(p.R);
            for (int32_t level = 0; level < table.levelCount; ++level) {
                const int32_t* row = cells.data() + static_cast<size_t>(level) * static_cast<size_t>(table.rowWidth);
                for (int32_t k = 0; k < table.levelWidth && row[k] != 0; ++k) {
                    if (row[k] > codes.functionCount) {
                        counts.leaves += static_cast<uint64_t>(p.R);
                        continue;
                    }
                    const int32_t id = codes.functionIds[row[k] - 1];
                    counts.byId[id] += static_cast<uint64_t>(p.R);
                    counts.nodes += static_cast<uint64_t>(p.R);
                }
            }
        }
    }
    counts.fastBytes = std::max(counts.fastBytes, tal3ff::FastEvaluatorBytes());
    counts.storeBytes = std::max(counts.storeBytes, StoreBytes());
    counts.callbackSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    counts.last = Clock::now();
    counts.lastCallbackStart = start;
    const double cpuEnd = ThreadCpuSeconds();
    counts.cpuCallbackSeconds += cpuEnd - cpuStart;
    counts.cpuLast = cpuEnd;
    counts.cpuLastCallbackStart = cpuStart;
}

// A try of the initial population reports zeros; the full report of
// generation 0 that follows evaluates nothing new.
void onInit(double best, double average, double, double, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*) {
    if (best == 0.0 && average == 0.0) countPopulation();
}

void onEvolution(double best, double, double, double, int32_t generation, int32_t, int32_t, int32_t, int32_t,
                 int32_t*) {
    countPopulation();
    counts.generations = generation;
    counts.best = best;
}

// ---------------------------------------------------------------------------
// Plain loops over one block, the limits of the evaluator

using Unary = double (*)(double);

template <typename F>
__attribute__((noinline, aligned(64))) void plainLoop(double* __restrict out, const double* __restrict a,
                                         const double* __restrict b, F f) {
    for (int i = 0; i < kBlock; ++i) out[i] = f(a[i], b[i]);
}

// One block of doubles in an allocation of its own, starting `offset` bytes
// into a page. Loops over three of these placed a third of a page apart
// never have a load alias a store 4 KiB away, whatever the heap's state:
// the plain loops' speed then depends on the build and the machine, not on
// where earlier allocations left the arrays.
struct PlacedBlock {
    std::vector<char> bytes;
    double* data;
    explicit PlacedBlock(std::uintptr_t offset) : bytes(kBlock * 8 + 8192) {
        const std::uintptr_t base =
            (reinterpret_cast<std::uintptr_t>(bytes.data()) + 4095) & ~std::uintptr_t{4095};
        data = reinterpret_cast<double*>(base + (offset & 4095));
    }
};
constexpr std::uintptr_t kThirdPage = 1344;

// Three arrays of kBlock doubles placed a third of a page from each other.
struct AddArrays {
    static constexpr int n = kBlock;
    PlacedBlock a{0}, b{kThirdPage}, c{2 * kThirdPage};
    double *pa = a.data, *pb = b.data, *pc = c.data;
    AddArrays() {
        for (int i = 0; i < n; ++i) {
            pb[i] = 1.0 + i * 1e-3;
            pc[i] = 2.0 - i * 1e-3;
            pa[i] = 0.0;
        }
    }
};

// Seconds per element of f over blocks of kBlock records: over the given
// argument values when there are any (a block at a time, in their order),
// otherwise over one block of mild values (0.5 to 1.5).
template <typename F>
double perElement(F f, const std::vector<double>* xs = nullptr, const std::vector<double>* ys = nullptr) {
    tal3ff::ClearUpperVectorState();
    if (xs && xs->size() >= static_cast<size_t>(kBlock)) {
        const size_t blocks = xs->size() / static_cast<size_t>(kBlock);
        // Every block of xs starts at the same place in a page (a block is
        // a page long); the output goes a third of a page after it.
        PlacedBlock placed(reinterpret_cast<std::uintptr_t>(xs->data()) + kThirdPage);
        double* const out = placed.data;
        double sink = 0.0;
        double best = 1e30;
        const size_t reps = std::max<size_t>(1, 4000 / blocks);
        for (int trial = 0; trial < 5; ++trial) {
            const auto start = Clock::now();
            for (size_t r = 0; r < reps; ++r) {
                for (size_t k = 0; k < blocks; ++k) {
                    plainLoop(out, xs->data() + k * kBlock, ys->data() + k * kBlock, f);
                    sink += out[k % kBlock];
                }
            }
            const double s = std::chrono::duration<double>(Clock::now() - start).count() /
                             (double(reps) * double(blocks) * kBlock);
            if (s < best) best = s;
        }
        if (sink == 12345.678) std::printf("%g\n", sink);
        return best;
    }
    AddArrays arrays;
    double* const out = arrays.pa;
    double* const a = arrays.pb;
    double* const b = arrays.pc;
    uint64_t state = 7;
    for (int i = 0; i < kBlock; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        a[i] = 0.5 + static_cast<double>(state >> 40) / static_cast<double>(1ULL << 24);
        b[i] = 1.5 - a[i] * 0.25;
    }
    double sink = 0.0;
    double best = 1e30;
    for (int trial = 0; trial < 5; ++trial) {
        const int reps = 4000;
        const auto start = Clock::now();
        for (int r = 0; r < reps; ++r) {
            plainLoop(out, a, b, f);
            sink += out[static_cast<size_t>(r % kBlock)];
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count() / (double(reps) * kBlock);
        if (s < best) best = s;
    }
    if (sink == 12345.678) std::printf("%g\n", sink);
    return best;
}

// The plain loop that stands for one function id: its own operation, or
// a libm call per element; over the given argument values, if any.
double plainCost(int32_t id, const std::vector<double>* xs = nullptr, const std::vector<double>* ys = nullptr) {
    switch (id) {
    case 0: return perElement([](double x, double y) { return x + y; }, xs, ys);
    case 1: return perElement([](double x, double y) { return x - y; }, xs, ys);
    case 2: return perElement([](double x, double y) { return x * y; }, xs, ys);
    case 3: return perElement([](double x, double y) { return x / y; }, xs, ys);
    case 6: return perElement([](double x, double) { return std::sqrt(x); }, xs, ys);
    case 7: return perElement([](double x, double) { return std::exp(x); }, xs, ys);
    case 9: return perElement([](double x, double) { return std::log(x); }, xs, ys);
    case 18: return perElement([](double x, double) { return std::sin(x); }, xs, ys);
    case 19: return perElement([](double x, double) { return std::cos(x); }, xs, ys);
    case 32: return perElement([](double x, double) { return std::tanh(x); }, xs, ys);
    default: return perElement([](double x, double y) { return x + y; }, xs, ys);
    }
}

// ---------------------------------------------------------------------------
// Scenarios

struct Scenario {
    std::string name;
    int32_t records = 1000;
    int32_t inputs = 8;
    int32_t population = 500;
    int32_t head = 10;
    int32_t genes = 3;
    int32_t category = 0;
    int32_t fitness = 5;
    int32_t link = 0;
    std::vector<std::pair<int32_t, int32_t>> functions;  // id, arity
    bool multiplexer = false;
    int32_t referenceGenerations = 10;
    int32_t fastGenerations = 50;
};

double nextValue(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 11) & 0xFFFFF) / static_cast<double>(0xFFFFF) * 10.0;
}

qlm::RunFixture fixtureOf(const Scenario& sc) {
    qlm::RunFixture f;
    f.withEvolution(sc.category, sc.population, sc.head, sc.genes, sc.fitness)
        .set("set_gen#LinkingFunction", sc.link)
        .set("set_ff#Threshold", 0.5);
    for (const auto& [id, arity] : sc.functions) {
        char symbol[16];
        std::snprintf(symbol, sizeof symbol, "f%d", id);
        f.addFunction(qlm::RunFixture::builtIn(id, symbol, arity));
    }
    qlm::RunFixture::Rows rows;
    uint64_t state = 42;
    for (int32_t i = 0; i < sc.records; ++i) {
        double x[16] = {};
        const int32_t n = std::min(sc.inputs, 15);
        if (sc.multiplexer) {
            for (int32_t k = 0; k < n; ++k) x[k] = double((i >> (n - 1 - k)) & 1);
            const int address = (i >> 8) & 7;  // the first three inputs address the other eight
            x[n] = x[3 + address];
        } else {
            for (int32_t k = 0; k < n; ++k) x[k] = nextValue(state);
            double y = x[0] * x[1] + x[2] - x[3] / (x[4] + 2.0);
            if (n > 5) y += 0.5 * x[5] * x[6] - x[7];
            if (sc.category == 1) y = y > 20.0 ? 1.0 : 0.0;
            x[n] = y;
        }
        rows.emplace_back(x, x + n + 1);
    }
    f.trainingSet(rows).testingSet(rows);
    return f;
}

struct Measure {
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // the caller thread's CPU time over the same span (all of a one-thread run's work)
    Counts counts;
    double cachedGenes = 0.0;  // share of the evaluated populations' genes read from the gene cache
    double generationsPerSecond() const { return (counts.evaluations - 1) / seconds; }
    double nodesPerSecond() const { return static_cast<double>(counts.nodes) / seconds; }
    // Every node: functions, leaves and links.
    double everyNodePerSecond() const {
        return static_cast<double>(counts.nodes + counts.leaves + counts.links) / seconds;
    }
    double cpuEveryNodePerSecond() const {
        return static_cast<double>(counts.nodes + counts.leaves + counts.links) / cpuSeconds;
    }
    std::string history;  // the bytes of the run's history file
};

Measure runOnce(const std::string& run, const std::string& history, int32_t generations, bool reference,
                int32_t threads) {
    tal3ff::SelectReferencePath(reference);
    tal3ff::SetEvaluationThreads(threads);
    counts = Counts{};
    const int64_t hits = tal3ff::GeneCacheHits();
    int32_t records = 0;
    const int32_t status = EvolveMainFF(onInit, onEvolution, nullptr, nullptr, nullptr, nullptr, generations, 0, 0, 0,
                                        0, 0, run.c_str(), history.c_str(), nullptr, &records);
    Measure m;
    // The last callback's own time is not in the span: it ends where that callback began.
    m.seconds = std::chrono::duration<double>(counts.lastCallbackStart - counts.first).count() -
                (counts.callbackSeconds - std::chrono::duration<double>(counts.last - counts.lastCallbackStart).count());
    m.cpuSeconds = (counts.cpuLastCallbackStart - counts.cpuFirst) -
                   (counts.cpuCallbackSeconds - (counts.cpuLast - counts.cpuLastCallbackStart));
    m.counts = counts;
    const double genes = static_cast<double>(counts.evaluations) * static_cast<double>(counts.populationGenes);
    if (genes > 0) m.cachedGenes = static_cast<double>(tal3ff::GeneCacheHits() - hits) / genes;
    if (status != 0) std::fprintf(stderr, "EvolveMainFF returned %d\n", status);
    if (FILE* file = std::fopen(history.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) m.history.append(buffer, n);
        std::fclose(file);
    }
    return m;
}

void report(const char* label, const Measure& m, const Measure* reference) {
    std::printf("  %-22s %8.2f generations/s  %.3e function nodes/s  %.3e every node/s", label,
                m.generationsPerSecond(), m.nodesPerSecond(), m.everyNodePerSecond());
    if (reference) std::printf("  x%.1f the reference", m.nodesPerSecond() / reference->nodesPerSecond());
    if (m.cachedGenes > 0) std::printf("  (%.0f%% of genes from the gene cache)", 100.0 * m.cachedGenes);
    std::printf("\n");
}

// The machine's own all-core scaling: the plain add over a block of its own
// on every core at once, against the same loop on one thread (both about a
// fifth of a second, all threads started together), each the best of three.
double plainAddScaling(int32_t cores) {
    const auto rate = [](int32_t threads) {
        const long reps = 2000000;
        std::vector<std::thread> pool;
        std::atomic<int32_t> ready{0};
        std::atomic<bool> go{false};
        std::vector<double> seconds(static_cast<size_t>(threads));
        for (int32_t t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                AddArrays arrays;
                double* const out = arrays.pa;
                double* const a = arrays.pb;
                double* const b = arrays.pc;
                ready.fetch_add(1);
                while (!go.load()) {
                }
                const auto start = Clock::now();
                for (long r = 0; r < reps; ++r) {
                    plainLoop(out, a, b, [](double x, double y) { return x + y; });
                    a[static_cast<size_t>(r % kBlock)] = out[static_cast<size_t>((r * 7) % kBlock)] * 0.5;
                }
                seconds[static_cast<size_t>(t)] = std::chrono::duration<double>(Clock::now() - start).count();
            });
        }
        while (ready.load() < threads) {
        }
        go.store(true);
        for (std::thread& t : pool) t.join();
        double total = 0.0;
        for (double sec : seconds) total += static_cast<double>(reps) * kBlock / sec;
        return total;
    };
    double one = 0.0, all = 0.0;
    for (int trial = 0; trial < 3; ++trial) {
        one = std::max(one, rate(1));
        all = std::max(all, rate(cores));
    }
    return all / (cores * one);
}

// ---------------------------------------------------------------------------
// The yardstick: the plain add compiled for this machine

// Adds per second of the native yardstick (the faster of its two builds) on
// `threads` threads at once (the sum of their rates), the best of three.
struct NativeAdd {
    double one = 0.0;     // 1 thread, the faster build
    double one256 = 0.0;  // 1 thread, the compiler's preferred width
    double one512 = 0.0;  // 1 thread, 512-bit vectors preferred
    double all = 0.0;     // every core, the faster build
    double oneCpu = 0.0;  // 1 thread, the faster build, in the thread's CPU time
};

// Adds per second on `threads` threads (the sum of their rates); `cpuRate`
// gets the same in the threads' CPU time.
double nativeAddRate(int32_t threads, bool wide, double* cpuRate = nullptr) {
    const long reps = 400000;
    std::vector<std::thread> pool;
    std::atomic<int32_t> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> seconds(static_cast<size_t>(threads));
    std::vector<double> cpuSeconds(static_cast<size_t>(threads));
    for (int32_t t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            AddArrays arrays;
            ready.fetch_add(1);
            while (!go.load()) {
            }
            seconds[static_cast<size_t>(t)] = (wide ? YardstickAdd512 : YardstickAdd)(
                arrays.pa, arrays.pb, arrays.pc, AddArrays::n, reps, &cpuSeconds[static_cast<size_t>(t)]);
        });
    }
    while (ready.load() < threads) {
    }
    go.store(true);
    for (std::thread& t : pool) t.join();
    double total = 0.0, cpuTotal = 0.0;
    for (double sec : seconds) total += static_cast<double>(reps) * AddArrays::n / sec;
    for (double sec : cpuSeconds) cpuTotal += static_cast<double>(reps) * AddArrays::n / sec;
    if (cpuRate != nullptr) *cpuRate = cpuTotal;
    return total;
}

NativeAdd peakNative;
// Measured now and kept as the best so far (a busy moment of the shared
// machine does not lower the yardstick).
const NativeAdd& nativeAdd(int32_t cores) {
    for (int trial = 0; trial < 3; ++trial) {
        double cpu256 = 0.0, cpu512 = 0.0;
        peakNative.one256 = std::max(peakNative.one256, nativeAddRate(1, false, &cpu256));
        peakNative.one512 = std::max(peakNative.one512, nativeAddRate(1, true, &cpu512));
        peakNative.oneCpu = std::max({peakNative.oneCpu, cpu256, cpu512});
    }
    const bool wide = peakNative.one512 > peakNative.one256;
    peakNative.one = std::max(peakNative.one256, peakNative.one512);
    for (int trial = 0; trial < 3; ++trial) peakNative.all = std::max(peakNative.all, nativeAddRate(cores, wide));
    return peakNative;
}

// What the goals are read from, by scenario.
struct Outcome {
    Measure one, all;
    Measure oneCpu;  // the one-thread run of the least CPU time
    double seenRatio = 0.0;  // time / plain libm loops over the arguments seen
    double addScaling = 0.0;  // the plain add on every core / (cores x 1 thread), measured after the runs
    bool sameHistories = true;
};
std::map<std::string, Outcome> outcomes;
std::vector<std::string> widthNotes;

// The peak rate of the plain add: the best of every measurement so far (one
// at the start and one before and after each scenario's runs), so that a moment when
// the shared machine was busy does not lower the limit.
double peakAddRate = 0.0;
double plainAddRate() {
    peakAddRate = std::max(peakAddRate, 1.0 / plainCost(0));
    return peakAddRate;
}

void runScenario(const Scenario& sc, const std::filesystem::path& dir, int32_t cores, double addRate, bool quick) {
    const std::string run = (dir / (sc.name + ".evx")).string();
    const std::string history = (dir / (sc.name + ".bin")).string();
    fixtureOf(sc).write(run);
    const int32_t refGenerations = quick ? std::max(1, sc.referenceGenerations / 5) : sc.referenceGenerations;
    const int32_t fastGenerations = quick ? std::max(1, sc.fastGenerations / 5) : sc.fastGenerations;

    std::printf("%s: %d records, %d inputs, population %d, head %d, %d genes, fitness %d\n", sc.name.c_str(),
                sc.records, sc.inputs, sc.population, sc.head, sc.genes, sc.fitness);
    sampledRecords = std::clamp(400 / fastGenerations, 2, 64);
    // The yardsticks are sampled before the scenario's runs as well as after
    // them, so that each scenario is read against adds measured around it.
    nativeAdd(cores);
    plainAddRate();
    const Measure ref = fastOnly ? Measure{} : runOnce(run, history, refGenerations, true, 1);
    Measure one = runOnce(run, history, fastGenerations, false, 1);
    Measure oneCpu = one;
    Measure all = runOnce(run, history, fastGenerations, false, cores);
    for (int r = 1; r < repeats; ++r) {
        const Measure again = runOnce(run, history, fastGenerations, false, 1);
        if (again.cpuSeconds < oneCpu.cpuSeconds) oneCpu = again;
        if (again.seconds < one.seconds) one = again;
        const Measure againAll = runOnce(run, history, fastGenerations, false, cores);
        if (againAll.seconds < all.seconds) all = againAll;
    }
    if (!fastOnly) report("reference", ref, nullptr);
    report("fast, 1 thread", one, fastOnly ? nullptr : &ref);
    char label[64];
    std::snprintf(label, sizeof label, "fast, %d threads", cores);
    report(label, all, fastOnly ? nullptr : &ref);
    if (one.cachedGenes > 0) {
        // The same run without the gene cache.
        tal3ff::SelectGeneCache(false);
        Measure uncached = runOnce(run, history, fastGenerations, false, 1);
        for (int r = 1; r < repeats; ++r) {
            const Measure again = runOnce(run, history, fastGenerations, false, 1);
            if (again.seconds < uncached.seconds) uncached = again;
        }
        tal3ff::SelectGeneCache(true);
        report("no gene cache, 1 thread", uncached, fastOnly ? nullptr : &ref);
    }
    if (sc.category == 3) {
        // The same run with the 64-records-a-word evaluation off.
        tal3ff::SelectBitwiseLogic(false);
        const Measure doubles = runOnce(run, history, fastGenerations, false, 1);
        tal3ff::SelectBitwiseLogic(true);
        report("double path, 1 thread", doubles, fastOnly ? nullptr : &ref);
        std::printf("  words / double path (1 thread): x%.1f\n", one.nodesPerSecond() / doubles.nodesPerSecond());
    }

    // The limits: node evaluations per plain add, and the time plain loops
    // over the same functions would take for the same node evaluations.
    // Each plain libm loop runs twice: over one block of mild values, and
    // over the argument values the run's nodes of that function were applied
    // to (sampled in the one-thread run; libm takes slower paths on huge or
    // extreme arguments, which evolved programs feed it).
    double plainSeconds = 0.0;
    double seenSeconds = 0.0;
    std::printf("  plain loops, ns per element, mild / seen arguments (share of nodes, values sampled):\n   ");
    for (const auto& [id, n] : one.counts.byId) {
        const double cost = plainCost(id);
        const auto found = one.counts.arguments.find(id);
        // The other loops (+ - * /, and the add standing for any other
        // function) take the same time on any normal values and stay on the
        // block in cache; a loop over the sampled values, megabytes of
        // them, would time the memory instead.
        const bool libm = id == 6 || id == 7 || id == 9 || id == 18 || id == 19 || id == 32;
        const bool sampled =
            libm && found != one.counts.arguments.end() && found->second.first.size() >= size_t(kBlock);
        const double seen = sampled ? plainCost(id, &found->second.first, &found->second.second) : cost;
        plainSeconds += static_cast<double>(n) * cost;
        seenSeconds += static_cast<double>(n) * seen;
        std::printf(" %d: %.2f/%.2f (%.0f%%, %zu)", id, cost * 1e9, seen * 1e9,
                    100.0 * static_cast<double>(n) / static_cast<double>(one.counts.nodes),
                    sampled ? found->second.first.size() : size_t(0));
    }
    std::printf("\n");
    addRate = plainAddRate();
    std::printf("  plain add (peak so far): %.3e adds/s\n", addRate);
    std::printf("  node evaluations per plain add: %.2f (1 thread)   all-core rate / (%d x 1-thread rate): %.2f\n",
                one.nodesPerSecond() / addRate, cores, all.nodesPerSecond() / (cores * one.nodesPerSecond()));
    const double addScaling = cores > 1 ? plainAddScaling(cores) : 1.0;
    if (cores > 1)
        std::printf("  the plain add itself on %d cores / (%d x 1 thread), measured now: %.2f\n", cores, cores,
                    addScaling);
    const NativeAdd& native = nativeAdd(cores);
    std::printf("  native add (-O3 -march=native, peak so far): %.3e adds/s 1 thread (%.3e preferred width, %.3e "
                "512-bit), %.3e on %d threads\n",
                native.one, native.one256, native.one512, native.all, cores);
    std::printf("  per native add, 1 thread: every node %.2f, function nodes %.2f;  %d threads: every node %.2f of "
                "the native add on %d threads\n",
                one.everyNodePerSecond() / native.one, one.nodesPerSecond() / native.one, cores,
                all.everyNodePerSecond() / native.all, cores);
    std::printf("  1 thread in its CPU time: %.2f generations/s, %.3e every node/s; per native add in CPU time (%.3e "
                "adds/s): every node %.2f, function nodes %.2f\n",
                oneCpu.generationsPerSecond() * oneCpu.seconds / oneCpu.cpuSeconds, oneCpu.cpuEveryNodePerSecond(),
                native.oneCpu, oneCpu.cpuEveryNodePerSecond() / native.oneCpu,
                static_cast<double>(oneCpu.counts.nodes) / oneCpu.cpuSeconds / native.oneCpu);
    std::printf("  time / time of plain loops over the same functions (1 thread): %.2f on mild values, %.2f on the "
                "arguments seen\n",
                one.seconds / plainSeconds, one.seconds / seenSeconds);
    if (sc.records <= 10000 && sc.category == 0 && sc.functions.size() == 4) {
        // Where a generation's time goes, on one thread and on every core.
        for (const int32_t threads : {1, cores}) {
            tal3ff::ResetStepTimes();
            tal3ff::EnableStepTimes(true);
            const Measure m = runOnce(run, history, fastGenerations, false, threads);
            tal3ff::EnableStepTimes(false);
            const double perGeneration = 1e6 / std::max(1, m.counts.evaluations);
            using tal3ff::Step;
            const double fast = tal3ff::StepSeconds(Step::FastPath);
            const double decode = tal3ff::StepSeconds(Step::Decode);
            const double evaluate = tal3ff::StepSeconds(Step::Evaluate);
            std::printf("  us a generation, %d thread%s: decode %.1f, evaluate %.1f, rest of the evaluation %.1f, "
                        "statistics %.1f, best %.1f, operators %.1f; whole generation %.1f\n",
                        threads, threads == 1 ? "" : "s", decode * perGeneration, evaluate * perGeneration,
                        (fast - decode - evaluate) * perGeneration,
                        tal3ff::StepSeconds(Step::Statistics) * perGeneration,
                        tal3ff::StepSeconds(Step::Best) * perGeneration, tal3ff::StepSeconds(Step::Breed) * perGeneration,
                        m.seconds * perGeneration);
        }
    }
    Outcome& outcome = outcomes[sc.name];
    outcome.one = one;
    outcome.oneCpu = oneCpu;
    outcome.all = all;
    outcome.seenRatio = one.seconds / seenSeconds;
    outcome.addScaling = addScaling;
    outcome.sameHistories = one.history == all.history && !one.history.empty();
    std::printf("  history files of the 1-thread and %d-thread runs: %s\n", cores,
                outcome.sameHistories ? "the same bytes" : "DIFFERENT");
    if (widths && sc.category == 0 && sc.functions.size() == 4) {
        // Every vector width the processor has, one thread: the rate, and
        // the history against the selected width's.
        const tal3ff::EngineWidth selected = tal3ff::SelectedWidth();
        for (const tal3ff::EngineWidth width : tal3ff::kEngineWidths) {
            if (!tal3ff::WidthAvailable(width)) {
                std::printf("  width %-6s: not on this processor\n", tal3ff::WidthName(width));
                continue;
            }
            tal3ff::SelectWidth(width);
            Measure best = runOnce(run, history, fastGenerations, false, 1);
            for (int r = 1; r < repeats; ++r) {
                const Measure again = runOnce(run, history, fastGenerations, false, 1);
                if (again.seconds < best.seconds) best = again;
            }
            const bool same = best.history == one.history;
            outcome.sameHistories = outcome.sameHistories && same;
            std::printf("  width %-6s: %.3e every node/s, %.2f of the native add (1 thread); history %s\n",
                        tal3ff::WidthName(width), best.everyNodePerSecond(), best.everyNodePerSecond() / native.one,
                        same ? "the same bytes" : "DIFFERENT");
            char note[128];
            std::snprintf(note, sizeof note, "%s %s %.2f", sc.name.c_str(), tal3ff::WidthName(width),
                          best.everyNodePerSecond() / native.one);
            widthNotes.push_back(note);
        }
        tal3ff::SelectWidth(selected);
    }
    std::printf("  memory: fast path %.1f MB (%d threads) + population store %.1f MB", static_cast<double>(all.counts.fastBytes) / 1e6,
                cores, static_cast<double>(all.counts.storeBytes) / 1e6);
    if (!fastOnly) std::printf("; on the reference path the store holds %.1f MB", static_cast<double>(ref.counts.storeBytes) / 1e6);
    std::printf("\n");
}

// Memory against the population size: the same 100,000-record run with
// populations of 500 and 2,000, fast path on every core.
void runMemory(Scenario sc, const std::filesystem::path& dir, int32_t cores) {
    std::printf("memory: %d records, %d inputs, head %d, %d genes, fast path on %d threads, 2 generations\n", sc.records,
                sc.inputs, sc.head, sc.genes, cores);
    double total[2] = {};
    int i = 0;
    for (int32_t population : {500, 2000}) {
        sc.population = population;
        const std::string run = (dir / ("memory-" + std::to_string(population) + ".evx")).string();
        fixtureOf(sc).write(run);
        const Measure m = runOnce(run, (dir / "memory.bin").string(), 2, false, cores);
        total[i] = static_cast<double>(m.counts.fastBytes + m.counts.storeBytes);
        std::printf("  population %4d: fast path %.1f MB + population store %.1f MB = %.1f MB\n", population,
                    static_cast<double>(m.counts.fastBytes) / 1e6, static_cast<double>(m.counts.storeBytes) / 1e6,
                    total[i] / 1e6);
        ++i;
    }
    std::printf("  population 2000 / population 500: x%.2f (a records x population matrix would add %.0f MB)\n",
                total[1] / total[0], static_cast<double>(sc.records) * 1500.0 * 8.0 / 1e6);
}

// The goals, each with its figure from this run (a scenario left out by
// --only is said to be).
void printGoals(int32_t cores) {
    const NativeAdd& native = peakNative;
    std::printf("\ngoals (ratios measured in this run; native add %.3e adds/s 1 thread, %.3e on %d threads):\n",
                native.one, native.all, cores);
    const auto find = [](const char* name) -> const Outcome* {
        const auto at = outcomes.find(name);
        return at == outcomes.end() ? nullptr : &at->second;
    };
    if (const Outcome* o = find("arithmetic-100000"))
        std::printf("  arithmetic, 100,000 records, 1 thread: every-node rate / native add = %.2f (goal >= 0.80)"
                    " [function nodes %.2f; in CPU time %.2f]\n",
                    o->one.everyNodePerSecond() / native.one, o->one.nodesPerSecond() / native.one,
                    o->oneCpu.cpuEveryNodePerSecond() / native.oneCpu);
    else
        std::printf("  arithmetic, 100,000 records: not run\n");
    if (const Outcome* o = find("arithmetic-1000")) {
        std::printf("  arithmetic, 1,000 records, 1 thread: every-node rate / native add = %.2f (goal >= 0.60)"
                    " [function nodes %.2f; in CPU time %.2f]\n",
                    o->one.everyNodePerSecond() / native.one, o->one.nodesPerSecond() / native.one,
                    o->oneCpu.cpuEveryNodePerSecond() / native.oneCpu);
        // The machine's own scaling on the same cores (the plain add on
        // every core at once against one thread, measured right after the
        // runs) is what a perfect program would reach on a shared machine.
        const double scaling = o->all.everyNodePerSecond() / (cores * o->one.everyNodePerSecond());
        std::printf("  arithmetic, 1,000 records, %d threads: rate / (%d x 1-thread rate) = %.2f (goal >= 0.60);"
                    " / the plain add's own scaling on these cores (%.2f) = %.2f (goal >= 0.80);"
                    " every-node rate / native add on %d threads = %.2f\n",
                    cores, cores, scaling, o->addScaling, o->addScaling > 0.0 ? scaling / o->addScaling : 0.0, cores,
                    o->all.everyNodePerSecond() / native.all);
    } else {
        std::printf("  arithmetic, 1,000 records: not run\n");
    }
    if (const Outcome* o = find("baseline"))
        std::printf("  the GP workload shape (1,000 x 5, population 500, 200 generations, + - * /): %.3f s on 1 thread,"
                    " %.3f s on %d threads (%.1f and %.1f generations/s; goal: at most 0.6 x the commit before's,"
                    " compared by running both benchmarks in turn); 1 thread in its CPU time %.3f s\n",
                    o->one.seconds, o->all.seconds, cores, o->one.generationsPerSecond(), o->all.generationsPerSecond(),
                    o->oneCpu.cpuSeconds);
    else
        std::printf("  the GP workload shape: not run\n");
    if (const Outcome* o = find("transcendental-100000"))
        std::printf("  transcendental, 100,000 records: time / plain libm loops over the arguments seen = %.2f"
                    " (goal <= 1.00)\n", o->seenRatio);
    else
        std::printf("  transcendental, 100,000 records: not run\n");
    bool same = true;
    for (const auto& [name, o] : outcomes) same = same && o.sameHistories;
    std::printf("  results: the history files of every scenario at 1 and %d threads%s are %s (the differential tests"
                " compare them with the reference path at every width)\n",
                cores, widths ? " and at every width" : "", same ? "the same bytes" : "NOT the same");
    for (const std::string& note : widthNotes) std::printf("    width: %s of the native add\n", note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    // The engine's own default: the cores this process may use.
    int32_t cores = tal3ff::UsableCores();
    int32_t threadsAsked = 0;  // the "all cores" runs with this many threads instead
    const char* seed = "12345";
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            quick = true;
        else if (std::strcmp(argv[i], "--fast-only") == 0)
            fastOnly = true;
        else if (std::strcmp(argv[i], "--no-widths") == 0)
            widths = false;
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threadsAsked = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (argv[i][0] != '\0' && std::strspn(argv[i], "0123456789") == std::strlen(argv[i]))
            seed = argv[i];
        else {
            // Anything else would reach the engine as a seed it does not read,
            // and the runs would be seeded from the clock: no two comparable.
            std::fprintf(stderr,
                         "usage: engine_bench [--quick] [--only NAME] [--fast-only] [--no-widths] [--repeat N] "
                         "[--threads N] [seed (a whole number)]\n");
            return 2;
        }
    }
    setenv("QUILLMAR_ENGINE_SEED", seed, 1);
    if (threadsAsked > 0) cores = threadsAsked;

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("engine_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    const double addRate = plainAddRate();
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("engine_bench: seed %s, %d cores, block %d records, kernels %s, load %.2f %.2f %.2f\n", seed, cores,
                kBlock, tal3ff::WidthName(tal3ff::SelectedWidth()), load[0], load[1], load[2]);
    std::printf("plain vectorised add over a block: %.3e adds/s (1 thread)\n\n", addRate);

    const std::vector<std::pair<int32_t, int32_t>> arithmetic = {{0, 2}, {1, 2}, {2, 2}, {3, 2}};
    std::vector<std::pair<int32_t, int32_t>> transcendental = arithmetic;
    for (int32_t id : {6, 7, 9, 18, 19, 32}) transcendental.push_back({id, 1});

    std::vector<Scenario> scenarios;
    Scenario baseline;
    baseline.name = "baseline";
    baseline.inputs = 5;
    baseline.head = 8;
    baseline.functions = arithmetic;
    baseline.referenceGenerations = 20;
    baseline.fastGenerations = 200;
    scenarios.push_back(baseline);

    for (int32_t records : {1000, 100000}) {
        for (int set = 0; set < 2; ++set) {
            Scenario sc;
            sc.name = std::string(set == 0 ? "arithmetic-" : "transcendental-") + std::to_string(records);
            sc.records = records;
            sc.functions = set == 0 ? arithmetic : transcendental;
            sc.referenceGenerations = records > 1000 ? 1 : 10;
            sc.fastGenerations = records > 1000 ? 5 : 100;
            scenarios.push_back(sc);
        }
    }
    Scenario classification;
    classification.name = "classification-10000";
    classification.records = 10000;
    classification.category = 1;
    classification.fitness = 24;
    classification.functions = arithmetic;
    classification.referenceGenerations = 2;
    classification.fastGenerations = 30;
    scenarios.push_back(classification);

    Scenario logic;
    logic.name = "multiplexer-11";
    logic.records = 2048;
    logic.inputs = 11;
    logic.category = 3;
    logic.fitness = 24;
    logic.link = 10002;  // OR
    logic.multiplexer = true;
    logic.functions = {{10000, 1}, {10001, 2}, {10002, 2}, {10037, 3}};  // NOT AND OR IF
    logic.referenceGenerations = 5;
    logic.fastGenerations = 100;
    scenarios.push_back(logic);

    for (const Scenario& sc : scenarios) {
        if (only.empty() || sc.name == only) {
            runScenario(sc, dir, cores, addRate, quick);
        } else {
            // A scenario left out still samples the yardsticks as often as a
            // full run does, so that --only reads its goals against a native
            // add sampled as many times as the full run's.
            nativeAdd(cores);
            nativeAdd(cores);
            plainAddRate();
        }
    }
    if (only.empty() || only == "memory") {
        Scenario sc;
        sc.records = 100000;
        sc.functions = arithmetic;
        runMemory(sc, dir, cores);
    }

    printGoals(cores);
    getloadavg(load, 3);
    std::printf("load at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident memory of the process: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1e3);
    std::filesystem::remove_all(dir);
    return 0;
}
