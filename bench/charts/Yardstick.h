#pragma once
// The yardstick: three ring buffers fed per generation and drawn as three
// polylines into an image of the plotting area's size, as a chart must at
// the least.

#include <cstdint>

namespace chartsbench {

// Feeds `generations` reports of three values and draws after each; answers
// a checksum of the last picture so that nothing is optimised away.
std::uint64_t yardstick(int generations, int capacity, int width, int height);

// The values of generation g of series s (shared with the chart's loop).
double sample(int s, int g);

}  // namespace chartsbench
