// Filter kernels. Every kind works on c = (r, g, b), the pixel unpremultiplied and sRGB-encoded,
// 0 to 1, with Y = 0.2126 r + 0.7152 g + 0.0722 b; alpha is kept unless the kind says otherwise.
// The amount a is first held within the kind's slider range. Results are held within [0, 1].
//
//   brightness   a ∈ [−1, 1]      c + a
//   contrast     a ∈ [−1, 1]      (c − ½)(1 + a) + ½
//   saturation   a ∈ [−1, 1]      Y + (c − Y)(1 + a)
//   exposure     a ∈ [−3, 3]      encode(decode(c) · 2^a)             (stops, in linear light)
//   gamma        a ∈ [0.2, 3]     c^(1/a)                             (above 1 lifts the mid-tones)
//   hue          a ∈ [−180, 180]  the chroma (I, Q) of YIQ turned by a degrees, Y kept
//   vibrance     a ∈ [−1, 1]      Y + (c − Y)(1 + a(1 − S)), S = max(c) − min(c)
//   temperature  a ∈ [−1, 1]      r(1 + a/4), b(1 − a/4)              (warmer above 0)
//   tint         a ∈ [−1, 1]      g(1 − a/4)                          (magenta above 0, green below)
//   looks 9–17   a ∈ [0, 1]       c + (T(c) − c)·a, T the kind's 33³ table, trilinear
//   vignette     a ∈ [0, 1]       c(1 − a·smoothstep(R/2, 5R/4, d)), R = params[0] ∈ [0.2, 1.5]
//                                 (0.75 when not above 0), d = distance from the centre over half
//                                 the diagonal
//   pixelate     a ∈ [2, 64]      each a × a cell (from the top-left) takes its mean colour
//   posterize    a ∈ [2, 16]      n = ⌊a⌋ levels: round(c(n − 1)) / (n − 1)
//   halftone     a ∈ [3, 30]      a × a cells; a disc of the cell centre's colour whose area is
//                                 1 − Y of that colour, on white
//   dot screen   a ∈ [3, 30]      a 45° grid of a-pixel cells; black discs of area 1 − Y (the
//                                 pixel's own) on white
//   invert                        1 − c
//   false colour                  color + (color2 − color)·Y
//   comic        a ∈ [0, 1]       posterised to 5 levels, darkened by a·smoothstep(0.15, 0.4, E),
//                                 E the Sobel gradient of Y
//   chroma key   a ∈ [0, 1]       d = distance of (Cb, Cr) (BT.601) from the key colour's; alpha ×
//                                 0 within the tolerance a, × smoothstep(a, a + s, d) beyond it,
//                                 s = params[0] ∈ [0, 1]; spill p = params[1] ∈ [0, 1] removes p of
//                                 the chroma along the key's chroma direction
#include "Render/FilterKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Engine/SnapshotFilters.h"
#include "Render/RowBandPool.h"
#include "Render/RowKernels.h"
#include "Render/SRGB.h"
#include "Render/UnitMath.h"

namespace zoetra {

namespace {

using snapshot::FilterKind;

float luma(const float* c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

bool sameSheet(const Texture& a, const Texture& b) {
  return !a.isNull() && !b.isNull() && a.format() == PixelFormat::rgbaFloat &&
         b.format() == PixelFormat::rgbaFloat && a.width() == b.width() && a.height() == b.height();
}

void copySheet(const Texture& image, const Texture& out, RowBandPool* pool) {
  if (!sameSheet(image, out) || image.sharesPixelsWith(out)) return;
  RowBandPool::run(pool, image.height(), [&](int first, int end) {
    for (int y = first; y < end; ++y)
      std::memcpy(out.mutableFloatRow(y), image.floatRow(y),
                  sizeof(float) * 4 * static_cast<size_t>(image.width()));
  });
}

// Runs rows(encoded, width, y) over every row of `image` as encodeUnpremultiplied leaves it, and
// writes the rows back decoded: the fused passes' frame.
template <class Rows>
void encodedRows(const RowKernels& kernels, const Texture& image, const Texture& out, RowBandPool* pool,
                 Rows rows) {
  RowBandPool::run(pool, image.height(), [&](int first, int end) {
    const int width = image.width();
    std::vector<float> encoded(4 * static_cast<size_t>(width));
    for (int y = first; y < end; ++y) {
      kernels.encodeUnpremultiplied(image.floatRow(y), encoded.data(), width);
      rows(encoded.data(), width, y);
      kernels.decodePremultiplied(encoded.data(), out.mutableFloatRow(y), width);
    }
  });
}

// Runs f(c, x, y, alpha) over every pixel with alpha above 0, c unpremultiplied and encoded; f
// writes c back (and may change alpha). Transparent pixels stay transparent.
template <class F>
void pointPass(const Texture& image, const Texture& out, RowBandPool* pool, F f) {
  const RowKernels& kernels = RowKernels::active();
  if (kernels.fused) {
    return encodedRows(kernels, image, out, pool, [&](float* c, int width, int y) {
      for (int x = 0; x < width; ++x, c += 4) {
        if (c[3] > 0.0f) f(c, x, y, c[3]);
      }
    });
  }
  const srgb::Codec& codec = srgb::Codec::get();
  RowBandPool::run(pool, image.height(), [&](int first, int end) {
    const int width = image.width();
    for (int y = first; y < end; ++y) {
      const float* in = image.floatRow(y);
      float* o = out.mutableFloatRow(y);
      for (int x = 0; x < width; ++x, in += 4, o += 4) {
        float alpha = std::min(in[3], 1.0f);
        if (!(alpha > 0.0f)) {
          o[0] = o[1] = o[2] = o[3] = 0.0f;
          continue;
        }
        const float inverse = alpha == 1.0f ? 1.0f : 1.0f / alpha;
        float c[3] = {codec.encodeUnit(in[0] * inverse), codec.encodeUnit(in[1] * inverse),
                      codec.encodeUnit(in[2] * inverse)};
        f(c, x, y, alpha);
        alpha = clamp01(alpha);
        for (int k = 0; k < 3; ++k) o[k] = codec.decodeUnit(clamp01(c[k])) * alpha;
        o[3] = alpha;
      }
    }
  });
}

// The look table as floats, ready for trilinear reads; empty when `table` is not a look table.
std::vector<float> lookTable(const Texture& table) {
  std::vector<float> values;
  if (table.isNull() || table.format() != PixelFormat::rgba8Raw || table.width() != lookTableWidth ||
      table.height() != lookTableSide)
    return values;
  values.resize(static_cast<size_t>(lookTableWidth) * lookTableSide * 3);
  float* v = values.data();
  for (int g = 0; g < lookTableSide; ++g) {
    const uint8_t* row = table.row(g);
    for (int x = 0; x < lookTableWidth; ++x)
      for (int k = 0; k < 3; ++k) *v++ = static_cast<float>(row[4 * x + k]) / 255.0f;
  }
  return values;
}

// Table entry (r, g, b): row g, column b·33 + r.
void sampleLookTable(const std::vector<float>& t, const float* c, float* out) {
  constexpr int n = lookTableSide - 1;
  float f[3];
  int i0[3], i1[3];
  for (int k = 0; k < 3; ++k) {
    const float p = clamp01(c[k]) * n;
    i0[k] = std::min(static_cast<int>(p), n - 1);
    i1[k] = i0[k] + 1;
    f[k] = p - static_cast<float>(i0[k]);
  }
  auto at = [&](int r, int g, int b) {
    return t.data() + (static_cast<size_t>(g) * lookTableWidth + b * lookTableSide + r) * 3;
  };
  for (int k = 0; k < 3; ++k) {
    const float c000 = at(i0[0], i0[1], i0[2])[k], c100 = at(i1[0], i0[1], i0[2])[k];
    const float c010 = at(i0[0], i1[1], i0[2])[k], c110 = at(i1[0], i1[1], i0[2])[k];
    const float c001 = at(i0[0], i0[1], i1[2])[k], c101 = at(i1[0], i0[1], i1[2])[k];
    const float c011 = at(i0[0], i1[1], i1[2])[k], c111 = at(i1[0], i1[1], i1[2])[k];
    const float c00 = c000 + (c100 - c000) * f[0], c10 = c010 + (c110 - c010) * f[0];
    const float c01 = c001 + (c101 - c001) * f[0], c11 = c011 + (c111 - c011) * f[0];
    const float c0 = c00 + (c10 - c00) * f[1], c1 = c01 + (c11 - c01) * f[1];
    out[k] = c0 + (c1 - c0) * f[2];
  }
}

void toYCbCr(const float* c, float& y, float& cb, float& cr) {
  y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
  cb = -0.168736f * c[0] - 0.331264f * c[1] + 0.5f * c[2];
  cr = 0.5f * c[0] - 0.418688f * c[1] - 0.081312f * c[2];
}

void fromYCbCr(float y, float cb, float cr, float* c) {
  c[0] = y + 1.402f * cr;
  c[1] = y - 0.344136f * cb - 0.714136f * cr;
  c[2] = y + 1.772f * cb;
}

// The unpremultiplied encoded colour of one sheet pixel (black when transparent) and its alpha.
float encodedAt(const Texture& image, int x, int y, float* c) {
  const float* p = image.floatRow(y) + 4 * x;
  const float alpha = std::min(p[3], 1.0f);
  if (!(alpha > 0.0f)) {
    c[0] = c[1] = c[2] = 0.0f;
    return 0.0f;
  }
  const srgb::Codec& codec = srgb::Codec::get();
  for (int k = 0; k < 3; ++k) c[k] = codec.encodeUnit(p[k] / alpha);
  return alpha;
}

void pixelate(const Texture& image, const Texture& out, int size, RowBandPool* pool) {
  const int width = image.width(), height = image.height();
  const int cellRows = (height + size - 1) / size;
  RowBandPool::run(pool, cellRows, [&](int first, int end) {
    for (int cy = first; cy < end; ++cy) {
      const int y0 = cy * size, y1 = std::min(height, y0 + size);
      for (int x0 = 0; x0 < width; x0 += size) {
        const int x1 = std::min(width, x0 + size);
        double sum[4] = {0, 0, 0, 0};
        for (int y = y0; y < y1; ++y) {
          const float* p = image.floatRow(y);
          for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 4; ++k) sum[k] += p[4 * x + k];
        }
        const double n = static_cast<double>((y1 - y0) * (x1 - x0));
        float mean[4];
        for (int k = 0; k < 4; ++k) mean[k] = static_cast<float>(sum[k] / n);
        for (int y = y0; y < y1; ++y) {
          float* o = out.mutableFloatRow(y);
          for (int x = x0; x < x1; ++x) std::memcpy(o + 4 * x, mean, sizeof mean);
        }
      }
    }
  });
}

// Coverage of a disc of radius `radius` at a pixel `distance` from its centre, with a one-pixel
// antialiased rim.
float disc(float distance, float radius) { return clamp01(radius - distance + 0.5f); }

void halftone(const Texture& image, const Texture& out, float size, RowBandPool* pool) {
  const int cell = static_cast<int>(std::lround(size));
  pointPass(image, out, pool, [&](float* c, int x, int y, float&) {
    const int cx = x / cell * cell + cell / 2, cy = y / cell * cell + cell / 2;
    float centre[3];
    encodedAt(image, std::min(cx, image.width() - 1), std::min(cy, image.height() - 1), centre);
    const float radius = static_cast<float>(cell) * std::sqrt((1.0f - clamp01(luma(centre))) / 3.14159265f);
    const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
    const float ink = disc(std::sqrt(dx * dx + dy * dy), radius);
    for (int k = 0; k < 3; ++k) c[k] = 1.0f + (centre[k] - 1.0f) * ink;
  });
}

void dotScreen(const Texture& image, const Texture& out, float size, RowBandPool* pool) {
  const float cell = std::round(size);
  const float s = 0.70710678f;
  pointPass(image, out, pool, [&](float* c, int x, int y, float&) {
    // The pixel centre in the grid's turned frame, then its offset from the nearest cell centre.
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float u = (px + py) * s, v = (py - px) * s;
    const float du = u - (std::floor(u / cell) + 0.5f) * cell, dv = v - (std::floor(v / cell) + 0.5f) * cell;
    const float radius = cell * std::sqrt((1.0f - clamp01(luma(c))) / 3.14159265f);
    const float paper = 1.0f - disc(std::sqrt(du * du + dv * dv), radius);
    c[0] = c[1] = c[2] = paper;
  });
}

void comic(const Texture& image, const Texture& out, float amount, RowBandPool* pool) {
  const int width = image.width(), height = image.height();
  const std::unique_ptr<float[]> lumaPlane(new (std::nothrow) float[static_cast<size_t>(width) * height]);
  if (!lumaPlane) return copySheet(image, out, pool);
  RowBandPool::run(pool, height, [&](int first, int end) {
    for (int y = first; y < end; ++y)
      for (int x = 0; x < width; ++x) {
        float c[3];
        encodedAt(image, x, y, c);
        lumaPlane[static_cast<size_t>(y) * width + x] = luma(c);
      }
  });
  auto at = [&](int x, int y) {
    return lumaPlane[static_cast<size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
  };
  pointPass(image, out, pool, [&](float* c, int x, int y, float&) {
    const float gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                     2 * at(x - 1, y) - at(x - 1, y + 1);
    const float gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) -
                     2 * at(x, y - 1) - at(x + 1, y - 1);
    const float ink = 1.0f - amount * smoothstep(0.15f, 0.4f, std::sqrt(gx * gx + gy * gy));
    for (int k = 0; k < 3; ++k) c[k] = std::round(clamp01(c[k]) * 4.0f) / 4.0f * ink;
  });
}

void chromaKey(const FilterBlock& block, const Texture& image, const Texture& out, float tolerance,
               RowBandPool* pool) {
  const float softness = std::clamp(block.params[0], 0.0f, 1.0f);
  const float spill = std::clamp(block.params[1], 0.0f, 1.0f);
  float keyY, keyCb, keyCr;
  toYCbCr(block.color, keyY, keyCb, keyCr);
  const float keyLength = std::sqrt(keyCb * keyCb + keyCr * keyCr);
  // A grey key has no chroma direction to suppress.
  const bool suppress = spill > 0.0f && keyLength > 1e-3f;
  const float dirCb = suppress ? keyCb / keyLength : 0.0f, dirCr = suppress ? keyCr / keyLength : 0.0f;
  pointPass(image, out, pool, [&](float* c, int, int, float& alpha) {
    float y, cb, cr;
    toYCbCr(c, y, cb, cr);
    const float d = std::hypot(cb - keyCb, cr - keyCr);
    alpha *= d <= tolerance ? 0.0f : smoothstep(tolerance, tolerance + softness, d);
    if (!suppress) return;
    const float along = cb * dirCb + cr * dirCr;
    if (along <= 0.0f) return;
    fromYCbCr(y, cb - spill * along * dirCb, cr - spill * along * dirCr, c);
  });
}

// The kinds whose change of colour is affine, as the matrix of RowKernels::mapColours; none for
// the others. The same formulas as the per-pixel passes below.
std::optional<std::array<float, 12>> affineMap(FilterKind kind, float a) {
  const float y[3] = {0.2126f, 0.7152f, 0.0722f};
  switch (kind) {
    case FilterKind::brightness:
      return std::array<float, 12>{1, 0, 0, a, 0, 1, 0, a, 0, 0, 1, a};
    case FilterKind::contrast: {
      const float gain = 1.0f + a, shift = 0.5f - 0.5f * gain;
      return std::array<float, 12>{gain, 0, 0, shift, 0, gain, 0, shift, 0, 0, gain, shift};
    }
    case FilterKind::saturation: {
      // Y + (c − Y)(1 + a) = (1 + a)·c − a·Y.
      std::array<float, 12> m{};
      for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j)
          m[static_cast<size_t>(4 * k + j)] = -a * y[j] + (j == k ? 1.0f + a : 0.0f);
      }
      return m;
    }
    case FilterKind::temperature:
      return std::array<float, 12>{1.0f + a * 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f - a * 0.25f, 0};
    case FilterKind::tint:
      return std::array<float, 12>{1, 0, 0, 0, 0, 1.0f - a * 0.25f, 0, 0, 0, 0, 1, 0};
    case FilterKind::invert:
      return std::array<float, 12>{-1, 0, 0, 1, 0, -1, 0, 1, 0, 0, -1, 1};
    default:
      return std::nullopt;
  }
}

// Holds the amount within the kind's slider range.
float heldAmount(FilterKind kind, float a) {
  switch (kind) {
    case FilterKind::exposure:
      return std::clamp(a, -3.0f, 3.0f);
    case FilterKind::gamma:
      return std::clamp(a, 0.2f, 3.0f);
    case FilterKind::hue:
      return std::clamp(a, -180.0f, 180.0f);
    case FilterKind::pixelate:
      return std::clamp(a, 2.0f, 64.0f);
    case FilterKind::posterize:
      return std::clamp(a, 2.0f, 16.0f);
    case FilterKind::halftone:
    case FilterKind::dotScreen:
      return std::clamp(a, 3.0f, 30.0f);
    case FilterKind::brightness:
    case FilterKind::contrast:
    case FilterKind::saturation:
    case FilterKind::vibrance:
    case FilterKind::temperature:
    case FilterKind::tint:
      return std::clamp(a, -1.0f, 1.0f);
    default:
      return std::clamp(a, 0.0f, 1.0f);
  }
}

}  // namespace

void filterPass(const FilterBlock& block, const Texture& image, const Texture& table, const Texture& out,
                RowBandPool* pool) {
  if (!sameSheet(image, out) || image.sharesPixelsWith(out)) return copySheet(image, out, pool);
  if (block.kind < 0 || block.kind >= static_cast<int32_t>(snapshot::caseCount<FilterKind>()))
    return copySheet(image, out, pool);
  const auto kind = static_cast<FilterKind>(block.kind);
  const float a = heldAmount(kind, block.amount);
  const RowKernels& kernels = RowKernels::active();
  if (const std::optional<std::array<float, 12>> map = affineMap(kind, a); map && kernels.fused) {
    return encodedRows(kernels, image, out, pool,
                       [&](float* c, int width, int) { kernels.mapColours(c, width, map->data()); });
  }
  const srgb::Codec& codec = srgb::Codec::get();
  switch (kind) {
    case FilterKind::brightness:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] += a;
      });
    case FilterKind::contrast:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] = (c[k] - 0.5f) * (1.0f + a) + 0.5f;
      });
    case FilterKind::saturation:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) {
        const float y = luma(c);
        for (int k = 0; k < 3; ++k) c[k] = y + (c[k] - y) * (1.0f + a);
      });
    case FilterKind::exposure: {
      const float gain = std::exp2(a);
      return pointPass(image, out, pool, [gain, &codec](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] = codec.encodeUnit(codec.decodeUnit(c[k]) * gain);
      });
    }
    case FilterKind::gamma: {
      const float power = 1.0f / a;
      return pointPass(image, out, pool, [power](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] = std::pow(clamp01(c[k]), power);
      });
    }
    case FilterKind::hue: {
      const float cs = std::cos(a * 3.14159265f / 180.0f), sn = std::sin(a * 3.14159265f / 180.0f);
      return pointPass(image, out, pool, [cs, sn](float* c, int, int, float&) {
        const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        const float i = 0.595716f * c[0] - 0.274453f * c[1] - 0.321263f * c[2];
        const float q = 0.211456f * c[0] - 0.522591f * c[1] + 0.311135f * c[2];
        const float i2 = i * cs - q * sn, q2 = i * sn + q * cs;
        c[0] = y + 0.9563f * i2 + 0.6210f * q2;
        c[1] = y - 0.2721f * i2 - 0.6474f * q2;
        c[2] = y - 1.1070f * i2 + 1.7046f * q2;
      });
    }
    case FilterKind::vibrance:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) {
        const float y = luma(c);
        const float s = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
        const float gain = 1.0f + a * (1.0f - s);
        for (int k = 0; k < 3; ++k) c[k] = y + (c[k] - y) * gain;
      });
    case FilterKind::temperature:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) {
        c[0] *= 1.0f + a * 0.25f;
        c[2] *= 1.0f - a * 0.25f;
      });
    case FilterKind::tint:
      return pointPass(image, out, pool, [a](float* c, int, int, float&) { c[1] *= 1.0f - a * 0.25f; });
    case FilterKind::sepia:
    case FilterKind::mono:
    case FilterKind::noir:
    case FilterKind::chrome:
    case FilterKind::fade:
    case FilterKind::instant:
    case FilterKind::process:
    case FilterKind::tonal:
    case FilterKind::transfer: {
      const std::vector<float> t = lookTable(table);
      if (t.empty()) return copySheet(image, out, pool);
      return pointPass(image, out, pool, [a, &t](float* c, int, int, float&) {
        float looked[3];
        sampleLookTable(t, c, looked);
        for (int k = 0; k < 3; ++k) c[k] += (looked[k] - c[k]) * a;
      });
    }
    case FilterKind::vignette: {
      const float radius = block.params[0] > 0.0f ? std::clamp(block.params[0], 0.2f, 1.5f) : 0.75f;
      const float cx = static_cast<float>(image.width()) * 0.5f,
                  cy = static_cast<float>(image.height()) * 0.5f;
      const float halfDiagonal = std::max(std::hypot(cx, cy), 0.5f);
      return pointPass(image, out, pool, [=](float* c, int x, int y, float&) {
        const float d =
            std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy) / halfDiagonal;
        const float shade = 1.0f - a * smoothstep(0.5f * radius, 1.25f * radius, d);
        for (int k = 0; k < 3; ++k) c[k] *= shade;
      });
    }
    case FilterKind::pixelate:
      return pixelate(image, out, static_cast<int>(std::lround(a)), pool);
    case FilterKind::posterize: {
      const float steps = std::floor(a) - 1.0f;
      return pointPass(image, out, pool, [steps](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] = std::round(clamp01(c[k]) * steps) / steps;
      });
    }
    case FilterKind::halftone:
      return halftone(image, out, a, pool);
    case FilterKind::dotScreen:
      return dotScreen(image, out, a, pool);
    case FilterKind::invert:
      return pointPass(image, out, pool, [](float* c, int, int, float&) {
        for (int k = 0; k < 3; ++k) c[k] = 1.0f - c[k];
      });
    case FilterKind::falseColor:
      return pointPass(image, out, pool, [&block](float* c, int, int, float&) {
        const float y = clamp01(luma(c));
        for (int k = 0; k < 3; ++k) c[k] = block.color[k] + (block.color2[k] - block.color[k]) * y;
      });
    case FilterKind::comic:
      return comic(image, out, a, pool);
    case FilterKind::chromaKey:
      return chromaKey(block, image, out, a, pool);
    case FilterKind::blur:
    case FilterKind::sharpen:
      break;
  }
  copySheet(image, out, pool);
}

void sharpenPass(const FilterBlock& block, const Texture& image, const Texture& blurred, const Texture& out,
                 RowBandPool* pool) {
  if (!sameSheet(image, out) || image.sharesPixelsWith(out)) return copySheet(image, out, pool);
  if (!sameSheet(image, blurred)) return copySheet(image, out, pool);
  const float a = std::clamp(block.amount, 0.0f, 3.0f);
  RowBandPool::run(pool, image.height(), [&](int first, int end) {
    const int count = image.width();
    for (int y = first; y < end; ++y) {
      const float* in = image.floatRow(y);
      const float* soft = blurred.floatRow(y);
      float* o = out.mutableFloatRow(y);
      for (int x = 0; x < count; ++x) {
        const float alpha = clamp01(in[4 * x + 3] + a * (in[4 * x + 3] - soft[4 * x + 3]));
        for (int k = 0; k < 3; ++k)
          o[4 * x + k] = std::clamp(in[4 * x + k] + a * (in[4 * x + k] - soft[4 * x + k]), 0.0f, alpha);
        o[4 * x + 3] = alpha;
      }
    }
  });
}

void maskPass(const FilterBlock& block, const Texture& image, const Texture& coverage, const Texture& out,
              RowBandPool* pool) {
  if (!sameSheet(image, out) || image.sharesPixelsWith(out)) return copySheet(image, out, pool);
  if (coverage.isNull() || coverage.format() != PixelFormat::r8Coverage) return copySheet(image, out, pool);
  const bool invert = block.params[0] == 1.0f;
  const int width = image.width(), height = image.height();
  RowBandPool::run(pool, height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      const uint8_t* cov =
          coverage.row(static_cast<int>(static_cast<int64_t>(y) * coverage.height() / height));
      const float* in = image.floatRow(y);
      float* o = out.mutableFloatRow(y);
      for (int x = 0; x < width; ++x) {
        const uint8_t c = cov[static_cast<int64_t>(x) * coverage.width() / width];
        const float keep = static_cast<float>(invert ? 255 - c : c) / 255.0f;
        for (int k = 0; k < 4; ++k) o[4 * x + k] = in[4 * x + k] * keep;
      }
    }
  });
}

}  // namespace zoetra
