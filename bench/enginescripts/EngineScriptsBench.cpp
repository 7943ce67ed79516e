// enginescripts_bench [generations] [seed]
//
// The cost of scripts in an evolution: 200 records, 3 inputs, population 100,
// head 6, 2 genes, + - * / and MSE fitness, evolved for the given generations
// (20 by default) with a fixed seed, three times: as it is, with a
// dynamically defined function "Avg(a, b)" added to the function set (every
// function node then goes through the script host), and with the fitness
// computed by a custom fitness script (mean squared error in the script).
// Prints generations per second of each.
#include "TAL3FF.h"

#include <RunFixture/RunFixture.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

double nextValue(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>((state >> 11) & 0xFFFFF) / static_cast<double>(0xFFFFF) * 10.0;
}

qlm::RunFixture baseRun() {
    qlm::RunFixture f;
    f.withEvolution(0, 100, 6, 2, 5).set("set_ff#CFFTrainMaxFitness", 1000.0).set("set_ff#CFFTestMaxFitness", 1000.0);
    for (int idx = 0; idx < 4; ++idx) f.addFunction(qlm::RunFixture::builtIn(idx, std::string(1, "+-*/"[idx]), 2));
    qlm::RunFixture::Rows rows;
    uint64_t state = 7;
    for (int i = 0; i < 200; ++i) {
        double x[3];
        for (double& v : x) v = nextValue(state);
        rows.push_back({x[0], x[1], x[2], x[0] * x[1] + x[2]});
    }
    f.trainingSet(rows).testingSet(rows);
    return f;
}

int32_t lastGeneration = 0;
void onGeneration(double, double, double, double, int32_t generation, int32_t, int32_t, int32_t, int32_t, int32_t*) {
    lastGeneration = generation;
}

// Generations per second of one run, or a negative number on failure.
double measure(const qlm::RunFixture& f, const std::string& dir, int generations) {
    const std::string run = dir + "/run.evx", history = dir + "/history.bin";
    f.write(run);
    lastGeneration = 0;
    const auto start = std::chrono::steady_clock::now();
    const int32_t status = EvolveMainFF(nullptr, onGeneration, nullptr, nullptr, nullptr, nullptr, generations, 0, 0,
                                        0, 0, 0, run.c_str(), history.c_str(), nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::fprintf(stderr, "EvolveMainFF returned %d\n", status);
        return -1.0;
    }
    return lastGeneration / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int generations = argc > 1 ? std::atoi(argv[1]) : 20;
    const char* seed = argc > 2 ? argv[2] : "12345";
    setenv("QUILLMAR_ENGINE_SEED", seed, 1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("enginescripts_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    qlm::RunFixture plain = baseRun();
    qlm::RunFixture scripted = baseRun();
    qlm::RunFixture::Function avg = qlm::RunFixture::builtIn(400, "Avg", 2);
    avg.itemType = 1;
    avg.paramlst = "(a, b)";
    avg.definition = "{ return (a + b) / 2; }";
    scripted.addFunction(avg);
    qlm::RunFixture custom = baseRun();
    custom.set("set_ff#ErrorType", 13)
        .set("set_ff#CustomFitnessFunction",
             "var e = 0; for (var i = 0; i < aOutputModel.length; i++) { var d = aOutputModel[i] - aOutputTarget[i]; "
             "e += d * d; } return 1000 / (1 + e / aOutputModel.length);");

    std::printf("enginescripts_bench: 200 records, 3 inputs, population 100, head 6, 2 genes, %d generations, seed %s\n",
                generations, seed);
    const double a = measure(plain, dir.string(), generations);
    const double b = measure(scripted, dir.string(), generations);
    const double c = measure(custom, dir.string(), generations);
    std::filesystem::remove_all(dir);
    if (a < 0 || b < 0 || c < 0) return 1;
    std::printf("generations per second: native %.2f, with a script function %.2f, custom fitness %.2f\n", a, b, c);
    return 0;
}
