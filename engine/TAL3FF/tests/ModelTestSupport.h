// One-gene runs for the tests of script functions, custom fitness, model
// testing, tree layout and time-series prediction.
#pragma once

#include "RunTestSupport.h"

#include <RunFixture/RunFixture.h>

#include <string>
#include <vector>

namespace tal3fftest {

// Symbol ids of the one-gene fixtures: + - * / are idx 0..3, terminal k is -1 - k.
constexpr int32_t kPlus = 0, kMinus = 1, kTimes = 2, kDivide = 3;
constexpr int32_t d(int32_t k) { return -1 - k; }

// One gene of head 2 over + - * / (tail 3, chromosome length 5), MSE fitness,
// the given training and testing records (the last column is the target).
inline qlm::RunFixture oneGeneFixture(const qlm::RunFixture::Rows& training, const qlm::RunFixture::Rows& testing,
                                      int32_t category = 0, int32_t population = 4) {
    qlm::RunFixture f;
    f.withEvolution(category, population, 2, 1, 5).set("set_ff#WithParsimony", "0").set("set_ff#Threshold", 0.5);
    f.addFunction(qlm::RunFixture::builtIn(kPlus, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(kMinus, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(kTimes, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(kDivide, "/", 2));
    f.trainingSet(training).testingSet(testing);
    return f;
}

// Records (x, y(x)) for x = 1..n.
template <class F>
qlm::RunFixture::Rows rowsOf(int n, F y) {
    qlm::RunFixture::Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({double(i), y(double(i))});
    return rows;
}

// A dynamically defined function of the dynamic part.
inline qlm::RunFixture::Function scriptFunction(int32_t idx, const std::string& symbol, int32_t arity,
                                                const std::string& paramlst, const std::string& definition) {
    qlm::RunFixture::Function f = qlm::RunFixture::builtIn(idx, symbol, arity);
    f.itemType = 1;
    f.paramlst = paramlst;
    f.definition = definition;
    return f;
}

// A user-defined function (static part); use with UDF#UseUDFs "1".
inline qlm::RunFixture::Function userFunction(int32_t idx, const std::string& symbol, const std::string& definition,
                                              int32_t weight = 1) {
    qlm::RunFixture::Function f = qlm::RunFixture::builtIn(idx, symbol, 0, weight);
    f.part = 1;
    f.itemType = 2;
    f.definition = definition;
    return f;
}

// Chromosome c of the loaded population := the codes of the symbol ids.
inline void setChromosome(int32_t c, const std::vector<int32_t>& ids) {
    for (size_t i = 0; i < ids.size(); ++i)
        tal3ff::population.chromosome(c)[i] = tal3ff::SymbolToCode(ids[i]);
}

}  // namespace tal3fftest
