/*
 * Computes drawing positions for the expression tree of one gene and hands them out as fixed-size
 * records. Initialisation loads the model, then each gene request decodes it into the shared level
 * table, copies the nodes into a grid, numbers the leaves from left to right and centres the
 * functions over them from the bottom up. Positions are then read directly or through an iterator.
 * Grid and iterator are process-wide, so a new gene replaces the previous one, and the model has
 * to be loaded before any gene is laid out.
 */
#include "TreeLayout.h"

#include "Karva.h"
#include "ModelTesting.h"
#include "Population.h"
#include "Settings.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace tal3ff {

namespace {

constexpr float kNoChild = -10000.0f;

// The defaults describe an empty position, so a freshly cleared grid reports no nodes until
// ReadNodes fills it.
struct TreeNode {
    int32_t gene = 0;
    int32_t kind = -1;  // 1 leaf, 2 function, 3 a constant the caller names (random constants), -1 no node
    int32_t functionSymbol = -1;
    int32_t terminalSymbol = -1;
    int32_t arity = 0;
    float x = -1.0f;
    float childX[4] = {kNoChild, kNoChild, kNoChild, kNoChild};
};

// The layout of the gene laid out last, (levelCount + 1) x (levelWidth + 1)
// positions so that the last level and column answer "no node".
struct Layout {
    int32_t levelCount = 0;
    int32_t levelWidth = 0;
    std::vector<TreeNode> nodes;
    int32_t nextLevel = 0;
    int32_t nextColumn = 0;

    // The stride includes the spare column: with levelWidth 4, level 2 column 1 is element 2 * 5 +
    // 1 = 11.
    TreeNode& at(int32_t level, int32_t column) {
        return nodes[static_cast<size_t>(level) * static_cast<size_t>(levelWidth + 1) + static_cast<size_t>(column)];
    }
    void clear(int32_t levels, int32_t width) {
        levelCount = levels;
        levelWidth = width;
        nodes.assign(static_cast<size_t>(levels + 1) * static_cast<size_t>(width + 1), TreeNode{});
        nextLevel = nextColumn = 0;
    }
};

Layout layout;

// Needs n of at least 1. Three children at 0, 2 and 4 give the middle one, 2; two at 0 and 2 give
// 1.
float ParentPosition(int32_t n, const float* xs) {
    if (n % 2 == 1) return xs[n / 2];
    return (xs[0] + xs[n - 1]) * 0.5f;
}

// The nodes of the decoded gene with their kinds, symbols and arities.
void ReadNodes(int32_t gene) {
    const RunState& s = runState;
    const LevelTable table = RunLevelTable();
    for (int32_t k = 0; k < layout.levelCount; ++k) {
        const int32_t* row = table.codes + static_cast<size_t>(k) * static_cast<size_t>(table.rowWidth);
        for (int32_t i = 0; i < layout.levelWidth && i < table.levelWidth; ++i) {
            const int32_t code = row[i];
            // Code 0 marks an unused cell, which keeps kind -1.
            if (code == 0) continue;
            TreeNode& node = layout.at(k, i);
            node.gene = gene;
            if (s.isFunctionCode(code)) {
                node.kind = 2;
                node.arity = s.arities[static_cast<size_t>(code - 1)];
                node.functionSymbol = CodeToSymbol(code);
            } else if (kRandomConstants && code <= kFirstConstantSymbolId) {
                // A constant the caller names: a leaf of kind 3 with its code.
                node.kind = 3;
                node.terminalSymbol = code;
            } else {
                node.kind = 1;
                node.terminalSymbol = CodeToSymbol(code);
            }
        }
    }
}

// Leaves get x = 0, 2, 4, ... in the order a depth-first walk meets them;
// the children of a level's functions follow one another on the next level.
void PlaceLeaves() {
    // The next unclaimed column of each level. The extra entry takes the children that functions
    // on the last level would claim.
    std::vector<int32_t> cursor(static_cast<size_t>(layout.levelCount) + 1, 0);
    struct Frame {
        int32_t level, column, visited;
    };
    std::vector<Frame> stack{{0, 0, 0}};
    int32_t leaves = 0;
    while (!stack.empty()) {
        const Frame f = stack.back();
        TreeNode& node = layout.at(f.level, f.column);
        // A node is finished when it is no function or all its children were visited. For a root
        // over a leaf and a two-leaf function, the leaves get 0, 2 and 4; PlaceFunctions then puts
        // the inner function at 3 and the root at (0 + 3) / 2 = 1.5.
        if (node.kind != 2 || f.visited == node.arity) {
            if (node.kind == 1 || node.kind == 3) node.x = static_cast<float>(2 * leaves++);
            stack.pop_back();
            continue;
        }
        // Counted on the stack entry, since f is a copy, and before the push, which changes what
        // back() refers to.
        ++stack.back().visited;
        const int32_t childLevel = f.level + 1;
        const int32_t column = cursor[static_cast<size_t>(childLevel)]++;
        if (childLevel < layout.levelCount && column < layout.levelWidth) stack.push_back({childLevel, column, 0});
    }
}

// Functions, bottom up: each over the children it takes from the next level.
void PlaceFunctions() {
    std::vector<float> xs;
    // Bottom up, because a parent's position is computed from the finished positions of its
    // children.
    for (int32_t k = layout.levelCount - 1; k >= 1; --k) {
        int32_t c = 0;
        // Nodes fill a level from the left without gaps, so the first empty column ends it.
        for (int32_t q = 0; q < layout.levelWidth && layout.at(k - 1, q).kind != -1; ++q) {
            TreeNode& parent = layout.at(k - 1, q);
            if (parent.kind != 2 || parent.arity < 1) continue;
            xs.assign(static_cast<size_t>(parent.arity), -1.0f);
            for (int32_t i = 0; i < parent.arity && c + i < layout.levelWidth; ++i)
                xs[static_cast<size_t>(i)] = layout.at(k, c + i).x;
            // The record has room for four children, while the centring below uses all of them.
            for (int32_t i = 0; i < parent.arity && i < 4; ++i) parent.childX[i] = xs[static_cast<size_t>(i)];
            parent.x = ParentPosition(parent.arity, xs.data());
            // Moves past this parent's children so that the next function on the level starts at
            // its own first child.
            c += parent.arity;
        }
    }
}

// For an empty position the other bytes of the caller's buffer stay untouched, so the kind has to
// be read first. Copying bytewise puts no alignment demand on that buffer.
void WriteRecord(const TreeNode& node, int32_t level, unsigned char* out) {
    if (node.kind != 1 && node.kind != 2 && node.kind != 3) {
        const int32_t none = -1;
        std::memcpy(out + 4, &none, 4);
        return;
    }
    const float levelNumber = static_cast<float>(level);
    std::memcpy(out + 0, &node.gene, 4);
    std::memcpy(out + 4, &node.kind, 4);
    std::memcpy(out + 8, &node.functionSymbol, 4);
    std::memcpy(out + 12, &node.terminalSymbol, 4);
    std::memcpy(out + 16, &node.x, 4);
    std::memcpy(out + 20, &levelNumber, 4);
    for (int i = 0; i < 4; ++i) {
        const float x = std::isfinite(node.childX[i]) ? node.childX[i] : 0.0f;
        std::memcpy(out + 24 + 4 * i, &x, 4);
    }
}

}  // namespace

int32_t TreeLayoutInit(const char* runPath, const int32_t* chromosome) {
    // Emptied first, so a failed load does not leave the previous model's layout readable.
    layout.clear(0, 0);
    // No data set is read: the layout depends on the chromosome alone.
    const int32_t status = LoadSingleModel(runPath, nullptr, chromosome, SingleModelUse::TreeLayout);
    if (status == StatusOk) layout.clear(runState.levelCount, runState.levelWidth);
    return status;
}

int32_t TreeLayoutGene(int32_t gene) {
    layout.nextLevel = layout.nextColumn = 0;
    // The size comparison rejects a layout that no longer matches the run state; the iterator has
    // been rewound even then.
    if (LoadedSingleModel() != SingleModelUse::TreeLayout || gene < 0 || gene >= population.G ||
        layout.levelCount != runState.levelCount || layout.levelWidth != runState.levelWidth)
        return -1;
    DecodeGene(0, gene);
    // Wipes the previous gene's nodes, since ReadNodes writes only the occupied cells.
    layout.clear(runState.levelCount, runState.levelWidth);
    ReadNodes(gene);
    if (layout.at(0, 0).kind == 1 || layout.at(0, 0).kind == 3) {
        layout.at(0, 0).x = 0.0f;
    } else {
        PlaceLeaves();
        PlaceFunctions();
    }
    return 0;
}

// The bounds include the spare row and column, which report no node. A null record only tests
// whether the position exists.
int32_t TreeLayoutPosition(int32_t level, int32_t column, void* record) {
    if (level < 0 || column < 0 || level > layout.levelCount || column > layout.levelWidth || layout.nodes.empty())
        return -1;
    if (record != nullptr) WriteRecord(layout.at(level, column), level, static_cast<unsigned char*>(record));
    return 0;
}

// Returns levelWidth columns per row and includes the spare last row: 3 levels of width 4 give 16
// positions. Past the end the column does not advance, so further calls keep returning -1.
int32_t TreeLayoutNext(void* record) {
    if (layout.nextColumn >= layout.levelWidth) {
        if (layout.nextLevel > layout.levelCount) return -1;
        ++layout.nextLevel;
        layout.nextColumn = 0;
    }
    const int32_t result = TreeLayoutPosition(layout.nextLevel, layout.nextColumn, record);
    if (result == 0) ++layout.nextColumn;
    return result;
}

int32_t TreeLayoutEnd() {
    FreePopulation();
    // Assigning a new object releases the node storage, and the empty vector makes
    // TreeLayoutPosition refuse even (0, 0).
    layout = Layout{};
    return 0;
}

}  // namespace tal3ff
