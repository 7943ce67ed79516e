// The best of several timed runs of one piece of work, in seconds: what the
// benchmarks report, so a run slowed by the machine's other work does not count.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

namespace benchtime {

inline double best(int repeat, const std::function<void()>& work)
{
    double out = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        out = std::min(out, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return out;
}

// The processor time of the whole process (every thread) so far, in
// seconds: waiting for a core on a busy machine does not add to it.
inline double processorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace benchtime
