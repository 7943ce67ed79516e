// The block kernels of the fast evaluator: every loop that runs over the
// records of a block, in one place and in a header, so that each inlines
// into its caller and vectorises there. Each applies the same operations per
// record, in the same order and with the same libm calls, as the
// record-by-record evaluation (Karva.h), so the values are the same bits.
//
// The block kernels are compiled once for each vector width (FastCoreKernels.h):
// every loop here lives in an unnamed namespace, so that each translation
// unit keeps its own copy, built for its own instructions, and the linker
// never hands a baseline caller a copy compiled for wider registers.
#pragma once

#include "FastProgram.h"
#include "Fitness.h"
#include "Functions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__AVX__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tal3ff {

// Records per block: the live node values of a gene stay in the first-level
// cache.
constexpr int32_t kBlock = 512;

// Values from one node buffer of a workspace to the next: a block and a
// cache line more, so that buffers fewer than 64 apart (every gene's) do not
// sit at the same offset within 4 KiB pages, as buffers of exactly 4 KiB
// would (a load whose address matches an earlier store's in its low twelve
// bits can wait for that store).
constexpr int32_t kBufferPad = 8;
constexpr int32_t kBufferStride = kBlock + kBufferPad;

constexpr uint64_t kExponentBits = 0x7FF0000000000000ULL;
constexpr uint64_t kExponentOne = 0x0010000000000000ULL;

// Chromosomes evaluated side by side over each block, so that the columns
// are read once for all of them and their error sums, each in record order,
// form independent chains.
constexpr int32_t kGroup = 8;
// Chromosomes evaluated over each block when no rows are kept: the groups of
// an item share each block of the columns while it is in cache.
constexpr int32_t kItem = 2 * kGroup;

// Confusion counts of outputs rounded at a threshold, as the classification
// measures count them (CountBlock adds a block's).
struct Counter {
    int64_t truePositives = 0, trueNegatives = 0, falsePositives = 0, falseNegatives = 0, hits = 0;
    ClassificationCounts counts() const;
};

namespace {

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

// Operation `op` of a Pair node (0 to 3: + - * /).
template <int32_t Op>
inline double PairOp(double l, double r) {
    if constexpr (Op == 0) return l + r;
    if constexpr (Op == 1) return l - r;
    if constexpr (Op == 2) return l * r;
    return l / r;
}

// A Pair node over the block: its outer values marked when Check, its inner
// ones when InnerCheck.
template <bool Check, bool InnerCheck, int32_t Outer, int32_t Inner, bool Right>
inline bool PairLoop(double* __restrict o, const double* __restrict a, const double* __restrict b,
                     const double* __restrict c, int32_t n) {
    uint64_t marks = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double v = PairOp<Inner>(a[i], b[i]);
        if constexpr (InnerCheck) marks |= FiniteMark(v);
        const double w = Right ? PairOp<Outer>(c[i], v) : PairOp<Outer>(v, c[i]);
        o[i] = w;
        if constexpr (Check) marks |= FiniteMark(w);
    }
    return AllFinite(marks);
}

template <bool Check, bool InnerCheck, int32_t Outer, bool Right>
inline bool PairOfInner(int32_t inner, double* o, const double* a, const double* b, const double* c, int32_t n) {
    switch (inner) {
    case 0: return PairLoop<Check, InnerCheck, Outer, 0, Right>(o, a, b, c, n);
    case 1: return PairLoop<Check, InnerCheck, Outer, 1, Right>(o, a, b, c, n);
    case 2: return PairLoop<Check, InnerCheck, Outer, 2, Right>(o, a, b, c, n);
    default: return PairLoop<Check, InnerCheck, Outer, 3, Right>(o, a, b, c, n);
    }
}

template <bool Check, bool InnerCheck, bool Right>
inline bool ApplyPairOf(PairOps ops, double* o, const double* a, const double* b, const double* c, int32_t n) {
    switch (ops.outer) {
    case 0: return PairOfInner<Check, InnerCheck, 0, Right>(ops.inner, o, a, b, c, n);
    case 1: return PairOfInner<Check, InnerCheck, 1, Right>(ops.inner, o, a, b, c, n);
    case 2: return PairOfInner<Check, InnerCheck, 2, Right>(ops.inner, o, a, b, c, n);
    default: return PairOfInner<Check, InnerCheck, 3, Right>(ops.inner, o, a, b, c, n);
    }
}

// The inner values are marked only when the inner node was checked (most
// inner nodes are left to their parent's check: a sum, a product or a
// numerator passes a non-finite value on).
template <bool Check>
inline bool ApplyPair(const Node& node, double* o, const double* const* args, int32_t n) {
    const PairOps ops = PairOf(node.pair);
    if (ops.innerChecked)
        return ops.innerRight ? ApplyPairOf<Check, true, true>(ops, o, args[0], args[1], args[2], n)
                              : ApplyPairOf<Check, true, false>(ops, o, args[0], args[1], args[2], n);
    return ops.innerRight ? ApplyPairOf<Check, false, true>(ops, o, args[0], args[1], args[2], n)
                          : ApplyPairOf<Check, false, false>(ops, o, args[0], args[1], args[2], n);
}

template <bool Check>
inline bool ApplyNodeOf(const Node& node, double* __restrict o, const double* const* args, int32_t n) {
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
    case Kernel::Constant:
        // Only the engine with random constants compiles such nodes; the
        // plain engine's switch stays as it was.
        if constexpr (kRandomConstants) {
            const double value = ConstantOf(node);
            return Fill<Check>(o, n, [value](int32_t) { return value; });
        }
        break;
    case Kernel::Pair: return ApplyPair<Check>(node, o, args, n);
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

inline bool ApplyNode(const Node& node, double* __restrict o, const double* const* args, int32_t n) {
    return node.check ? ApplyNodeOf<true>(node, o, args, n) : ApplyNodeOf<false>(node, o, args, n);
}

// Applies the nodes of one gene over a block in program order: args[k] of
// each node are the values of its argument slots (`slot(s)` gives them;
// unused ones up to the fourth repeat the first, so the kernels' loops read
// only valid memory) and `apply(j, node, out, args)` runs node j into `out`,
// false to stop. False when one did.
template <typename Slot, typename Apply>
inline bool RunNodes(const Node* nodes, int32_t count, Slot&& slot, Apply&& apply) {
    for (int32_t j = 0; j < count; ++j) {
        const Node& node = nodes[j];
        const double* args[kMaxArity] = {};
        for (int32_t a = 0; a < node.arity; ++a) args[a] = slot(node.in[a]);
        for (int32_t a = node.arity; a < 4; ++a) args[a] = args[0];
        if (!apply(j, node, slot(node.out), static_cast<const double* const*>(args))) return false;
    }
    return true;
}

// Records of a sub-block of a fused gene evaluation: a few vector
// registers' worth, so that a node's values are read back by its parent
// while they are still in the nearest cache lines (mostly from the store
// buffer) instead of through a block's buffer per node.
constexpr int32_t kSubBlock = 32;

// The kernels a gene can be fused from: exact arithmetic alone (no libm
// call, no catalogue function), each record's value the same bits however
// many records are taken at once.
inline constexpr bool FusableKernel(Kernel kernel) {
    switch (kernel) {
    case Kernel::Add: case Kernel::Sub: case Kernel::Mul: case Kernel::Div: case Kernel::Mean2:
    case Kernel::Abs: case Kernel::Inverse: case Kernel::Identity: case Kernel::Negate:
    case Kernel::Square: case Kernel::Cube: case Kernel::Fourth: case Kernel::Fifth: case Kernel::OneMinus:
    case Kernel::Add3: case Kernel::Sub3: case Kernel::Mul3: case Kernel::Div3: case Kernel::Mean3:
    case Kernel::Add4: case Kernel::Sub4: case Kernel::Mul4: case Kernel::Div4: case Kernel::Mean4:
        return true;
    case Kernel::Constant: return kRandomConstants;
    default: return false;
    }
}

// One fusable node over a sub-block of kSubBlock records, the same
// operations per record as ApplyNodeOf; returns the OR of the values'
// finiteness marks (0 for a node left unchecked).
inline uint64_t ApplySubBlock(const Node& node, double* __restrict o, const double* const* args) {
    constexpr int32_t n = kSubBlock;
    const double* __restrict a = args[0];
    const double* __restrict b = args[1];
    const double* __restrict c = args[2];
    const double* __restrict d = args[3];
    uint64_t marks = 0;
    const auto fill = [&](auto f) {
        for (int32_t i = 0; i < n; ++i) {
            const double v = f(i);
            o[i] = v;
            marks |= FiniteMark(v);
        }
    };
    switch (node.kernel) {
    case Kernel::Add: fill([&](int32_t i) { return a[i] + b[i]; }); break;
    case Kernel::Sub: fill([&](int32_t i) { return a[i] - b[i]; }); break;
    case Kernel::Mul: fill([&](int32_t i) { return a[i] * b[i]; }); break;
    case Kernel::Div: fill([&](int32_t i) { return a[i] / b[i]; }); break;
    case Kernel::Mean2: fill([&](int32_t i) { return (a[i] + b[i]) * 0.5; }); break;
    case Kernel::Abs: fill([&](int32_t i) { return std::fabs(a[i]); }); break;
    case Kernel::Inverse: fill([&](int32_t i) { return 1.0 / a[i]; }); break;
    case Kernel::Identity: fill([&](int32_t i) { return a[i]; }); break;
    case Kernel::Negate: fill([&](int32_t i) { return -a[i]; }); break;
    case Kernel::Square: fill([&](int32_t i) { return a[i] * a[i]; }); break;
    case Kernel::Cube: fill([&](int32_t i) { return a[i] * a[i] * a[i]; }); break;
    case Kernel::Fourth: fill([&](int32_t i) { return a[i] * a[i] * a[i] * a[i]; }); break;
    case Kernel::Fifth: fill([&](int32_t i) { return a[i] * a[i] * a[i] * a[i] * a[i]; }); break;
    case Kernel::OneMinus: fill([&](int32_t i) { return 1.0 - a[i]; }); break;
    case Kernel::Add3: fill([&](int32_t i) { return a[i] + b[i] + c[i]; }); break;
    case Kernel::Sub3: fill([&](int32_t i) { return a[i] - b[i] - c[i]; }); break;
    case Kernel::Mul3: fill([&](int32_t i) { return a[i] * b[i] * c[i]; }); break;
    case Kernel::Div3: fill([&](int32_t i) { return a[i] / b[i] / c[i]; }); break;
    case Kernel::Mean3: fill([&](int32_t i) { return (a[i] + b[i] + c[i]) * 0.3333333333333333; }); break;
    case Kernel::Add4: fill([&](int32_t i) { return a[i] + b[i] + c[i] + d[i]; }); break;
    case Kernel::Sub4: fill([&](int32_t i) { return a[i] - b[i] - c[i] - d[i]; }); break;
    case Kernel::Mul4: fill([&](int32_t i) { return a[i] * b[i] * c[i] * d[i]; }); break;
    case Kernel::Div4: fill([&](int32_t i) { return a[i] / b[i] / c[i] / d[i]; }); break;
    case Kernel::Mean4: fill([&](int32_t i) { return (a[i] + b[i] + c[i] + d[i]) * 0.25; }); break;
    case Kernel::Constant:
        if constexpr (kRandomConstants) {
            const double value = ConstantOf(node);
            fill([value](int32_t) { return value; });
        }
        break;
    default: break;  // not fusable: never asked
    }
    return node.check ? marks : 0;
}

// A gene of fusable nodes over the first n records of a block, n a whole
// number of sub-blocks, one sub-block after another: `leaf(s, i0)` gives
// terminal slot s from record i0 of the block, `sub` holds a sub-block for
// each node buffer, and the gene's values go to `result` (the block's buffer
// of its result slot). The checked nodes' values are marked as ApplyNode
// marks them, the root's only unless `rootUnchecked`; false when one was not
// finite (the caller then evaluates the block node by node, which finds the
// same failure).
template <typename Leaf>
inline bool FusedGene(const Node* nodes, int32_t count, int32_t terminals, int32_t resultSlot, Leaf&& leaf,
                      double* __restrict sub, double* __restrict result, int32_t n, bool rootUnchecked) {
    uint64_t marks = 0;
    const int32_t last = count - 1;
    for (int32_t i0 = 0; i0 + kSubBlock <= n; i0 += kSubBlock) {
        for (int32_t j = 0; j < count; ++j) {
            const Node& node = nodes[j];
            // Unused argument places repeat the first (a constant, which has
            // none, keeps its value in their slots and reads nothing).
            const double* args[4] = {sub, sub, sub, sub};
            for (int32_t a = 0; a < std::min<int32_t>(node.arity, 4); ++a) {
                const int32_t s = node.in[a];
                args[a] = s < terminals ? leaf(s, i0) : sub + static_cast<size_t>(s - terminals) * kSubBlock;
            }
            for (int32_t a = node.arity; a < 4 && node.arity > 0; ++a) args[a] = args[0];
            double* out = sub + static_cast<size_t>(node.out - terminals) * kSubBlock;
            const uint64_t m = ApplySubBlock(node, out, args);
            if (!(rootUnchecked && j == last)) marks |= m;
        }
        const double* __restrict values = sub + static_cast<size_t>(resultSlot - terminals) * kSubBlock;
        for (int32_t i = 0; i < kSubBlock; ++i) result[i0 + i] = values[i];
    }
    return AllFinite(marks);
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
// Returns the OR of the final values' finiteness marks (0 without Mark).
template <bool Mark = true, typename Op>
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
            if constexpr (Mark) marks |= FiniteMark(v);
        }
        return marks;
    }
    for (int32_t i = 0; i < n; ++i) out[i] = op(g0[i], g1[i]);
    for (int32_t g = 2; g < G; ++g) {
        const double* __restrict x = geneOut[g];
        for (int32_t i = 0; i < n; ++i) out[i] = op(out[i], x[i]);
    }
    if constexpr (Mark)
        for (int32_t i = 0; i < n; ++i) marks |= FiniteMark(out[i]);
    return marks;
}

// The values LinkBlock gives a block whose links all succeed, for G of at
// least 2 genes linked with + - * or / (`link` 0 to 3), without looking for
// a failed link: the caller finds out otherwise whether a value was not
// finite, and then links the block again with LinkBlock.
inline void LinkBlockUnmarked(const double* const* geneOut, int32_t G, int32_t link, double* __restrict out,
                              int32_t n) {
    switch (link) {
    case 0: LinkPlain<false>(geneOut, G, out, n, [](double l, double r) { return l + r; }); break;
    case 1: LinkPlain<false>(geneOut, G, out, n, [](double l, double r) { return l - r; }); break;
    case 2: LinkPlain<false>(geneOut, G, out, n, [](double l, double r) { return l * r; }); break;
    default: LinkPlain<false>(geneOut, G, out, n, [](double l, double r) { return l / r; }); break;
    }
}

template <typename Op>
inline uint64_t LinkWith(const double* const* geneOut, int32_t G, double* __restrict out, uint64_t* __restrict dead,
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
inline bool LinkBlock(const double* const* geneOut, int32_t G, int32_t link, double* __restrict out, uint64_t* __restrict dead,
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

// Copies n values into the population store with streaming stores: the
// store's rows are written once a generation and read only for the best, so
// they need not pass through the caches.
inline void StreamCopy(double* to, const double* from, int32_t n) {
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

// The error of one record: (o - t)^2 or |o - t|.
template <ErrorSum Kind>
inline double RecordError(double o, double t) {
    const double d = o - t;
    if constexpr (Kind == ErrorSum::Absolute) return std::fabs(d);
    return d * d;
}

#if defined(__AVX512F__)
// The unmasked shuffles, written with a full mask and a source of their
// own: GCC's unmasked forms merge into an undefined vector, which its
// uninitialised-value warning takes for a read.
inline __m512d UnpackLow(__m512d a, __m512d b) { return _mm512_mask_unpacklo_pd(a, 0xFF, a, b); }
inline __m512d UnpackHigh(__m512d a, __m512d b) { return _mm512_mask_unpackhi_pd(a, 0xFF, a, b); }
template <int Imm>
inline __m512d Lanes(__m512d a, __m512d b) { return _mm512_mask_shuffle_f64x2(a, 0xFF, a, b, Imm); }

// Eight rows of eight values turned into eight columns: r[j] then holds
// value j of every row, row k in lane k.
inline void Transpose8(__m512d* r) {
    const __m512d t0 = UnpackLow(r[0], r[1]), t1 = UnpackHigh(r[0], r[1]);
    const __m512d t2 = UnpackLow(r[2], r[3]), t3 = UnpackHigh(r[2], r[3]);
    const __m512d t4 = UnpackLow(r[4], r[5]), t5 = UnpackHigh(r[4], r[5]);
    const __m512d t6 = UnpackLow(r[6], r[7]), t7 = UnpackHigh(r[6], r[7]);
    const __m512d u0 = Lanes<0x88>(t0, t2), u1 = Lanes<0xDD>(t0, t2);
    const __m512d u2 = Lanes<0x88>(t1, t3), u3 = Lanes<0xDD>(t1, t3);
    const __m512d w0 = Lanes<0x88>(t4, t6), w1 = Lanes<0xDD>(t4, t6);
    const __m512d w2 = Lanes<0x88>(t5, t7), w3 = Lanes<0xDD>(t5, t7);
    r[0] = Lanes<0x88>(u0, w0);
    r[4] = Lanes<0xDD>(u0, w0);
    r[2] = Lanes<0x88>(u1, w1);
    r[6] = Lanes<0xDD>(u1, w1);
    r[1] = Lanes<0x88>(u2, w2);
    r[5] = Lanes<0xDD>(u2, w2);
    r[3] = Lanes<0x88>(u3, w3);
    r[7] = Lanes<0xDD>(u3, w3);
}
#elif defined(__AVX__)
// Four rows of four values turned into four columns (see Transpose8).
inline void Transpose4(__m256d* r) {
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]), t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]), t3 = _mm256_unpackhi_pd(r[2], r[3]);
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}
#endif

// The record errors of a block added to the sums of 8 x Groups chromosomes,
// each sum in record order (a chromosome already erroneous adds values
// nobody reads). On the wide widths the chromosomes' sums are the lanes of
// vectors: the errors of a few records of each chromosome are computed side
// by side, turned so that a vector holds one record of every chromosome,
// and added record after record, so every lane adds the same values in the
// same order as the scalar sums.
template <ErrorSum Kind, int32_t Groups>
inline void AddErrors(double* sums, const double* const* outputs, const double* __restrict t, int32_t n) {
    static_assert(kGroup == 8, "eight sums a group");
    constexpr int32_t K = kGroup * Groups;
    int32_t i = 0;
#if defined(__AVX512F__)
    const __m512i magnitude = _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFLL);
    __m512d acc[Groups];
    for (int32_t g = 0; g < Groups; ++g) acc[g] = _mm512_loadu_pd(sums + 8 * g);
    for (; i + 8 <= n; i += 8) {
        const __m512d target = _mm512_loadu_pd(t + i);
        for (int32_t g = 0; g < Groups; ++g) {
            __m512d r[8];
            for (int32_t k = 0; k < 8; ++k) {
                const __m512d d = _mm512_sub_pd(_mm512_loadu_pd(outputs[8 * g + k] + i), target);
                r[k] = Kind == ErrorSum::Absolute ? _mm512_castsi512_pd(_mm512_and_epi64(_mm512_castpd_si512(d), magnitude))
                                                   : _mm512_mul_pd(d, d);
            }
            Transpose8(r);
            for (int32_t j = 0; j < 8; ++j) acc[g] = _mm512_add_pd(acc[g], r[j]);
        }
    }
    for (int32_t g = 0; g < Groups; ++g) _mm512_storeu_pd(sums + 8 * g, acc[g]);
#elif defined(__AVX__)
    constexpr int32_t Q = 2 * Groups;  // vectors of four sums
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d acc[Q];
    for (int32_t q = 0; q < Q; ++q) acc[q] = _mm256_loadu_pd(sums + 4 * q);
    for (; i + 4 <= n; i += 4) {
        const __m256d target = _mm256_loadu_pd(t + i);
        for (int32_t q = 0; q < Q; ++q) {
            __m256d r[4];
            for (int32_t k = 0; k < 4; ++k) {
                const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(outputs[4 * q + k] + i), target);
                r[k] = Kind == ErrorSum::Absolute ? _mm256_andnot_pd(sign, d) : _mm256_mul_pd(d, d);
            }
            Transpose4(r);
            for (int32_t j = 0; j < 4; ++j) acc[q] = _mm256_add_pd(acc[q], r[j]);
        }
    }
    for (int32_t q = 0; q < Q; ++q) _mm256_storeu_pd(sums + 4 * q, acc[q]);
#endif
    // The records left (all of them on the baseline width): eight running
    // sums at a time, each chromosome's an independent chain.
    for (int32_t first = 0; first < K; first += 8) {
        double s0 = sums[first + 0], s1 = sums[first + 1], s2 = sums[first + 2], s3 = sums[first + 3];
        double s4 = sums[first + 4], s5 = sums[first + 5], s6 = sums[first + 6], s7 = sums[first + 7];
        const double* __restrict o0 = outputs[first + 0];
        const double* __restrict o1 = outputs[first + 1];
        const double* __restrict o2 = outputs[first + 2];
        const double* __restrict o3 = outputs[first + 3];
        const double* __restrict o4 = outputs[first + 4];
        const double* __restrict o5 = outputs[first + 5];
        const double* __restrict o6 = outputs[first + 6];
        const double* __restrict o7 = outputs[first + 7];
        for (int32_t r = i; r < n; ++r) {
            s0 += RecordError<Kind>(o0[r], t[r]);
            s1 += RecordError<Kind>(o1[r], t[r]);
            s2 += RecordError<Kind>(o2[r], t[r]);
            s3 += RecordError<Kind>(o3[r], t[r]);
            s4 += RecordError<Kind>(o4[r], t[r]);
            s5 += RecordError<Kind>(o5[r], t[r]);
            s6 += RecordError<Kind>(o6[r], t[r]);
            s7 += RecordError<Kind>(o7[r], t[r]);
        }
        sums[first + 0] = s0;
        sums[first + 1] = s1;
        sums[first + 2] = s2;
        sums[first + 3] = s3;
        sums[first + 4] = s4;
        sums[first + 5] = s5;
        sums[first + 6] = s6;
        sums[first + 7] = s7;
    }
}

// Adds the confusion counts of a block of outputs rounded at `threshold`.
inline void CountBlock(Counter& counter, const double* __restrict o, const double* __restrict t, int32_t n,
                       double threshold) {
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
    counter.truePositives += tp;
    counter.trueNegatives += tn;
    counter.falsePositives += fp;
    counter.falseNegatives += fn;
    counter.hits += hit;
}

}  // namespace

}  // namespace tal3ff
