// The evaluation workers: threads that live from their first use to the end
// of the process, parked between rounds. They are the engine's one exception
// to running on its caller's thread alone: they compute, and never call back
// or touch what the caller reads between rounds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tal3ff {

// One pause of a thread waiting for another in a round (the processor's
// spin-wait hint).
void PauseWaiting();

// A round runs job(index) for index 0 .. count-1, with index 0 on the calling
// thread, and returns once every index that started has finished. An index
// whose thread has not come to the round by the time the caller's own part
// is done does not run: a worker the system has not scheduled yet (others'
// programs on the same cores) never holds the round up.
class Workers {
public:
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers();

    // While on, waiting threads stay awake between rounds for a while (see
    // loop()); counted, so that each on needs its off.
    void keepAwake(bool on) { keepAwake_.fetch_add(on ? 1 : -1, std::memory_order_relaxed); }

    // The job must share its work out dynamically (each index takes the
    // next piece until none is left), since fewer indexes than asked may run.
    template <typename Job>
    void run(int32_t count, Job& job) {
        if (count <= 1) {
            job(0);
            return;
        }
        start(count, [](void* context, int32_t index) { (*static_cast<Job*>(context))(index); }, &job);
        job(0);
        finish();
    }

private:
    // Opens a round of up to `count` indexes (fewer when threads cannot be
    // had) with index 0 left to the caller.
    void start(int32_t count, void (*job)(void*, int32_t), void* context);
    // Closes the round to threads that have not joined it and waits for
    // the ones that have.
    void finish();
    void loop(int32_t index);

    // The round's gate: its number in the upper half, then a closed bit and
    // the count of threads that joined it.
    static constexpr uint64_t kClosed = 1ULL << 31;
    static constexpr uint64_t kJoined = kClosed - 1;

    // Waiting threads read the gate's line over and over: it holds nothing
    // else written during a run, and what a round writes lies on lines of
    // its own (the round's job, the finished count), so that opening a
    // round moves a few cache lines between the cores, not one line per
    // field while every waiting thread keeps reading it back.
    static constexpr size_t kLine = 64;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    alignas(kLine) std::atomic<uint64_t> gate_{0};
    std::atomic<bool> stop_{false};
    alignas(kLine) void (*job_)(void*, int32_t) = nullptr;  // the round's job, written before the gate opens
    void* context_ = nullptr;
    std::atomic<int32_t> active_{0};  // indexes of the round
    std::atomic<bool> fits_{true};    // the last round's threads fit the usable cores (written when that changes)
    std::atomic<int32_t> keepAwake_{0};
    alignas(kLine) std::atomic<int32_t> done_{0};  // joined threads that have finished
    alignas(kLine) std::atomic<int32_t> sleepers_{0};  // threads asleep on wake_
    std::atomic<bool> callerWaits_{false};             // the caller asleep on finished_
};

// Clears the upper halves of the vector registers of the calling thread
// (nothing on processors without them). Code elsewhere in the process can
// leave them in use; every SSE instruction and libm call after that pays for
// it, libm calls by more than twenty times. Results do not change. Every
// evaluation step, and every worker before its part of a round, starts so.
void ClearUpperVectorState();

// The process's workers.
Workers& Pool();

// While one of these lives (the generation loop of an evolution), waiting
// evaluation workers stay awake between rounds for up to 200 ms, unless
// there are more of them than usable cores; otherwise they sleep after some
// tens of microseconds. Results do not change.
class EvaluationWorkersAwake {
public:
    EvaluationWorkersAwake();
    ~EvaluationWorkersAwake();
    EvaluationWorkersAwake(const EvaluationWorkersAwake&) = delete;
    EvaluationWorkersAwake& operator=(const EvaluationWorkersAwake&) = delete;
};

}  // namespace tal3ff
