// The engine's random numbers: a 15-bit linear congruential generator
// (state = state * 214013 + 2531011, output (state >> 16) & 0x7FFF), one per
// process, drawn from on the caller's thread only.
//
// The values are computed some hundreds ahead, eight steps of the generator
// side by side (each lane jumps eight states at a time), and read in order:
// the sequence is the generator's own, value for value, but a draw no longer
// waits for the one before it (the operators make thousands a generation).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tal3ff {

namespace random_ahead {

constexpr size_t kAhead = 512;
constexpr size_t kMostPeeked = 8;

// Values are 15 bits; kept as 16-bit words and read through a size_t, so
// that the draws' loops, which store 32-bit codes, keep both in registers.
struct Ahead {
    size_t next = 0;    // the first value not drawn yet
    size_t filled = 0;  // values[next, filled) are the next draws
    uint32_t state = 1;  // the state that gave values[filled - 1] (the seed before any)
    uint16_t values[kAhead] = {};
};

extern Ahead ahead;

// Keeps the values not drawn yet and computes more after them.
void Refill();

}  // namespace random_ahead

void SeedRandom(uint32_t seed);

// 0 .. 32767
inline int32_t NextRandom() {
    random_ahead::Ahead& a = random_ahead::ahead;
    if (a.next == a.filled) [[unlikely]]
        random_ahead::Refill();
    return a.values[a.next++];
}

// The next n draws (n <= kMostPeeked) without drawing them: a caller whose
// count of draws depends on their values computes every outcome from the
// values and then draws as many as it used (DrawPeeked), without a branch
// on each value.
inline const uint16_t* PeekRandom(size_t n) {
    random_ahead::Ahead& a = random_ahead::ahead;
    if (a.filled - a.next < n) [[unlikely]]
        random_ahead::Refill();
    return a.values + a.next;
}
inline void DrawPeeked(size_t n) { random_ahead::ahead.next += n; }

// The whole number in [a, b] a value of NextRandom() gives.
inline int32_t IntOfRandom(int32_t value, int32_t a, int32_t b) {
    // With 0 <= a <= b the double expression below is exact up to its
    // truncation: value * (b - a + 1) has at most 46 bits, the division by
    // 2^15 moves its point, and adding a whole number below 2^31 needs at
    // most 47 bits. Its truncation is then a + floor(value * n / 2^15),
    // which whole numbers give directly.
    if (a >= 0 && b >= a) [[likely]]
        return a + static_cast<int32_t>((static_cast<int64_t>(value) * (static_cast<int64_t>(b) - a + 1)) >> 15);
    const double r = static_cast<double>(value);
    const double v = r * (static_cast<double>(b) - static_cast<double>(a) + 1.0) / 32768.0 + static_cast<double>(a);
    // v lies in [a, b + 1): the conversion truncates it as std::trunc does,
    // without the library call the baseline instruction set needs for that.
    return static_cast<int32_t>(v);
}

inline int32_t RandomInt(int32_t a, int32_t b) { return IntOfRandom(NextRandom(), a, b); }

// The least value of NextRandom() whose IntOfRandom(value, 0, n - 1) is at
// least x (32768 when none is), for n >= 1 and x >= 0: whether a draw lands
// at x or above is then one comparison of the value.
inline int32_t FirstRandomReaching(int32_t n, int32_t x) {
    const int64_t first = (static_cast<int64_t>(x) * 32768 + n - 1) / n;
    return static_cast<int32_t>(first < 32768 ? first : 32768);
}

inline double RandomReal(double a, double b) { return a + (b - a) * static_cast<double>(NextRandom()) / 32767.0; }

// The seed of a run: QUILLMAR_ENGINE_SEED when set to a number, else the clock.
uint32_t RunSeed();

}  // namespace tal3ff
