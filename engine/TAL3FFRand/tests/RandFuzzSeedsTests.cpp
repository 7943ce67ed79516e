// Seeds of the random-constants engine's fuzz target: small run files with
// constants that evolve, real and whole, one and several genes, regression
// and classification.
#include "RandTestSupport.h"

#include "qlmtest/CompactRun.h"
#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace randtest;

// Each seed goes through the same path: write the fixture, compact it, let the engine evolve it,
// then copy it to the seed output. The checks are EXPECT, so a run that fails is reported under
// its seed's name and the remaining seeds are still produced.
TEST(FuzzSeeds, RunFilesWithConstantsThatEvolve)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    qlmtest::FuzzSeeds out("engine_rand_fuzz");
    struct Seed {
        const char* name;
        qlm::RunFixture fixture;
    };
    const auto line = rowsOf(12, [](double x) { return 2.5 * x + 1.25; });
    const auto step = rowsOf(12, [](double x) { return x > 6 ? 1.0 : 0.0; });
    Seed seeds[] = {
        {"whole-constants.evx", constantsFixture(line, 3, 2, 4, 0, 10, 2, 20, 0.1)},
        {"real-constants.evx", constantsFixture(line, 4, 1, 3, -2, 2, 1, 20, 0.1)},
        {"classification.evx", constantsFixture(step, 3, 3, 2, 0, 10, 2, 20, 0.1)},
    };
    // The classification keys go in before the loop writes the file. The threshold of 0.5 lies
    // between the step data's two targets, 0 and 1.
    seeds[2].fixture.set("set_gen#ProblemCategory", 1).set("set_ff#ErrorType", 24).set("set_ff#Threshold", 0.5)
        .set("set_gen#LinkingFunction", 2);
    for (auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string path = dir.file(seed.name);
        seed.fixture.write(path);
        // Compacting comes before the run, so the engine is tried on the compacted form.
        qlmtest::compactRunFile(path);
        std::int32_t records = 0;
        EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 2, 0, 1, 0, path.c_str(),
                               dir.file("run.his").c_str(), nullptr, nullptr, &records),
                  0);
        out.write(seed.name, qlmtest::readFile(path));
    }
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}
