// Expression-tree layout: leaves two units apart in tree order, functions
// over their children, read back as 40-byte node records.
#include "ModelTestSupport.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cstring>

using namespace tal3fftest;

namespace {

// Lays out one gene of a model as a tree and checks the position, kind and children of its nodes
// through the raw bytes the library hands back. CreateTreeFF_Init loads the settings and the
// model, CreateTreeFF picks a gene and lays it out, and get_Position or get_NextPosition then read
// the grid of levels and columns. The library holds the layout between these calls, so they depend
// on that order, and CreateTreeFF_End drops it.
constexpr int32_t kThree = 50;  // a function of three arguments

// Mirrors the record: four integers in bytes 0 to 15, x and level up to byte 23, four child
// positions up to byte 39. The kind is 1 for a terminal, 2 for a function and -1 for an empty
// position; a child that does not exist has -10000.
struct Node {
    int32_t gene = -5, kind = -5, functionSymbol = -5, terminalSymbol = -5;
    float x = -5, level = -5;
    float childX[4] = {-5, -5, -5, -5};
};

// Copies field by field because a byte buffer need not be aligned for int32_t or float.
Node read(const unsigned char* bytes) {
    Node n;
    std::memcpy(&n.gene, bytes, 4);
    std::memcpy(&n.kind, bytes + 4, 4);
    std::memcpy(&n.functionSymbol, bytes + 8, 4);
    std::memcpy(&n.terminalSymbol, bytes + 12, 4);
    std::memcpy(&n.x, bytes + 16, 4);
    std::memcpy(&n.level, bytes + 20, 4);
    std::memcpy(n.childX, bytes + 24, 16);
    return n;
}

class TreeLayout : public ::testing::Test {
protected:
    // Head 2 over + - * / and a function of three: tail 5, levelCount 3, levelWidth 6.
    void SetUp() override {
        qlm::RunFixture f = oneGeneFixture({{1.0, 2.0, 3.0}}, {{1.0, 2.0, 3.0}});
        f.addFunction(qlm::RunFixture::builtIn(kThree, "T", 3));
        f.set("set_gen#Genes", 2).write(path);
    }
    // Also runs after a test that has already called CreateTreeFF_End itself, so a second call
    // must do no harm.
    void TearDown() override { CreateTreeFF_End(); }

    Node at(int32_t level, int32_t column) {
        unsigned char bytes[44];
        // The fill makes untouched bytes visible: byte 40 guards the end of the record, and fields
        // the library leaves alone keep the pattern.
        std::memset(bytes, 0xEE, sizeof bytes);
        EXPECT_EQ(get_Position(level, column, bytes), 0);
        EXPECT_EQ(bytes[40], 0xEE) << "40 bytes at the most";
        Node n = read(bytes);
        return n;
    }
    // Lays out gene 1 of a model whose gene 0 is a single terminal.
    void layOut(std::vector<int32_t> gene) {
        // Head 2 and tail 5 make seven symbols a gene. Shorter lists are filled up with d(0),
        // which the tree does not reach; gene 1 then starts at index 7 of the model.
        gene.resize(7, d(0));
        std::vector<int32_t> model(7, d(1));
        model.insert(model.end(), gene.begin(), gene.end());
        // A failed ASSERT leaves only this helper, so the calling test goes on without a layout.
        ASSERT_EQ(CreateTreeFF_Init(0, path.c_str(), model.data()), 0);
        CreateTreeFF(1);
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

TEST_F(TreeLayout, TerminalRoot) {
    layOut({d(1)});
    Node root = at(0, 0);
    EXPECT_EQ(root.gene, 1);
    EXPECT_EQ(root.kind, 1);
    EXPECT_EQ(root.functionSymbol, -1);
    EXPECT_EQ(root.terminalSymbol, d(1));
    EXPECT_EQ(root.x, 0.0f);
    EXPECT_EQ(root.level, 0.0f);
    // Both bounds are inclusive and so go one past the grid of 3 levels and 6 columns; those
    // border positions are readable and empty.
    for (int32_t k = 0; k <= 3; ++k)
        for (int32_t c = 0; c <= 6; ++c)
            if (k != 0 || c != 0) {
                Node n = at(k, c);
                EXPECT_EQ(n.kind, -1) << k << "," << c;
                unsigned char blank[40];
                // The same fill as in at(), so an unwritten gene reads as -286331154 on both
                // sides.
                std::memset(blank, 0xEE, sizeof blank);
                EXPECT_EQ(n.gene, read(blank).gene) << "only the kind is written";
                EXPECT_EQ(std::memcmp(&n.x, blank, 4), 0);
            }
}

TEST_F(TreeLayout, TheLayoutExamples) {
    struct Expected {
        int32_t level, column, kind;
        float x;
        // Empty for terminals, so it may be indexed only when the kind is 2.
        std::vector<float> children;
    };
    struct Case {
        const char* what;
        std::vector<int32_t> gene;
        std::vector<Expected> nodes;
    };
    // Leaves take x = 0, 2, 4 from left to right, and a function sits midway over its children. In
    // the last case the product is over 0 and 2, so at 1; the sum is over that 1 and the leaf at
    // 4, so at (1 + 4) / 2 = 2.5.
    const std::vector<Case> cases = {
        {"two arguments", {kPlus, d(0), d(1)},
         {{0, 0, 2, 1.0f, {0.0f, 2.0f, -10000.0f, -10000.0f}}, {1, 0, 1, 0.0f, {}}, {1, 1, 1, 2.0f, {}}}},
        {"three arguments", {kThree, d(0), d(1), d(0)},
         {{0, 0, 2, 2.0f, {0.0f, 2.0f, 4.0f, -10000.0f}}, {1, 0, 1, 0.0f, {}}, {1, 1, 1, 2.0f, {}}, {1, 2, 1, 4.0f, {}}}},
        {"a function as first argument", {kPlus, kTimes, d(1), d(0), d(1)},
         {{0, 0, 2, 2.5f, {1.0f, 4.0f, -10000.0f, -10000.0f}},
          {1, 0, 2, 1.0f, {0.0f, 2.0f, -10000.0f, -10000.0f}},
          {1, 1, 1, 4.0f, {}},
          {2, 0, 1, 0.0f, {}},
          {2, 1, 1, 2.0f, {}}}},
    };
    for (const Case& c : cases) {
        layOut(c.gene);
        for (const Expected& e : c.nodes) {
            Node n = at(e.level, e.column);
            EXPECT_EQ(n.kind, e.kind) << c.what << " " << e.level << "," << e.column;
            EXPECT_EQ(n.x, e.x) << c.what << " " << e.level << "," << e.column;
            EXPECT_EQ(n.level, float(e.level)) << c.what;
            EXPECT_EQ(n.gene, 1);
            if (e.kind == 2) {
                EXPECT_EQ(n.terminalSymbol, -1);
                for (int i = 0; i < 4; ++i) EXPECT_EQ(n.childX[i], e.children[i]) << c.what << " child " << i;
            } else {
                EXPECT_EQ(n.functionSymbol, -1);
            }
        }
        EXPECT_EQ(at(0, 1).kind, -1) << c.what;
    }
    // Symbols are the caller's ids.
    layOut({kPlus, kTimes, d(1), d(0), d(1)});
    EXPECT_EQ(at(0, 0).functionSymbol, kPlus);
    EXPECT_EQ(at(1, 0).functionSymbol, kTimes);
    EXPECT_EQ(at(1, 1).terminalSymbol, d(1));
}

TEST_F(TreeLayout, PositionsAndTheIterator) {
    layOut({kPlus, d(0), d(1)});
    unsigned char bytes[40];
    EXPECT_EQ(get_Position(0, 6, bytes), 0) << "column = levelWidth";
    EXPECT_EQ(read(bytes).kind, -1);
    EXPECT_EQ(get_Position(3, 0, bytes), 0) << "level = levelCount";
    EXPECT_EQ(read(bytes).kind, -1);
    EXPECT_EQ(get_Position(0, 7, bytes), -1);
    EXPECT_EQ(get_Position(4, 0, bytes), -1);
    EXPECT_EQ(get_Position(-1, 0, bytes), -1);
    EXPECT_EQ(get_Position(0, -1, bytes), -1);

    // Row by row, each position once: levels 0..3, columns 0..5.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t count = 0;
        for (;;) {
            unsigned char next[40], direct[40];
            // Both buffers start alike because an empty position writes only its kind; other bytes
            // would otherwise differ in the comparison of all 40.
            std::memset(next, 0, sizeof next);
            std::memset(direct, 0, sizeof direct);
            if (get_NextPosition(next) != 0) break;
            // Six columns to a level: count 13 is level 2, column 1.
            ASSERT_EQ(get_Position(count / 6, count % 6, direct), 0);
            EXPECT_EQ(std::memcmp(next, direct, 40), 0) << "position " << count;
            ++count;
            // Stops the loop if the iterator should never report its end.
            ASSERT_LE(count, 24);
        }
        EXPECT_EQ(count, 24);
        unsigned char more[40];
        EXPECT_EQ(get_NextPosition(more), -1);
        CreateTreeFF(1);  // restarts the iterator
    }

    EXPECT_EQ(CreateTreeFF(2), -1) << "no third gene";
    EXPECT_EQ(CreateTreeFF_End(), 0);
    EXPECT_EQ(CreateTreeFF(0), -1) << "nothing loaded";
}

TEST_F(TreeLayout, UnknownSymbolsAreRefused) {
    std::vector<int32_t> model(14, d(0));
    // Index 7 is the root of gene 1, so the symbols are checked beyond the first gene, and already
    // at loading.
    model[7] = 999;
    EXPECT_EQ(CreateTreeFF_Init(0, path.c_str(), model.data()), TAL3FF_UNKNOWN_SYMBOL);
    // The refused model leaves nothing loaded to lay out.
    EXPECT_EQ(CreateTreeFF(1), -1);
    // The model still holds the unknown symbol, but the unreadable settings are reported first.
    EXPECT_EQ(CreateTreeFF_Init(0, dir.file("missing.evx").c_str(), model.data()), TAL3FF_SETTINGS);
}

}  // namespace
