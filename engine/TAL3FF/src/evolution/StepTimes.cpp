/*
 * Sums elapsed time in one atomic counter per step. A StepTimer reads the steady clock when built
 * and adds the difference when destroyed; StepSeconds converts the sum. Relaxed order is enough
 * because the counters publish no other data.
 */
#include "StepTimes.h"

#include <atomic>
#include <chrono>

namespace tal3ff {

namespace {

std::atomic<bool> enabled{false};
std::atomic<int64_t> nanoseconds[static_cast<int32_t>(Step::Count)];

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

const char* StepName(Step step) {
    switch (step) {
    case Step::Decode: return "decode";
    case Step::Evaluate: return "evaluate";
    case Step::FastPath: return "fast path";
    case Step::Reference: return "reference";
    case Step::Statistics: return "statistics";
    case Step::Best: return "best";
    case Step::Breed: return "breed";
    case Step::Count: break;
    }
    return "?";
}

void EnableStepTimes(bool on) { enabled.store(on, std::memory_order_relaxed); }

void ResetStepTimes() {
    for (std::atomic<int64_t>& n : nanoseconds) n.store(0, std::memory_order_relaxed);
}

double StepSeconds(Step step) {
    return static_cast<double>(nanoseconds[static_cast<int32_t>(step)].load(std::memory_order_relaxed)) * 1e-9;
}

// The switch is read only here: a timer begun while on still adds its time if switched off
// meanwhile, and one begun while off adds nothing.
StepTimer::StepTimer(Step step) : step_(step), start_(enabled.load(std::memory_order_relaxed) ? Now() : -1) {}

StepTimer::~StepTimer() {
    if (start_ >= 0) nanoseconds[static_cast<int32_t>(step_)].fetch_add(Now() - start_, std::memory_order_relaxed);
}

}  // namespace tal3ff
