// The run driver: one evolution from the run file to the run history file.
#pragma once

#include "History.h"

#include "TAL3FFTypes.h"

#include <cstdint>
#include <vector>

namespace tal3ff {

// Loads the training run: settings, sizes, data, terminals, seeds the random
// numbers and allocates the population.
int32_t InitRun(const char* runPath);

// True when the stop condition holds after `generation`.
bool StopConditionHolds(int32_t stopCondition, double stopConditionValue, int32_t generation);

// Tests the best model on the testing set; 0, 2 (stopped), 3 (a record is
// undefined) or a loading status.
// With random constants `bestConstants` are the best model's (G * N).
int32_t TestingPass(TestUpdateScreenProc testUpdateScreen, const char* runPath, const std::vector<int32_t>& best,
                    const std::vector<double>& bestConstants = {});

// With random constants: whether the run's constants can be evolved (at
// least one constant per gene; whole-number bounds not the wrong way round).
bool ConstantSettingsEvolvable();

// seedConstants: with random constants, those of the seed chromosome.
int32_t EvolveMain(InitUpdateScreenProc initUpdateScreen, EvolUpdateScreenProc evolUpdateScreen,
                   BeforeResultsProc beforeResults, InitTestProc initTest, TestUpdateScreenProc testUpdateScreen,
                   TestEndProc testEnd, double stopConditionValue, int32_t stopCondition, int32_t tries,
                   int16_t seedFlag, int16_t testFlag, const char* runPath, const char* historyPath,
                   const int32_t* seedChromosome, int32_t* recordCount, const double* seedConstants = nullptr);

}  // namespace tal3ff
