// Seeds of the engine's fuzz target: small run files that evolve, made by
// the engine tests' own fixture.
#include "RunTestSupport.h"
#include "TAL3FF.h"

#include "qlmtest/CompactRun.h"
#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

// Builds five run fixtures that differ in problem category, linking function and data, then passes
// each through the same loop: write, compact, evolve, store. Compaction comes before the
// evolution, so the engine is checked on the compacted form. A failed evolution is reported under
// the seed's name but does not stop the loop, and that seed is still stored.
TEST(FuzzSeeds, RunFilesThatEvolve)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    qlmtest::FuzzSeeds out("engine_fuzz");
    struct Seed {
        const char* name;
        qlm::RunFixture fixture;
    };
    // y = 1 when x > 4 over x = 1..8; three inputs of 0 and 1 whose target is
    // their majority.
    qlm::RunFixture::Rows step, bits;
    for (int i = 1; i <= 8; ++i) step.push_back({double(i), i > 4 ? 1.0 : 0.0});
    for (int i = 0; i < 8; ++i) {
        // The low three bits of i are the inputs, so the eight rows cover each combination once: i
        // = 6 gives 0, 1, 1 and target 1.
        const double a = i & 1, b = (i >> 1) & 1, c = (i >> 2) & 1;
        bits.push_back({a, b, c, a + b + c >= 2 ? 1.0 : 0.0});
    }
    // The lines below adjust these entries by index, so their order matters.
    Seed seeds[] = {{"regression.evx", tal3fftest::regressionFixture(6, 20)},
                    {"regression-linked.evx", tal3fftest::regressionFixture(8, 20)},
                    {"classification.evx", tal3fftest::regressionFixture(8, 20)},
                    {"time-series.evx", tal3fftest::regressionFixture(8, 20)},
                    {"logic.evx", qlm::RunFixture()}};
    seeds[1].fixture.set("set_gen#LinkingFunction", 2).set("set_gen#Genes", 3);
    seeds[2].fixture.set("set_gen#ProblemCategory", 1).set("set_ff#ErrorType", 24).set("set_ff#Threshold", 0.5);
    // Both sets are replaced together, because the testing pass refuses a model when its set has
    // fewer inputs than the training set.
    seeds[2].fixture.trainingSet(step).testingSet(step);
    seeds[3].fixture.set("set_gen#ProblemCategory", 2);
    seeds[4].fixture.withEvolution(3, 20, 4, 2, 24).set("set_ff#WithParsimony", "0").set("set_ff#Threshold", 0.5)
        .set("set_gen#LinkingFunction", 10002);
    // The arity comes from the id: 10000 gets 1, 10001 and 10005 get 2, 10002 gets 3 and 10011
    // gets 4.
    for (const int id : {10001, 10002, 10000, 10005, 10011})
        seeds[4].fixture.addFunction(qlm::RunFixture::builtIn(id, "f" + std::to_string(id), 1 + id % 4));
    seeds[4].fixture.trainingSet(bits).testingSet(bits);
    for (auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string path = dir.file(seed.name);
        seed.fixture.write(path);
        qlmtest::compactRunFile(path);
        std::int32_t records = 0;
        EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 2, 0, 1, 0, path.c_str(),
                               dir.file("run.his").c_str(), nullptr, &records),
                  0);
        out.write(seed.name, qlmtest::readFile(path));
    }
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}
