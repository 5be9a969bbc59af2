// sRGB tables: the exact 8-bit decode, the rounding thresholds of the 8-bit encode and the
// interpolated continuous curves.
#include "Render/SRGB.h"

#include <cmath>

namespace zoetra::srgb {

namespace {

// The two curves in double precision, called only by the constructor below, so the cost of pow is
// paid while the tables are filled and not per pixel.
double decodeExact(double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); }
double encodeExact(double l) { return l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055; }

}  // namespace

const Codec& Codec::get() {
  static const Codec instance;
  return instance;
}

Codec::Codec() {
  for (int v = 0; v < 256; ++v) decode8_[v] = static_cast<float>(decodeExact(v / 255.0));
  // The halfway point between steps v and v + 1 lies in encoded space; decoding it lets encode8
  // compare linear values directly. For v = 0 that is 0.5 / 255 / 12.92, about 0.00015.
  for (int v = 0; v < 255; ++v) threshold_[v] = static_cast<float>(decodeExact((v + 0.5) / 255.0));
  // Above anything encode8 looks up, so step 255 is never raised to 256, which would wrap to 0 as
  // a byte.
  threshold_[255] = 2.0f;
  for (int i = 0; i <= kCoarseSteps; ++i) {
    const float linear = static_cast<float>(i) / kCoarseSteps;
    // Counts the thresholds at or below the start of the bucket. Bucket 1 starts at 1/4096, about
    // 0.00024: past the first threshold (0.00015) but short of the second (0.00046), so it holds
    // 1.
    int v = 0;
    while (v < 255 && linear >= threshold_[v]) ++v;
    coarse_[i] = static_cast<uint8_t>(v);
  }
  for (int i = 0; i <= kUnitSteps; ++i) {
    decodeUnit_[i] = static_cast<float>(decodeExact(static_cast<double>(i) / kUnitSteps));
    encodeUnit_[i] = static_cast<float>(encodeExact(static_cast<double>(i) / kUnitSteps));
  }
  // An input of 1.0 gives index 4096 with fraction 0, and interpolate still reads entry 4097.
  decodeUnit_[kUnitSteps + 1] = decodeUnit_[kUnitSteps];
  encodeUnit_[kUnitSteps + 1] = encodeUnit_[kUnitSteps];
}

void Codec::loadTranslucent(const uint8_t* bgra, float* rgba) const {
  const uint8_t alpha = bgra[3];
  const float a = static_cast<float>(alpha);
  const float coverage = a / 255.0f;
  for (int c = 0; c < 3; ++c) {
    const uint8_t stored = bgra[2 - c];
    // load sends only alphas 1 to 254 here, so the division is never by zero. A byte of 64 under
    // alpha 128 gives 0.5; a byte of 200 under 128 is held at 1.
    const float unpremultiplied = stored >= alpha ? 1.0f : static_cast<float>(stored) / a;
    rgba[c] = decodeUnit(unpremultiplied) * coverage;
  }
  rgba[3] = coverage;
}

void Codec::store(const float* rgba, uint8_t* bgra) const {
  const float a = clampUnit(rgba[3]);
  const int alpha = static_cast<int>(a * 255.0f + 0.5f);
  // Testing the rounded alpha also bounds the division below: an alpha that gets past here is at
  // least about 1/510.
  if (alpha == 0) {
    bgra[0] = bgra[1] = bgra[2] = bgra[3] = 0;
    return;
  }
  if (a >= 1.0f) {
    for (int c = 0; c < 3; ++c) bgra[2 - c] = encode8(rgba[c]);
    bgra[3] = 255;
    return;
  }
  const float inverse = 1.0f / a;
  // An alpha just below 1, such as 0.999, rounds to 255. The colour must still be divided by the
  // true alpha, but multiplying by 255 is then plain 8-bit encoding, so encode8's exact thresholds
  // serve.
  if (alpha == 255) {
    for (int c = 0; c < 3; ++c) bgra[2 - c] = encode8(rgba[c] * inverse);
  } else {
    for (int c = 0; c < 3; ++c) {
      const float encoded = encodeUnit(rgba[c] * inverse);
      // The encoded value is at most 1, so adding a half and truncating cannot pass alpha: 1.0
      // under alpha 128 gives 128.5, stored as 128.
      bgra[2 - c] = static_cast<uint8_t>(static_cast<int>(encoded * static_cast<float>(alpha) + 0.5f));
    }
  }
  bgra[3] = static_cast<uint8_t>(alpha);
}

void loadRow(const uint8_t* bgra, float* rgba, int count) {
  const Codec& codec = Codec::get();
  for (int i = 0; i < count; ++i) codec.load(bgra + 4 * i, rgba + 4 * i);
}

void storeRow(const float* rgba, uint8_t* bgra, int count) {
  const Codec& codec = Codec::get();
  // A count of 0 writes nothing, which the vector kernels rely on when they pass the tail of a row
  // that divides evenly into lanes.
  for (int i = 0; i < count; ++i, rgba += 4, bgra += 4) {
    // Opaque pixels, most of a frame, without the call.
    if (rgba[3] >= 1.0f) {
      bgra[0] = codec.encode8(rgba[2]);
      bgra[1] = codec.encode8(rgba[1]);
      bgra[2] = codec.encode8(rgba[0]);
      bgra[3] = 255;
    } else {
      codec.store(rgba, bgra);
    }
  }
}

}  // namespace zoetra::srgb
