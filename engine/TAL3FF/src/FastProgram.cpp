/*
 * Turns the level-by-level code table of each gene into a list of nodes ordered so that arguments
 * come before the functions that use them. SizePrograms and SizeScratch must have run first, since
 * compiling writes straight into their arrays. CompileChromosome then decodes each gene into the
 * scratch table and hands it to CompileGene, which picks the nodes and the buffer numbers they
 * read and write. A gene that cannot be compiled marks its whole chromosome incomplete.
 * FastPathAppliesTo judges from the run's settings alone whether compiling is worth trying.
 */
#include "FastProgram.h"

#include "Functions.h"
#include "Settings.h"

#include <algorithm>

namespace tal3ff {

// Gene g of chromosome i owns a fixed stretch of capacity nodes starting at (i * genes + g) *
// capacity: with 3 genes and capacity 31, gene 1 of chromosome 2 is entry 7 and starts at node
// 217. Fixed stretches let chromosomes be compiled in any order.
void SizePrograms(Programs& programs, int32_t chromosomes, const FastShape& shape) {
    programs.capacity = std::max(1, shape.geneLength);
    const size_t genes = static_cast<size_t>(chromosomes) * static_cast<size_t>(shape.genes);
    programs.nodes.resize(genes * static_cast<size_t>(programs.capacity));
    programs.counts.resize(genes);
    programs.results.resize(genes);
    programs.complete.resize(static_cast<size_t>(chromosomes));
}

// Cells are addressed as level * rowWidth + column, so the arrays must be sized with rowWidth
// although CompileGene scans only levelWidth columns.
void SizeScratch(ProgramScratch& scratch, const LevelTable& table, int32_t capacity) {
    const size_t cells = static_cast<size_t>(table.levelCount) * static_cast<size_t>(table.rowWidth);
    scratch.levelCodes.assign(cells, 0);
    scratch.cellSlot.assign(cells, 0);
    scratch.cellNode.assign(cells, 0);
    scratch.freeBuffers.reserve(static_cast<size_t>(capacity));
}

// Slots share one numbering: 0 to N-1 are terminal columns, the next `genes` slots are the gene
// outputs, and scratch buffers follow. For a + b * c with N = 3 and one gene, the product reads
// slots 1 and 2 and writes 4; the sum then reads 0 and 4 and writes 3, which becomes the result.
// On false, count and the nodes may be partly written and must not be used.
bool CompileGene(const KarvaCodes& codes, const LevelTable& table, int32_t gene, int32_t genes, Node* nodes,
                 int32_t capacity, int32_t& count, int32_t& result, ProgramScratch& scratch) {
    const size_t stride = static_cast<size_t>(table.rowWidth);
    const int32_t width = table.levelWidth;
    const int32_t N = codes.terminalCount;
    const int32_t firstTerminal = codes.functionCount + codes.udfCount + 1;
    const auto isFunction = [&](int32_t code) { return code >= 1 && code <= codes.functionCount; };
    int32_t* cellSlot = scratch.cellSlot.data();
    scratch.freeBuffers.clear();
    int32_t used = 0;
    count = 0;

    // Levels in use, and the slots of terminal cells (and of constants).
    int32_t levels = 0;
    for (int32_t level = 0; level < table.levelCount; ++level) {
        const int32_t* refs = table.codes + static_cast<size_t>(level) * stride;
        // A zero code ends a row, and a row that starts with zero ends the gene.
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
                node.out = level == 0 && column == 0 ? N + gene : N + genes + used++;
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
        // Going from the deepest level up means every function argument already has its node and
        // slot when its parent is compiled.
        const int32_t* parents = table.codes + static_cast<size_t>(level) * stride;
        const int32_t* children = level + 1 < table.levelCount ? parents + stride : nullptr;
        // Arguments lie in the next row in the order of their parents, so this cursor moves on by
        // each function's arity; terminals and constants take none.
        int32_t c = 0;
        for (int32_t q = 0; q < width && parents[q] != 0; ++q) {
            const int32_t parent = parents[q];
            if (!isFunction(parent)) continue;
            const int32_t n = codes.arities[parent - 1];
            // The null test on the next row must come before any argument is read; a function
            // without arguments is still allowed on the last level.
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
                // A function argument's own check is dropped where this parent passes a non-finite
                // value on in that position, because the parent's result will show it.
                node.in[k] = cellSlot[child];
                if (isFunction(children[c + k]) && PassesOnNonFinite(node.kernel, k))
                    nodes[scratch.cellNode[child]].check = false;
            }
            scratch.cellNode[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = index;
            // The root writes straight into the gene's output buffer.
            if (level == 0 && q == 0) {
                node.out = N + gene;
            } else if (!scratch.freeBuffers.empty()) {
                node.out = scratch.freeBuffers.back();
                scratch.freeBuffers.pop_back();
            } else {
                node.out = N + genes + used++;
            }
            cellSlot[static_cast<size_t>(level) * stride + static_cast<size_t>(q)] = node.out;
            // Argument buffers are released only after the output slot was chosen, so a node never
            // writes over a buffer it is reading. Columns and gene outputs lie below N + genes and
            // are never recycled.
            for (int32_t k = 0; k < n; ++k)
                if (node.in[k] >= N + genes) scratch.freeBuffers.push_back(node.in[k]);
            c += n;
        }
        // Every decoded child must belong to a function of this level.
        if (children != nullptr && c < width && children[c] != 0) return false;
    }
    // A gene that is a lone terminal yields that column's number here and needs no node.
    result = cellSlot[0];
    return used <= capacity;
}

void CompileChromosome(const KarvaCodes& codes, LevelTable table, const FastShape& shape, const int32_t* chromosome,
                       int32_t* programSizes, int32_t* symbolsUsage, int32_t index, Programs& programs,
                       ProgramScratch& scratch, const double* constants) {
    // The table is a by-value copy, so pointing it at this scratch leaves the caller's table
    // alone.
    table.codes = scratch.levelCodes.data();
    table.values = nullptr;
    // Usage is cleared once per chromosome, so the counts cover all its genes together.
    std::fill(symbolsUsage, symbolsUsage + shape.terminals, 0);
    bool complete = true;
    KarvaCodes gene = codes;
    for (int32_t g = 0; g < shape.genes; ++g) {
        const size_t at = static_cast<size_t>(index) * static_cast<size_t>(shape.genes) + static_cast<size_t>(g);
        if constexpr (kRandomConstants)
            gene.constants = constants != nullptr ? constants + static_cast<size_t>(g) * static_cast<size_t>(codes.constantCount)
                                                  : nullptr;
        // Decoding goes on after a gene has failed to compile, so sizes and terminal uses are
        // still gathered for every gene.
        programSizes[g] = DecodeGeneCodes(gene, table, chromosome, shape.length, shape.geneLength, g, symbolsUsage);
        if (complete)
            complete = CompileGene(gene, table, g, shape.genes,
                                   programs.nodes.data() + at * static_cast<size_t>(programs.capacity),
                                   programs.capacity, programs.counts[at], programs.results[at], scratch);
    }
    // Genes after a failed one keep old counts and results, so these may be read only when this
    // flag is 1.
    programs.complete[static_cast<size_t>(index)] = complete ? 1 : 0;
}

bool KnownFunctionId(int32_t id) {
    return (id >= kFirstNumericFunction && id <= kLastNumericFunction) || (id > 9999 && id < 11000);
}

bool FastPathAppliesTo(const RunState& s) {
    if (s.udfCount > 0 || UsesScriptFunctions()) return false;
    // With a single gene there is nothing to link, so an unknown linking function does not matter.
    if (!KnownFunctionId(s.linkingFunction) && s.genes > 1) return false;
    for (int32_t i = 0; i < s.functionCount; ++i) {
        if (!KnownFunctionId(s.functionIds[static_cast<size_t>(i)])) return false;
        const int32_t n = s.arities[static_cast<size_t>(i)];
        if (n < 0 || n > kMaxArity) return false;
    }
    return true;
}

}  // namespace tal3ff
