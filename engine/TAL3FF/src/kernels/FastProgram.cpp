#include "FastProgram.h"

#include "Functions.h"
#include "Settings.h"

#include <algorithm>
#include <cstdint>

namespace tal3ff {

void SizePrograms(Programs& programs, int32_t chromosomes, const FastShape& shape) {
    programs.capacity = std::max(1, shape.geneLength);
    const size_t genes = static_cast<size_t>(chromosomes) * static_cast<size_t>(shape.genes);
    programs.nodes.resize(genes * static_cast<size_t>(programs.capacity));
    programs.counts.resize(genes);
    programs.results.resize(genes);
    programs.complete.resize(static_cast<size_t>(chromosomes));
}

void SizeScratch(ProgramScratch& scratch, const LevelTable& table, int32_t capacity) {
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(ScratchRowWidth(table));
    // Every cell is written before it is read (the decoder clears the rows of
    // its level table): a scratch that is large enough is kept as it is, and
    // the tables of every gene that CompileChromosome adds stay.
    for (std::vector<int32_t>* v : {&scratch.levelCodes, &scratch.cellSlot, &scratch.cellNode})
        if (v->size() < cells) v->resize(cells, 0);
    scratch.freeBuffers.reserve(static_cast<size_t>(capacity));
}

namespace {

// The operation of an arithmetic kernel of two arguments (0 to 3 for + - * /), or -1.
int32_t ArithmeticOp(const Node& node) {
    if (node.arity != 2) return -1;
    switch (node.kernel) {
    case Kernel::Add: return 0;
    case Kernel::Sub: return 1;
    case Kernel::Mul: return 2;
    case Kernel::Div: return 3;
    default: return -1;
    }
}

// Joins the node at `index` with its first child of + - * / over two
// leaves when it is one of + - * / itself (see CompileGene): the node
// becomes a Pair at its place and the child is marked to be left out.
bool JoinPair(Node* nodes, int32_t index, const int32_t* childNodes, int32_t terminals) {
    Node& outer = nodes[index];
    const int32_t outerOp = ArithmeticOp(outer);
    if (outerOp < 0) return false;
    for (int32_t a = 0; a < 2; ++a) {
        if (childNodes[a] < 0) continue;
        Node& inner = nodes[childNodes[a]];
        const int32_t innerOp = ArithmeticOp(inner);
        if (innerOp < 0 || inner.in[0] >= terminals || inner.in[1] >= terminals) continue;
        PairOps ops;
        ops.outer = static_cast<uint8_t>(outerOp);
        ops.inner = static_cast<uint8_t>(innerOp);
        ops.innerRight = a == 1;
        ops.innerChecked = inner.check;
        const Slot other = outer.in[1 - a];
        outer.kernel = Kernel::Pair;
        outer.pair = PairCode(ops);
        outer.id = -1;
        outer.arity = 3;
        outer.in[0] = inner.in[0];
        outer.in[1] = inner.in[1];
        outer.in[2] = other;
        inner.arity = -1;
        return true;
    }
    return false;
}

}  // namespace

bool CompileGene(const KarvaCodes& codes, const LevelTable& table, int32_t gene, int32_t genes, Node* nodes,
                 int32_t capacity, int32_t& count, int32_t& result, ProgramScratch& scratch, bool pairs) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t width = table.levelWidth;
    const int32_t N = codes.terminalCount;
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    const auto isFunction = [&](int32_t code) { return code >= 1 && code <= codes.functionCount; };
    // Every slot a node can name is below N + G + capacity.
    if (static_cast<int64_t>(N) + genes + capacity > kMaxSlots) return false;
    int32_t* cellSlot = scratch.cellSlot.data();
    scratch.freeBuffers.clear();
    int32_t used = 0;
    int32_t joined = 0;
    count = 0;

    // Levels in use, and the slots of terminal cells (and of constants).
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
            } else if (kRandomConstants && code > codes.placeholder()) {
                // A constant leaf: a node of its own ahead of the functions,
                // unchecked like every leaf of the reference; at the root it
                // writes the gene's output buffer.
                if (count == capacity) return false;
                Node& node = nodes[count++];
                node = Node();
                node.kernel = Kernel::Constant;
                node.check = false;
                node.id = -1;
                node.arity = 0;
                SetConstant(node, ConstantLeafValue(codes, code));
                node.out = static_cast<Slot>(level == 0 && column == 0 ? N + gene : N + genes + used++);
                slot = node.out;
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
            const int32_t id = codes.functionIds[parent - 1];
            if (id < INT16_MIN || id > INT16_MAX) return false;
            node.id = static_cast<int16_t>(id);
            node.arity = static_cast<int8_t>(n);
            node.kernel = KernelOf(id, n);
            for (int32_t k = 0; k < n; ++k) {
                if (c + k >= width || children[c + k] == 0) return false;
                const size_t child = static_cast<size_t>(level + 1) * stride + static_cast<size_t>(c + k);
                node.in[k] = static_cast<Slot>(cellSlot[child]);
                if (isFunction(children[c + k]) && PassesOnNonFinite(node.kernel, k))
                    nodes[scratch.cellNode[child]].check = false;
            }
            scratch.cellNode[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = index;
            // The root writes straight into the gene's output buffer.
            if (level == 0 && q == 0) {
                node.out = static_cast<Slot>(N + gene);
            } else if (!scratch.freeBuffers.empty()) {
                node.out = static_cast<Slot>(scratch.freeBuffers.back());
                scratch.freeBuffers.pop_back();
            } else {
                node.out = static_cast<Slot>(N + genes + used++);
            }
            cellSlot[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = node.out;
            for (int32_t k = 0; k < n; ++k)
                if (node.in[k] >= N + genes) scratch.freeBuffers.push_back(node.in[k]);
            if (pairs && n == 2) {
                int32_t childNodes[2] = {-1, -1};
                for (int32_t k = 0; k < 2; ++k)
                    if (isFunction(children[c + k]))
                        childNodes[k] = scratch.cellNode[static_cast<size_t>(level + 1) * stride + static_cast<size_t>(c + k)];
                if (JoinPair(nodes, index, childNodes, N)) ++joined;
            }
            c += n;
        }
        // Every decoded child must belong to a function of this level.
        if (children != nullptr && c < width && children[c] != 0) return false;
    }
    result = cellSlot[0];
    if (joined > 0) {
        int32_t kept = 0;
        for (int32_t j = 0; j < count; ++j) {
            if (nodes[j].arity < 0) continue;  // joined with its parent
            if (kept != j) nodes[kept] = nodes[j];
            ++kept;
        }
        count = kept;
    }
    return used <= capacity;
}

void CompileChromosome(const KarvaCodes& codes, LevelTable table, const FastShape& shape, const int32_t* chromosome,
                       int32_t* programSizes, int32_t* symbolsUsage, int32_t index, Programs& programs,
                       ProgramScratch& scratch, const double* constants, bool pairs, const ProgramSource* source) {
    table.values = nullptr;
    table.rowWidth = ScratchRowWidth(table);
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth);
    // With a source to ask, every gene is decoded first, each into a table
    // of its own, and compiled only when no earlier chromosome's programs
    // can be taken.
    const int32_t tables = source != nullptr ? shape.genes : 1;
    if (scratch.levelCodes.size() < cells * static_cast<size_t>(tables))
        scratch.levelCodes.resize(cells * static_cast<size_t>(tables));
    const auto tableOf = [&](int32_t g) {
        LevelTable t = table;
        t.codes = scratch.levelCodes.data() + (source != nullptr ? static_cast<size_t>(g) * cells : 0);
        return t;
    };
    std::fill(symbolsUsage, symbolsUsage + shape.terminals, 0);
    bool complete = true;
    KarvaCodes gene = codes;
    const auto compile = [&](int32_t g, const LevelTable& t) {
        const size_t at = static_cast<size_t>(index) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g);
        Node* nodes = programs.nodes.data() + at * static_cast<size_t>(programs.capacity);
        complete = CompileGene(gene, t, g, shape.genes, nodes, programs.capacity, programs.counts[at],
                               programs.results[at], scratch, pairs);
    };
    const auto constantsOf = [&](int32_t g) {
        if constexpr (kRandomConstants)
            gene.constants = constants != nullptr ? constants + static_cast<size_t>(g) * static_cast<size_t>(codes.constantCount)
                                                  : nullptr;
    };
    for (int32_t g = 0; g < shape.genes; ++g) {
        constantsOf(g);
        const LevelTable t = tableOf(g);
        programSizes[g] = DecodeGeneCodes(gene, t, chromosome, shape.length, shape.geneLength, g, symbolsUsage);
        if (source == nullptr && complete) compile(g, t);
    }
    if (source != nullptr) {
        const int32_t from = source->same(source->context, index);
        if (from >= 0) {
            CopyPrograms(programs, from, index, shape.genes);
            return;
        }
        for (int32_t g = 0; g < shape.genes && complete; ++g) {
            const int32_t earlier = source->sameGene != nullptr ? source->sameGene(source->context, index, g) : -1;
            if (earlier >= 0) {
                CopyGeneProgram(programs, static_cast<size_t>(earlier),
                                static_cast<size_t>(index) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g));
                continue;
            }
            constantsOf(g);
            compile(g, tableOf(g));
            if (complete && source->compiledGene != nullptr) source->compiledGene(source->context, index, g);
        }
    }
    programs.complete[static_cast<size_t>(index)] = complete ? 1 : 0;
}

void CopyGeneProgram(Programs& programs, size_t from, size_t to) {
    programs.counts[to] = programs.counts[from];
    programs.results[to] = programs.results[from];
    const Node* first = programs.nodesOf(from);
    std::copy(first, first + std::max(0, programs.counts[from]),
              programs.nodes.begin() + static_cast<std::ptrdiff_t>(to * static_cast<size_t>(programs.capacity)));
}

void CopyPrograms(Programs& programs, int32_t from, int32_t to, int32_t genes) {
    for (int32_t g = 0; g < genes; ++g)
        CopyGeneProgram(programs, static_cast<size_t>(from) * static_cast<size_t>(genes) + static_cast<size_t>(g),
                        static_cast<size_t>(to) * static_cast<size_t>(genes) + static_cast<size_t>(g));
    programs.complete[static_cast<size_t>(to)] = programs.complete[static_cast<size_t>(from)];
}

// A node keeps its function id in 16 bits.
static_assert(kLastNumericFunction <= INT16_MAX && 11000 <= INT16_MAX, "every known id fits a node");

bool KnownFunctionId(int32_t id) {
    return (id >= kFirstNumericFunction && id <= kLastNumericFunction) || (id > 9999 && id < 11000);
}

bool FastPathAppliesTo(const RunState& s) {
    if (s.udfCount > 0 || UsesScriptFunctions()) return false;
    if (!KnownFunctionId(s.linkingFunction) && s.genes > 1) return false;
    if (static_cast<int64_t>(s.terminalCount) + s.genes + s.geneLength > kMaxSlots) return false;
    for (int32_t i = 0; i < s.functionCount; ++i) {
        if (!KnownFunctionId(s.functionIds[static_cast<size_t>(i)])) return false;
        const int32_t n = s.arities[static_cast<size_t>(i)];
        if (n < 0 || n > kMaxArity) return false;
    }
    return true;
}

}  // namespace tal3ff
