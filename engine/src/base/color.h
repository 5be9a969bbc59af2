// Colour conversion between 8-bit sRGB and the Oklab perceptual space.
#pragma once

#include <cstdint>

namespace zt::base {

struct Rgb8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

struct Oklab {
  float L = 0;
  float a = 0;
  float b = 0;
};

// Pure functions, safe from any thread. All arithmetic is in 32-bit floats so that every caller
// (palette building, remapping, refinement) sees bit-identical values for the same colour.
Oklab srgb8ToOklab(uint8_t red, uint8_t green, uint8_t blue);
inline Oklab srgb8ToOklab(Rgb8 c) { return srgb8ToOklab(c.r, c.g, c.b); }

// Out-of-gamut values are clamped per channel in linear light, then again after encoding.
Rgb8 oklabToSrgb8(float L, float a, float b);
inline Rgb8 oklabToSrgb8(Oklab c) { return oklabToSrgb8(c.L, c.a, c.b); }

// The sRGB decoding function of an 8-bit channel value, from a table of 256 floats.
float srgb8ToLinear(uint8_t value);

}  // namespace zt::base
