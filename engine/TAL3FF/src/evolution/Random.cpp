/*
 * Fills a buffer of coming random values and seeds it. The inline draws in the header read the
 * buffer in order and call Refill when it holds too few, which continues from the saved state.
 * That state is shared without a lock.
 */
#include "Random.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace tal3ff {

namespace random_ahead {

namespace {

constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;
constexpr size_t kLanes = 8;

// The generator's step taken `steps` times at once: state * multiplier + increment.
struct Jump {
    uint32_t multiplier = 1;
    uint32_t increment = 0;
};

// Two steps give multiplier m * m and increment c * m + c; unsigned wrap-around is the generator's
// own modulus.
constexpr Jump JumpOf(size_t steps) {
    Jump j;
    for (size_t i = 0; i < steps; ++i) {
        j.multiplier *= kMultiplier;
        j.increment = j.increment * kMultiplier + kIncrement;
    }
    return j;
}

constexpr Jump kLaneJump = JumpOf(kLanes);
// A refill keeps at most 7 values, so a row always fits. With no row the state below would still
// move eight steps, skipping values.
static_assert(kAhead >= kMostPeeked + kLanes);

}  // namespace

Ahead ahead;

void Refill() {
    const size_t kept = ahead.filled - ahead.next;
    std::memmove(ahead.values, ahead.values + ahead.next, kept * sizeof ahead.values[0]);
    // Lane j holds the states of the values j, j + 8, j + 16, ... after those kept.
    const size_t rows = (kAhead - kept) / kLanes;
    uint32_t lanes[kLanes];
    uint32_t x = ahead.state;
    for (size_t j = 0; j < kLanes; ++j) lanes[j] = x = x * kMultiplier + kIncrement;
    uint16_t* out = ahead.values + kept;
    for (size_t r = 0; r < rows; ++r, out += kLanes) {
        for (size_t j = 0; j < kLanes; ++j) out[j] = static_cast<uint16_t>((lanes[j] >> 16) & 0x7FFFu);
        // Stops before the last jump, so the last lane holds the state of the last value stored.
        if (r + 1 == rows) break;
        for (size_t j = 0; j < kLanes; ++j) lanes[j] = lanes[j] * kLaneJump.multiplier + kLaneJump.increment;
    }
    ahead.state = lanes[kLanes - 1];
    ahead.next = 0;
    ahead.filled = kept + rows * kLanes;
}

}  // namespace random_ahead

void SeedRandom(uint32_t seed) {
    random_ahead::ahead.state = seed;
    // Drops values computed from the former seed.
    random_ahead::ahead.next = random_ahead::ahead.filled = 0;
}

uint32_t RunSeed() {
    if (const char* text = std::getenv("QUILLMAR_ENGINE_SEED")) {
        std::string s(text);
        uint32_t seed = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), seed);
        // Text such as "12x", "-1" or a number above 32 bits falls through to the clock.
        if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) return seed;
    }
    return static_cast<uint32_t>(std::clock());
}

}  // namespace tal3ff
