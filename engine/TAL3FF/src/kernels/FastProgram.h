// Fast programs: each gene decoded once into a flat list of nodes over
// column slots, in the order the record-by-record evaluation applies them
// (bottom-up, left to right), so that every node can then run over a block
// of records in one loop (BlockKernels.h).
//
// Like Karva.h this works on explicit views (the catalogue's codes, a level
// table, the shape of the population and its arrays); nothing here reads the
// process-wide run state except FastPathAppliesTo, which is handed it.
#pragma once

#include "Karva.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tal3ff {

struct RunState;

constexpr int32_t kMaxArity = 8;

// The shape of what is evaluated.
struct FastShape {
    int32_t chromosomes = 0;      // C
    int32_t length = 0;           // L: codes of a chromosome
    int32_t genes = 0;            // G
    int32_t records = 0;          // R
    int32_t terminals = 0;        // N: the target is column N
    int32_t geneLength = 0;       // W: codes of a gene
    int32_t linkingFunction = 0;  // the function id that links the genes
    // With random constants: where a gene's Dc starts (H + T), and the
    // constants of a gene (0 without).
    int32_t dcOffset = 0;
    int32_t constantsPerGene = 0;
};

// How a node is applied over a block: a loop of its own for the usual
// functions at their usual arity, the catalogue's own function per record
// otherwise.
enum class Kernel : uint8_t {
    Generic,
    Add, Sub, Mul, Div, Pow, Mean2,
    Sqrt, Exp, Log, Log10, Logistic, Floor, Ceil, Abs, Inverse, Identity, Negate,
    Sin, Cos, Tan, Atan, Sinh, Cosh, Tanh, Square, Cube, Fourth, Fifth, OneMinus,
    Add3, Sub3, Mul3, Div3, Mean3, Add4, Sub4, Mul4, Div4, Mean4,
    Constant,  // a random constant of the gene (no arguments; ConstantOf gives the value)
    Pair,      // two of + - * / in one loop, the inner over two leaves (see CompileGene)
};

// What is known of each kernel.
struct KernelFacts {
    Kernel kernel;
    int32_t id;     // the function id it computes (-1: any other)
    int32_t arity;  // at this arity (-1: any)
    // The arguments whose non-finite value always gives a non-finite result,
    // whatever the other arguments (bit k for argument k): inf and NaN stay
    // non-finite through + - * and through a numerator, a root, a negation
    // or an absolute value.
    uint8_t passesOn;
    // It costs a record many times an addition (libm calls, and the
    // catalogue's own functions).
    bool costly;
};

inline constexpr uint8_t kPassesAll = 0xFF;
inline constexpr uint8_t kPassesNumerator = 0x01;

// By Kernel value.
inline constexpr KernelFacts kKernelFacts[] = {
    {Kernel::Generic, -1, -1, 0, true},
    {Kernel::Add, 0, 2, kPassesAll, false},
    {Kernel::Sub, 1, 2, kPassesAll, false},
    {Kernel::Mul, 2, 2, kPassesAll, false},
    {Kernel::Div, 3, 2, kPassesNumerator, false},
    {Kernel::Pow, 5, 2, 0, true},
    {Kernel::Mean2, 98, 2, kPassesAll, false},
    {Kernel::Sqrt, 6, 1, kPassesAll, false},
    {Kernel::Exp, 7, 1, 0, true},
    {Kernel::Log, 9, 1, 0, true},
    {Kernel::Log10, 10, 1, 0, true},
    {Kernel::Logistic, 11, 1, 0, true},
    {Kernel::Floor, 12, 1, 0, false},
    {Kernel::Ceil, 13, 1, 0, false},
    {Kernel::Abs, 14, 1, kPassesAll, false},
    {Kernel::Inverse, 15, 1, 0, false},
    {Kernel::Identity, 16, 1, kPassesAll, false},
    {Kernel::Negate, 17, 1, kPassesAll, false},
    {Kernel::Sin, 18, 1, 0, true},
    {Kernel::Cos, 19, 1, 0, true},
    {Kernel::Tan, 20, 1, 0, true},
    {Kernel::Atan, 26, 1, 0, true},
    {Kernel::Sinh, 30, 1, 0, true},
    {Kernel::Cosh, 31, 1, 0, true},
    {Kernel::Tanh, 32, 1, 0, true},
    {Kernel::Square, 76, 1, kPassesAll, false},
    {Kernel::Cube, 77, 1, kPassesAll, false},
    {Kernel::Fourth, 78, 1, kPassesAll, false},
    {Kernel::Fifth, 79, 1, kPassesAll, false},
    {Kernel::OneMinus, 108, 1, kPassesAll, false},
    {Kernel::Add3, 84, 3, kPassesAll, false},
    {Kernel::Sub3, 86, 3, kPassesAll, false},
    {Kernel::Mul3, 88, 3, kPassesAll, false},
    {Kernel::Div3, 90, 3, kPassesNumerator, false},
    {Kernel::Mean3, 99, 3, kPassesAll, false},
    {Kernel::Add4, 85, 4, kPassesAll, false},
    {Kernel::Sub4, 87, 4, kPassesAll, false},
    {Kernel::Mul4, 89, 4, kPassesAll, false},
    {Kernel::Div4, 91, 4, kPassesNumerator, false},
    {Kernel::Mean4, 100, 4, kPassesAll, false},
    {Kernel::Constant, -1, 0, 0, false},
    {Kernel::Pair, -1, 3, 0, false},
};

inline constexpr const KernelFacts& FactsOf(Kernel kernel) { return kKernelFacts[static_cast<size_t>(kernel)]; }

namespace detail {

constexpr int32_t kKernelIds = 109;   // ids below this may have a kernel of their own
constexpr int32_t kKernelArities = 5;  // arities 0 .. 4

constexpr bool FactsInKernelOrder() {
    for (size_t i = 0; i < std::size(kKernelFacts); ++i)
        if (static_cast<size_t>(kKernelFacts[i].kernel) != i) return false;
    return true;
}
static_assert(FactsInKernelOrder(), "one row a kernel, in the order of Kernel");
static_assert(kKernelFacts[std::size(kKernelFacts) - 1].kernel == Kernel::Pair, "a row for every kernel");

// The kernel of (id, arity) for the ids and arities that can have one.
constexpr std::array<Kernel, kKernelIds * kKernelArities> KernelLookup() {
    std::array<Kernel, kKernelIds * kKernelArities> lookup{};
    for (const KernelFacts& facts : kKernelFacts)
        if (facts.id >= 0) lookup[static_cast<size_t>(facts.id * kKernelArities + facts.arity)] = facts.kernel;
    return lookup;
}
inline constexpr std::array<Kernel, kKernelIds * kKernelArities> kKernelLookup = KernelLookup();

}  // namespace detail

inline Kernel KernelOf(int32_t id, int32_t arity) {
    if (id < 0 || id >= detail::kKernelIds || arity < 0 || arity >= detail::kKernelArities) return Kernel::Generic;
    return detail::kKernelLookup[static_cast<size_t>(id * detail::kKernelArities + arity)];
}

// True when kernel k gives a non-finite value whenever argument `arg` is not
// finite, whatever the other arguments.
inline bool PassesOnNonFinite(Kernel kernel, int32_t arg) { return ((FactsOf(kernel).passesOn >> arg) & 1u) != 0; }

inline bool CostlyKernel(Kernel kernel) { return FactsOf(kernel).costly; }

// A slot below N is terminal column N; slot N + k is buffer k of the
// workspace: buffers 0..G-1 hold the gene outputs of a block, the others the
// values of function nodes. Slots are 16 bits wide, so that a node takes 24
// bytes (a generation's programs are written and read once each): a gene
// whose slots would not fit (tens of thousands of inputs and codes) cannot be
// compiled and goes the reference path.
using Slot = uint16_t;
constexpr int32_t kMaxSlots = 65536;

struct Node {
    Kernel kernel = Kernel::Generic;
    // The node's values are checked for infinities and NaNs. A node whose
    // parent turns every non-finite argument into a non-finite value (a sum,
    // a product, a numerator, ...) is left to its parent's check: the
    // chromosome is erroneous either way.
    bool check = true;
    // A Pair node: its two operations and how they are joined (PairOf).
    uint8_t pair = 0;
    int8_t arity = 0;  // -1 marks a node joined with its parent while compiling
    int16_t id = 0;    // the function id (every id the catalogue computes fits)
    Slot out = 0;
    Slot in[kMaxArity] = {};
};
static_assert(sizeof(Node) == 24, "a node is three words");

// A Pair node computes outer(inner(a, b), c), or outer(c, inner(a, b)) when
// the inner one was the right argument, a, b and c its argument slots and
// each operation one of + - * / (0 to 3): the same two operations per record
// as the two nodes it replaces, without storing the inner one's values. The
// inner values are checked when that node was (`innerChecked`), whatever the
// outer node's own check.
struct PairOps {
    uint8_t outer = 0;
    uint8_t inner = 0;
    bool innerRight = false;
    bool innerChecked = false;
};
inline constexpr uint8_t PairCode(PairOps ops) {
    return static_cast<uint8_t>(ops.outer | ops.inner << 2 | (ops.innerRight ? 16 : 0) | (ops.innerChecked ? 32 : 0));
}
inline constexpr PairOps PairOf(uint8_t code) {
    return PairOps{static_cast<uint8_t>(code & 3), static_cast<uint8_t>((code >> 2) & 3), (code & 16) != 0, (code & 32) != 0};
}

// A Constant node has no argument slots: its value is kept in their place.
static_assert(sizeof(double) <= sizeof(Node::in), "a constant fits the argument slots");
inline void SetConstant(Node& node, double value) { std::memcpy(node.in, &value, sizeof value); }
inline double ConstantOf(const Node& node) {
    double value;
    std::memcpy(&value, node.in, sizeof value);
    return value;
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

    const Node* nodesOf(size_t gene) const { return nodes.data() + gene * static_cast<size_t>(capacity); }
};

// Sizes the programs of `chromosomes` chromosomes of the shape's genes.
void SizePrograms(Programs& programs, int32_t chromosomes, const FastShape& shape);

// What compiling reuses from chromosome to chromosome.
struct ProgramScratch {
    std::vector<int32_t> levelCodes;   // a level table of codes
    std::vector<int32_t> cellSlot;     // the slot of each cell of that table
    std::vector<int32_t> cellNode;     // the node of each function cell
    std::vector<int32_t> freeBuffers;  // node buffers free for reuse
};

// The row stride of the scratch's level table: its rows side by side (the
// run's tables leave room for the widest level any run can have, which
// spreads a gene's few codes over many cache lines).
inline int32_t ScratchRowWidth(const LevelTable& table) { return std::max(1, table.levelWidth); }

// Sizes the scratch for level tables like `table` and programs of `capacity` nodes.
void SizeScratch(ProgramScratch& scratch, const LevelTable& table, int32_t capacity);

// Compiles the gene in `table` (decoded by DecodeGeneCodes) into `nodes`, in
// the order the reference applies them: bottom-up and left to right. False
// when the gene cannot be read completely (a function without all its
// arguments, or one the reference would never apply), which the reference
// would answer from values left over by an earlier gene.
// With `pairs`, a node of + - * / whose child is one of + - * / over two
// leaves (terminal columns) becomes one Pair node with it, at its own place:
// the leaves are there still, and the child's values are never stored. The
// gene fails exactly when it did before (a failure of the child is found
// at its parent's place); only a record-by-record marking of each node's
// values (ModelTesting) cannot take such nodes.
bool CompileGene(const KarvaCodes& codes, const LevelTable& table, int32_t gene, int32_t genes, Node* nodes,
                 int32_t capacity, int32_t& count, int32_t& result, ProgramScratch& scratch, bool pairs = false);

// Decodes a chromosome into the programs at `index`, storing its gene sizes
// (G) and terminal uses (N, cleared first) as the reference does; the level
// table's codes are the scratch's. programs.complete[index] says whether
// every gene could be read completely. With random constants `constants`
// holds the chromosome's (codes.constantCount a gene, gene after gene).
// `pairs`: the genes' nodes are joined in pairs (see CompileGene).
// `source`, when given, is asked once the genes are decoded (their sizes
// stored) for an earlier chromosome whose programs are this one's: those
// are copied instead of compiled.
// `sameGene`, when given, is asked for each gene left to compile: the
// place (chromosome * G + gene) of an earlier gene of the same index that
// expresses the same codes, whose nodes are then copied; `compiledGene` is
// told of each gene compiled, so that later ones can be copied from it.
struct ProgramSource {
    // The index whose compiled programs chromosome `index` expresses too, or -1.
    int32_t (*same)(void* context, int32_t index) = nullptr;
    void* context = nullptr;
    int32_t (*sameGene)(void* context, int32_t index, int32_t gene) = nullptr;
    void (*compiledGene)(void* context, int32_t index, int32_t gene) = nullptr;
};
void CompileChromosome(const KarvaCodes& codes, LevelTable table, const FastShape& shape, const int32_t* chromosome,
                       int32_t* programSizes, int32_t* symbolsUsage, int32_t index, Programs& programs,
                       ProgramScratch& scratch, const double* constants = nullptr, bool pairs = false,
                       const ProgramSource* source = nullptr);

// Copies the programs (and completeness) of chromosome `from` to `to`.
void CopyPrograms(Programs& programs, int32_t from, int32_t to, int32_t genes);
// Copies the program of the gene at place `from` (chromosome * G + gene) to `to`.
void CopyGeneProgram(Programs& programs, size_t from, size_t to);

// A function id the catalogue computes natively.
bool KnownFunctionId(int32_t id);

// True when the run's functions and linking compile into fast programs: no
// user-defined or script functions, known ids only, at most kMaxArity
// arguments.
bool FastPathAppliesTo(const RunState& s);

}  // namespace tal3ff
