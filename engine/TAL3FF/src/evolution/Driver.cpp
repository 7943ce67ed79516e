/*
 * Carries a run from loading the training data to writing its history. EvolveMain gets its first
 * generation from a seed chromosome or from CreateInitialPopulation, lets EvolveGenerations
 * evaluate, record and breed until a stop condition, callback, script or breeding status ends the
 * loop, and may then hand copies of the best model to TestingPass. The steps communicate through
 * the globals runState and population, so order matters: statistics must be current before a
 * record is taken, and the best model must be copied out before the testing load resets that
 * state.
 */
#include "Driver.h"

#include "EvaluationSwitches.h"
#include "FastEval.h"
#include "FitnessEval.h"
#include "Karva.h"
#include "Operators.h"
#include "Population.h"
#include "Random.h"
#include "ScriptFunctions.h"
#include "Settings.h"
#include "Statistics.h"
#include "StepTimes.h"
#include "Workers.h"

#include <algorithm>
#include <cmath>

namespace tal3ff {

namespace {

// Margin within which two statistics count as equal, so that rounding neither misses a stop value
// nor adds a history record.
constexpr double kTolerance = 1e-11;
constexpr double kFailed = TAL3FF_RESULT_UNDEFINED;

// Full values of the generation just evaluated; returns the continue flag
// (1 for a null callback).
int32_t CallProgress(InitUpdateScreenProc proc, int32_t generation) {
    if (!proc) return 1;
    const RunState& s = runState;
    // Preset to 1, so a callback that leaves the flag untouched lets the run go on.
    int32_t keepGoing = 1;
    proc(s.bestFitness, s.averageFitness, s.rSquare, s.maxFitness, generation, s.truePositives, s.falseNegatives,
         s.falsePositives, s.trueNegatives, &keepGoing);
    return keepGoing;
}

// Reduced values after a try of the initial population.
int32_t CallTryProgress(InitUpdateScreenProc proc) {
    if (!proc) return 1;
    int32_t keepGoing = 1;
    proc(0.0, 0.0, 0.0, runState.maxFitness, 0, 0, 0, 0, 0, &keepGoing);
    return keepGoing;
}

int32_t CallRecordProgress(TestUpdateScreenProc proc, int32_t record, double output) {
    if (!proc) return 1;
    int32_t keepGoing = 1;
    proc(record, output, 0, &keepGoing);
    return keepGoing;
}

void CallTestEnd(TestEndProc proc, double fitness, double second, double maxFitness) {
    if (proc) proc(fitness, second, maxFitness);
}

// A statistic a hair below its target still counts: for a target of 0.9, 0.9 - 5e-12 passes and
// 0.8999 does not.
bool reaches(double statistic, double value) { return statistic > value || std::fabs(statistic - value) < kTolerance; }

int32_t CreateInitialPopulation(InitUpdateScreenProc initUpdateScreen, int32_t tries, HistoryList& history) {
    RunState& s = runState;
    int32_t count = 0;
    do {
        CreateRandomPopulation();
        if constexpr (kRandomConstants) CreateRandomConstants();
        EvaluatePopulationFitness();
        if (const int32_t stopped = ScriptStopStatus(); stopped != StatusOk) return stopped;
        if (CallTryProgress(initUpdateScreen) == 0) return StatusStoppedInitial;
        ++count;
        // With tries 3, the third population without a viable chromosome returns here. The count
        // is already 1 at the first comparison, so a value of 0 or less sets no practical limit,
        // and only a script or the callback can then end a fruitless search.
        if (s.bestFitness == 0.0 && count == tries) return StatusNoViablePopulation;
    } while (s.bestFitness == 0.0);
    RunStatistics();
    // Saved before breeding, because BreedNextGeneration ends by restoring this copy into slot 0;
    // that is why bestIndex becomes 0 afterwards.
    SaveBestChromosome(s.bestIndex);
    AddHistoryRecord(history, 0, s.bestIndex);
    s.previousBestFitness = s.bestFitness;
    CallProgress(initUpdateScreen, 0);
    const int32_t bred = BreedNextGeneration();
    s.bestIndex = 0;
    return bred;
}

int32_t EvolveGenerations(EvolUpdateScreenProc evolUpdateScreen, int32_t firstGeneration, double stopConditionValue,
                          int32_t stopCondition, bool seeded, HistoryList& history) {
    RunState& s = runState;
    Population& p = population;
    // An initial best that already has the maximum fitness needs no further generations, except
    // under condition 0, which goes by the generation count.
    if (std::fabs(s.bestFitness - s.maxFitness) < kTolerance && stopCondition != 0) return StatusOk;
    int32_t generation = firstGeneration;
    int32_t status = StatusOk;
    for (;;) {
        EvaluatePopulationFitness();
        status = ScriptStopStatus();
        if (status != StatusOk) break;
        {
            const StepTimer timer(Step::Statistics);
            RunStatistics();
        }
        {
            const StepTimer timer(Step::Best);
            SaveBestChromosome(s.bestIndex);
            // A record is added only when the best fitness moved by at least the tolerance. A
            // seeded run has no record yet at generation 0, so that one is added whatever the
            // fitness; otherwise CreateInitialPopulation has already recorded generation 0.
            if ((seeded && generation == 0) || std::fabs(s.bestFitness - s.previousBestFitness) >= kTolerance) {
                AddHistoryRecord(history, generation, s.bestIndex);
                s.previousBestFitness = s.bestFitness;
            }
        }
        // Asked after the record is taken, so a stop keeps this generation's result. Leaving
        // before breeding also keeps bestIndex valid for the population just evaluated.
        if (CallProgress(evolUpdateScreen, generation) == 0) {
            status = StatusStoppedEvolution;
            break;
        }
        if (StopConditionHolds(stopCondition, stopConditionValue, generation)) {
            status = StatusOk;
            break;
        }
        {
            const StepTimer timer(Step::Breed);
            status = BreedNextGeneration();
        }
        // Breeding has put the saved best into slot 0; the old index would now point at some other
        // bred chromosome.
        s.bestIndex = 0;
        if (status != StatusOk) break;
        ++generation;
    }
    // Closing steps: the best chromosome and its gene sizes into slot 0.
    const int32_t best = s.bestIndex;
    // RestoreBestChromosome brings back the codes and any constants but not the gene sizes, so
    // these are copied separately.
    std::copy(p.programSizesOf(best), p.programSizesOf(best) + p.G, p.programSizesOf(0));
    RestoreBestChromosome();
    s.bestIndex = 0;
    // Classification runs close with one more record of the final generation, even if the loop has
    // just added one, unless they ended normally under condition 3.
    if (isClassification(s.problemCategory) && !(status == StatusOk && stopCondition == 3))
        AddHistoryRecord(history, generation, best);
    return status;
}

}  // namespace

// The load supplies the settings the later steps depend on, and seeding comes before the first
// draw. A failure frees nothing here; EvolveMain calls FreePopulation for it.
int32_t InitRun(const char* runPath) {
    ResetRunState();
    int32_t status = LoadRun(runPath, runPath, kTrainingSet);
    if (status != StatusOk) return status;
    PrepareTerminals();
    SeedRandom(RunSeed());
    // A population the fast path evaluates keeps no output matrix, except
    // with random constants: the rows it computes again are keyed by codes alone.
    status = AllocatePopulation(kRandomConstants || ReferencePathSelected() || !FastPathAppliesToRun());
    if (status != StatusOk) return status;
    runState.averageFitness = 0.0;
    return StatusOk;
}

bool StopConditionHolds(int32_t stopCondition, double stopConditionValue, int32_t generation) {
    const RunState& s = runState;
    switch (stopCondition) {
    // The fraction of the stop value is dropped: 100.7 stops after generation 100.
    case 0: return static_cast<double>(generation) >= std::trunc(stopConditionValue);
    case 1: return reaches(s.bestFitness, stopConditionValue);
    case 2: return reaches(s.rSquare, stopConditionValue);
    case 3: return std::fabs(s.bestFitness - s.maxFitness) < kTolerance;
    case 4: return reaches(s.accuracy, stopConditionValue);
    // An unknown condition never holds, which leaves the callback, a script or a failed breeding
    // step to end the loop.
    default: return false;
    }
}

bool ConstantSettingsEvolvable() {
    const ConstantSettings& c = runState.constants;
    if (c.perGene < 1) return false;
    const double lb = c.lowerBound, ub = c.upperBound;
    // Only a pair of whole bounds is checked for order: 5 and 1 are refused, while 5.5 and 1 pass.
    const bool integral = std::floor(lb) == lb && std::floor(ub) == ub;
    return !(integral && lb > ub);
}

int32_t TestingPass(TestUpdateScreenProc testUpdateScreen, const char* runPath, const std::vector<int32_t>& best,
                    const std::vector<double>& bestConstants) {
    RunState& s = runState;
    Population& p = population;
    // Wipes the evolution's state, which is why the best model arrives in vectors. The population
    // is left allocated on return, because EvolveMain still reads fitnesses[0] from it before
    // freeing it.
    ResetRunState();
    int32_t status = LoadRun(runPath, runPath, kTestingSet);
    if (status != StatusOk) return status;
    PrepareTerminals();
    status = AllocatePopulation();
    if (status != StatusOk) return status;
    ScriptSession scripts;
    status = scripts.Start(s.problemCategory);
    if (status != StatusOk) return status;

    int32_t* chr = p.chromosome(0);
    // Limited to the shorter length so that a longer model cannot overrun slot 0; the mismatch
    // itself is refused a few lines below.
    std::copy(best.begin(), best.begin() + std::min<size_t>(best.size(), static_cast<size_t>(p.L)), chr);
    // The testing set's settings are read again: a run file whose testing set
    // has fewer inputs (or another shape) than the training set cannot test
    // the best model, whose terminals would read past the records.
    if constexpr (kRandomConstants) {
        if (bestConstants.size() != p.constantsPerChromosome()) return StatusInvalidChromosome;
        std::copy(bestConstants.begin(), bestConstants.end(), p.constantsOf(0));
    }
    if (best.size() != static_cast<size_t>(p.L) || !IsValidChromosome()) return StatusInvalidChromosome;
    std::fill(p.symbolsUsageOf(0), p.symbolsUsageOf(0) + p.N, 0);
    p.isErrorFree[0] = 1;
    s.previousBestFitness = 0.0;

    // Works gene by gene over the records and ends at the first error. If that is at record 5, its
    // isDefined entry is cleared and the loop below returns at record 5 at the latest, so later
    // entries are not consulted.
    for (int32_t g = 0; g < p.G && p.isErrorFree[0]; ++g) {
        DecodeGene(0, g);
        for (int32_t r = 0; r < p.R; ++r) {
            EvaluateGeneForCall(0, g, r);
            p.isDefined[static_cast<size_t>(r)] = p.isErrorFree[0];
            if (!p.isErrorFree[0]) break;
        }
    }
    // Checked before linking, so that a stopped script is reported as such and not as an undefined
    // record.
    if (const int32_t stopped = ScriptStopStatus(); stopped != StatusOk) return stopped;
    for (int32_t r = 0; r < p.R; ++r) {
        if (p.isDefined[static_cast<size_t>(r)]) {
            // The record stays defined when its own link is finite, whatever
            // a later record did to the chromosome's mark.
            p.isErrorFree[0] = 1;
            LinkGenes(0, r, s.linkingFunction);
            p.isDefined[static_cast<size_t>(r)] = p.isErrorFree[0];
        }
        if (!p.isDefined[static_cast<size_t>(r)]) return StatusTestingUndefined;
        if (CallRecordProgress(testUpdateScreen, r, p.modelOutput(r, 0)) == 0) return StatusStoppedTesting;
    }
    s.bestIndex = 0;
    int32_t outliers = 0;
    // Reached only when every record is defined and reported. The fitness and then the statistics
    // are left in the globals, where EvolveMain picks them up.
    ModelFitness(&outliers);
    RunStatistics();
    return StatusOk;
}

int32_t EvolveMain(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                   BeforeResultsProc beforeResults, InitTestProc initTest, TestUpdateScreenProc testUpdateScreen,
                   TestEndProc testEnd, double stopConditionValue, int32_t stopCondition, int32_t tries,
                   int16_t seedFlag, int16_t testFlag, const char* runPath, const char* historyPath,
                   const int32_t* seedChromosome, int32_t* recordCount, const double* seedConstants) {
    RunState& s = runState;
    int32_t status = InitRun(runPath);
    if (status != StatusOk) {
        FreePopulation();
        return status;
    }
    // Genes without constants have no valid Dc: refused before evolving.
    if (kRandomConstants && !ConstantSettingsEvolvable()) {
        FreePopulation();
        return StatusSettingOutOfRange;
    }
    // Script functions and user-defined functions: the host of this call.
    ScriptSession scripts;
    status = scripts.Start(s.problemCategory);
    if (status != StatusOk) {
        FreePopulation();
        return status;
    }

    HistoryList history;
    bool evolved = false;
    {
        // The populations of the evolution follow each other closely.
        const EvaluationWorkersAwake awake;
        // Only -1 selects the seed; any other value starts from random populations. A missing seed
        // chromosome is refused as invalid.
        if (seedFlag == -1) {
            CreateRandomPopulation();
            if constexpr (kRandomConstants) CreateRandomConstants();
            status = seedChromosome ? LoadSeedChromosome(seedChromosome, seedConstants) : StatusInvalidChromosome;
            if (status != StatusOk) {
                FreePopulation();
                return status;
            }
            status = EvolveGenerations(evolUpdateScreen, 0, stopConditionValue, stopCondition, true, history);
            evolved = true;
        } else {
            // This evaluates, records and breeds from generation 0 itself, so the evolution below
            // continues at 1, whereas the seeded branch starts at 0.
            status = CreateInitialPopulation(initUpdateScreen, tries, history);
            if (status != StatusOk) {
                FreePopulation();
                return status;
            }
            // Under condition 0 a stop value such as 0.5 truncates to 0, so the initial population
            // is already the last generation. The flag evolved then stays false and *recordCount
            // is left as the caller set it.
            if (!(stopCondition == 0 && std::trunc(stopConditionValue) == 0.0)) {
                status = EvolveGenerations(evolUpdateScreen, 1, stopConditionValue, stopCondition, false, history);
                evolved = true;
            }
        }
    }
    // A stopped script ends the run: nothing more is evaluated or tested.
    if (status == StatusScriptStopped) {
        FreePopulation();
        return status;
    }
    if (evolved && recordCount) *recordCount = static_cast<int32_t>(history.size());

    // Any non-zero testFlag asks for the testing pass (callers pass 1 or -1
    // for true).
    const bool testing = testFlag != 0 && s.problemCategory != kCategoryTimeSeries;
    bool historyWritten = true;
    // With a testing pass the write waits, because the last record still has to receive the
    // testing values.
    if (!testing) historyWritten = WriteHistoryFile(historyPath, history);

    if (beforeResults) beforeResults();
    // Copied while the population and its bestIndex still exist: FreePopulation follows, and
    // TestingPass resets both for its own load.
    std::vector<int32_t> best(population.chromosome(s.bestIndex), population.chromosome(s.bestIndex) + population.L);
    std::vector<double> bestConstants;
    if constexpr (kRandomConstants)
        bestConstants.assign(population.constantsOf(s.bestIndex),
                             population.constantsOf(s.bestIndex) + population.constantsPerChromosome());
    FreePopulation();

    if (testing) {
        if (initTest) initTest();
        status = TestingPass(testUpdateScreen, runPath, best, bestConstants);
        // Replaced before both readers of maxFitness below, the testEnd callback and the last
        // history record.
        if (s.fitnessId == 13) s.maxFitness = s.cffTestMaxFitness;
        double testingFitness = kFailed, testingAccuracy = kFailed, testingRSquare = kFailed;
        if (status == StatusOk) {
            testingFitness = population.fitnesses[0];
            testingAccuracy = s.accuracy;
            testingRSquare = s.rSquare;
            // The second value depends on the problem: accuracy for classification, R-square
            // otherwise. Both now describe the testing set, since TestingPass has recomputed the
            // run state.
            CallTestEnd(testEnd, testingFitness, isClassification(s.problemCategory) ? s.accuracy : s.rSquare,
                        s.maxFitness);
        } else {
            // A pass that did not complete has no meaningful values.
            CallTestEnd(testEnd, kFailed, kFailed, s.maxFitness);
        }
        // Only the newest record gets testing values, as it holds the model that was tested;
        // earlier ones keep their zeros. A failed pass stores kFailed here, and the file is still
        // written.
        if (!history.empty()) {
            HistoryRecord& last = history.back();
            last.testingFitness = testingFitness;
            last.testingAccuracy = testingAccuracy;
            last.testingRSquare = testingRSquare;
            last.testingFitnessMax = s.maxFitness;
            historyWritten = WriteHistoryFile(historyPath, history);
        }
        FreePopulation();
    }
    // The caller reads its models from the history file: a file that could
    // not be written is a failure whatever else happened.
    if (!historyWritten) return StatusHistoryWrite;
    return status;
}

}  // namespace tal3ff
