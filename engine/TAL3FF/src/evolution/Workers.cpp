#include "Workers.h"

#include "UsableCores.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tal3ff {

namespace {

constexpr int32_t kSpins = 2000;                  // the caller's wait: some tens of microseconds
constexpr std::chrono::milliseconds kAwake{200};  // a worker's wait before it sleeps

void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

}  // namespace

void PauseWaiting() { Pause(); }

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::start(int32_t count, void (*job)(void*, int32_t), void* context) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A thread the system refuses leaves the round to the threads there are.
        try {
            while (static_cast<int32_t>(threads_.size()) < count - 1) {
                const int32_t index = static_cast<int32_t>(threads_.size()) + 1;
                threads_.emplace_back([this, index] { loop(index); });
            }
        } catch (const std::system_error&) {
            count = static_cast<int32_t>(threads_.size()) + 1;
        }
    }
    // With more threads than usable cores a waiting thread would hold a
    // core another one needs: it then waits awake only briefly.
    const bool fits = count <= UsableCores();
    if (fits_.load(std::memory_order_relaxed) != fits) fits_.store(fits, std::memory_order_relaxed);
    job_ = job;
    context_ = context;
    active_.store(count, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    const uint64_t round = (gate_.load(std::memory_order_relaxed) >> 32) + 1;
    gate_.store(round << 32);  // opens the round (and publishes the job)
    if (sleepers_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_all();
    }
}

void Workers::finish() {
    const uint64_t closed = gate_.fetch_or(kClosed);
    const int32_t joined = static_cast<int32_t>(closed & kJoined);
    // The threads that joined finish about when this one does: a short spin
    // saves most rounds the sleep and wake-up.
    for (int32_t spin = 0; spin < kSpins && done_.load(std::memory_order_acquire) != joined; ++spin) Pause();
    if (done_.load(std::memory_order_acquire) == joined) return;
    std::unique_lock<std::mutex> lock(mutex_);
    callerWaits_.store(true);
    finished_.wait(lock, [&] { return done_.load() == joined; });
    callerWaits_.store(false);
}

void Workers::loop(int32_t index) {
    uint64_t seen = 0;  // the last round this thread looked at
    const auto opened = [&] { return (gate_.load() >> 32) != seen; };
    for (;;) {
        // The rounds of one evaluation follow each other closely: a short
        // spin before sleeping saves most of them the wake-up. While an
        // evolution runs, only the caller's own steps and its progress
        // callback come between generations, and the thread waits awake
        // for a while longer, as parallel runtimes do (giving way to any
        // other thread that wants the core): one woken from its sleep
        // takes long to run again, most of all on virtual machines.
        const auto until = std::chrono::steady_clock::now() + kAwake;
        for (int32_t spin = 1; !opened() && !stop_.load(std::memory_order_relaxed); ++spin) {
            Pause();
            if (spin < kSpins || spin % 256 != 0) continue;
            if (!keepAwake_.load(std::memory_order_relaxed) || !fits_.load(std::memory_order_relaxed) ||
                std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::yield();  // to any other thread that wants the core
        }
        if (!opened() && !stop_.load()) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return stop_.load() || opened(); });
            sleepers_.fetch_sub(1);
        }
        if (stop_.load()) return;
        // Joins the newest round unless the caller has closed it already.
        uint64_t gate = gate_.load(std::memory_order_acquire);
        seen = gate >> 32;
        bool joined = false;
        while ((gate >> 32) == seen && (gate & kClosed) == 0) {
            if (gate_.compare_exchange_weak(gate, gate + 1, std::memory_order_acq_rel)) {
                joined = true;
                break;
            }
        }
        if (!joined) continue;
        if (index < active_.load(std::memory_order_relaxed)) {
            ClearUpperVectorState();
            job_(context_, index);
        }
        done_.fetch_add(1);
        if (callerWaits_.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_one();
        }
    }
}

void ClearUpperVectorState() {
#if defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) asm volatile("vzeroupper");
#endif
}

Workers& Pool() {
    static Workers workers;
    return workers;
}

EvaluationWorkersAwake::EvaluationWorkersAwake() { Pool().keepAwake(true); }
EvaluationWorkersAwake::~EvaluationWorkersAwake() { Pool().keepAwake(false); }

}  // namespace tal3ff
