/*
 * Plays back test-written scripts behind the engine's exported functions and records what each
 * evolution or testing call was given. The exports of both builds forward to the shared evolve and
 * testing helpers, which differ for them only in whether constants are passed. Everything goes
 * through g_state: a test fills it by way of FakeEngine_State, runs the code under test, then
 * reads the recorded calls and counters back. The population and statistics exports answer with
 * fixed patterns that a test can predict from the index.
 */
#include <cmath>
#include "FakeEngine.h"

// The engines' callback shapes and statuses, declared here: the engine's
// header also declares its exports, which the random-constant build exports
// with other arguments.
using tal3ff_bool16 = std::int16_t;
using InitUpdateScreenProc = void (*)(double, double, double, double, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t*);
using EvolUpdateScreenProc = InitUpdateScreenProc;
using BeforeResultsProc = void (*)();
using InitTestProc = void (*)();
using TestUpdateScreenProc = void (*)(std::int32_t, double, std::int32_t, std::int32_t*);
using TestEndProc = void (*)(double, double, double);
using TestRecordProc = TestUpdateScreenProc;
// evolve answers with these when a callback sets its flag to 0, in place of the script's own
// status.
enum { TAL3FF_STOPPED_EVOLUTION = 1, TAL3FF_STOPPED_TESTING = 2, TAL3FF_STOPPED_INITIAL = -12004 };

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

// C linkage keeps the plain name that dlsym looks up, and default visibility exports it even where
// the build hides symbols.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

// One copy per loaded library. It outlives the single calls, so recordings pile up from test to
// test until reset() is called.
fakeengine::State g_state;

// Reads the gene count from the run file, which is an SQLite database. A file that does not open,
// a failed query or a missing row gives 0.
std::int32_t genesIn(const char* runPath)
{
    sqlite3* db = nullptr;
    std::int32_t genes = 0;
    if (sqlite3_open_v2(runPath, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        // The step runs only after a successful prepare, because && stops at the first failure.
        if (sqlite3_prepare_v2(db,
                               "SELECT intvalue FROM RunParameters WHERE namespace='set_gen' AND element='Genes';", -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            genes = sqlite3_column_int(st, 0);
        // Finalizing a null statement does nothing, so a failed prepare needs no branch of its
        // own.
        sqlite3_finalize(st);
    }
    // SQLite can hand out a handle even when opening fails, so the close stands outside the
    // success branch.
    sqlite3_close(db);
    return genes;
}

// Records the arguments first, then picks the script for this call, sends its reports to the
// callbacks, announces the results and leaves the history file. The status is the script's unless
// a callback stopped the run.
std::int32_t evolve(InitUpdateScreenProc init, EvolUpdateScreenProc evol, BeforeResultsProc before,
                    InitTestProc initTest, TestUpdateScreenProc testUpdate, TestEndProc testEnd, double stopValue,
                    std::int32_t stopCondition, std::int32_t tries, tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag,
                    const char* runPath, const char* historyPath, const std::int32_t* seed, const double* constants,
                    std::int32_t* recordCount)
{
    auto& s = g_state;
    fakeengine::CallSeen seen;
    seen.stopValue = stopValue;
    seen.stopCondition = stopCondition;
    seen.tries = tries;
    seen.seedFlag = seedFlag;
    seen.testFlag = testFlag;
    seen.runPath = runPath;
    seen.historyPath = historyPath;
    seen.genesInFile = genesIn(runPath);
    // The seed has no length of its own, so it is derived: 3 genes of 13 symbols copy 39. With 0
    // genes nothing is read; otherwise the pointer must cover the whole product, whatever seedFlag
    // says.
    seen.seed.assign(seed, seed + std::max(0, seen.genesInFile * s.geneLength));
    // Null in the build without constants, which leaves the recorded list empty.
    if (constants) seen.constants.assign(constants, constants + s.constantsSeen);
    // An index rather than a reference, since a reference into calls would dangle once the vector
    // grows.
    const std::size_t index = s.calls.size();
    s.calls.push_back(seen);
    // Without a script the call stays recorded but ends before any callback, with recordCount
    // untouched.
    if (s.scripts.empty()) return -5;
    // The last script serves all later calls: with two scripts, calls 0, 1, 2 and 3 run scripts 0,
    // 1, 1 and 1. The copy stays intact if a callback edits the scripts.
    const fakeengine::CallScript script = s.scripts[std::min(index, s.scripts.size() - 1)];
    std::int32_t status = script.status;
    bool stopped = false, testing = false;
    // As the engine: once, after the last report and before the testing pass,
    // unless the start-up was stopped.
    bool resultsAnnounced = false;
    const auto beforeResults = [&] {
        if (resultsAnnounced || !before) return;
        resultsAnnounced = true;
        // Raised just for the duration of the callback, so that GetAllSizes and GetAllFitnesses
        // can tell they were called from inside it.
        s.inBeforeResults = true;
        before();
        s.inBeforeResults = false;
    };
    std::vector<fakeengine::Report> reports = script.reports;
    // Each copy moves one generation on: a last report at generation 10 with repeatLast 3 adds 11,
    // 12 and 13. An empty script has nothing to repeat.
    for (std::int32_t i = 0; i < script.repeatLast && !reports.empty(); ++i) {
        auto next = reports.back();
        ++next.generation;
        reports.push_back(next);
    }
    for (const auto& r : reports) {
        // Starts at 1 for each report, so a callback that leaves the flag alone lets the run go
        // on.
        std::int32_t flag = 1;
        switch (r.kind) {
        case fakeengine::Report::Init:
            init(r.best, r.average, r.rSquare, r.maxFitness, 0, r.tp, r.fn, r.fp, r.tn, &flag);
            s.calls[index].continueFlags.push_back(flag);
            if (flag == 0) {
                // This status also holds back the results announcement and the history file below.
                status = TAL3FF_STOPPED_INITIAL;
                stopped = true;
            }
            break;
        case fakeengine::Report::Evol:
        // Handled just like Evol; nothing is thrown on this side of the callback.
        case fakeengine::Report::Throw:
            evol(r.best, r.average, r.rSquare, r.maxFitness, r.generation, r.tp, r.fn, r.fp, r.tn, &flag);
            s.calls[index].continueFlags.push_back(flag);
            if (flag == 0) {
                status = TAL3FF_STOPPED_EVOLUTION;
                stopped = true;
            }
            break;
        case fakeengine::Report::TestRecord:
            // With testing off the record is dropped, and no continue flag is noted for it.
            if (!testFlag) break;
            // The first test record opens the pass: results are announced, then initTest runs,
            // once for the whole script.
            if (!testing) {
                beforeResults();
                initTest();
                testing = true;
            }
            // The report's generation serves as the record number here, and the output is a
            // constant 0.5.
            testUpdate(r.generation, 0.5, 0, &flag);
            s.calls[index].continueFlags.push_back(flag);
            if (flag == 0) {
                status = TAL3FF_STOPPED_TESTING;
                stopped = true;
            }
            break;
        case fakeengine::Report::TestEnd:
            // The report's best, rSquare and maxFitness fields double as the three closing
            // figures.
            if (testFlag) testEnd(r.best, r.rSquare, r.maxFitness);
            break;
        }
        // The breaks above only leave the switch; this one ends the playback.
        if (stopped) break;
    }
    // Covers scripts without test records; if the pass already announced the results, the call
    // does nothing.
    if (status != TAL3FF_STOPPED_INITIAL) beforeResults();
    // A stop skips any later TestEnd report, so the pass is closed here with placeholder figures.
    if (status == TAL3FF_STOPPED_TESTING && testFlag) testEnd(-11111.0, -11111.0, 0);
    *recordCount = script.records;
    // A run stopped during evolution or testing still leaves its history. A failed copy goes into
    // ec and is ignored, so it neither throws nor changes the status.
    if (!script.history.empty() && status != TAL3FF_STOPPED_INITIAL) {
        std::error_code ec;
        std::filesystem::copy_file(script.history, historyPath, std::filesystem::copy_options::overwrite_existing, ec);
    }
    s.calls[index].status = status;
    return status;
}

// Notes the request, reports testingRecords records to the callback, then gives either the set
// status or the set results.
std::int32_t testing(TestRecordProc callback, std::int32_t setType, const std::int32_t* chromosome, bool constants,
                     double* results)
{
    auto& s = g_state;
    fakeengine::TestingSeen seen;
    seen.setType = setType;
    // Reads geneLength symbols whatever the run's gene count, so the chromosome must hold at least
    // that many.
    seen.chromosome.assign(chromosome, chromosome + s.geneLength);
    seen.constantsGiven = constants;
    s.testings.push_back(seen);
    for (std::int32_t i = 0; i < s.testingRecords && callback; ++i) {
        std::int32_t flag = 1;
        callback(i, 0.5, 0, &flag);
        // A stop counts as success here, but results stays unwritten and testingStatus is not
        // looked at.
        if (flag == 0) return 0;
    }
    if (s.testingStatus != 0) return s.testingStatus;
    // Writes all 23 entries, so the caller's array needs room for them.
    std::copy(std::begin(s.testingResults), std::end(s.testingResults), results);
    return 0;
}

}  // namespace

FAKE_API fakeengine::State* FakeEngine_State() { return &g_state; }

#ifdef FAKE_ENGINE_RAND
FAKE_API std::int32_t EvolveMainFF(InitUpdateScreenProc a, EvolUpdateScreenProc b, BeforeResultsProc c, InitTestProc d,
                                   TestUpdateScreenProc e, TestEndProc f, double stopValue, std::int32_t stopCondition,
                                   std::int32_t tries, tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, std::int32_t,
                                   const char* runPath, const char* historyPath, const std::int32_t* seed,
                                   const double* constants, std::int32_t* recordCount)
{
    return evolve(a, b, c, d, e, f, stopValue, stopCondition, tries, seedFlag, testFlag, runPath, historyPath, seed,
                  constants, recordCount);
}
FAKE_API std::int32_t TestingMainFF(TestRecordProc callback, std::int32_t setType, std::int32_t, const char*,
                                    std::int32_t*, double* results, const std::int32_t* chromosome, const double*)
{
    // The constants flag tells which build was called; the pointer itself is not inspected.
    return testing(callback, setType, chromosome, true, results);
}
FAKE_API std::int32_t CalculateModelSize(const char*, const std::int32_t*, const double*, std::int32_t*) { return 0; }
FAKE_API std::int32_t TimeSeriesPredictionInit(const char*, std::int32_t steps, const char*, const std::int32_t*,
                                               const double*)
{
    g_state.predictionInitSteps = steps;
    g_state.predictionConstantsGiven = true;
    return 0;
}
#else
FAKE_API std::int32_t EvolveMainFF(InitUpdateScreenProc a, EvolUpdateScreenProc b, BeforeResultsProc c, InitTestProc d,
                                   TestUpdateScreenProc e, TestEndProc f, double stopValue, std::int32_t stopCondition,
                                   std::int32_t tries, tal3ff_bool16 seedFlag, tal3ff_bool16 testFlag, std::int32_t,
                                   const char* runPath, const char* historyPath, const std::int32_t* seed,
                                   std::int32_t* recordCount)
{
    return evolve(a, b, c, d, e, f, stopValue, stopCondition, tries, seedFlag, testFlag, runPath, historyPath, seed,
                  nullptr, recordCount);
}
FAKE_API std::int32_t TestingMainFF(TestRecordProc callback, std::int32_t setType, std::int32_t, const char*,
                                    std::int32_t*, double* results, const std::int32_t* chromosome)
{
    return testing(callback, setType, chromosome, false, results);
}
FAKE_API std::int32_t CalculateModelSize(const char*, const std::int32_t*, std::int32_t*) { return 0; }
// Scales with the first argument alone: 40 gives 40000.
FAKE_API double CalcularFitnessMaxima(std::int32_t n, double, std::int32_t, std::int32_t) { return 1000.0 * n; }
FAKE_API std::int32_t TimeSeriesPredictionInit(const char*, std::int32_t steps, const char*, const std::int32_t*)
{
    g_state.predictionInitSteps = steps;
    return 0;
}
FAKE_API std::int32_t CalculateFitness(TestUpdateScreenProc, std::int32_t, double*, double*, std::int32_t*, double,
                                       double, double, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                       std::int32_t, double* results, const char*, double*)
{
    results[1] = 500;
    results[3] = 1000;
    return 0;
}
// The engine's error of one output, as the real one computes it.
FAKE_API double CalculateError(double target, double output, double selectionRange, double precision,
                               std::int32_t* outlier, std::int32_t* undefined, std::int32_t errorType)
{
    *outlier = 0;
    *undefined = 0;
    // Types 0 and 1 are percentages of the target: target 4 and output 5 give 25, an outlier for
    // type 0 if selectionRange is 20, but not for type 1 if precision is 30.
    if (errorType == 0 || errorType == 1) {
        // A percentage of a zero target does not exist, so it is flagged undefined before the
        // division.
        if (target == 0) {
            *undefined = 1;
            return 0;
        }
        const double e = std::fabs((output - target) / target) * 100;
        if (e > (errorType == 0 ? selectionRange : precision)) *outlier = 1;
        return e;
    }
    // Other types give the absolute difference; beyond 2 and 3 no limit applies.
    const double e = std::fabs(target - output);
    if ((errorType == 2 && e > selectionRange) || (errorType == 3 && e > precision)) *outlier = 1;
    return e;
}
FAKE_API std::int32_t CalculateStats(std::int32_t, double*, double*, double* results)
{
    results[2] = 0.5;
    return 0;
}
#endif

FAKE_API void GetProgramSizes(std::int32_t count, double* average, std::int32_t* sizes)
{
    ++g_state.statisticsCalls;
    *average = 7.5;
    // Three programs get sizes 3, 4 and 5; the average is fixed and does not follow from them.
    for (std::int32_t i = 0; i < count; ++i) sizes[i] = 3 + i;
}
FAKE_API void GetAllSizes(std::int32_t, std::int32_t count, std::int32_t* sizes)
{
    g_state.largestSizeRequest = std::max(g_state.largestSizeRequest, count);
    ++g_state.allSizesCalls;
    // The bool adds 1 inside BeforeResults and 0 elsewhere.
    g_state.populationCallsBeforeResults += g_state.inBeforeResults;
    // Sizes cycle from 5 to 11, then start again.
    for (std::int32_t i = 0; i < count; ++i) sizes[i] = 5 + i % 7;
}
FAKE_API void GetAllFitnesses(std::int32_t count, double* fitnesses)
{
    ++g_state.allFitnessesCalls;
    g_state.populationCallsBeforeResults += g_state.inBeforeResults;
    for (std::int32_t i = 0; i < count; ++i) fitnesses[i] = 10.0 * (i % 10);
}
FAKE_API void GetBestUsage(std::int32_t* usage)
{
    // Writes as many entries as bestUsage holds, whatever the caller's buffer size; entries beyond
    // them keep their values.
    std::copy(g_state.bestUsage.begin(), g_state.bestUsage.end(), usage);
}
FAKE_API void GetModelValues(std::int32_t first, std::int32_t last, double* values)
{
    // Both ends are included and the output starts at 0: first 2 and last 4 write 3, 4 and 5.
    for (std::int32_t i = first; i <= last; ++i) values[i - first] = 1.0 + i;
}
FAKE_API std::int32_t GetBestModel(std::int32_t*) { return 0; }
FAKE_API std::int32_t CreateTreeFF_Init(std::int32_t, const char*, const std::int32_t*) { return 0; }
FAKE_API std::int32_t CreateTreeFF(std::int32_t) { return 0; }
FAKE_API std::int32_t get_NextPosition(void*) { return -1; }
FAKE_API std::int32_t CreateTreeFF_End() { return 0; }
FAKE_API std::int32_t TimeSeriesPrediction(std::int32_t, std::int32_t steps, double* values, std::int32_t* flags)
{
    g_state.predictionSteps = steps;
    // No entry is written to either array, hence the zero.
    g_state.predictionWrites = 0;
    (void)values;
    (void)flags;
    return 0;
}
