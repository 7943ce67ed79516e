#include "FastEval.h"

#include "Driver.h"
#include "FitnessEval.h"
#include "Functions.h"
#include "Karva.h"
#include "ModelTesting.h"
#include "Population.h"
#include "ScriptFunctions.h"
#include "Settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sched.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tal3ff {

namespace {

// Records per block: the live node values of a gene stay in the first-level
// cache.
constexpr int32_t kBlock = 512;
constexpr int32_t kMaxArity = 8;

// ---------------------------------------------------------------------------
// Switches

int32_t EnvironmentNumber(const char* name, int32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return fallback;
    return static_cast<int32_t>(value);
}

std::atomic<int32_t>& ReferenceSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_REFERENCE", 0) != 0 ? 1 : 0};
    return value;
}

std::atomic<int32_t>& BitwiseSwitch() {
    static std::atomic<int32_t> value{1};
    return value;
}

std::atomic<int32_t>& GeneCacheSwitch() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_GENE_CACHE", 1) != 0 ? 1 : 0};
    return value;
}

std::atomic<int64_t>& GeneCacheHitCount() {
    static std::atomic<int64_t> value{0};
    return value;
}

std::atomic<int32_t>& ThreadSetting() {
    static std::atomic<int32_t> value{EnvironmentNumber("QUILLMAR_ENGINE_THREADS", 0)};
    return value;
}

// ---------------------------------------------------------------------------
// Programs

// How a node is applied over a block: a loop of its own for the usual
// functions at their usual arity, the catalogue's own function per record
// otherwise.
enum class Kernel : uint8_t {
    Generic,
    Add, Sub, Mul, Div, Pow, Mean2,
    Sqrt, Exp, Log, Log10, Logistic, Floor, Ceil, Abs, Inverse, Identity, Negate,
    Sin, Cos, Tan, Atan, Sinh, Cosh, Tanh, Square, Cube, Fourth, Fifth, OneMinus,
    Add3, Sub3, Mul3, Div3, Mean3, Add4, Sub4, Mul4, Div4, Mean4,
};

Kernel KernelOf(int32_t id, int32_t arity) {
    switch (arity) {
    case 1:
        switch (id) {
        case 6: return Kernel::Sqrt;
        case 7: return Kernel::Exp;
        case 9: return Kernel::Log;
        case 10: return Kernel::Log10;
        case 11: return Kernel::Logistic;
        case 12: return Kernel::Floor;
        case 13: return Kernel::Ceil;
        case 14: return Kernel::Abs;
        case 15: return Kernel::Inverse;
        case 16: return Kernel::Identity;
        case 17: return Kernel::Negate;
        case 18: return Kernel::Sin;
        case 19: return Kernel::Cos;
        case 20: return Kernel::Tan;
        case 26: return Kernel::Atan;
        case 30: return Kernel::Sinh;
        case 31: return Kernel::Cosh;
        case 32: return Kernel::Tanh;
        case 76: return Kernel::Square;
        case 77: return Kernel::Cube;
        case 78: return Kernel::Fourth;
        case 79: return Kernel::Fifth;
        case 108: return Kernel::OneMinus;
        default: return Kernel::Generic;
        }
    case 2:
        switch (id) {
        case 0: return Kernel::Add;
        case 1: return Kernel::Sub;
        case 2: return Kernel::Mul;
        case 3: return Kernel::Div;
        case 5: return Kernel::Pow;
        case 98: return Kernel::Mean2;
        default: return Kernel::Generic;
        }
    case 3:
        switch (id) {
        case 84: return Kernel::Add3;
        case 86: return Kernel::Sub3;
        case 88: return Kernel::Mul3;
        case 90: return Kernel::Div3;
        case 99: return Kernel::Mean3;
        default: return Kernel::Generic;
        }
    case 4:
        switch (id) {
        case 85: return Kernel::Add4;
        case 87: return Kernel::Sub4;
        case 89: return Kernel::Mul4;
        case 91: return Kernel::Div4;
        case 100: return Kernel::Mean4;
        default: return Kernel::Generic;
        }
    default: return Kernel::Generic;
    }
}

// A slot below N is terminal column N; slot N + k is buffer k of the
// workspace: buffers 0..G-1 hold the gene outputs of a block, the others the
// values of function nodes.
struct Node {
    Kernel kernel = Kernel::Generic;
    // The node's values are checked for infinities and NaNs. A node whose
    // parent turns every non-finite argument into a non-finite value (a sum,
    // a product, a numerator, ...) is left to its parent's check: the
    // chromosome is erroneous either way.
    bool check = true;
    int32_t id = 0;
    int32_t arity = 0;
    int32_t out = 0;
    int32_t in[kMaxArity] = {};
};

// True when kernel k gives a non-finite value whenever argument `arg` is not
// finite, whatever the other arguments: inf and NaN stay non-finite through
// + - * and through a numerator, a root, a negation or an absolute value.
bool PassesOnNonFinite(Kernel k, int32_t arg) {
    switch (k) {
    case Kernel::Add:
    case Kernel::Sub:
    case Kernel::Mul:
    case Kernel::Mean2:
    case Kernel::Sqrt:
    case Kernel::Abs:
    case Kernel::Identity:
    case Kernel::Negate:
    case Kernel::Square:
    case Kernel::Cube:
    case Kernel::Fourth:
    case Kernel::Fifth:
    case Kernel::OneMinus:
    case Kernel::Add3:
    case Kernel::Sub3:
    case Kernel::Mul3:
    case Kernel::Mean3:
    case Kernel::Add4:
    case Kernel::Sub4:
    case Kernel::Mul4:
    case Kernel::Mean4: return true;
    case Kernel::Div:
    case Kernel::Div3:
    case Kernel::Div4: return arg == 0;
    default: return false;
    }
}

// The programs of a population: for chromosome c and gene g, nodes
// [(c * G + g) * capacity, + counts[c * G + g]) in the order the reference
// applies them, and the slot of the gene's output.
struct Programs {
    int32_t capacity = 0;          // nodes a gene may hold
    std::vector<Node> nodes;       // C * G * capacity
    std::vector<int32_t> counts;   // C * G
    std::vector<int32_t> results;  // C * G
    std::vector<uint8_t> complete; // C: every gene could be read completely
};

// What one worker reuses from chromosome to chromosome.
struct Workspace {
    std::vector<int32_t> levelCodes;   // a level table of codes
    std::vector<int32_t> cellSlot;     // the slot of each cell of that table
    std::vector<int32_t> cellNode;     // the node of each function cell
    std::vector<int32_t> freeBuffers;  // node buffers free for reuse
    std::vector<double> buffers;       // (G + capacity) * kBlock
    std::vector<double> outputs;       // linked outputs: kGroup * R when rows are kept, else kItem * kBlock
    std::vector<uint64_t> dead;        // kBlock: all ones once the link of the record failed
    std::vector<const double*> genes;  // G: the gene outputs of a block
    std::vector<uint64_t> words;       // logic path: (G + capacity) * W node words, then W output words
};

// Compiles the gene in `table` (decoded by DecodeGeneCodes) into `nodes`, in
// the order the reference applies them: bottom-up and left to right. False
// when the gene cannot be read completely (a function without all its
// arguments, or one the reference would never apply), which the reference
// would answer from values left over by an earlier gene.
bool CompileGene(const KarvaCodes& codes, const LevelTable& table, int32_t gene, int32_t genes, Node* nodes,
                 int32_t capacity, int32_t& count, int32_t& result, Workspace& ws) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t width = table.levelWidth;
    const int32_t N = codes.terminalCount;
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    const auto isFunction = [&](int32_t code) { return code >= 1 && code <= codes.functionCount; };
    int32_t* cellSlot = ws.cellSlot.data();

    // Levels in use, and the slots of terminal cells.
    int32_t levels = 0;
    for (int32_t level = 0; level < table.levelCount; ++level) {
        const int32_t* refs = table.codes + static_cast<size_t>(level) * stride;
        if (refs[0] == 0) break;
        levels = level + 1;
        for (int32_t column = 0; column < width && refs[column] != 0; ++column) {
            const int32_t code = refs[column];
            int32_t& slot = cellSlot[static_cast<size_t>(level) * stride + static_cast<size_t>(column)];
            if (code >= firstTerminal && code - firstTerminal < N) {
                slot = code - firstTerminal;
            } else if (isFunction(code)) {
                slot = -1;  // given when the node is compiled
                // A function on the last level never had its arguments read.
                if (level == table.levelCount - 1 && codes.arities[code - 1] != 0) return false;
            } else {
                return false;  // a user-defined function or a code outside the catalogue
            }
        }
    }
    if (levels == 0) return false;

    // Buffers of function nodes, reused once their parent has read them.
    ws.freeBuffers.clear();
    int32_t used = 0;
    count = 0;
    for (int32_t level = levels - 1; level >= 0; --level) {
        const int32_t* parents = table.codes + static_cast<size_t>(level) * stride;
        const int32_t* children = level + 1 < table.levelCount ? parents + stride : nullptr;
        int32_t c = 0;
        for (int32_t q = 0; q < width && parents[q] != 0; ++q) {
            const int32_t parent = parents[q];
            if (!isFunction(parent)) continue;
            const int32_t n = codes.arities[parent - 1];
            if (n < 0 || n > kMaxArity || (children == nullptr && n > 0) || count == capacity) return false;
            const int32_t index = count++;
            Node& node = nodes[index];
            node = Node();
            node.id = codes.functionIds[parent - 1];
            node.arity = n;
            node.kernel = KernelOf(node.id, n);
            for (int32_t k = 0; k < n; ++k) {
                if (c + k >= width || children[c + k] == 0) return false;
                const size_t child = static_cast<size_t>(level + 1) * stride + static_cast<size_t>(c + k);
                node.in[k] = cellSlot[child];
                if (isFunction(children[c + k]) && PassesOnNonFinite(node.kernel, k))
                    nodes[ws.cellNode[child]].check = false;
            }
            ws.cellNode[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = index;
            // The root writes straight into the gene's output buffer.
            if (level == 0 && q == 0) {
                node.out = N + gene;
            } else if (!ws.freeBuffers.empty()) {
                node.out = ws.freeBuffers.back();
                ws.freeBuffers.pop_back();
            } else {
                node.out = N + genes + used++;
            }
            cellSlot[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = node.out;
            for (int32_t k = 0; k < n; ++k)
                if (node.in[k] >= N + genes) ws.freeBuffers.push_back(node.in[k]);
            c += n;
        }
        // Every decoded child must belong to a function of this level.
        if (children != nullptr && c < width && children[c] != 0) return false;
    }
    result = cellSlot[0];
    return used <= capacity;
}

// ---------------------------------------------------------------------------
// Block kernels

constexpr uint64_t kExponentBits = 0x7FF0000000000000ULL;
constexpr uint64_t kExponentOne = 0x0010000000000000ULL;

// The exponent bits plus one exponent step: the top bit is set exactly when
// the value is an infinity or a NaN. OR-ing these marks keeps the loops
// vectorisable.
inline uint64_t FiniteMark(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & kExponentBits) + kExponentOne;
}

inline bool AllFinite(uint64_t marks) { return (marks >> 63) == 0; }

// out[i] = f(i) for the block; false when a value is not finite.
template <bool Check, typename F>
inline bool Fill(double* __restrict out, int32_t n, F f) {
    if constexpr (!Check) {
        for (int32_t i = 0; i < n; ++i) out[i] = f(i);
        return true;
    }
    uint64_t marks = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = f(i);
        out[i] = v;
        marks |= FiniteMark(v);
    }
    return AllFinite(marks);
}

template <bool Check>
bool ApplyNodeOf(const Node& node, double* __restrict o, const double* const* args, int32_t n) {
    const double* __restrict a = args[0];
    const double* __restrict b = args[1];
    const double* __restrict c = args[2];
    const double* __restrict d = args[3];
    switch (node.kernel) {
    case Kernel::Add: return Fill<Check>(o, n, [&](int32_t i) { return a[i] + b[i]; });
    case Kernel::Sub: return Fill<Check>(o, n, [&](int32_t i) { return a[i] - b[i]; });
    case Kernel::Mul: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * b[i]; });
    case Kernel::Div: return Fill<Check>(o, n, [&](int32_t i) { return a[i] / b[i]; });
    case Kernel::Pow: return Fill<Check>(o, n, [&](int32_t i) { return std::pow(a[i], b[i]); });
    case Kernel::Mean2: return Fill<Check>(o, n, [&](int32_t i) { return (a[i] + b[i]) * 0.5; });
    case Kernel::Sqrt: return Fill<Check>(o, n, [&](int32_t i) { return std::sqrt(a[i]); });
    case Kernel::Exp: return Fill<Check>(o, n, [&](int32_t i) { return std::exp(a[i]); });
    case Kernel::Log: return Fill<Check>(o, n, [&](int32_t i) { return std::log(a[i]); });
    case Kernel::Log10: return Fill<Check>(o, n, [&](int32_t i) { return std::log10(a[i]); });
    case Kernel::Logistic: return Fill<Check>(o, n, [&](int32_t i) { return 1.0 / (std::exp(-a[i]) + 1.0); });
    case Kernel::Floor: return Fill<Check>(o, n, [&](int32_t i) { return std::floor(a[i]); });
    case Kernel::Ceil: return Fill<Check>(o, n, [&](int32_t i) { return std::ceil(a[i]); });
    case Kernel::Abs: return Fill<Check>(o, n, [&](int32_t i) { return std::fabs(a[i]); });
    case Kernel::Inverse: return Fill<Check>(o, n, [&](int32_t i) { return 1.0 / a[i]; });
    case Kernel::Identity: return Fill<Check>(o, n, [&](int32_t i) { return a[i]; });
    case Kernel::Negate: return Fill<Check>(o, n, [&](int32_t i) { return -a[i]; });
    case Kernel::Sin: return Fill<Check>(o, n, [&](int32_t i) { return std::sin(a[i]); });
    case Kernel::Cos: return Fill<Check>(o, n, [&](int32_t i) { return std::cos(a[i]); });
    case Kernel::Tan: return Fill<Check>(o, n, [&](int32_t i) { return std::tan(a[i]); });
    case Kernel::Atan: return Fill<Check>(o, n, [&](int32_t i) { return std::atan(a[i]); });
    case Kernel::Sinh: return Fill<Check>(o, n, [&](int32_t i) { return std::sinh(a[i]); });
    case Kernel::Cosh: return Fill<Check>(o, n, [&](int32_t i) { return std::cosh(a[i]); });
    case Kernel::Tanh: return Fill<Check>(o, n, [&](int32_t i) { return std::tanh(a[i]); });
    case Kernel::Square: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * a[i]; });
    case Kernel::Cube: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * a[i] * a[i]; });
    case Kernel::Fourth: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * a[i] * a[i] * a[i]; });
    case Kernel::Fifth: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * a[i] * a[i] * a[i] * a[i]; });
    case Kernel::OneMinus: return Fill<Check>(o, n, [&](int32_t i) { return 1.0 - a[i]; });
    case Kernel::Add3: return Fill<Check>(o, n, [&](int32_t i) { return a[i] + b[i] + c[i]; });
    case Kernel::Sub3: return Fill<Check>(o, n, [&](int32_t i) { return a[i] - b[i] - c[i]; });
    case Kernel::Mul3: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * b[i] * c[i]; });
    case Kernel::Div3: return Fill<Check>(o, n, [&](int32_t i) { return a[i] / b[i] / c[i]; });
    case Kernel::Mean3: return Fill<Check>(o, n, [&](int32_t i) { return (a[i] + b[i] + c[i]) * 0.3333333333333333; });
    case Kernel::Add4: return Fill<Check>(o, n, [&](int32_t i) { return a[i] + b[i] + c[i] + d[i]; });
    case Kernel::Sub4: return Fill<Check>(o, n, [&](int32_t i) { return a[i] - b[i] - c[i] - d[i]; });
    case Kernel::Mul4: return Fill<Check>(o, n, [&](int32_t i) { return a[i] * b[i] * c[i] * d[i]; });
    case Kernel::Div4: return Fill<Check>(o, n, [&](int32_t i) { return a[i] / b[i] / c[i] / d[i]; });
    case Kernel::Mean4: return Fill<Check>(o, n, [&](int32_t i) { return (a[i] + b[i] + c[i] + d[i]) * 0.25; });
    case Kernel::Generic: break;
    }
    const int32_t arity = node.arity;
    const int32_t id = node.id;
    return Fill<Check>(o, n, [&](int32_t i) {
        double v[kMaxArity];
        for (int32_t k = 0; k < arity; ++k) v[k] = args[k][i];
        return ApplyFunction(id, v, arity);
    });
}

bool ApplyNode(const Node& node, double* __restrict o, const double* const* args, int32_t n) {
    return node.check ? ApplyNodeOf<true>(node, o, args, n) : ApplyNodeOf<false>(node, o, args, n);
}

// ---------------------------------------------------------------------------
// Workers

// Worker threads that live from their first use to the end of the process,
// parked between rounds. A round runs job(index) for index 0 .. count-1, with
// index 0 on the calling thread, and returns once every index has finished.
class Workers {
public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_.store(true, std::memory_order_relaxed);
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // While on, waiting threads stay awake between rounds for a while (see
    // loop()); counted, so that each on needs its off.
    void keepAwake(bool on) { keepAwake_.fetch_add(on ? 1 : -1, std::memory_order_relaxed); }

    // The job must share its work out dynamically: fewer indexes than asked
    // may run when threads cannot be created.
    template <typename Job>
    void run(int32_t count, Job& job) {
        if (count <= 1) {
            job(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A thread the system refuses leaves the round to the threads there are.
            try {
                while (static_cast<int32_t>(threads_.size()) < count - 1) {
                    const int32_t index = static_cast<int32_t>(threads_.size()) + 1;
                    threads_.emplace_back([this, index] { loop(index); });
                }
            } catch (const std::system_error&) {
                count = static_cast<int32_t>(threads_.size()) + 1;
            }
            job_ = [](void* context, int32_t index) { (*static_cast<Job*>(context))(index); };
            // With more threads than usable cores a waiting thread would
            // hold a core another one needs: it then waits awake only briefly.
            fits_.store(count <= UsableCores(), std::memory_order_relaxed);
            context_ = &job;
            active_ = count;
            pending_.store(count - 1, std::memory_order_relaxed);
            round_.store(round_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        }
        wake_.notify_all();
        job(0);
        // The others finish about when this thread does: a short spin saves
        // most rounds the sleep and wake-up.
        for (int32_t spin = 0; spin < kSpins && pending_.load(std::memory_order_acquire) != 0; ++spin) Pause();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return pending_.load(std::memory_order_relaxed) == 0; });
    }

private:
    static void Pause() {
#if defined(__SSE2__)
        _mm_pause();
#endif
    }

    void loop(int32_t index) {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The rounds of one evaluation follow each other closely: a short
            // spin before sleeping saves most of them the wake-up. While an
            // evolution runs, only the caller's own steps and its progress
            // callback come between generations, and the thread waits awake
            // for a while longer, as parallel runtimes do (giving way to any
            // other thread that wants the core): one woken from its sleep
            // takes long to run again, most of all on virtual machines.
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kAwake;
            for (int32_t spin = 1;
                 round_.load(std::memory_order_acquire) == seen && !stop_.load(std::memory_order_relaxed); ++spin) {
                Pause();
                if (spin < kSpins || spin % 256 != 0) continue;
                if (!keepAwake_.load(std::memory_order_relaxed) || !fits_.load(std::memory_order_relaxed) ||
                    std::chrono::steady_clock::now() > until)
                    break;
                std::this_thread::yield();  // to any other thread that wants the core
            }
            lock.lock();
            wake_.wait(lock, [&] {
                return stop_.load(std::memory_order_relaxed) || round_.load(std::memory_order_relaxed) != seen;
            });
            if (stop_.load(std::memory_order_relaxed)) return;
            seen = round_.load(std::memory_order_relaxed);
            if (index >= active_) continue;
            void (*job)(void*, int32_t) = job_;
            void* context = context_;
            lock.unlock();
            ClearUpperVectorState();
            job(context, index);
            lock.lock();
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) finished_.notify_one();
        }
    }

    static constexpr int32_t kSpins = 2000;             // the caller's wait: some tens of microseconds
    static constexpr std::chrono::milliseconds kAwake{200};  // a worker's wait before it sleeps

    // The cores this process may run on.
    static int32_t UsableCores() {
        static const int32_t cores = [] {
            cpu_set_t set;
            CPU_ZERO(&set);
            if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
            return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
        }();
        return cores;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> round_{0};
    std::atomic<bool> fits_{true};   // the last round's threads fit the usable cores
    std::atomic<int32_t> keepAwake_{0};
    int32_t active_ = 0;
    std::atomic<int32_t> pending_{0};
    std::atomic<bool> stop_{false};
    void (*job_)(void*, int32_t) = nullptr;
    void* context_ = nullptr;
};

Workers& Pool() {
    static Workers workers;
    return workers;
}

// ---------------------------------------------------------------------------
// Evaluation

// The data set column by column: terminal t at values[t * records], the
// target after the last terminal.
struct Columns {
    std::vector<double> values;
    int32_t records = 0;
    const double* column(int32_t t) const { return values.data() + static_cast<size_t>(t) * static_cast<size_t>(records); }
};

// Sizes the columns for the loaded data set; LoadColumnRecords fills them.
void SizeColumns(Columns& columns) {
    columns.records = population.R;
    columns.values.resize(static_cast<size_t>(population.R) * static_cast<size_t>(population.N + 1));
}

// Copies records [first, last) of the data set into the columns.
void LoadColumnRecords(Columns& columns, int32_t first, int32_t last) {
    const RunState& s = runState;
    const size_t R = static_cast<size_t>(columns.records);
    const int32_t N = population.N;
    for (int32_t r = first; r < last; ++r) {
        const double* row = s.dataRow(r);
        for (int32_t t = 0; t <= N; ++t) columns.values[static_cast<size_t>(t) * R + static_cast<size_t>(r)] = row[t];
    }
}

void LoadColumns(Columns& columns) {
    SizeColumns(columns);
    LoadColumnRecords(columns, 0, columns.records);
}

// Records a worker copies into the columns at a time.
constexpr int32_t kLoadChunk = 8192;

// What the fast path keeps between generations of a run.
// The data set as bits, when every input is exactly 0.0 or 1.0: 64 records a
// word, record r at bit r % 64 of word r / 64; terminal t at words[t * W].
struct BitColumns {
    std::vector<uint64_t> words;
    std::vector<uint64_t> targets;  // bit set for a target 1.0 (every target 0.0 or 1.0)
    bool targetsAreBits = false;
    int32_t wordsPerColumn = 0;
    const uint64_t* column(int32_t t) const {
        return words.data() + static_cast<size_t>(t) * static_cast<size_t>(wordsPerColumn);
    }
};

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

struct FastState {
    std::vector<int32_t> sameAs;    // C: an earlier chromosome of the same expression, or -1
    std::vector<uint8_t> written;   // C: the chromosome's outputs were stored
    std::vector<int32_t> pending;   // the chromosomes to evaluate (in index order on one thread)
    std::vector<std::pair<int32_t, int32_t>> order;  // (-nodes, chromosome) when shared among workers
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

FastState& State() {
    static FastState state;
    return state;
}

inline uint64_t BitsOf(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

inline double DoubleOf(uint64_t u) {
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// One linking step over a block: out = op(out, x) for the records still
// alive; a record whose value is not finite gets 0.0 and stays dead (all ones
// in dead). Branch-free so that it vectorises. Returns the OR of the new deaths.
template <typename Op>
inline uint64_t LinkStep(double* __restrict out, const double* __restrict x, uint64_t* __restrict dead, int32_t n,
                         Op op) {
    uint64_t failed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = op(out[i], x[i]);
        const uint64_t bad = static_cast<uint64_t>(static_cast<int64_t>(FiniteMark(v)) >> 63);
        const uint64_t keep = dead[i];
        out[i] = DoubleOf((BitsOf(out[i]) & keep) | (BitsOf(v) & ~bad & ~keep));
        dead[i] = keep | bad;
        failed |= bad & ~keep;
    }
    return failed;
}

// Two or three genes linked in one pass over the block, the records' values
// kept in registers: the same steps as LinkStep, record by record.
template <int32_t Genes, typename Op>
inline uint64_t LinkFused(const double* const* geneOut, double* __restrict out, int32_t n, Op op) {
    const double* __restrict g0 = geneOut[0];
    const double* __restrict g1 = geneOut[1];
    const double* __restrict g2 = geneOut[Genes - 1];
    uint64_t failed = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v1 = op(g0[i], g1[i]);
        uint64_t dead = static_cast<uint64_t>(static_cast<int64_t>(FiniteMark(v1)) >> 63);
        uint64_t bits = BitsOf(v1) & ~dead;
        if constexpr (Genes == 3) {
            const double v2 = op(DoubleOf(bits), g2[i]);
            const uint64_t bad = static_cast<uint64_t>(static_cast<int64_t>(FiniteMark(v2)) >> 63);
            bits = (bits & dead) | (BitsOf(v2) & ~bad & ~dead);
            dead |= bad;
        }
        out[i] = DoubleOf(bits);
        failed |= dead;
    }
    return failed;
}

// The genes linked with + - * or / without marking records: once a step's
// value is not finite every later step's is not either (the left operand is
// never a divisor), so the block holds no failed link exactly when every
// final value is finite, and then these are the values LinkFused gives.
// Returns the OR of the final values' finiteness marks.
template <typename Op>
inline uint64_t LinkPlain(const double* const* geneOut, int32_t G, double* __restrict out, int32_t n, Op op) {
    const double* __restrict g0 = geneOut[0];
    const double* __restrict g1 = geneOut[1];
    uint64_t marks = 0;
    if (G <= 3) {
        const double* __restrict g2 = geneOut[G - 1];
        for (int32_t i = 0; i < n; ++i) {
            double v = op(g0[i], g1[i]);
            if (G == 3) v = op(v, g2[i]);
            out[i] = v;
            marks |= FiniteMark(v);
        }
        return marks;
    }
    for (int32_t i = 0; i < n; ++i) out[i] = op(g0[i], g1[i]);
    for (int32_t g = 2; g < G; ++g) {
        const double* __restrict x = geneOut[g];
        for (int32_t i = 0; i < n; ++i) out[i] = op(out[i], x[i]);
    }
    for (int32_t i = 0; i < n; ++i) marks |= FiniteMark(out[i]);
    return marks;
}

template <typename Op>
uint64_t LinkWith(const double* const* geneOut, int32_t G, double* __restrict out, uint64_t* __restrict dead,
                  int32_t n, Op op) {
    if (G == 2) return LinkFused<2>(geneOut, out, n, op);
    if (G == 3) return LinkFused<3>(geneOut, out, n, op);
    const double* __restrict first = geneOut[0];
    for (int32_t i = 0; i < n; ++i) out[i] = first[i];
    std::fill(dead, dead + n, 0);
    uint64_t failed = 0;
    for (int32_t g = 1; g < G; ++g) failed |= LinkStep(out, geneOut[g], dead, n, op);
    return failed;
}

// Links the gene outputs of a block like LinkGeneOutputs; false when a link
// value was not finite (that record's output is 0.0).
bool LinkBlock(const double* const* geneOut, int32_t G, int32_t link, double* __restrict out, uint64_t* __restrict dead,
               int32_t n) {
    if (G == 1) {
        const double* __restrict first = geneOut[0];
        for (int32_t i = 0; i < n; ++i) out[i] = first[i];
        return true;
    }
    uint64_t failed = 0;
    const auto arithmetic = [&](auto op) {
        // Most blocks link without a failure: the plain pass, and the
        // record-by-record marking pass only where it found one.
        return AllFinite(LinkPlain(geneOut, G, out, n, op)) ? 0 : LinkWith(geneOut, G, out, dead, n, op);
    };
    switch (link) {
    case 0: failed = arithmetic([](double l, double r) { return l + r; }); break;
    case 1: failed = arithmetic([](double l, double r) { return l - r; }); break;
    case 2: failed = arithmetic([](double l, double r) { return l * r; }); break;
    case 3: failed = arithmetic([](double l, double r) { return l / r; }); break;
    default:
        failed = LinkWith(geneOut, G, out, dead, n, [link](double l, double r) {
            const double args[2] = {l, r};
            return ApplyFunction(link, args, 2);
        });
        break;
    }
    return failed == 0;
}

// Decodes chromosome c into its programs, storing its gene sizes and
// terminal uses as the reference does.
void CompileChromosome(int32_t c, const KarvaCodes& codes, LevelTable table, Programs& programs, Workspace& ws) {
    Population& p = population;
    table.codes = ws.levelCodes.data();
    table.values = nullptr;
    int32_t* usage = p.symbolsUsageOf(c);
    std::fill(usage, usage + p.N, 0);
    bool complete = true;
    for (int32_t g = 0; g < p.G; ++g) {
        const size_t at = static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g);
        p.programSizesOf(c)[g] = DecodeGeneCodes(codes, table, p.chromosome(c), p.L, runState.geneLength, g, usage);
        if (complete)
            complete = CompileGene(codes, table, g, p.G, programs.nodes.data() + at * static_cast<size_t>(programs.capacity),
                                   programs.capacity, programs.counts[at], programs.results[at], ws);
    }
    programs.complete[static_cast<size_t>(c)] = complete ? 1 : 0;
}

// Copies n values into the population store with streaming stores: the
// store's rows are written once a generation and read only for the best, so
// they need not pass through the caches.
void StreamCopy(double* to, const double* from, int32_t n) {
#if defined(__SSE2__)
    int32_t i = 0;
    for (; i < n && (reinterpret_cast<std::uintptr_t>(to + i) & 15u) != 0; ++i) to[i] = from[i];
    for (; i + 2 <= n; i += 2) _mm_stream_pd(to + i, _mm_loadu_pd(from + i));
    for (; i < n; ++i) to[i] = from[i];
    _mm_sfence();
#else
    std::copy(from, from + n, to);
#endif
}

// Chromosomes evaluated side by side over each block, so that the columns
// are read once for all of them and their error sums, each in record order,
// form independent chains.
constexpr int32_t kGroup = 8;
// Chromosomes evaluated over each block when no rows are kept: the groups of
// an item share each block of the columns while it is in cache.
constexpr int32_t kItem = 2 * kGroup;

// The record errors of a block added to the sums of the chromosomes in the
// group, each sum in record order (a chromosome already erroneous adds
// values nobody reads).
template <typename E>
void AddErrors(double* sums, const double* const* outputs, const double* __restrict t, int32_t n, E error) {
    static_assert(kGroup == 8, "one running sum a chromosome of the group");
    double s0 = sums[0], s1 = sums[1], s2 = sums[2], s3 = sums[3];
    double s4 = sums[4], s5 = sums[5], s6 = sums[6], s7 = sums[7];
    const double* __restrict o0 = outputs[0];
    const double* __restrict o1 = outputs[1];
    const double* __restrict o2 = outputs[2];
    const double* __restrict o3 = outputs[3];
    const double* __restrict o4 = outputs[4];
    const double* __restrict o5 = outputs[5];
    const double* __restrict o6 = outputs[6];
    const double* __restrict o7 = outputs[7];
    for (int32_t i = 0; i < n; ++i) {
        s0 += error(o0[i], t[i]);
        s1 += error(o1[i], t[i]);
        s2 += error(o2[i], t[i]);
        s3 += error(o3[i], t[i]);
        s4 += error(o4[i], t[i]);
        s5 += error(o5[i], t[i]);
        s6 += error(o6[i], t[i]);
        s7 += error(o7[i], t[i]);
    }
    sums[0] = s0;
    sums[1] = s1;
    sums[2] = s2;
    sums[3] = s3;
    sums[4] = s4;
    sums[5] = s5;
    sums[6] = s6;
    sums[7] = s7;
}

// Confusion counts of a block of outputs rounded at `threshold`, as the
// classification measures count them.
struct Counter {
    int64_t truePositives = 0, trueNegatives = 0, falsePositives = 0, falseNegatives = 0, hits = 0;

    void add(const double* __restrict o, const double* __restrict t, int32_t n, double threshold) {
        int64_t tp = 0, tn = 0, fp = 0, fn = 0, hit = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double rounded = o[i] < threshold ? 0.0 : 1.0;
            const int64_t same = rounded == t[i] ? 1 : 0;
            const int64_t one = t[i] == 1.0 ? 1 : 0;
            const int64_t zero = t[i] == 0.0 ? 1 : 0;
            hit += same;
            tp += same & one;
            tn += same & zero;
            fp += (1 - same) & zero;
            fn += (1 - same) & one;
        }
        truePositives += tp;
        trueNegatives += tn;
        falsePositives += fp;
        falseNegatives += fn;
        hits += hit;
    }

    ClassificationCounts counts() const {
        ClassificationCounts k;
        k.truePositives = static_cast<double>(truePositives);
        k.trueNegatives = static_cast<double>(trueNegatives);
        k.falsePositives = static_cast<double>(falsePositives);
        k.falseNegatives = static_cast<double>(falseNegatives);
        k.hits = static_cast<double>(hits);
        return k;
    }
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

// The genes of chromosome c over the block of n records at r0, their
// outputs' places into ws.genes. False when a function value was not
// finite. `rootsPassOn`: the genes' roots go unchecked (see EvaluateGroup).
bool EvaluateGenesOfBlock(int32_t c, const Programs& programs, const Columns& columns, Workspace& ws, int32_t r0,
                          int32_t n, bool rootsPassOn, GeneCache* cache) {
    const int32_t N = population.N;
    const int32_t G = population.G;
    const auto slot = [&](int32_t s) -> double* {
        if (s < N) return const_cast<double*>(columns.column(s)) + r0;
        return ws.buffers.data() + static_cast<size_t>(s - N) * static_cast<size_t>(kBlock);
    };
    const size_t first = static_cast<size_t>(c) * static_cast<size_t>(G);
    for (int32_t g = 0; g < G; ++g) {
        const size_t at = first + static_cast<size_t>(g);
        const int32_t read = cache != nullptr ? cache->readSlot[at] : -1;
        if (read >= 0) {
            ws.genes[static_cast<size_t>(g)] = cache->valuesOf(read) + r0;
            continue;
        }
        const int32_t write = cache != nullptr ? cache->writeSlot[at] : -1;
        const Node* nodes = programs.nodes.data() + at * static_cast<size_t>(programs.capacity);
        const int32_t last = programs.counts[at] - 1;
        for (int32_t j = 0; j <= last; ++j) {
            const Node& node = nodes[j];
            const double* args[kMaxArity] = {};
            for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
            for (int32_t a = node.arity; a < 4; ++a) args[a] = args[0];
            const bool finite = rootsPassOn && j == last ? ApplyNodeOf<false>(node, slot(node.out), args, n)
                                                         : ApplyNode(node, slot(node.out), args, n);
            if (!finite) {
                if (write >= 0) cache->seen[at] |= GeneCache::FailedNode;
                return false;
            }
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

// Linked with + - or *, a gene's non-finite value makes the linked value
// non-finite too: the roots can go unchecked.
bool RootsPassOn() {
    const int32_t link = runState.linkingFunction;
    return population.G > 1 && (link == 0 || link == 1 || link == 2);
}

// Links the block's gene outputs (in ws.genes) into out. False when the
// chromosome is erroneous: a link failed because a gene value was not finite
// (unchecked roots). `linked` turns false when a link value was not finite.
bool LinkGenesOfBlock(Workspace& ws, double* out, int32_t n, bool rootsPassOn, bool& linked) {
    const int32_t G = population.G;
    const double** genePtr = ws.genes.data();
    if (LinkBlock(genePtr, G, runState.linkingFunction, out, ws.dead.data(), n)) return true;
    uint64_t marks = 0;
    for (int32_t g = 0; g < G && rootsPassOn; ++g)
        for (int32_t i = 0; i < n; ++i) marks |= FiniteMark(genePtr[g][i]);
    if (!AllFinite(marks)) return false;
    linked = false;
    return true;
}

// Evaluates the chromosomes of a group (up to kGroup, or kItem when no rows
// are kept; the arrays hold kItem) and stores what the reference would: the
// error-free mark, and the outputs unless a function value was not finite
// (written[k] says whether they were). With an error-sum fitness, sums[k] is
// the sum of the record errors (meaningful only for an error-free
// chromosome). A chromosome with a gene the cache keeps as failing is
// erroneous without evaluation.
void EvaluateGroup(const int32_t* group, int32_t K, const Programs& programs, const Columns& columns, const Fused& fused,
                   GeneCache* cache, Workspace& ws, double* sums, Counter* counters, bool* written) {
    const ErrorSum errorSum = fused.errorSum;
    Population& p = population;
    const int32_t R = p.R;
    const int32_t N = p.N;
    const double* targets = columns.column(N);
    bool alive[kItem] = {};
    bool linked[kItem] = {};
    const double* outputs[kItem] = {};
    const bool rows = fused.rows;
    const size_t span = static_cast<size_t>(rows ? R : std::min(kBlock, R));  // of each chromosome's outputs
    const int32_t places = K <= kGroup ? kGroup : kItem;
    for (int32_t k = 0; k < places; ++k) {
        sums[k] = 0.0;
        // Unused places of the last group read the first one's outputs.
        outputs[k] = ws.outputs.data() + static_cast<size_t>(k < K ? k : 0) * span;
        alive[k] = k < K;
        linked[k] = true;
        written[k] = false;
        if (k < K) p.isErrorFree[static_cast<size_t>(group[k])] = 1;
        // A chromosome expressing a gene kept as failing is erroneous.
        if (k < K && cache != nullptr && cache->failing[static_cast<size_t>(group[k])] != 0) {
            alive[k] = false;
            p.isErrorFree[static_cast<size_t>(group[k])] = 0;
        }
    }
    // Linked with + - or *, a gene's non-finite value makes the linked value
    // non-finite too: the roots go unchecked, and a block whose link fails
    // is looked at again for a non-finite gene value (the chromosome's
    // failure then is the function's, as the reference finds it).
    const bool rootsPassOn = RootsPassOn();
    for (int32_t r0 = 0; r0 < R; r0 += kBlock) {
        const int32_t n = std::min(kBlock, R - r0);
        bool any = false;
        for (int32_t k = 0; k < K; ++k) {
            if (!alive[k]) continue;
            double* out = const_cast<double*>(outputs[k]) + (rows ? r0 : 0);
            if (!EvaluateGenesOfBlock(group[k], programs, columns, ws, r0, n, rootsPassOn, cache) ||
                !LinkGenesOfBlock(ws, out, n, rootsPassOn, linked[k])) {
                alive[k] = false;
                p.isErrorFree[static_cast<size_t>(group[k])] = 0;
                continue;
            }
            any = true;
            if (fused.counts) counters[k].add(out, targets + r0, n, fused.threshold);
        }
        if (!any) break;
        const double* blockOutputs[kItem];
        for (int32_t k = 0; k < places; ++k) blockOutputs[k] = outputs[k] + (rows ? r0 : 0);
        for (int32_t first = 0; first < places; first += kGroup) {
            if (errorSum == ErrorSum::Squared)
                AddErrors(sums + first, blockOutputs + first, targets + r0, n, [](double o, double t) {
                    const double d = o - t;
                    return d * d;
                });
            else if (errorSum == ErrorSum::Absolute)
                AddErrors(sums + first, blockOutputs + first, targets + r0, n,
                          [](double o, double t) { return std::fabs(o - t); });
        }
    }
    const bool matrix = !p.modelOutputs.empty();
    for (int32_t k = 0; k < K; ++k) {
        if (!alive[k]) continue;
        if (!linked[k]) p.isErrorFree[static_cast<size_t>(group[k])] = 0;
        written[k] = true;
        if (!rows) continue;
        // Without the store's matrix the outputs stay in the workspace.
        double* from = const_cast<double*>(outputs[k]);
        double* __restrict row = matrix ? p.outputsOf(group[k]) : from;
        if (fused.counts && linked[k]) {
            const double threshold = fused.threshold;
            for (int32_t i = 0; i < R; ++i) row[i] = from[i] < threshold ? 0.0 : 1.0;
        } else if (matrix) {
            StreamCopy(row, from, R);
        }
    }
}

// ---------------------------------------------------------------------------
// The logic path: 64 records a machine word

uint64_t IsBit(double v) {
    const uint64_t u = BitsOf(v);
    return u == 0 || u == BitsOf(1.0);
}

// True when the loaded run can be evaluated bit-wise: Boolean functions and
// linking only, and every input exactly 0.0 or 1.0. Loads the bit columns.
bool LoadBitColumns(BitColumns& bits) {
    const RunState& s = runState;
    const Population& p = population;
    for (int32_t i = 0; i < s.functionCount; ++i)
        if (s.functionIds[static_cast<size_t>(i)] < kFirstLogicFunction || s.arities[static_cast<size_t>(i)] < 1) return false;
    if (p.G > 1 && s.linkingFunction < kFirstLogicFunction) return false;
    const int32_t R = p.R;
    const int32_t N = p.N;
    const int32_t W = (R + 63) / 64;
    for (int32_t r = 0; r < R; ++r) {
        const double* row = s.dataRow(r);
        for (int32_t t = 0; t < N; ++t)
            if (IsBit(row[t]) == 0) return false;
    }
    bits.wordsPerColumn = W;
    bits.words.assign(static_cast<size_t>(W) * static_cast<size_t>(N), 0);
    bits.targets.assign(static_cast<size_t>(W), 0);
    bits.targetsAreBits = true;
    for (int32_t r = 0; r < R; ++r) {
        const double* row = s.dataRow(r);
        const uint64_t bit = 1ULL << (r % 64);
        for (int32_t t = 0; t < N; ++t)
            if (row[t] == 1.0) bits.words[static_cast<size_t>(t) * static_cast<size_t>(W) + static_cast<size_t>(r / 64)] |= bit;
        const double target = row[N];
        if (target == 1.0)
            bits.targets[static_cast<size_t>(r / 64)] |= bit;
        else if (target != 0.0)
            bits.targetsAreBits = false;
    }
    return true;
}

// Boolean function `id` of `arity` arguments over W words: the truth table as
// a sum of its true combinations, an argument beyond the arity counting as
// false, as ApplyLogicFunction reads them.
// `out` may be the first argument (the linking of genes).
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
        for (int32_t i = 0; i < inputs; ++i) in[i] = i < arity ? x[i][w] : 0;
        uint64_t r = 0;
        for (uint32_t c = 0; c < (1u << inputs); ++c) {
            if (((outputs >> c) & 1u) == 0) continue;
            uint64_t term = ~0ULL;
            for (int32_t i = 0; i < inputs; ++i) term &= ((c >> (inputs - 1 - i)) & 1u) != 0 ? in[i] : ~in[i];
            r |= term;
        }
        out[w] = r;
    }
}

inline int32_t PopCount(uint64_t v) { return __builtin_popcountll(v); }

// Evaluates chromosome c bit-wise and stores what the reference would: a
// Boolean chromosome is always error-free, and its outputs are 0.0 or 1.0
// (rounded in place for a classification count id, whose counts come from
// the words).
void EvaluateLogicProgram(int32_t c, const Programs& programs, const BitColumns& bits, Workspace& ws) {
    Population& p = population;
    const RunState& s = runState;
    const int32_t R = p.R;
    const int32_t N = p.N;
    const int32_t G = p.G;
    const int32_t W = bits.wordsPerColumn;
    const size_t first = static_cast<size_t>(c) * static_cast<size_t>(G);
    p.isErrorFree[static_cast<size_t>(c)] = 1;
    const auto slot = [&](int32_t sl) -> uint64_t* {
        if (sl < N) return const_cast<uint64_t*>(bits.column(sl));
        return ws.words.data() + static_cast<size_t>(sl - N) * static_cast<size_t>(W);
    };
    for (int32_t g = 0; g < G; ++g) {
        const size_t at = first + static_cast<size_t>(g);
        const Node* nodes = programs.nodes.data() + at * static_cast<size_t>(programs.capacity);
        for (int32_t k = 0; k < programs.counts[at]; ++k) {
            const Node& node = nodes[k];
            const uint64_t* args[kMaxArity] = {};
            for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
            ApplyLogicWords(node.id, node.arity, args, slot(node.out), W);
        }
    }
    uint64_t* out = ws.words.data() + static_cast<size_t>(G + programs.capacity) * static_cast<size_t>(W);
    const uint64_t* g0 = slot(programs.results[first]);
    std::copy(g0, g0 + W, out);
    for (int32_t g = 1; g < G; ++g) {
        const uint64_t* args[2] = {out, slot(programs.results[first + static_cast<size_t>(g)])};
        ApplyLogicWords(s.linkingFunction, 2, args, out, W);
    }

    FitnessRequest base = RunFitnessRequest(FitnessSetting::Population, c);
    double* row = p.modelOutputs.empty() ? ws.outputs.data() : p.outputsOf(c);
    base.outputs = row;
    const bool counted = bits.targetsAreBits && IsCountFitnessId(s.fitnessId);
    if (counted) {
        // Rounding of 0.0 and 1.0 against the threshold, as the reference rounds.
        const uint64_t zeroTo = 0.0 < s.threshold ? 0 : ~0ULL;
        const uint64_t oneTo = 1.0 < s.threshold ? 0 : ~0ULL;
        ClassificationCounts k;
        int32_t tp = 0, tn = 0, fp = 0, fn = 0;
        for (int32_t w = 0; w < W; ++w) {
            const uint64_t valid = w == W - 1 && R % 64 != 0 ? (1ULL << (R % 64)) - 1 : ~0ULL;
            const uint64_t o = (out[w] & oneTo) | (~out[w] & zeroTo);
            const uint64_t t = bits.targets[static_cast<size_t>(w)];
            out[w] = o;
            tp += PopCount(o & t & valid);
            tn += PopCount(~o & ~t & valid);
            fp += PopCount(o & ~t & valid);
            fn += PopCount(~o & t & valid);
        }
        k.truePositives = tp;
        k.trueNegatives = tn;
        k.falsePositives = fp;
        k.falseNegatives = fn;
        k.hits = static_cast<double>(tp + tn);
        p.fitnesses[static_cast<size_t>(c)] = PopulationFitnessOfCounts(base, k);
    }
    for (int32_t r = 0; r < R; ++r) row[r] = ((out[r / 64] >> (r % 64)) & 1u) != 0 ? 1.0 : 0.0;
    if (!counted) p.fitnesses[static_cast<size_t>(c)] = ComputeFitness(base).fitness;
}

// True when chromosomes a and b express the same genes: for every gene the
// same first programSizes[g] codes (the part of the gene decoding reads).
bool SameExpression(int32_t a, int32_t b) {
    const Population& p = population;
    const int32_t W = runState.geneLength;
    const int32_t* sizesA = p.programSizes.data() + static_cast<size_t>(a) * static_cast<size_t>(p.G);
    const int32_t* sizesB = p.programSizes.data() + static_cast<size_t>(b) * static_cast<size_t>(p.G);
    for (int32_t g = 0; g < p.G; ++g) {
        if (sizesA[g] != sizesB[g]) return false;
        const int32_t* x = p.chromosome(a) + static_cast<size_t>(g) * static_cast<size_t>(W);
        const int32_t* y = p.chromosome(b) + static_cast<size_t>(g) * static_cast<size_t>(W);
        if (!std::equal(x, x + sizesA[g], y)) return false;
    }
    return true;
}

uint64_t ExpressionHash(int32_t c) {
    const Population& p = population;
    const int32_t W = runState.geneLength;
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ULL; };
    for (int32_t g = 0; g < p.G; ++g) {
        const int32_t size = p.programSizes[static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g)];
        mix(static_cast<uint64_t>(size));
        const int32_t* x = p.chromosome(c) + static_cast<size_t>(g) * static_cast<size_t>(W);
        for (int32_t k = 0; k < size; ++k) mix(static_cast<uint64_t>(static_cast<uint32_t>(x[k])));
    }
    return h;
}

// For every chromosome, the first earlier one that expresses the same genes
// (copies that selection made, and changes that fell outside what is
// expressed), or -1.
void FindSameExpressions(std::vector<int32_t>& sameAs) {
    const Population& p = population;
    sameAs.assign(static_cast<size_t>(p.C), -1);
    std::unordered_map<uint64_t, int32_t> first;
    first.reserve(static_cast<size_t>(p.C) * 2);
    for (int32_t c = 0; c < p.C; ++c) {
        const auto [at, added] = first.try_emplace(ExpressionHash(c), c);
        if (!added && SameExpression(at->second, c)) sameAs[static_cast<size_t>(c)] = at->second;
    }
}

bool KnownFunctionId(int32_t id) {
    return (id >= kFirstNumericFunction && id <= kLastNumericFunction) || (id > 9999 && id < 11000);
}

}  // namespace

bool ReferencePathSelected() { return ReferenceSwitch().load() != 0; }
void SelectReferencePath(bool reference) { ReferenceSwitch().store(reference ? 1 : 0); }

int32_t EvaluationThreads() {
    const int32_t setting = ThreadSetting().load();
    if (setting > 0) return setting;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores);
}
void SetEvaluationThreads(int32_t threads) { ThreadSetting().store(threads); }

bool GeneCacheSelected() { return GeneCacheSwitch().load() != 0; }
void SelectGeneCache(bool cache) { GeneCacheSwitch().store(cache ? 1 : 0); }
int64_t GeneCacheHits() { return GeneCacheHitCount().load(); }

bool BitwiseLogicSelected() { return BitwiseSwitch().load() != 0; }
void SelectBitwiseLogic(bool bitwise) { BitwiseSwitch().store(bitwise ? 1 : 0); }

bool FastPathApplies() {
    const Population& p = population;
    if (!p.allocated || p.C <= 0 || p.G <= 0 || p.R <= 0) return false;
    return FastPathAppliesToRun();
}

bool FastPathAppliesToRun() {
    const RunState& s = runState;
    if (s.populationSize <= 0 || s.genes <= 0 || s.sampleCount <= 0) return false;
    if (s.udfCount > 0 || UsesScriptFunctions()) return false;
    if (s.fitnessId < 0 || s.fitnessId > kLastFitnessId || s.fitnessId == kCustomFitnessId) return false;
    if (!KnownFunctionId(s.linkingFunction) && s.genes > 1) return false;
    for (int32_t i = 0; i < s.functionCount; ++i) {
        if (!KnownFunctionId(s.functionIds[static_cast<size_t>(i)])) return false;
        const int32_t n = s.arities[static_cast<size_t>(i)];
        if (n < 0 || n > kMaxArity) return false;
    }
    return true;
}

namespace {

// Evaluates the chromosomes of a group (one at a time bit-wise) and gives
// them their fitness; state.written says which ones stored outputs.
void EvaluatePending(const int32_t* group, int32_t K, FastState& state, const Fused& fused, Workspace& ws) {
    Population& p = population;
    if (state.bitwise) {
        for (int32_t k = 0; k < K; ++k) {
            EvaluateLogicProgram(group[k], state.programs, state.bits, ws);
            state.written[static_cast<size_t>(group[k])] = 1;
        }
        return;
    }
    double sums[kItem];
    Counter counters[kItem];
    bool written[kItem];
    EvaluateGroup(group, K, state.programs, state.columns, fused, state.cache.active ? &state.cache : nullptr, ws, sums,
                  counters, written);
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

// ---------------------------------------------------------------------------
// The gene cache

// Memory the kept gene values may take, whatever the population size.
constexpr size_t kGeneCacheBytes = size_t{64} << 20;

// True for the functions that cost a record many times an addition (libm
// calls, and the catalogue's own functions). Keeping and fetching a gene's
// values costs about two additions a record (they come from a larger and
// colder buffer than the node values) besides looking the gene up: with
// only arithmetic functions the genes are computed again sooner than they
// are kept and fetched, so the cache takes part only in runs whose function
// set has one of these.
bool CostlyKernel(Kernel kernel) {
    switch (kernel) {
    case Kernel::Pow:
    case Kernel::Exp:
    case Kernel::Log:
    case Kernel::Log10:
    case Kernel::Logistic:
    case Kernel::Sin:
    case Kernel::Cos:
    case Kernel::Tan:
    case Kernel::Atan:
    case Kernel::Sinh:
    case Kernel::Cosh:
    case Kernel::Tanh:
    case Kernel::Generic: return true;
    default: return false;
    }
}

inline uint64_t MixHash(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ULL; }
constexpr uint64_t kHashStart = 1469598103934665603ULL;

// The genes the cache can hold for this evaluation; 0 when it stays out of
// it (switched off, rows kept, the logic path, no costly function in the
// set, or records so many that not even half a generation's genes would fit).
int32_t GeneCacheCapacity(const Fused& fused, bool bitwise) {
    const Population& p = population;
    const RunState& s = runState;
    if (GeneCacheSwitch().load() == 0 || fused.rows || bitwise || p.R <= 0 || p.C <= 0 || p.G <= 0) return 0;
    bool costly = false;
    for (int32_t i = 0; i < s.functionCount; ++i)
        costly = costly || CostlyKernel(KernelOf(s.functionIds[static_cast<size_t>(i)], s.arities[static_cast<size_t>(i)]));
    if (!costly) return 0;
    const size_t genes = static_cast<size_t>(p.C) * static_cast<size_t>(p.G);
    const size_t fit = kGeneCacheBytes / (static_cast<size_t>(p.R) * sizeof(double));
    if (fit * 2 < genes) return 0;
    return static_cast<int32_t>(std::min(fit, 2 * genes));
}

// The hash of the inputs of records [first, last), column by column.
uint64_t InputsHash(const Columns& columns, int32_t first, int32_t last) {
    uint64_t h = kHashStart;
    for (int32_t t = 0; t < population.N; ++t) {
        const double* column = columns.column(t);
        for (int32_t r = first; r < last; ++r) h = MixHash(h, BitsOf(column[r]));
    }
    return h;
}

int32_t FindGene(const GeneCache& cache, uint64_t hash, const int32_t* codes, int32_t size) {
    const auto [from, to] = cache.byHash.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const GeneCache::Slot& slot = cache.slots[static_cast<size_t>(it->second)];
        if (slot.codes.size() == static_cast<size_t>(size) && std::equal(codes, codes + size, slot.codes.begin()))
            return it->second;
    }
    return -1;
}

void ReleaseGeneSlot(GeneCache& cache, int32_t index) {
    GeneCache::Slot& slot = cache.slots[static_cast<size_t>(index)];
    const auto [from, to] = cache.byHash.equal_range(slot.hash);
    for (auto it = from; it != to; ++it) {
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
            const size_t index = (cache.hand + step) % count;
            if (cache.slots[index].used < cache.evaluation) {
                cache.hand = (index + 1) % count;
                ReleaseGeneSlot(cache, static_cast<int32_t>(index));
                break;
            }
        }
        if (cache.freeSlots.empty()) return -1;
    }
    const int32_t index = cache.freeSlots.back();
    cache.freeSlots.pop_back();
    return index;
}

// Before the evaluation round: starts the cache afresh when what its values
// were computed from changed, then looks up every expressed gene of the
// chromosomes to evaluate (in index order, so that what is kept does not
// depend on the workers): a kept gene is read, a failing one makes its
// chromosome erroneous, a new one gets a slot to be written if there is one.
void PlanGeneCache(FastState& state, int32_t capacity) {
    GeneCache& cache = state.cache;
    cache.active = capacity > 0;
    if (!cache.active) return;
    const RunState& s = runState;
    const Population& p = population;
    uint64_t inputs = kHashStart;
    for (const uint64_t h : state.chunkHashes) inputs = MixHash(inputs, h);
    const std::vector<int32_t> ids(s.functionIds.begin(), s.functionIds.begin() + s.functionCount);
    const std::vector<int32_t> arities(s.arities.begin(), s.arities.begin() + s.functionCount);
    if (cache.records != p.R || cache.terminals != p.N || cache.inputsHash != inputs || cache.functionIds != ids ||
        cache.arities != arities || cache.slots.size() != static_cast<size_t>(capacity)) {
        cache.records = p.R;
        cache.terminals = p.N;
        cache.inputsHash = inputs;
        cache.functionIds = ids;
        cache.arities = arities;
        cache.slots.assign(static_cast<size_t>(capacity), GeneCache::Slot{});
        cache.values.resize(static_cast<size_t>(capacity) * static_cast<size_t>(p.R));
        cache.byHash.clear();
        cache.freeSlots.clear();
        for (int32_t i = capacity - 1; i >= 0; --i) cache.freeSlots.push_back(i);
        cache.hand = 0;
    }
    ++cache.evaluation;
    const size_t genes = static_cast<size_t>(p.C) * static_cast<size_t>(p.G);
    cache.readSlot.assign(genes, -1);
    cache.writeSlot.assign(genes, -1);
    cache.seen.assign(genes, 0);
    cache.blocksWritten.assign(genes, 0);
    cache.failing.assign(static_cast<size_t>(p.C), 0);
    const int32_t W = s.geneLength;
    std::vector<int32_t> found(static_cast<size_t>(p.G));
    std::vector<uint64_t> hashes(static_cast<size_t>(p.G));
    int64_t hits = 0;
    for (int32_t c = 0; c < p.C; ++c) {
        if (state.sameAs[static_cast<size_t>(c)] >= 0) continue;
        bool failing = false;
        for (int32_t g = 0; g < p.G; ++g) {
            const size_t at = static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g);
            found[static_cast<size_t>(g)] = -2;  // a gene without functions is read from its column
            if (state.programs.counts[at] == 0) continue;
            const int32_t* codes = p.chromosome(c) + static_cast<size_t>(g) * static_cast<size_t>(W);
            const int32_t size = p.programSizes[at];
            uint64_t h = kHashStart;
            for (int32_t k = 0; k < size; ++k) h = MixHash(h, static_cast<uint32_t>(codes[k]));
            hashes[static_cast<size_t>(g)] = h;
            const int32_t slot = FindGene(cache, h, codes, size);
            found[static_cast<size_t>(g)] = slot;
            if (slot >= 0 && cache.slots[static_cast<size_t>(slot)].state == GeneCache::Failing) {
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
        for (int32_t g = 0; g < p.G; ++g) {
            const size_t at = static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g);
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
            if (fresh < 0) continue;
            GeneCache::Slot& kept = cache.slots[static_cast<size_t>(fresh)];
            const int32_t* codes = p.chromosome(c) + static_cast<size_t>(g) * static_cast<size_t>(W);
            kept.codes.assign(codes, codes + p.programSizes[at]);
            kept.hash = hashes[static_cast<size_t>(g)];
            kept.state = GeneCache::Writing;
            kept.used = cache.evaluation;
            cache.byHash.emplace(kept.hash, fresh);
            cache.writeSlot[at] = fresh;
        }
    }
    GeneCacheHitCount().fetch_add(hits, std::memory_order_relaxed);
}

// After the evaluation round: a gene that met a non-finite value is kept as
// failing, one whose values were written over every block is kept with
// them, any other (its chromosome gave up for another reason) is let go.
void FinishGeneCache(GeneCache& cache) {
    if (!cache.active) return;
    const int32_t blocks = (cache.records + kBlock - 1) / kBlock;
    for (size_t at = 0; at < cache.writeSlot.size(); ++at) {
        const int32_t slot = cache.writeSlot[at];
        if (slot < 0) continue;
        if (cache.seen[at] != 0)
            cache.slots[static_cast<size_t>(slot)].state = GeneCache::Failing;
        else if (cache.blocksWritten[at] == blocks)
            cache.slots[static_cast<size_t>(slot)].state = GeneCache::Good;
        else
            ReleaseGeneSlot(cache, slot);
    }
    cache.active = false;
}

// Allocates everything the workers use, on the caller's thread, and sizes
// the columns (which LoadColumnRecords then fills) or loads the bit columns
// of the data set. `rows`: as Fused::rows.
void PrepareBuffers(int32_t threads, bool rows) {
    const RunState& s = runState;
    const Population& p = population;
    FastState& state = State();
    const LevelTable table = RunLevelTable();
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth);
    Programs& programs = state.programs;
    programs.capacity = std::max(1, s.geneLength);
    const size_t genes = static_cast<size_t>(p.C) * static_cast<size_t>(p.G);
    programs.nodes.resize(genes * static_cast<size_t>(programs.capacity));
    programs.counts.resize(genes);
    programs.results.resize(genes);
    programs.complete.resize(static_cast<size_t>(p.C));
    state.workspaces.resize(static_cast<size_t>(threads));
    for (Workspace& ws : state.workspaces) {
        ws.levelCodes.assign(cells, 0);
        ws.cellSlot.assign(cells, 0);
        ws.cellNode.assign(cells, 0);
        ws.freeBuffers.reserve(static_cast<size_t>(programs.capacity));
        ws.buffers.resize(static_cast<size_t>(p.G + programs.capacity) * static_cast<size_t>(kBlock));
        ws.outputs.resize(rows ? static_cast<size_t>(kGroup) * static_cast<size_t>(p.R)
                               : static_cast<size_t>(kItem) * static_cast<size_t>(std::min(kBlock, p.R)));
        ws.dead.resize(static_cast<size_t>(kBlock));
        ws.genes.resize(static_cast<size_t>(p.G));
    }
    const bool matrix = !p.modelOutputs.empty();
    if (!matrix) {
        state.keptCodes.resize(static_cast<size_t>(p.C) * static_cast<size_t>(p.L));
        state.kept.resize(static_cast<size_t>(p.C), 0);
        state.row.resize(static_cast<size_t>(p.R));
    }
    const bool bitwise = BitwiseSwitch().load() != 0 && LoadBitColumns(state.bits);
    state.bitwise = bitwise;
    if (bitwise) {
        const size_t W = static_cast<size_t>(state.bits.wordsPerColumn);
        for (Workspace& ws : state.workspaces) {
            ws.words.resize((static_cast<size_t>(p.G + programs.capacity) + 1) * W);
            ws.outputs.resize(std::max(ws.outputs.size(), static_cast<size_t>(p.R)));  // one chromosome's row
        }
    } else {
        SizeColumns(state.columns);
    }
}

// The fast path; every allocation happens before anything is stored.
bool FastEvaluate() {
    RunState& s = runState;
    Population& p = population;
    FastState& state = State();
    const KarvaCodes codes = RunKarvaCodes();
    const LevelTable table = RunLevelTable();
    const int32_t threads = std::max(1, std::min(EvaluationThreads(), p.C));
    const Fused fused = RunFused(false);
    PrepareBuffers(threads, fused.rows);
    Programs& programs = state.programs;
    const bool matrix = !p.modelOutputs.empty();
    const bool bitwise = state.bitwise;

    // Decoding: every gene's size and terminal uses (what the reference
    // stores too) and the programs. A gene that cannot be read completely
    // sends the population to the reference path before anything else is
    // stored.
    // The columns of the data set are copied in the same round (and hashed
    // for the gene cache).
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> nextRecord{0};
    const int32_t loadRecords = bitwise ? 0 : p.R;
    const int32_t cacheCapacity = GeneCacheCapacity(fused, bitwise);
    state.chunkHashes.assign(cacheCapacity > 0 ? static_cast<size_t>((p.R + kLoadChunk - 1) / kLoadChunk) : 0, 0);
    auto compile = [&](int32_t worker) {
        Workspace& ws = state.workspaces[static_cast<size_t>(worker)];
        for (int32_t r = nextRecord.fetch_add(kLoadChunk); r < loadRecords; r = nextRecord.fetch_add(kLoadChunk)) {
            const int32_t last = std::min(loadRecords, r + kLoadChunk);
            LoadColumnRecords(state.columns, r, last);
            if (cacheCapacity > 0) state.chunkHashes[static_cast<size_t>(r / kLoadChunk)] = InputsHash(state.columns, r, last);
        }
        for (int32_t c = next.fetch_add(1); c < p.C; c = next.fetch_add(1)) CompileChromosome(c, codes, table, programs, ws);
    };
    Pool().run(threads, compile);
    for (int32_t c = 0; c < p.C; ++c)
        if (programs.complete[static_cast<size_t>(c)] == 0) return false;
    FindSameExpressions(state.sameAs);
    state.written.assign(static_cast<size_t>(p.C), 0);

    // Evaluation and fitness of each chromosome: the error sums of MSE, RMSE
    // and MAE while the outputs are computed, any other measure by the
    // reference code once they are stored.
    std::vector<int32_t>& pending = state.pending;
    pending.clear();
    for (int32_t c = 0; c < p.C; ++c)
        if (state.sameAs[static_cast<size_t>(c)] < 0) pending.push_back(c);
    // Shared out among workers, the largest programs go first, so that the
    // last groups taken are small and the workers finish together. Each
    // chromosome's values and sums are its own: the grouping changes none.
    if (threads > 1) {
        std::vector<std::pair<int32_t, int32_t>>& order = state.order;
        order.clear();
        for (const int32_t c : pending) {
            int32_t nodes = 0;
            for (int32_t g = 0; g < p.G; ++g)
                nodes += programs.counts[static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g)];
            order.push_back({-nodes, c});
        }
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i) pending[i] = order[i].second;
    }
    const int32_t count = static_cast<int32_t>(pending.size());
    next = 0;
    // Two groups an item when no rows are kept, unless that would leave
    // some workers with fewer than three items.
    const int32_t step =
        bitwise ? 1 : !fused.rows && count >= 3 * threads * kItem ? kItem : kGroup;
    auto evaluate = [&](int32_t worker) {
        Workspace& ws = state.workspaces[static_cast<size_t>(worker)];
        for (int32_t i = next.fetch_add(step); i < count; i = next.fetch_add(step))
            EvaluatePending(pending.data() + i, std::min(step, count - i), state, fused, ws);
    };
    PlanGeneCache(state, cacheCapacity);
    Pool().run(threads, evaluate);
    FinishGeneCache(state.cache);

    // A chromosome that expresses what an earlier one does gets that one's
    // mark, fitness and stored (possibly rounded) outputs: the reference
    // would have computed the same.
    next = 0;
    auto copy = [&](int32_t) {
        for (int32_t c = next.fetch_add(1); c < p.C; c = next.fetch_add(1)) {
            const int32_t r = state.sameAs[static_cast<size_t>(c)];
            if (r < 0) continue;
            p.isErrorFree[static_cast<size_t>(c)] = p.isErrorFree[static_cast<size_t>(r)];
            p.fitnesses[static_cast<size_t>(c)] = p.fitnesses[static_cast<size_t>(r)];
            if (matrix && state.written[static_cast<size_t>(r)] != 0)
                std::copy(p.outputsOf(r), p.outputsOf(r) + p.R, p.outputsOf(c));
        }
    };
    // Without rows to copy, waking the workers costs more than the copies.
    if (matrix)
        Pool().run(threads, copy);
    else
        copy(0);

    // Without the matrix: the codes of every chromosome that stored outputs
    // (one of the same expression computes the same row).
    if (!matrix) {
        for (int32_t c = 0; c < p.C; ++c) {
            const int32_t r = state.sameAs[static_cast<size_t>(c)];
            if (state.written[static_cast<size_t>(r < 0 ? c : r)] == 0) continue;
            std::copy(p.chromosome(c), p.chromosome(c) + p.L,
                      state.keptCodes.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(c) * static_cast<size_t>(p.L)));
            state.kept[static_cast<size_t>(c)] = 1;
        }
        state.rowIndex = -1;
    }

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

}  // namespace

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

namespace {

// Records of one row from which its evaluation is shared among the workers.
constexpr int32_t kParallelRowRecords = 16 * kBlock;

// The stored row of the compiled chromosome c, into `out`, its blocks shared
// out among the workers: the record values do not depend on each other. False
// when a function value was not finite (`out` then holds nothing of use).
bool EvaluateRowInParallel(int32_t c, FastState& state, const Fused& fused, double* out, int32_t threads) {
    const int32_t R = population.R;
    const int32_t blocks = (R + kBlock - 1) / kBlock;
    constexpr int32_t kRun = 4;  // blocks a worker takes at a time
    const bool rootsPassOn = RootsPassOn();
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
                if (!EvaluateGenesOfBlock(c, state.programs, state.columns, ws, r0, n, rootsPassOn, nullptr) ||
                    !LinkGenesOfBlock(ws, out + r0, n, rootsPassOn, linked)) {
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

    if (state.workspaces.empty() || state.programs.complete.size() != static_cast<size_t>(p.C)) {
        PrepareBuffers(1, true);
        if (!state.bitwise) LoadColumnRecords(state.columns, 0, state.columns.records);
    }
    Workspace& ws = state.workspaces.front();
    CompileChromosome(c, RunKarvaCodes(), RunLevelTable(), state.programs, ws);
    const Fused fused = RunFused(true);
    const int32_t threads = std::min(EvaluationThreads(), static_cast<int32_t>(state.workspaces.size()));
    if (state.bitwise || threads < 2 || p.R < kParallelRowRecords || !EvaluateRowInParallel(c, state, fused, out, threads)) {
        if (ws.outputs.size() < R) ws.outputs.resize(R);
        EvaluatePending(&c, 1, state, fused, ws);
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

bool FastTestModelRecords(TestRecordProc callback, bool sizeOnly, int32_t& programSize, int32_t& undefinedRecords,
                          bool& completed) {
    ClearUpperVectorState();
    if (ReferencePathSelected()) return false;
    const RunState& s = runState;
    Population& p = population;
    if (!p.allocated || p.C < 1 || p.G <= 0 || p.R <= 0 || s.udfCount > 0 || UsesScriptFunctions()) return false;
    if (ScriptSession* session = ActiveScriptSession(); session != nullptr && session->HasHost()) return false;
    if (!KnownFunctionId(s.linkingFunction) && p.G > 1) return false;
    for (int32_t i = 0; i < s.functionCount; ++i) {
        const int32_t n = s.arities[static_cast<size_t>(i)];
        if (!KnownFunctionId(s.functionIds[static_cast<size_t>(i)]) || n < 0 || n > kMaxArity) return false;
    }

    // Each gene decoded once; a gene that cannot be read completely is left
    // to the record-by-record evaluation.
    const KarvaCodes codes = RunKarvaCodes();
    LevelTable table = RunLevelTable();
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth);
    Workspace ws;
    ws.levelCodes.assign(cells, 0);
    ws.cellSlot.assign(cells, 0);
    ws.cellNode.assign(cells, 0);
    table.codes = ws.levelCodes.data();
    table.values = nullptr;
    Programs programs;
    programs.capacity = std::max(1, s.geneLength);
    programs.nodes.resize(static_cast<size_t>(p.G) * static_cast<size_t>(programs.capacity));
    programs.counts.resize(static_cast<size_t>(p.G));
    programs.results.resize(static_cast<size_t>(p.G));
    std::vector<int32_t> sizes(static_cast<size_t>(p.G));
    std::vector<int32_t> usage(static_cast<size_t>(p.N), 0);
    for (int32_t g = 0; g < p.G; ++g) {
        sizes[static_cast<size_t>(g)] = DecodeGeneCodes(codes, table, p.chromosome(0), p.L, s.geneLength, g, usage.data());
        if (!CompileGene(codes, table, g, p.G, programs.nodes.data() + static_cast<size_t>(g) * static_cast<size_t>(programs.capacity),
                         programs.capacity, programs.counts[static_cast<size_t>(g)], programs.results[static_cast<size_t>(g)], ws))
            return false;
    }

    // The records' values: for each record whether some function value was
    // not finite, and the linked output of the others (a size-only call
    // needs the first record alone).
    Columns columns;
    LoadColumns(columns);
    const int32_t R = sizeOnly ? 1 : p.R;
    const int32_t N = p.N;
    const int32_t G = p.G;
    const size_t block = static_cast<size_t>(kBlock);
    ws.buffers.resize(static_cast<size_t>(G + programs.capacity) * block);
    std::vector<uint64_t> undefined(static_cast<size_t>(R), 0);
    std::vector<double> geneValues(static_cast<size_t>(G) * static_cast<size_t>(R));
    for (int32_t r0 = 0; r0 < R; r0 += kBlock) {
        const int32_t n = std::min(kBlock, R - r0);
        const auto slot = [&](int32_t sl) -> double* {
            if (sl < N) return const_cast<double*>(columns.column(sl)) + r0;
            return ws.buffers.data() + static_cast<size_t>(sl - N) * block;
        };
        for (int32_t g = 0; g < G; ++g) {
            const Node* nodes = programs.nodes.data() + static_cast<size_t>(g) * static_cast<size_t>(programs.capacity);
            for (int32_t k = 0; k < programs.counts[static_cast<size_t>(g)]; ++k) {
                const Node& node = nodes[k];
                const double* args[kMaxArity] = {};
                for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
                for (int32_t a = node.arity; a < 4; ++a) args[a] = args[0];
                double* out = slot(node.out);
                ApplyNodeOf<false>(node, out, args, n);
                uint64_t* bad = undefined.data() + r0;
                for (int32_t i = 0; i < n; ++i) bad[i] |= FiniteMark(out[i]) >> 63;
            }
            const double* result = slot(programs.results[static_cast<size_t>(g)]);
            std::copy(result, result + n, geneValues.data() + static_cast<size_t>(g) * static_cast<size_t>(R) + static_cast<size_t>(r0));
        }
    }

    // The record-by-record pass of the reference, from those values.
    std::copy(sizes.begin(), sizes.end(), p.programSizesOf(0));
    std::copy(usage.begin(), usage.end(), p.symbolsUsageOf(0));
    int32_t total = 0;
    for (int32_t size : sizes) total += size;
    uint8_t& errorFree = p.isErrorFree[0];
    errorFree = 1;
    for (int32_t r = 0; r < p.R; ++r) {
        p.modelOutput(r, 0) = 0.0;
        p.isDefined[static_cast<size_t>(r)] = 1;
    }
    completed = true;
    for (int32_t r = 0; r < p.R; ++r) {
        programSize = total;
        bool defined = undefined[static_cast<size_t>(r)] == 0;
        errorFree = defined ? 1 : 0;
        if (sizeOnly) {
            p.isDefined[static_cast<size_t>(r)] = defined ? 1 : 0;
            break;
        }
        if (defined) {
            double linked = 0.0;
            if (!LinkGeneOutputs(geneValues.data() + r, static_cast<size_t>(R), G, s.linkingFunction, linked))
                errorFree = 0;
            p.modelOutput(r, 0) = linked;
            defined = errorFree != 0;
        }
        if (!ReportTestRecord(callback, r, defined, undefinedRecords)) {
            completed = false;
            return true;
        }
    }
    return true;
}

void ClearUpperVectorState() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper");
#endif
}

void EvaluatePopulationFitness() {
    ClearUpperVectorState();
    if (!ReferencePathSelected() && FastEvaluatePopulationFitness()) return;
    EvaluatePopulation();
    PopulationFitness();
}

EvaluationWorkersAwake::EvaluationWorkersAwake() { Pool().keepAwake(true); }
EvaluationWorkersAwake::~EvaluationWorkersAwake() { Pool().keepAwake(false); }

std::size_t FastEvaluatorBytes() {
    const FastState& state = State();
    const auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    std::size_t total = bytes(state.programs.nodes) + bytes(state.programs.counts) + bytes(state.programs.results) +
                        bytes(state.programs.complete) + bytes(state.columns.values) + bytes(state.bits.words) +
                        bytes(state.bits.targets) + bytes(state.keptCodes) + bytes(state.kept) + bytes(state.row) +
                        bytes(state.sameAs) + bytes(state.written) + bytes(state.pending) + bytes(state.order) +
                        bytes(state.cache.values) + bytes(state.cache.readSlot) + bytes(state.cache.writeSlot) +
                        bytes(state.cache.seen) + bytes(state.cache.blocksWritten) + bytes(state.cache.failing) +
                        bytes(state.chunkHashes);
    for (const Workspace& ws : state.workspaces)
        total += bytes(ws.levelCodes) + bytes(ws.cellSlot) + bytes(ws.cellNode) + bytes(ws.freeBuffers) + bytes(ws.buffers) +
                 bytes(ws.outputs) + bytes(ws.dead) + bytes(ws.genes) + bytes(ws.words);
    return total;
}

void ReleaseFastEvaluator() {
    FastState& state = State();
    state = FastState();
}

}  // namespace tal3ff
