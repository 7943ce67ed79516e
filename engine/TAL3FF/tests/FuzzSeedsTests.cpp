// Seeds of the engine's fuzz target: small run files that evolve, made by
// the engine tests' own fixture.
#include "RunTestSupport.h"
#include "TAL3FF.h"

#include "qlmtest/CompactRun.h"
#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

// Evolves two small regression fixtures under a fixed engine seed and stores their run files as
// fuzz seeds. Each fixture is written to a temporary folder and compacted before the engine runs
// it, so the evolution exercises the compacted form, which is then read back and stored.
TEST(FuzzSeeds, RunFilesThatEvolve)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    qlmtest::FuzzSeeds out("engine_fuzz");
    struct Seed {
        const char* name;
        qlm::RunFixture fixture;
    };
    Seed seeds[] = {{"regression.evx", tal3fftest::regressionFixture(6, 20)},
                    {"regression-linked.evx", tal3fftest::regressionFixture(8, 20)}};
    seeds[1].fixture.set("set_gen#LinkingFunction", 2).set("set_gen#Genes", 3);
    for (auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string path = dir.file(seed.name);
        seed.fixture.write(path);
        qlmtest::compactRunFile(path);
        std::int32_t records = 0;
        // With condition 0 the value 1.0 ends the run at generation 1, and the non-zero test flag
        // adds the testing pass.
        EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 2, 0, 1, 0, path.c_str(),
                               dir.file("run.his").c_str(), nullptr, &records),
                  0);
        out.write(seed.name, qlmtest::readFile(path));
    }
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}
