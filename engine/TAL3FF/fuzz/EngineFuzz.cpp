// A run file given to the engine, as the run panel and the model views do:
// an evolution of one generation with a small population (larger ones are
// cut to 20 chromosomes before the call), the best model tested on both data
// sets, and the maximum fitness of the run's settings. Every export must
// answer a status; the run file must stay as it was; the only file the
// engine may leave is its history file.
//
// Built twice: engine_fuzz over the plain engine, engine_rand_fuzz over the
// engine with random constants (TAL3FF_RANDOM_CONSTANTS), whose model is
// tested with a chromosome of the first input in head and tail, constant 0
// in every Dc and constants of 1.5.
#include "Settings.h"
#if TAL3FF_RANDOM_CONSTANTS
#include "TAL3FFRand.h"
#else
#include "TAL3FF.h"
#endif
#include "qlmfuzz/FuzzSupport.h"
#include "qlmfuzz/RunFileMutator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

int callbacks = 0;

void onProgress(double, double, double, double, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* continueFlag)
{
    // A damaged file must not keep the engine busy: a few reports are enough.
    if (++callbacks > 50) *continueFlag = 0;
}
void onNothing() {}
void onRecord(int32_t, double, int32_t, int32_t* continueFlag)
{
    if (++callbacks > 5000) *continueFlag = 0;
}
void onTestEnd(double, double, double) {}

// Cuts the population of the run file to 20, when the file opens as a
// database; anything else is left to the engine.
void smallPopulation(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        sqlite3_exec(db,
                     "UPDATE RunParameters SET intvalue = 20 WHERE namespace = 'set_gen' AND element = 'Chromosomes'"
                     " AND intvalue > 20",
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    return qlmfuzz::mutateRunFile(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto folder = qlmfuzz::subDir("engine");
    qlmfuzz::clearDir(folder);
    const std::string run = (folder / "run.evx").string();
    const std::string history = (folder / "run.his").string();
    qlmfuzz::writeFile(run, std::string(reinterpret_cast<const char*>(data), size));
    smallPopulation(run);
    const std::string before = qlmfuzz::readFile(run);

    callbacks = 0;
    int32_t records = 0;
#if TAL3FF_RANDOM_CONSTANTS
    const int32_t evolved = EvolveMainFF(onProgress, onProgress, onNothing, onNothing, onRecord, onTestEnd, 1.0, 0, 2,
                                         0, 1, 0, run.c_str(), history.c_str(), nullptr, nullptr, &records);
#else
    const int32_t evolved = EvolveMainFF(onProgress, onProgress, onNothing, onNothing, onRecord, onTestEnd, 1.0, 0, 2,
                                         0, 1, 0, run.c_str(), history.c_str(), nullptr, &records);
#endif

    // The best model of the evolution, or a chromosome of zeros as long as
    // the run's settings make it.
    std::vector<int32_t> chromosome;
    std::vector<double> constants;
    if (evolved != 0) {
        tal3ff::ResetRunState();
        // Loaded as the engine loads a run (the set's rows counted before any are made).
        if (tal3ff::LoadRun(run.c_str(), run.c_str(), tal3ff::kTrainingSet) != 0) tal3ff::ResetRunState();
    }
    const auto& state = tal3ff::runState;
    if (state.chromosomeLength > 0 && state.chromosomeLength < (1 << 20)) {
        chromosome.assign(static_cast<std::size_t>(state.chromosomeLength), 0);
#if TAL3FF_RANDOM_CONSTANTS
        const std::size_t perGene = static_cast<std::size_t>(std::max(state.constants.perGene, 0));
        if (state.genes > 0 && perGene * static_cast<std::size_t>(state.genes) < (1u << 20)) {
            for (std::size_t p = 0; p < chromosome.size(); ++p)
                chromosome[p] = static_cast<int32_t>(p % static_cast<std::size_t>(state.geneLength)) <
                                        state.head + state.tail
                                    ? -1
                                    : TAL3FFRAND_CONSTANT(0);
            constants.assign(perGene * static_cast<std::size_t>(state.genes), 1.5);
        } else {
            chromosome.clear();
        }
#else
        if (evolved == 0) (void)GetBestModel(chromosome.data());
#endif
    }
    tal3ff::ResetRunState();
    if (!chromosome.empty()) {
        for (int32_t selector : {1, 2}) {
            callbacks = 0;
            int32_t programSize = 0;
            double results[23] = {};
#if TAL3FF_RANDOM_CONSTANTS
            (void)TestingMainFF(onRecord, selector, 0, run.c_str(), &programSize, results, chromosome.data(),
                                constants.data());
#else
            (void)TestingMainFF(onRecord, selector, 0, run.c_str(), &programSize, results, chromosome.data());
#endif
        }
    }
#if !TAL3FF_RANDOM_CONSTANTS
    const double maximum = CalcularFitnessMaxima(static_cast<int32_t>(size % 1000), 100.0,
                                                 static_cast<int32_t>(size % 70), static_cast<int32_t>(size & 1));
    (void)maximum;
#endif

    if (qlmfuzz::readFile(run) != before) fault("the engine changed the run file");
    const std::set<std::string> allowed = {"run.evx", "run.his"};
    for (const auto& name : qlmfuzz::entriesOf(folder))
        if (!allowed.count(name)) fault("the engine left a file:", name);
    return 0;
}
