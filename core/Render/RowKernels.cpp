// RowKernels: the plain versions, one pixel or value at a time, and the choice of table.
#include "Render/RowKernels.h"

#include <algorithm>
#include <atomic>

#include "Render/SRGB.h"

namespace zoetra {

namespace {

// Holds the scalar row loops that define the reference results, and the process-wide choice of
// which table the kernels use. Pixels pass through encodeEach() to unpremultiplied encoded colour,
// where mapEach() can change them, and return through decodeEach(). The other loops do weighted
// sums and the normal blend directly on the floats they are given. active() reads the chosen table
// on each call, falling back to best() while use() has set none.
float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

void encodeEach(const float* rgba, float* encoded, int count) {
  const srgb::Codec& codec = srgb::Codec::get();
  for (int i = 0; i < count; ++i, rgba += 4, encoded += 4) {
    const float alpha = std::min(rgba[3], 1.0f);
    // Written as a negation so that a NaN alpha also lands here and gives a zero pixel. It also
    // guards the division below.
    if (!(alpha > 0.0f)) {
      encoded[0] = encoded[1] = encoded[2] = encoded[3] = 0.0f;
      continue;
    }
    // Premultiplied 0.2 at alpha 0.5 is divided back to 0.4 before encoding; an opaque pixel skips
    // the division.
    const float inverse = alpha == 1.0f ? 1.0f : 1.0f / alpha;
    for (int c = 0; c < 3; ++c) encoded[c] = codec.encodeUnit(rgba[c] * inverse);
    encoded[3] = alpha;
  }
}

void decodeEach(const float* encoded, float* rgba, int count) {
  const srgb::Codec& codec = srgb::Codec::get();
  for (int i = 0; i < count; ++i, rgba += 4, encoded += 4) {
    const float alpha = clampUnit(encoded[3]);
    for (int c = 0; c < 3; ++c) rgba[c] = codec.decodeUnit(encoded[c]) * alpha;
    rgba[3] = alpha;
  }
}

void addScaledEach(float* out, const float* in, float weight, int count) {
  for (int i = 0; i < count; ++i) out[i] += weight * in[i];
}

void sumEach(const float* row, const int* first, const float* weights4, int span, int outputs, float* out) {
  for (int o = 0; o < outputs; ++o, out += 4) {
    const float* texel = row + 4 * static_cast<ptrdiff_t>(first[o]);
    // Each output owns span · 4 weights: with span 4, output 2 starts at float 32.
    const float* weight = weights4 + static_cast<ptrdiff_t>(o) * span * 4;
    float sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < span; ++k)
      for (int c = 0; c < 4; ++c) sum[c] += weight[4 * k + c] * texel[4 * k + c];
    std::copy(sum, sum + 4, out);
  }
}

void blendNormalEach(float* d, const float* s, int count) {
  for (int i = 0; i < count; ++i) {
    // Alpha goes through the same formula as colour: source 0.25 over an opaque destination gives
    // 0.25 + 1 · 0.75 = 1.
    const float keep = 1.0f - s[4 * i + 3];
    for (int c = 0; c < 4; ++c) d[4 * i + c] = s[4 * i + c] + d[4 * i + c] * keep;
  }
}

void mapEach(float* encoded, int count, const float* m) {
  for (int i = 0; i < count; ++i, encoded += 4) {
    // All three channels are read first because the loop overwrites them in place.
    const float r = encoded[0], g = encoded[1], b = encoded[2];
    for (int k = 0; k < 3; ++k)
      encoded[k] = m[4 * k] * r + m[4 * k + 1] * g + m[4 * k + 2] * b + m[4 * k + 3];
  }
}

std::atomic<const RowKernels*> chosen{nullptr};

}  // namespace

const RowKernels& RowKernels::plain() {
  // Filled by position, so the order must follow the struct's fields.
  static const RowKernels table{srgb::loadRow, srgb::storeRow,  encodeEach, decodeEach, addScaledEach,
                                sumEach,       blendNormalEach, nullptr,    mapEach,    false};
  return table;
}

const RowKernels& RowKernels::active() {
  if (const RowKernels* kernels = chosen.load(std::memory_order_acquire)) return *kernels;
  return best();
}

// Only the address is kept, so the table must outlive every kernel call that may read it. The
// release store pairs with the acquire load in active(), so a reader sees the table's contents
// complete.
void RowKernels::use(const RowKernels& kernels) { chosen.store(&kernels, std::memory_order_release); }

}  // namespace zoetra
