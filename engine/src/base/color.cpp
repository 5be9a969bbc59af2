// sRGB <-> Oklab with the published Oklab matrices; the decoding side goes through a 256-entry table.
#include "base/color.h"

#include <array>
#include <cmath>

namespace zt::base {

namespace {

std::array<float, 256> makeDecodeTable() {
  std::array<float, 256> table{};
  for (int v = 0; v < 256; ++v) {
    double c = v / 255.0;
    // The sRGB curve is linear near black and a power function above. It is computed in double and
    // rounded to float once.
    double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    table[v] = static_cast<float>(linear);
  }
  return table;
}

const std::array<float, 256>& decodeTable() {
  // A function-local static is built on first use, and C++ guarantees that concurrent first calls
  // build it only once.
  static const std::array<float, 256> table = makeDecodeTable();
  return table;
}

float encodeChannel(float linear) {
  // Clamping comes before the power function, which gives NaN for a negative base with a
  // fractional exponent.
  float v = linear < 0.0f ? 0.0f : (linear > 1.0f ? 1.0f : linear);
  float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  // Float rounding may leave the result just outside 0 to 1; this clamp keeps the final value
  // within 0 to 255, so the callers' casts to uint8_t are defined. For example, linear 0.5 encodes
  // to about 0.7354, which becomes 188.
  e = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e);
  // Non-negative here, so rounding half up is rounding half away from zero.
  return std::floor(e * 255.0f + 0.5f);
}

}  // namespace

float srgb8ToLinear(uint8_t value) { return decodeTable()[value]; }

// Mixes the linear channels into three cone-like responses, takes their cube roots and mixes those
// into L, a and b. The first matrix's rows each sum to about 1, so white gives L near 1 with a and
// b near 0.
Oklab srgb8ToOklab(uint8_t red, uint8_t green, uint8_t blue) {
  const auto& t = decodeTable();
  float r = t[red];
  float g = t[green];
  float b = t[blue];
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  float l_ = std::cbrt(l);
  float m_ = std::cbrt(m);
  float s_ = std::cbrt(s);
  return Oklab{0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_,
               1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_,
               0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_};
}

// Runs the steps of srgb8ToOklab backwards. Cubing keeps the sign, so colours outside the sRGB
// gamut reach encodeChannel as values below 0 or above 1.
Rgb8 oklabToSrgb8(float L, float a, float b) {
  float l_ = L + 0.3963377774f * a + 0.2158037573f * b;
  float m_ = L - 0.1055613458f * a - 0.0638541728f * b;
  float s_ = L - 0.0894841775f * a - 1.2914855480f * b;
  float l = l_ * l_ * l_;
  float m = m_ * m_ * m_;
  float s = s_ * s_ * s_;
  float r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
  float g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
  float bl = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
  return Rgb8{static_cast<uint8_t>(encodeChannel(r)), static_cast<uint8_t>(encodeChannel(g)),
              static_cast<uint8_t>(encodeChannel(bl))};
}

}  // namespace zt::base
