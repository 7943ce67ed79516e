// The yardstick of the engine benchmark: the plain add a[i] = b[i] + c[i],
// compiled for this machine (-O3 -march=native, see CMakeLists.txt; built a
// second time as Yardstick512.cpp with 512-bit vectors preferred). The
// arrays come from the caller, allocated apart.
#include "Yardstick.h"

#include <chrono>

#include <time.h>

#if !defined(YARDSTICK_ADD)
#define YARDSTICK_ADD YardstickAdd
#endif

__attribute__((noinline)) static void AddOnce(double* __restrict a, const double* __restrict b,
                                              const double* __restrict c, int n) {
    for (int i = 0; i < n; ++i) a[i] = b[i] + c[i];
}

static double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double YARDSTICK_ADD(double* a, const double* b, const double* c, int n, long reps, double* cpuSeconds) {
    const double cpu = ThreadCpu();
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < reps; ++r) {
        AddOnce(a, b, c, n);
        asm volatile("" : : "r"(a) : "memory");
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpuSeconds = ThreadCpu() - cpu;
    return wall;
}
