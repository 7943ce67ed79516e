// Where a generation's time goes: the seconds spent in each step of the
// evolution loop, summed while switched on (the benchmark does). Off, a step
// costs one relaxed load.
#pragma once

#include <cstdint>

namespace tal3ff {

enum class Step : int32_t {
    Decode,      // compiling the chromosomes, copying the columns (a round of the workers)
    Evaluate,    // the evaluation round of the workers
    FastPath,    // the whole fast evaluation (the two rounds above included)
    Reference,   // the reference path's evaluation and fitness
    Statistics,  // the run statistics (the best model's row computed again)
    Best,        // saving the best and its history record
    Breed,       // the genetic operators
    Count
};

const char* StepName(Step step);

void EnableStepTimes(bool on);
void ResetStepTimes();
// Seconds in `step` since the last reset.
double StepSeconds(Step step);

// Adds the time from its construction to its destruction to `step`.
class StepTimer {
public:
    explicit StepTimer(Step step);
    ~StepTimer();
    StepTimer(const StepTimer&) = delete;
    StepTimer& operator=(const StepTimer&) = delete;

private:
    Step step_;
    int64_t start_;  // nanoseconds; -1 when off
};

}  // namespace tal3ff
