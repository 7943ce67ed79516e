// The plain add compiled for this machine (Yardstick.cpp): seconds for
// `reps` passes of a[i] = b[i] + c[i] over n elements, and in `cpuSeconds`
// the calling thread's CPU time for them.
#pragma once

double YardstickAdd(double* a, const double* b, const double* c, int n, long reps, double* cpuSeconds);
double YardstickAdd512(double* a, const double* b, const double* c, int n, long reps, double* cpuSeconds);
