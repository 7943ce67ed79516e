// Faults the fuzzers found in the engine with random constants, each with
// the input that showed it.
#include "RandTestSupport.h"

#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

using namespace randtest;

// Whole-number bounds the wrong way round are refused by an evolution, but
// a model test draws the population's constants before it takes the model's
// own: a lower bound of 1e308 was converted to a 32-bit whole number (the
// sanitizer's finding) and reversed bounds in range drew values outside
// them. Nothing is drawn now; the test of the model with its own constants
// goes on as before.
TEST(FuzzFindings, ConstantBoundsTheWrongWayRoundDrawNothing)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    freshConstantSettings();
    qlmtest::TempDir dir;
    const std::string found = dir.file("found.evx");
    qlmtest::writeFile(found, qlmtest::readFile(qlmtest::sourceDir() /
                                                "engine/TAL3FFRand/tests/fuzz-findings/lower-bound-1e308-above-upper.evx"));
    ASSERT_EQ(loadRun(found), 0);
    const tal3ff::RunState& s = tal3ff::runState;
    ASSERT_GT(s.chromosomeLength, 0);
    std::vector<int32_t> chromosome(static_cast<size_t>(s.chromosomeLength));
    for (size_t p = 0; p < chromosome.size(); ++p)
        chromosome[p] = static_cast<int32_t>(p % static_cast<size_t>(s.geneLength)) < s.head + s.tail ? d(0) : c(0);
    const std::vector<double> constants(static_cast<size_t>(s.genes * s.constants.perGene), 1.5);
    tal3ff::FreePopulation();
    std::array<double, TAL3FF_RESULT_COUNT> results{};
    int32_t size = 0;
    EXPECT_EQ(TestingMainFF(nullptr, 1, 0, found.c_str(), &size, results.data(), chromosome.data(), constants.data()),
              0);
    EXPECT_EQ(size, s.genes);  // one terminal a gene

    struct Bounds {
        double lb, ub;
        int32_t type;
    };
    for (const Bounds b : {Bounds{1e308, 2, 2}, Bounds{-5, -1e308, 2}, Bounds{10, 5, 2}, Bounds{10, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << b.lb << " to " << b.ub << ", type " << b.type);
        freshConstantSettings();
        const std::string path = dir.file("run.evx");
        constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 2, 3, b.lb, b.ub, b.type).write(path);
        ASSERT_EQ(loadRun(path), 0);
        tal3ff::CreateRandomConstants();
        for (const double v : tal3ff::population.constants) ASSERT_EQ(v, 0.0);
        for (const double v : tal3ff::DrawConstantPool(8)) ASSERT_EQ(v, 0.0);
        tal3ff::FreePopulation();
    }
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}
