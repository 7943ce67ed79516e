#include "FastEval.h"

#include "Driver.h"
#include "FitnessEval.h"
#include "Functions.h"
#include "Karva.h"
#include "Population.h"
#include "Settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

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
    int32_t id = 0;
    int32_t arity = 0;
    int32_t out = 0;
    int32_t in[kMaxArity] = {};
};

struct GeneProgram {
    int32_t first = 0;   // into the chromosome's nodes
    int32_t count = 0;
    int32_t result = 0;  // slot of the gene's output
};

struct ChromosomeProgram {
    std::vector<Node> nodes;
    std::vector<GeneProgram> genes;
    int32_t buffers = 0;  // node buffers beyond the gene outputs
};

// Compiles the gene in `table` (decoded by DecodeGeneCodes) into nodes in the
// order the reference applies them, bottom-up and left to right. False when
// the gene cannot be read completely (a function without all its arguments,
// or one the reference would not apply), which the reference would answer
// from values left over by an earlier gene.
bool CompileGene(const KarvaCodes& codes, const LevelTable& table, int32_t gene, ChromosomeProgram& program,
                 std::vector<int32_t>& cellSlot) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t width = table.levelWidth;
    const int32_t N = codes.terminalCount;
    const int32_t G = static_cast<int32_t>(program.genes.size());
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    const auto isFunction = [&](int32_t code) { return code >= 1 && code <= codes.functionCount; };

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
                if (level == table.levelCount - 1) return false;  // its arguments were never read
            } else {
                return false;  // a user-defined function or a code outside the catalogue
            }
        }
    }
    if (levels == 0) return false;

    // Buffers of function nodes, reused once their parent has read them.
    std::vector<int32_t> freeBuffers;
    int32_t used = 0;
    const auto take = [&]() {
        if (!freeBuffers.empty()) {
            const int32_t b = freeBuffers.back();
            freeBuffers.pop_back();
            return b;
        }
        return used++;
    };

    const int32_t geneFirst = static_cast<int32_t>(program.nodes.size());
    for (int32_t level = levels - 1; level >= 0; --level) {
        const int32_t* parents = table.codes + static_cast<size_t>(level) * stride;
        const int32_t* children = level + 1 < table.levelCount ? parents + stride : nullptr;
        int32_t c = 0;
        for (int32_t q = 0; q < width && parents[q] != 0; ++q) {
            const int32_t parent = parents[q];
            if (!isFunction(parent)) continue;
            const int32_t n = codes.arities[parent - 1];
            if (n < 1 || n > kMaxArity || children == nullptr) return false;
            Node node;
            node.id = codes.functionIds[parent - 1];
            node.arity = n;
            node.kernel = KernelOf(node.id, n);
            for (int32_t k = 0; k < n; ++k) {
                if (c + k >= width || children[c + k] == 0) return false;
                node.in[k] = cellSlot[static_cast<size_t>(level + 1) * stride + static_cast<size_t>(c + k)];
            }
            // The root writes straight into the gene's output buffer.
            const bool root = level == 0 && q == 0;
            node.out = root ? N + gene : N + G + take();
            cellSlot[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = node.out;
            for (int32_t k = 0; k < n; ++k)
                if (node.in[k] >= N + G) freeBuffers.push_back(node.in[k] - N - G);
            c += n;
            program.nodes.push_back(node);
        }
        // Every decoded child must belong to a function of this level.
        if (children != nullptr && c < width && children[c] != 0) return false;
    }
    GeneProgram& g = program.genes[static_cast<size_t>(gene)];
    g.first = geneFirst;
    g.count = static_cast<int32_t>(program.nodes.size()) - geneFirst;
    g.result = cellSlot[0];
    program.buffers = std::max(program.buffers, used);
    return true;
}

// ---------------------------------------------------------------------------
// Block kernels

constexpr uint64_t kExponentBits = 0x7FF0000000000000ULL;

inline uint64_t NotFinite(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return static_cast<uint64_t>((u & kExponentBits) == kExponentBits);
}

// out[i] = f(i) for the block; false when a value is not finite.
template <typename F>
inline bool Fill(double* __restrict out, int32_t n, F f) {
    uint64_t bad = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = f(i);
        out[i] = v;
        bad |= NotFinite(v);
    }
    return bad == 0;
}

bool ApplyNode(const Node& node, double* __restrict o, const double* const* args, int32_t n) {
    const double* __restrict a = args[0];
    const double* __restrict b = args[1];
    const double* __restrict c = args[2];
    const double* __restrict d = args[3];
    switch (node.kernel) {
    case Kernel::Add: return Fill(o, n, [&](int32_t i) { return a[i] + b[i]; });
    case Kernel::Sub: return Fill(o, n, [&](int32_t i) { return a[i] - b[i]; });
    case Kernel::Mul: return Fill(o, n, [&](int32_t i) { return a[i] * b[i]; });
    case Kernel::Div: return Fill(o, n, [&](int32_t i) { return a[i] / b[i]; });
    case Kernel::Pow: return Fill(o, n, [&](int32_t i) { return std::pow(a[i], b[i]); });
    case Kernel::Mean2: return Fill(o, n, [&](int32_t i) { return (a[i] + b[i]) * 0.5; });
    case Kernel::Sqrt: return Fill(o, n, [&](int32_t i) { return std::sqrt(a[i]); });
    case Kernel::Exp: return Fill(o, n, [&](int32_t i) { return std::exp(a[i]); });
    case Kernel::Log: return Fill(o, n, [&](int32_t i) { return std::log(a[i]); });
    case Kernel::Log10: return Fill(o, n, [&](int32_t i) { return std::log10(a[i]); });
    case Kernel::Logistic: return Fill(o, n, [&](int32_t i) { return 1.0 / (std::exp(-a[i]) + 1.0); });
    case Kernel::Floor: return Fill(o, n, [&](int32_t i) { return std::floor(a[i]); });
    case Kernel::Ceil: return Fill(o, n, [&](int32_t i) { return std::ceil(a[i]); });
    case Kernel::Abs: return Fill(o, n, [&](int32_t i) { return std::fabs(a[i]); });
    case Kernel::Inverse: return Fill(o, n, [&](int32_t i) { return 1.0 / a[i]; });
    case Kernel::Identity: return Fill(o, n, [&](int32_t i) { return a[i]; });
    case Kernel::Negate: return Fill(o, n, [&](int32_t i) { return -a[i]; });
    case Kernel::Sin: return Fill(o, n, [&](int32_t i) { return std::sin(a[i]); });
    case Kernel::Cos: return Fill(o, n, [&](int32_t i) { return std::cos(a[i]); });
    case Kernel::Tan: return Fill(o, n, [&](int32_t i) { return std::tan(a[i]); });
    case Kernel::Atan: return Fill(o, n, [&](int32_t i) { return std::atan(a[i]); });
    case Kernel::Sinh: return Fill(o, n, [&](int32_t i) { return std::sinh(a[i]); });
    case Kernel::Cosh: return Fill(o, n, [&](int32_t i) { return std::cosh(a[i]); });
    case Kernel::Tanh: return Fill(o, n, [&](int32_t i) { return std::tanh(a[i]); });
    case Kernel::Square: return Fill(o, n, [&](int32_t i) { return a[i] * a[i]; });
    case Kernel::Cube: return Fill(o, n, [&](int32_t i) { return a[i] * a[i] * a[i]; });
    case Kernel::Fourth: return Fill(o, n, [&](int32_t i) { return a[i] * a[i] * a[i] * a[i]; });
    case Kernel::Fifth: return Fill(o, n, [&](int32_t i) { return a[i] * a[i] * a[i] * a[i] * a[i]; });
    case Kernel::OneMinus: return Fill(o, n, [&](int32_t i) { return 1.0 - a[i]; });
    case Kernel::Add3: return Fill(o, n, [&](int32_t i) { return a[i] + b[i] + c[i]; });
    case Kernel::Sub3: return Fill(o, n, [&](int32_t i) { return a[i] - b[i] - c[i]; });
    case Kernel::Mul3: return Fill(o, n, [&](int32_t i) { return a[i] * b[i] * c[i]; });
    case Kernel::Div3: return Fill(o, n, [&](int32_t i) { return a[i] / b[i] / c[i]; });
    case Kernel::Mean3: return Fill(o, n, [&](int32_t i) { return (a[i] + b[i] + c[i]) * 0.3333333333333333; });
    case Kernel::Add4: return Fill(o, n, [&](int32_t i) { return a[i] + b[i] + c[i] + d[i]; });
    case Kernel::Sub4: return Fill(o, n, [&](int32_t i) { return a[i] - b[i] - c[i] - d[i]; });
    case Kernel::Mul4: return Fill(o, n, [&](int32_t i) { return a[i] * b[i] * c[i] * d[i]; });
    case Kernel::Div4: return Fill(o, n, [&](int32_t i) { return a[i] / b[i] / c[i] / d[i]; });
    case Kernel::Mean4: return Fill(o, n, [&](int32_t i) { return (a[i] + b[i] + c[i] + d[i]) * 0.25; });
    case Kernel::Generic: break;
    }
    const int32_t arity = node.arity;
    const int32_t id = node.id;
    return Fill(o, n, [&](int32_t i) {
        double v[kMaxArity];
        for (int32_t k = 0; k < arity; ++k) v[k] = args[k][i];
        return ApplyFunction(id, v, arity);
    });
}

// ---------------------------------------------------------------------------
// Evaluation

// The data set column by column: terminal t at columns[t * R].
struct Columns {
    std::vector<double> values;
    int32_t records = 0;
    const double* column(int32_t t) const { return values.data() + static_cast<size_t>(t) * static_cast<size_t>(records); }
};

void LoadColumns(Columns& columns) {
    const RunState& s = runState;
    const int32_t R = population.R;
    const int32_t N = population.N;
    columns.records = R;
    columns.values.resize(static_cast<size_t>(R) * static_cast<size_t>(N));
    for (int32_t r = 0; r < R; ++r) {
        const double* row = s.dataRow(r);
        for (int32_t t = 0; t < N; ++t) columns.values[static_cast<size_t>(t) * static_cast<size_t>(R) + static_cast<size_t>(r)] = row[t];
    }
}

struct Workspace {
    std::vector<double> buffers;  // (G + node buffers) * kBlock
    std::vector<double> outputs;  // R linked outputs
    std::vector<uint8_t> dead;    // kBlock: the link of the record failed
    std::vector<const double*> genes;  // G: the gene outputs of a block
};

// Links the gene outputs of a block like LinkGeneOutputs; false when a link
// value was not finite (that record's output is 0.0).
bool LinkBlock(const double* const* geneOut, int32_t G, int32_t link, double* __restrict out, uint8_t* __restrict dead,
               int32_t n) {
    const double* __restrict first = geneOut[0];
    for (int32_t i = 0; i < n; ++i) out[i] = first[i];
    if (G == 1) return true;
    std::fill(dead, dead + n, 0);
    uint64_t bad = 0;
    for (int32_t g = 1; g < G; ++g) {
        const double* __restrict x = geneOut[g];
        if (link == 0) {
            for (int32_t i = 0; i < n; ++i) {
                const double v = out[i] + x[i];
                const uint64_t nf = NotFinite(v);
                out[i] = dead[i] != 0 ? out[i] : nf != 0 ? 0.0 : v;
                dead[i] = static_cast<uint8_t>(dead[i] | nf);
                bad |= nf;
            }
        } else {
            for (int32_t i = 0; i < n; ++i) {
                if (dead[i] != 0) continue;
                const double args[2] = {out[i], x[i]};
                const double v = ApplyFunction(link, args, 2);
                if (NotFinite(v) != 0) {
                    out[i] = 0.0;
                    dead[i] = 1;
                    bad = 1;
                } else {
                    out[i] = v;
                }
            }
        }
    }
    return bad == 0;
}

// Evaluates chromosome `c` (already decoded into `program`) and stores what
// the reference would: the error-free mark, and the outputs unless a function
// value was not finite.
void EvaluateProgram(int32_t c, const ChromosomeProgram& program, const Columns& columns, Workspace& ws) {
    Population& p = population;
    const int32_t R = p.R;
    const int32_t N = p.N;
    const int32_t G = p.G;
    const size_t block = static_cast<size_t>(kBlock);

    const double** genePtr = ws.genes.data();
    bool linked = true;
    for (int32_t r0 = 0; r0 < R; r0 += kBlock) {
        const int32_t n = std::min(kBlock, R - r0);
        const auto slot = [&](int32_t s) -> double* {
            if (s < N) return const_cast<double*>(columns.column(s)) + r0;
            return ws.buffers.data() + static_cast<size_t>(s - N) * block;
        };
        for (int32_t g = 0; g < G; ++g) {
            const GeneProgram& gp = program.genes[static_cast<size_t>(g)];
            for (int32_t k = 0; k < gp.count; ++k) {
                const Node& node = program.nodes[static_cast<size_t>(gp.first + k)];
                const double* args[kMaxArity] = {};
                for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
                for (int32_t a = node.arity; a < 4; ++a) args[a] = args[0];
                if (!ApplyNode(node, slot(node.out), args, n)) {
                    p.isErrorFree[static_cast<size_t>(c)] = 0;
                    return;
                }
            }
            genePtr[g] = slot(gp.result);
        }
        if (!LinkBlock(genePtr, G, runState.linkingFunction, ws.outputs.data() + r0, ws.dead.data(), n)) linked = false;
    }
    if (!linked) p.isErrorFree[static_cast<size_t>(c)] = 0;
    std::copy(ws.outputs.begin(), ws.outputs.begin() + R, p.outputsOf(c));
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

bool FastPathApplies() {
    const RunState& s = runState;
    const Population& p = population;
    if (!p.allocated || p.C <= 0 || p.G <= 0 || p.R <= 0) return false;
    if (s.udfCount > 0 || UsesScriptFunctions()) return false;
    if (s.fitnessId < 0 || s.fitnessId > kLastFitnessId || s.fitnessId == kCustomFitnessId) return false;
    if (!KnownFunctionId(s.linkingFunction) && p.G > 1) return false;
    for (int32_t i = 0; i < s.functionCount; ++i) {
        if (!KnownFunctionId(s.functionIds[static_cast<size_t>(i)])) return false;
        const int32_t n = s.arities[static_cast<size_t>(i)];
        if (n < 1 || n > kMaxArity) return false;
    }
    return true;
}

bool FastEvaluatePopulationFitness() {
    if (!FastPathApplies()) return false;
    RunState& s = runState;
    Population& p = population;
    const KarvaCodes codes = RunKarvaCodes();
    LevelTable table = RunLevelTable();
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth);

    // Decoding, on this thread: every gene's size and terminal uses, and a
    // program per chromosome. A gene that cannot be read completely sends the
    // whole population to the reference path before anything is stored.
    std::vector<int32_t> levelCodes(cells, 0);
    std::vector<int32_t> cellSlot(cells, 0);
    table.codes = levelCodes.data();
    table.values = nullptr;
    std::vector<ChromosomeProgram> programs(static_cast<size_t>(p.C));
    std::vector<int32_t> sizes(static_cast<size_t>(p.C) * static_cast<size_t>(p.G));
    std::vector<int32_t> usage(static_cast<size_t>(p.C) * static_cast<size_t>(p.N), 0);
    for (int32_t c = 0; c < p.C; ++c) {
        ChromosomeProgram& program = programs[static_cast<size_t>(c)];
        program.genes.resize(static_cast<size_t>(p.G));
        for (int32_t g = 0; g < p.G; ++g) {
            sizes[static_cast<size_t>(c) * static_cast<size_t>(p.G) + static_cast<size_t>(g)] = DecodeGeneCodes(
                codes, table, p.chromosome(c), p.L, s.geneLength, g,
                usage.data() + static_cast<size_t>(c) * static_cast<size_t>(p.N));
            if (!CompileGene(codes, table, g, program, cellSlot)) return false;
        }
    }
    std::copy(sizes.begin(), sizes.end(), p.programSizes.begin());
    std::copy(usage.begin(), usage.end(), p.symbolsUsage.begin());
    std::fill(p.isErrorFree.begin(), p.isErrorFree.begin() + p.C, 1);

    Columns columns;
    LoadColumns(columns);

    // Evaluation and fitness of each chromosome, by the workers.
    const int32_t threads = std::min(EvaluationThreads(), p.C);
    int32_t buffers = 0;
    for (const ChromosomeProgram& program : programs) buffers = std::max(buffers, program.buffers);
    std::vector<Workspace> spaces(static_cast<size_t>(threads));
    for (Workspace& ws : spaces) {
        ws.buffers.resize(static_cast<size_t>(p.G + buffers) * static_cast<size_t>(kBlock));
        ws.outputs.resize(static_cast<size_t>(p.R));
        ws.dead.resize(static_cast<size_t>(kBlock));
        ws.genes.resize(static_cast<size_t>(p.G));
    }
    std::atomic<int32_t> next{0};
    const auto work = [&](Workspace& ws) {
        for (int32_t c = next.fetch_add(1); c < p.C; c = next.fetch_add(1)) {
            EvaluateProgram(c, programs[static_cast<size_t>(c)], columns, ws);
            p.fitnesses[static_cast<size_t>(c)] = ComputeFitness(RunFitnessRequest(FitnessSetting::Population, c)).fitness;
        }
    };
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; ++t) workers.emplace_back(work, std::ref(spaces[static_cast<size_t>(t)]));
    work(spaces[0]);
    for (std::thread& w : workers) w.join();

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

void EvaluatePopulationFitness() {
    if (!ReferencePathSelected() && FastEvaluatePopulationFitness()) return;
    EvaluatePopulation();
    PopulationFitness();
}

}  // namespace tal3ff
