// Colour cells: 64 levels per channel, finer in the dark where steps are easiest to see, and the
// 18-bit cell key under which a palette set caches its nearest colour.
#pragma once

#include <array>
#include <cstdint>

namespace zt::dither {

// Levels 0 to 23 are exact values; from 24 on a level spans 5 values; 219 and above is the top.
inline constexpr std::array<uint8_t, 256> kLevel = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v < 24 ? v : (v < 219 ? 24 + (v - 24) / 5 : 63));
  return t;
}();

// The value a cell is searched with: the middle of its span (237 stands for 219 to 255).
inline constexpr std::array<uint8_t, 64> kRepresentative = [] {
  std::array<uint8_t, 64> t{};
  for (int l = 0; l < 64; ++l) t[l] = static_cast<uint8_t>(l < 24 ? l : (l < 63 ? 24 + 5 * (l - 24) + 2 : 237));
  return t;
}();

inline uint32_t cellKey(uint8_t red, uint8_t green, uint8_t blue) {
  return uint32_t(kLevel[red]) << 12 | uint32_t(kLevel[green]) << 6 | kLevel[blue];
}

}  // namespace zt::dither
