// Karva decoding, gene evaluation and gene linking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "Karva.h"

namespace {

using tal3ff::DecodeGeneCodes;
using tal3ff::EvaluateDecodedGene;
using tal3ff::KarvaCodes;
using tal3ff::LevelTable;
using tal3ff::LinkGeneOutputs;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Function ids used below.
constexpr int32_t kAdd = 0, kSub = 1, kMul = 2, kDiv = 3, kNeg = 17, kSub3 = 86, kSum4 = 85;

// A catalogue of functions (id, arity), U user functions and N terminals,
// with a level table sized for head H exactly (no spare columns).
class Genes {
public:
    Genes(std::vector<std::pair<int32_t, int32_t>> functions, int32_t udfs, int32_t terminals, int32_t head) {
        int32_t maxArity = 0;
        for (auto [id, arity] : functions) {
            ids_.push_back(id);
            arities_.push_back(arity);
            maxArity = std::max(maxArity, arity);
        }
        for (int32_t k = 0; k < udfs + terminals; ++k) {
            ids_.push_back(-1 - k);
            arities_.push_back(0);
        }
        codes_.functionCount = static_cast<int32_t>(functions.size());
        codes_.udfCount = udfs;
        codes_.terminalCount = terminals;
        codes_.functionIds = ids_.data();
        codes_.arities = arities_.data();
        geneLength_ = head + head * (maxArity - 1) + 1;
        table_.levelCount = head + 1;
        table_.levelWidth = (maxArity - 1) * head + 2;
        table_.rowWidth = table_.levelWidth;
        refs_.assign(static_cast<size_t>(table_.levelCount * table_.rowWidth), -7);
        values_.assign(refs_.size(), kNaN);
        table_.codes = refs_.data();
        table_.values = values_.data();
        usage_.assign(static_cast<size_t>(terminals), 0);
    }

    // Code of function i (0-based), user function u, terminal t.
    int32_t f(int32_t i) const { return i + 1; }
    int32_t udf(int32_t u) const { return codes_.functionCount + 1 + u; }
    int32_t t(int32_t k) const { return codes_.functionCount + codes_.udfCount + 1 + k; }
    int32_t geneLength() const { return geneLength_; }

    // Pads a gene with terminal 0 to the gene length.
    std::vector<int32_t> gene(std::vector<int32_t> codes) const {
        codes.resize(static_cast<size_t>(geneLength_), t(0));
        return codes;
    }

    int32_t decode(const std::vector<int32_t>& chromosome, int32_t gene = 0) {
        return DecodeGeneCodes(codes_, table_, chromosome.data(), static_cast<int32_t>(chromosome.size()),
                               geneLength_, gene, usage_.data());
    }

    bool evaluate(const std::vector<double>& record, double& out, const double* udfValues = nullptr) {
        return EvaluateDecodedGene(codes_, table_, record.data(), udfValues, out);
    }

    // Codes of one level, up to the first 0.
    std::vector<int32_t> level(int32_t k) const {
        std::vector<int32_t> row;
        for (int32_t c = 0; c < table_.levelWidth; ++c) {
            const int32_t code = refs_[static_cast<size_t>(k * table_.rowWidth + c)];
            if (code == 0) break;
            row.push_back(code);
        }
        return row;
    }

    const std::vector<int32_t>& usage() const { return usage_; }

private:
    std::vector<int32_t> ids_, arities_;
    KarvaCodes codes_;
    LevelTable table_;
    std::vector<int32_t> refs_;
    std::vector<double> values_;
    std::vector<int32_t> usage_;
    int32_t geneLength_ = 0;
};

TEST(Karva, GeneStartingWithATerminal) {
    Genes g({{kAdd, 2}}, 0, 2, 1);
    const auto chromosome = g.gene({g.t(1), g.t(0), g.t(0)});
    EXPECT_EQ(1, g.decode(chromosome));
    EXPECT_EQ(std::vector<int32_t>{g.t(1)}, g.level(0));
    EXPECT_TRUE(g.level(1).empty());
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({4.0, 9.0, 100.0}, out));
    EXPECT_EQ(9.0, out);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), g.usage());
}

TEST(Karva, HeadOneAddition) {
    Genes g({{kAdd, 2}}, 0, 2, 1);
    ASSERT_EQ(3, g.geneLength());
    const std::vector<int32_t> chromosome = {g.f(0), g.t(0), g.t(1)};
    EXPECT_EQ(3, g.decode(chromosome));
    EXPECT_EQ(std::vector<int32_t>{g.f(0)}, g.level(0));
    EXPECT_EQ((std::vector<int32_t>{g.t(0), g.t(1)}), g.level(1));
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({2.5, 4.0, 0.0}, out));
    EXPECT_EQ(6.5, out);
}

TEST(Karva, ArityThreeTakesItsArgumentsInOrder) {
    Genes g({{kSub3, 3}}, 0, 3, 1);
    const std::vector<int32_t> chromosome = g.gene({g.f(0), g.t(0), g.t(1), g.t(2)});
    EXPECT_EQ(4, g.decode(chromosome));
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({10.0, 3.0, 2.0, 0.0}, out));
    EXPECT_EQ(5.0, out);  // x - y - z with x first
}

// A function set may give a constant no arguments: its value is computed
// wherever it stands (the root, the deepest level, beside other functions),
// never taken from what an earlier evaluation left in the table.
TEST(Karva, FunctionsWithoutArgumentsAreComputed) {
    constexpr int32_t kPi = 74, kE = 75;
    struct Case {
        const char* what;
        std::vector<int32_t> gene;  // in function indexes (0 +, 1 pi, 2 e, 3 neg) and terminals (100 + k)
        double expected;
    };
    const std::vector<Case> cases = {
        {"pi alone", {1}, 3.141592653589793},
        {"e + x", {0, 2, 100}, 2.718281828459045 + 4.0},
        {"x + pi", {0, 100, 1}, 4.0 + 3.141592653589793},
        {"(pi + e) + -(x)", {0, 0, 3, 1, 2, 100}, (3.141592653589793 + 2.718281828459045) + -4.0},
        {"-(e) at the deepest level", {3, 3, 3, 2}, -(-(-2.718281828459045))},
    };
    for (const Case& c : cases) {
        Genes g({{kAdd, 2}, {kPi, 0}, {kE, 0}, {kNeg, 1}}, 0, 1, 4);
        std::vector<int32_t> codes;
        for (int32_t v : c.gene) codes.push_back(v >= 100 ? g.t(v - 100) : g.f(v));
        const auto chromosome = g.gene(codes);
        EXPECT_EQ(static_cast<int32_t>(c.gene.size()), g.decode(chromosome)) << c.what;
        double out = kNaN;
        ASSERT_TRUE(g.evaluate({4.0, 0.0}, out)) << c.what;
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

TEST(Karva, ChildrenFollowTheirParentsInOrder) {
    // (a * b) + (-c): level 1 holds * (arity 2) and neg (arity 1); level 2
    // holds the two arguments of *, then the one of neg.
    Genes g({{kAdd, 2}, {kMul, 2}, {kNeg, 1}}, 0, 3, 3);
    const auto chromosome = g.gene({g.f(0), g.f(1), g.f(2), g.t(0), g.t(1), g.t(2), g.t(0)});
    EXPECT_EQ(6, g.decode(chromosome));
    EXPECT_EQ((std::vector<int32_t>{g.f(1), g.f(2)}), g.level(1));
    EXPECT_EQ((std::vector<int32_t>{g.t(0), g.t(1), g.t(2)}), g.level(2));
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({3.0, 4.0, 5.0, 0.0}, out));
    EXPECT_EQ(7.0, out);
}

TEST(Karva, TerminalsInsideTheHeadAndUnusedTail) {
    // * + - a b c d: (a + b) * (c - d); the rest of the gene is not expressed.
    Genes g({{kMul, 2}, {kAdd, 2}, {kSub, 2}}, 0, 4, 4);
    ASSERT_EQ(9, g.geneLength());
    const std::vector<int32_t> chromosome = {g.f(0), g.f(1), g.f(2), g.t(0), g.t(1), g.t(2), g.t(3), g.t(3), g.t(3)};
    EXPECT_EQ(7, g.decode(chromosome));
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({1.0, 2.0, 10.0, 4.0, 0.0}, out));
    EXPECT_EQ(18.0, out);
    // Terminal uses count only the expressed part: d once, not three times.
    EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 1}), g.usage());
}

TEST(Karva, UsageAccumulatesOverGenesAndRecordsOnlyTerminals) {
    Genes g({{kAdd, 2}}, 1, 2, 2);
    // Gene 0: + a udf ; gene 1: + b b.
    auto chromosome = g.gene({g.f(0), g.t(0), g.udf(0)});
    const auto second = g.gene({g.f(0), g.t(1), g.t(1)});
    chromosome.insert(chromosome.end(), second.begin(), second.end());
    EXPECT_EQ(3, g.decode(chromosome, 0));
    EXPECT_EQ(3, g.decode(chromosome, 1));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), g.usage());
}

TEST(Karva, UserFunctionValuesComeFromTheRecordSlots) {
    Genes g({{kAdd, 2}}, 2, 1, 1);
    const std::vector<int32_t> chromosome = g.gene({g.f(0), g.udf(1), g.t(0)});
    g.decode(chromosome);
    const double udf[2] = {100.0, 0.25};
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({2.0, 0.0}, out, udf));
    EXPECT_EQ(2.25, out);
}

TEST(Karva, UserFunctionNaNAtTheRootIsNotAnError) {
    Genes g({{kAdd, 2}}, 1, 1, 1);
    const std::vector<int32_t> chromosome = g.gene({g.udf(0), g.t(0), g.t(0)});
    EXPECT_EQ(1, g.decode(chromosome));
    const double udf[1] = {kNaN};
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({1.0, 0.0}, out, udf));
    EXPECT_TRUE(std::isnan(out));
    // One gene: the model output is the gene output, unchecked.
    double model = 0.0;
    EXPECT_TRUE(LinkGeneOutputs(&out, 1, 1, kAdd, model));
    EXPECT_TRUE(std::isnan(model));
}

TEST(Karva, DivisionByZeroAnywhereIsAnError) {
    // a + (b / c) with c = 0.
    Genes g({{kAdd, 2}, {kDiv, 2}}, 0, 3, 2);
    const auto chromosome = g.gene({g.f(0), g.t(0), g.f(1), g.t(1), g.t(2)});
    g.decode(chromosome);
    double out = 42.0;
    EXPECT_FALSE(g.evaluate({1.0, 1.0, 0.0, 0.0}, out));
    EXPECT_EQ(42.0, out);
    EXPECT_TRUE(g.evaluate({1.0, 1.0, 2.0, 0.0}, out));
    EXPECT_EQ(1.5, out);
}

TEST(Karva, LevelsWiderThanTheHistoricalRowFit) {
    // Head 1000 with one function of arity 4 (a + b + c + d): a full tree of
    // 1000 functions whose deepest level holds 2636 leaves, more than 1539.
    const int32_t head = 1000;
    Genes g({{kSum4, 4}}, 0, 1, head);
    std::vector<int32_t> chromosome(static_cast<size_t>(g.geneLength()), g.t(0));
    for (int32_t i = 0; i < head; ++i) chromosome[static_cast<size_t>(i)] = g.f(0);
    EXPECT_EQ(head + 3 * head + 1, g.decode(chromosome));
    EXPECT_EQ(2636u, g.level(6).size());
    double out = 0.0;
    ASSERT_TRUE(g.evaluate({1.0, 0.0}, out));
    EXPECT_EQ(3001.0, out);  // every leaf is 1
}

TEST(Karva, BrokenChromosomeIsNotReadPastItsEnd) {
    // A function in the tail: the reading stops at the end of the chromosome.
    Genes g({{kAdd, 2}}, 0, 1, 1);
    const std::vector<int32_t> chromosome = {g.f(0), g.f(0), g.f(0)};
    EXPECT_EQ(3, g.decode(chromosome));
}

TEST(Karva, LinkingCombinesGenesInOrder) {
    const double genes[3] = {10.0, 4.0, 3.0};
    double out = 0.0;
    ASSERT_TRUE(LinkGeneOutputs(genes, 1, 3, kSub, out));
    EXPECT_EQ(3.0, out);  // (10 - 4) - 3
    ASSERT_TRUE(LinkGeneOutputs(genes, 1, 3, kAdd, out));
    EXPECT_EQ(17.0, out);
    // Gene outputs stored gene by gene: stride is the record count.
    const double byGene[6] = {1.0, 2.0, 30.0, 40.0, 500.0, 600.0};
    ASSERT_TRUE(LinkGeneOutputs(byGene + 1, 2, 3, kAdd, out));
    EXPECT_EQ(642.0, out);
}

TEST(Karva, LinkingToANonFiniteValueGivesZero) {
    const double genes[3] = {1.0, 0.0, 5.0};
    double out = 7.0;
    EXPECT_FALSE(LinkGeneOutputs(genes, 1, 3, kDiv, out));
    EXPECT_EQ(0.0, out);
    const double logic[2] = {1.0, 1.0};
    EXPECT_TRUE(LinkGeneOutputs(logic, 1, 2, 10001, out));
    EXPECT_EQ(1.0, out);
}

}  // namespace
