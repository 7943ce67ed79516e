// Run files and loaded run states for the engine's tests.
#pragma once

#include "Population.h"
#include "Random.h"
#include "Settings.h"

#include <RunFixture/RunFixture.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tal3fftest {

// y = x^2 + x over x = 1..records, with + - * / (idx 0..3), head 4, two genes
// linked by addition, MSE fitness (id 5: a perfect model scores 1000).
inline qlm::RunFixture regressionFixture(int records = 10, int population = 30) {
    qlm::RunFixture f;
    f.withEvolution(0, population, 4, 2, 5).set("set_ff#WithParsimony", "0");
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    qlm::RunFixture::Rows rows, testRows;
    for (int i = 1; i <= records; ++i) {
        double x = i;
        rows.push_back({x, x * x + x});
        double t = i + 0.5;
        testRows.push_back({t, t * t + t});
    }
    f.trainingSet(rows).testingSet(testRows);
    return f;
}

// Loads a training run as the engine does before evolving: settings, sizes,
// data, terminals and the population store. Returns the first non-zero status.
inline int32_t loadRun(const std::string& path, int32_t selector = tal3ff::kTrainingSet) {
    using namespace tal3ff;
    ResetRunState();
    int32_t st = LoadRun(path.c_str(), path.c_str(), selector);
    if (st != 0) return st;
    PrepareTerminals();
    return AllocatePopulation();
}

// A deterministic sequence of draws: the values RandomInt would give from
// `seed` for the given bounds, without disturbing later tests.
struct Draws {
    explicit Draws(uint32_t seed) { tal3ff::SeedRandom(seed); }
    int32_t next(int32_t a, int32_t b) { return tal3ff::RandomInt(a, b); }
};

}  // namespace tal3fftest
