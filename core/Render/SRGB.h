// sRGB transfer curves and the 8-bit boundary: BGRA8 premultiplied pixels to and from linear floats.
#pragma once

#include <cstdint>

namespace zoetra::srgb {

// The tables behind every conversion, built once on first use and read-only afterwards (safe from
// any thread). Kernels take the instance once per row and call the inline members per pixel.
class Codec {
 public:
  static const Codec& get();

  // The exact decode of an 8-bit encoded value to linear light.
  float decode8(uint8_t encoded) const { return decode8_[encoded]; }
  // The 8-bit encoding of linear light, rounded to the nearest step, so that
  // encode8(decode8(v)) == v for every v. Below 0 (and NaN) gives 0, above 1 gives 255.
  uint8_t encode8(float linear) const {
    if (!(linear > 0.0f)) return 0;
    if (linear >= 1.0f) return 255;
    // A bucket holds at most one threshold (see kCoarseSteps): one comparison, no loop.
    const int v = coarse_[static_cast<int>(linear * kCoarseSteps)];
    return static_cast<uint8_t>(v + (linear >= threshold_[v] ? 1 : 0));
  }

  // The continuous curves on [0, 1] (inputs clamped there, NaN counts as 0), within 2e-5 of the
  // exact curves: for blending and other work between the 8-bit boundaries.
  float decodeUnit(float encoded) const { return interpolate(decodeUnit_, encoded); }
  float encodeUnit(float linear) const { return interpolate(encodeUnit_, linear); }

  // One BGRA8 pixel, stored as encode(C)·α, to linear premultiplied R, G, B, A (C·α, α):
  // unpremultiply, decode, premultiply. A colour byte above its alpha counts as the alpha.
  void load(const uint8_t* bgra, float* rgba) const {
    const uint8_t alpha = bgra[3];
    if (alpha == 255) {
      rgba[0] = decode8_[bgra[2]];
      rgba[1] = decode8_[bgra[1]];
      rgba[2] = decode8_[bgra[0]];
      rgba[3] = 1.0f;
    } else if (alpha == 0) {
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
    } else {
      loadTranslucent(bgra, rgba);
    }
  }
  // Linear premultiplied R, G, B, A to one BGRA8 pixel: alpha rounded to 8 bits, colour
  // unpremultiplied (kept within [0, 1]), encoded and premultiplied by that 8-bit alpha, so a colour
  // byte never exceeds its alpha. Opaque pixels are encode8 of the colour; transparent ones are
  // all zero.
  void store(const float* rgba, uint8_t* bgra) const;

  // The 256 values decode8 gives, for row kernels that look up many at once.
  const float* decode8Table() const { return decode8_; }

 private:
  // The continuous curves are sampled every 1/4096 and interpolated: their curvature is small
  // enough that the error stays under 2e-5 (largest near the encode curve's knee), a fiftieth of an
  // 8-bit step.
  static constexpr int kUnitSteps = 4096;
  // The encode's coarse index: 8-bit steps are at least 1/3300 apart in linear light, so from the
  // first step of a 1/4096 bucket at most one threshold lies before the answer.
  static constexpr int kCoarseSteps = 4096;

  Codec();
  void loadTranslucent(const uint8_t* bgra, float* rgba) const;

  static float clampUnit(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }
  static float interpolate(const float* table, float x) {
    const float position = clampUnit(x) * kUnitSteps;
    const int index = static_cast<int>(position);
    const float fraction = position - static_cast<float>(index);
    return table[index] + (table[index + 1] - table[index]) * fraction;
  }

  float decode8_[256];
  // threshold_[v]: the linear value from which the 8-bit encode rounds up to v + 1; the last,
  // above every linear value, keeps 255 where it is.
  float threshold_[256];
  uint8_t coarse_[kCoarseSteps + 1];
  // One spare entry each, so that 1.0 interpolates without a branch.
  float decodeUnit_[kUnitSteps + 2];
  float encodeUnit_[kUnitSteps + 2];
};

// Whole rows of `count` BGRA8 pixels to and from linear premultiplied floats (Codec::load, store).
void loadRow(const uint8_t* bgra, float* rgba, int count);
void storeRow(const float* rgba, uint8_t* bgra, int count);

}  // namespace zoetra::srgb
