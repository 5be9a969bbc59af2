// Colour cells: per-channel levels and the key under which a palette set caches its nearest colour.
// 71 levels a channel: exact in the dark where steps are easiest to see, five values wide above.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zt::dither {

inline constexpr uint32_t kLevels = 71;
inline constexpr size_t kCellKeys = size_t(kLevels) * kLevels * kLevels;

// Levels 0 to 23 are exact values; from 24 on a level spans 5 values (254 and 255 share the last).
// The span stays 5 up to white: one cell for everything from 219 up would be searched with a single
// light grey, so a white background whose exact colour is in the palette came out as whatever
// palette grey lay nearest that representative.
inline constexpr std::array<uint8_t, 256> kLevel = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(v < 24 ? v : 24 + (v - 24) / 5);
  return t;
}();

// The value a cell is searched with: the middle of its span, and white itself for the top cell.
inline constexpr std::array<uint8_t, kLevels> kRepresentative = [] {
  std::array<uint8_t, kLevels> t{};
  for (int l = 0; l < int(kLevels); ++l) {
    int rep = l < 24 ? l : 24 + 5 * (l - 24) + 2;
    t[l] = static_cast<uint8_t>(rep > 255 ? 255 : rep);
  }
  return t;
}();

// The key of the cell with the given levels: (red x 71 + green) x 71 + blue.
inline constexpr uint32_t keyOfLevels(uint32_t red, uint32_t green, uint32_t blue) {
  return (red * kLevels + green) * kLevels + blue;
}

// Each channel's share of the key per 8-bit value, so a key is three table reads and two adds.
inline constexpr std::array<std::array<uint32_t, 256>, 3> kKeyPart = [] {
  std::array<std::array<uint32_t, 256>, 3> t{};
  for (int v = 0; v < 256; ++v) {
    t[0][v] = keyOfLevels(kLevel[v], 0, 0);
    t[1][v] = keyOfLevels(0, kLevel[v], 0);
    t[2][v] = kLevel[v];
  }
  return t;
}();

inline uint32_t cellKey(uint8_t red, uint8_t green, uint8_t blue) {
  return kKeyPart[0][red] + kKeyPart[1][green] + kKeyPart[2][blue];
}

}  // namespace zt::dither
