// Run files and helpers for the tests of the engine with random constants.
#pragma once

#include "Population.h"
#include "Random.h"
#include "Settings.h"
#include "TAL3FFRand.h"

#include <RunFixture/RunFixture.h>

#include <cstdint>
#include <string>
#include <vector>

namespace randtest {

// Caller codes: + - * / are idx 0..3, input k is -1 - k, "?" and constant k.
constexpr int32_t kPlus = 0, kMinus = 1, kTimes = 2, kDivide = 3;
constexpr int32_t d(int32_t k) { return -1 - k; }
constexpr int32_t kQ = TAL3FFRAND_PLACEHOLDER;
constexpr int32_t c(int32_t k) { return TAL3FFRAND_CONSTANT(k); }

// The constant settings outlive every load in the process: a test starts
// from those of a freshly loaded library.
inline void freshConstantSettings() { tal3ff::runState.constants = tal3ff::ConstantSettings{}; }

// Records (x, y(x)) for x = 1..n.
template <class F>
qlm::RunFixture::Rows rowsOf(int n, F y) {
    qlm::RunFixture::Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({double(i), y(double(i))});
    return rows;
}

// A run over + - * / with random constants: the given head and genes (tail
// head + 1, Dc as long), `constants` per gene between lb and ub of `type`
// (1 real, 2 integer), MSE fitness (a perfect model scores 1000), no
// parsimony, the usual rates and the four constant rates at `ncRate`.
inline qlm::RunFixture constantsFixture(const qlm::RunFixture::Rows& training, int32_t head = 2, int32_t genes = 1,
                                        int32_t constants = 4, double lb = 0.0, double ub = 10.0, int32_t type = 2,
                                        int32_t population = 10, double ncRate = 0.0) {
    qlm::RunFixture f;
    f.withEvolution(0, population, head, genes, 5).set("set_ff#WithParsimony", "0");
    f.set("set_ncs#NCnumconsts", constants)
        .set("set_ncs#NClbound", lb)
        .set("set_ncs#NCubound", ub)
        .set("set_ncs#NCtype", type)
        .set("set_ncs#NCmutation", ncRate)
        .set("set_ncs#NCdcMutation", ncRate)
        .set("set_ncs#NCdcTransp", ncRate)
        .set("set_ncs#NCdcInversion", ncRate);
    f.addFunction(qlm::RunFixture::builtIn(kPlus, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(kMinus, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(kTimes, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(kDivide, "/", 2));
    f.trainingSet(training).testingSet(training);
    return f;
}

// Loads a training run as the engine does before evolving. Returns the first
// non-zero status.
inline int32_t loadRun(const std::string& path, int32_t selector = tal3ff::kTrainingSet) {
    using namespace tal3ff;
    ResetRunState();
    int32_t st = LoadRun(path.c_str(), path.c_str(), selector);
    if (st != 0) return st;
    PrepareTerminals();
    return AllocatePopulation();
}

// Chromosome c of the loaded population := the codes of the caller ids.
inline void setChromosome(int32_t chromosome, const std::vector<int32_t>& ids) {
    for (size_t i = 0; i < ids.size(); ++i)
        tal3ff::population.chromosome(chromosome)[i] = tal3ff::SymbolToCode(ids[i]);
}

inline std::vector<int32_t> chromosomeIds(int32_t chromosome) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < tal3ff::population.L; ++i)
        ids.push_back(tal3ff::CodeToSymbol(tal3ff::population.chromosome(chromosome)[i]));
    return ids;
}

inline std::vector<double> constantsOf(int32_t chromosome) {
    const double* v = tal3ff::population.constantsOf(chromosome);
    return std::vector<double>(v, v + tal3ff::population.constantsPerChromosome());
}

}  // namespace randtest
