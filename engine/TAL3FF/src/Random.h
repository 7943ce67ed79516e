// The engine's random numbers: a 15-bit linear congruential generator
// (state = state * 214013 + 2531011, output (state >> 16) & 0x7FFF), one per
// process, drawn from on the caller's thread only.
#pragma once

#include <cstdint>

namespace tal3ff {

void SeedRandom(uint32_t seed);
int32_t NextRandom();                 // 0 .. 32767
int32_t RandomInt(int32_t a, int32_t b);
double RandomReal(double a, double b);
// The seed of a run: QUILLMAR_ENGINE_SEED when set to a number, else the clock.
uint32_t RunSeed();

}  // namespace tal3ff
