// A run file given to the engine, as the run panel and the model views do:
// an evolution of one generation with a small population (larger ones are
// cut to 20 chromosomes before the call), the best model tested on both data
// sets, and the maximum fitness of the run's settings. Every export must
// answer a status; the run file must stay as it was; the only file the
// engine may leave is its history file.
#include "Settings.h"
#include "TAL3FF.h"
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
    const int32_t evolved = EvolveMainFF(onProgress, onProgress, onNothing, onNothing, onRecord, onTestEnd, 1.0, 0, 2,
                                         0, 1, 0, run.c_str(), history.c_str(), nullptr, &records);

    // The best model of the evolution, or a chromosome of zeros as long as
    // the run's settings make it.
    std::vector<int32_t> chromosome;
    if (evolved == 0) {
        chromosome.assign(static_cast<std::size_t>(std::max(tal3ff::runState.chromosomeLength, 0)), 0);
        if (!chromosome.empty()) (void)GetBestModel(chromosome.data());
    } else {
        tal3ff::ResetRunState();
        // Loaded as the engine loads a run (the set's rows counted before any are made).
        if (tal3ff::LoadRun(run.c_str(), run.c_str(), tal3ff::kTrainingSet) == 0 &&
            tal3ff::runState.chromosomeLength > 0 && tal3ff::runState.chromosomeLength < (1 << 20))
            chromosome.assign(static_cast<std::size_t>(tal3ff::runState.chromosomeLength), 0);
        tal3ff::ResetRunState();
    }
    if (!chromosome.empty()) {
        for (int32_t selector : {1, 2}) {
            callbacks = 0;
            int32_t programSize = 0;
            double results[23] = {};
            (void)TestingMainFF(onRecord, selector, 0, run.c_str(), &programSize, results, chromosome.data());
        }
    }
    const double maximum = CalcularFitnessMaxima(static_cast<int32_t>(size % 1000), 100.0,
                                                 static_cast<int32_t>(size % 70), static_cast<int32_t>(size & 1));
    (void)maximum;

    if (qlmfuzz::readFile(run) != before) fault("the engine changed the run file");
    const std::set<std::string> allowed = {"run.evx", "run.his"};
    for (const auto& name : qlmfuzz::entriesOf(folder))
        if (!allowed.count(name)) fault("the engine left a file:", name);
    return 0;
}
