// engine_bench [generations] [seed]
//
// Builds a run file with a generated data set (1,000 records, 5 inputs,
// target x0*x1 + x2 - x3/(x4 + 2)), population 500, head 8, 3 genes, the
// functions + - * /, MSE fitness, and evolves it with a fixed seed for 200
// generations (stop condition 0). Prints generations per second and node
// evaluations per second: the expressed nodes of every chromosome times the
// records, summed over the generations (read from the population store in
// the progress callback; chromosomes that fail early count in full).
#include "Population.h"
#include "Settings.h"
#include "TAL3FF.h"

#include <qlm/RunFixture.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

uint64_t nodeEvaluations = 0;
int32_t lastGeneration = 0;
double lastBest = 0.0;

void countNodes(double best, double, double, double, int32_t generation, int32_t, int32_t, int32_t, int32_t,
                int32_t*) {
    const tal3ff::Population& p = tal3ff::population;
    uint64_t nodes = 0;
    for (int32_t c = 0; c < p.C; ++c) nodes += static_cast<uint64_t>(p.programSize(c));
    nodeEvaluations += nodes * static_cast<uint64_t>(p.R);
    lastGeneration = generation;
    lastBest = best;
}

// A small generator of its own, so the data set is the same everywhere.
double nextValue(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 11) & 0xFFFFF) / static_cast<double>(0xFFFFF) * 10.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int generations = argc > 1 ? std::atoi(argv[1]) : 200;
    const char* seed = argc > 2 ? argv[2] : "12345";
    setenv("QUILLMAR_ENGINE_SEED", seed, 1);

    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", 0)
        .set("set_gen#Chromosomes", 500)
        .set("set_gen#Head", 8)
        .set("set_gen#Genes", 3)
        .set("set_gen#LinkingFunction", 0)
        .set("set_gen#SaveRunHistory", "1")
        .set("set_ff#ErrorType", 5)
        .set("set_ff#SelectionRange", 100.0)
        .set("set_ff#Precision", 0.01)
        .withUsualRates();
    for (int idx = 0; idx < 4; ++idx) f.addFunction(qlm::RunFixture::builtIn(idx, std::string(1, "+-*/"[idx]), 2));
    qlm::RunFixture::Rows rows;
    uint64_t state = 42;
    for (int i = 0; i < 1000; ++i) {
        double x[5];
        for (double& v : x) v = nextValue(state);
        rows.push_back({x[0], x[1], x[2], x[3], x[4], x[0] * x[1] + x[2] - x[3] / (x[4] + 2.0)});
    }
    f.trainingSet(rows).testingSet(rows);

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("engine_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string run = (dir / "run.evx").string(), history = (dir / "history.bin").string();
    f.write(run);

    int32_t records = 0;
    auto start = std::chrono::steady_clock::now();
    int32_t status = EvolveMainFF(nullptr, countNodes, nullptr, nullptr, nullptr, nullptr, generations, 0, 0, 0, 0, 0,
                                  run.c_str(), history.c_str(), nullptr, &records);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(dir);
    if (status != 0) {
        std::fprintf(stderr, "EvolveMainFF returned %d\n", status);
        return 1;
    }
    std::printf("engine_bench: 1000 records, 5 inputs, population 500, head 8, 3 genes, seed %s\n", seed);
    std::printf("generations: %d in %.3f s, best fitness %.6f, %d history records\n", lastGeneration, seconds,
                lastBest, records);
    std::printf("generations per second: %.2f\n", lastGeneration / seconds);
    std::printf("node evaluations per second: %.3e\n", static_cast<double>(nodeEvaluations) / seconds);
    return 0;
}
