// The blue-noise threshold table of the blue-noise dither.
#pragma once

#include <cstdint>

namespace zt::dither {

// Read at row y & 63, column x & 63. Every value 0 to 255 occurs exactly 16 times, and neighbouring
// cells differ strongly, so thresholds vary at high frequencies only (no visible pattern).
extern const uint8_t kBlueNoise[64][64];

}  // namespace zt::dither
