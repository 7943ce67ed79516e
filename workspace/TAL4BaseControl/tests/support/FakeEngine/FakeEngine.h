#pragma once
// A stand-in engine library with the engines' exports, whose evolution is a
// script the test writes: the reports it sends to the callbacks, the status
// it answers and the history file it leaves. It records what it was given.
// Built twice: as libTAL3FF.so and (FAKE_ENGINE_RAND) as libTAL3FFRand.so.
#include <cstdint>
#include <string>
#include <vector>

namespace fakeengine {

struct Report {
    enum Kind { Init, Evol, TestRecord, TestEnd, Throw } kind = Evol;
    double best = 0, average = 0, rSquare = 0, maxFitness = 1000;
    std::int32_t generation = 0, tp = 0, fn = 0, fp = 0, tn = 0;
};

struct CallScript {
    std::vector<Report> reports;
    // Reports after the last one until a callback stops (0: none).
    std::int32_t repeatLast = 0;
    std::int32_t status = 0;      // when nothing stopped it
    std::int32_t records = 1;     // the record count handed back
    std::string history;          // copied to the history path when set
};

struct CallSeen {
    double stopValue = 0;
    std::int32_t stopCondition = 0, tries = 0, seedFlag = 0, testFlag = 0;
    std::string runPath, historyPath;
    std::int32_t genesInFile = 0;
    std::vector<std::int32_t> seed;  // the first genesInFile * geneLength symbols
    std::vector<double> constants;   // the first constantsSeen constants (rand)
    std::vector<std::int32_t> continueFlags;
    std::int32_t status = 0;
};

struct TestingSeen {
    std::int32_t setType = 0;
    std::vector<std::int32_t> chromosome;
    bool constantsGiven = false;
};

struct State {
    std::vector<CallScript> scripts;  // call i runs scripts[min(i, size - 1)]
    std::vector<CallSeen> calls;
    std::int32_t geneLength = 13;
    std::int32_t constantsSeen = 0;
    // TestingMainFF: the status and the results it gives, and the records it reports.
    std::int32_t testingStatus = 0;
    double testingResults[23] = {};
    std::int32_t testingRecords = 0;
    std::vector<TestingSeen> testings;
    // Statistics asked for.
    std::int32_t statisticsCalls = 0;
    std::int32_t largestSizeRequest = 0;
    // GetAllSizes and GetAllFitnesses: the calls, and how many came from within
    // the last call's BeforeResults.
    std::int32_t allSizesCalls = 0, allFitnessesCalls = 0;
    bool inBeforeResults = false;
    std::int32_t populationCallsBeforeResults = 0;
    // GetBestUsage: the best program's count of each variable, from the first.
    std::vector<std::int32_t> bestUsage = {2};
    // Time-series prediction: the steps asked for, the entries it writes.
    std::int32_t predictionInitSteps = 0, predictionSteps = 0, predictionWrites = 0;
    bool predictionConstantsGiven = false;
    void reset() { *this = State{}; }
};

}  // namespace fakeengine

extern "C" fakeengine::State* FakeEngine_State();
