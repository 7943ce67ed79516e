#pragma once
// The small runs of the object model's fuzz targets, also used by the test
// that makes their seeds: + - * / (indexes 0 to 3) over three inputs, both
// data sets, an evolving population of 20.

#include "RunFixture/RunFixture.h"

namespace objsfuzz {

inline qlm::RunFixture smallRun(int head, int genes, int linking)
{
    qlm::RunFixture f;
    f.withEvolution(0, 20, head, genes, 3)
        .set("set_gen#LinkingFunction", linking)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 3)
        .set("data#UseTestSet", 1)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2))
        .trainingSet({{1, 2, 3, 6}, {2, 3, 5, 10}, {3, 5, 8, 16}, {4, 4, 1, 9}})
        .testingSet({{4, 1, 2, 7}, {5, 5, 5, 15}});
    return f;
}

// The runs the seed and history targets load, by option byte.
inline const qlm::RunFixture& fuzzRun(unsigned index)
{
    static const qlm::RunFixture runs[] = {smallRun(3, 2, 0), smallRun(6, 3, 2), smallRun(4, 1, 0)};
    return runs[index % 3];
}
inline constexpr unsigned kFuzzRuns = 3;

}  // namespace objsfuzz
