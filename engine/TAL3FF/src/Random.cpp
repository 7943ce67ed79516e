#include "Random.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tal3ff {

namespace {
uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) { randomState = seed; }

int32_t NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFFu);
}

int32_t RandomInt(int32_t a, int32_t b) {
    double r = static_cast<double>(NextRandom());
    double v = r * (static_cast<double>(b) - static_cast<double>(a) + 1.0) / 32768.0 + static_cast<double>(a);
    // v lies in [a, b + 1): the conversion truncates it as std::trunc does,
    // without the library call the baseline instruction set needs for that.
    return static_cast<int32_t>(v);
}

double RandomReal(double a, double b) { return a + (b - a) * static_cast<double>(NextRandom()) / 32767.0; }

uint32_t RunSeed() {
    if (const char* text = std::getenv("QUILLMAR_ENGINE_SEED")) {
        std::string s(text);
        uint32_t seed = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), seed);
        if (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) return seed;
    }
    return static_cast<uint32_t>(std::clock());
}

}  // namespace tal3ff
