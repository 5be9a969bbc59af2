// The light kernel. Each style gives an intensity I in [0, 1] at a layer point; the light's colour
// (decoded to linear light) with alpha I · strength · colour alpha is blended over the layer.
//
// Layer points are measured in canvas pixels along the layer's sides, so bands keep their angle on
// stretched layers. t is the position along the travel direction (the angle) from 0 at the layer's
// first corner to 1 at its last; w is the band width as a fraction of that run.
//   shimmer    a band of width w, edges softened by the softness, crossing as progress goes 0 → 1
//   glint      a band of width w/3, brighter at its core
//   sheen      a broad band of width w with fully soft edges, at 80 %
//   twin       two bands of width w, the second 1.5 w behind at 70 %
//   holo       rainbow hues along t that slide with progress, over a soft band of width w
//   spotlight  a disc of radius w/2 of the layer's longer side, travelling along the angle
//   glow       the whole layer at sin(π · progress)
//   sparkle    four-point stars in a grid, one in two cells, radius w/2 of a cell, each twinkling
//              at its own phase; placement and phases seeded by the cycle
//   flicker    the whole layer at a level that jumps twelve times a pass, seeded by the cycle
//   stripes    stripes every w of the run, half a period wide, rolling one period a pass
#include "Render/LightKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "Render/BlendKernels.h"
#include "Render/RowBandPool.h"
#include "Render/SRGB.h"
#include "Render/UnitMath.h"

namespace zoetra {

namespace {

// A hash of two cell numbers and the seed, in [0, 1).
float hash01(int32_t i, int32_t j, uint32_t seed) {
  uint32_t h =
      static_cast<uint32_t>(i) * 0x8da6b343u ^ static_cast<uint32_t>(j) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return static_cast<float>(h >> 8) / 16777216.0f;
}

// Whole numbers held within ±2³⁰ before they become integers: far cells and huge cycles land on
// the edge rather than overflow.
int32_t wholeNumber(double v) {
  return static_cast<int32_t>(std::clamp(std::floor(v), -1073741824.0, 1073741824.0));
}

uint32_t seedOf(float cycle) { return static_cast<uint32_t>(wholeNumber(cycle)); }

// A band centred on `centre` of full width `width`; softness 0 is a hard edge, 1 fades from the
// centre line out.
float band(float t, float centre, float width, float softness) {
  const float half = std::max(width * 0.5f, 1e-4f);
  return 1.0f - smoothstep((1.0f - clamp01(softness)) * half, half, std::fabs(t - centre));
}

void rainbow(float h, float* rgb) {
  for (int k = 0; k < 3; ++k)
    rgb[k] = 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * (h - static_cast<float>(k) / 3.0f));
}

struct Frame {
  float px, py;  // the point in canvas pixels along the layer's sides
  float t;       // 0 to 1 along the travel direction
  float lw, lh;  // the layer's sides
};

Frame frameOf(const LightBlock& block, float u, float v) {
  Frame f{};
  f.lw = std::max(block.layerSize[0], 1e-3f);
  f.lh = std::max(block.layerSize[1], 1e-3f);
  f.px = u * f.lw;
  f.py = v * f.lh;
  const float dx = std::cos(block.angle), dy = std::sin(block.angle);
  // The travel coordinate's range over the four corners.
  const float corners[4] = {0.0f, f.lw * dx, f.lh * dy, f.lw * dx + f.lh * dy};
  const float lo = *std::min_element(corners, corners + 4), hi = *std::max_element(corners, corners + 4);
  f.t = (f.px * dx + f.py * dy - lo) / std::max(hi - lo, 1e-3f);
  return f;
}

}  // namespace

float lightIntensity(const LightBlock& block, float u, float v, float tint[3]) {
  tint[0] = tint[1] = tint[2] = 1.0f;
  if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return 0.0f;
  const Frame f = frameOf(block, u, v);
  const float p = clamp01(block.progress);
  const float w = std::max(block.bandWidth, 0.01f);
  const float soft = block.softness;
  // A band starts wholly before the layer and ends wholly past it.
  auto sweep = [&](float width, float trail) { return -width * 0.5f + p * (1.0f + width + trail); };
  switch (block.style) {
    case 10:
      return band(f.t, sweep(w, 0.0f), w, soft);
    case 11: {
      const float g = w / 3.0f;
      const float b = band(f.t, sweep(g, 0.0f), g, soft);
      return clamp01(b * (1.0f + 0.5f * b));
    }
    case 12:
      return 0.8f * band(f.t, sweep(w, 0.0f), w, 1.0f);
    case 13: {
      const float lead = sweep(w, 1.5f * w);
      return std::max(band(f.t, lead, w, soft), 0.7f * band(f.t, lead - 1.5f * w, w, soft));
    }
    case 14:
      rainbow(f.t * 1.5f - p * 1.5f + f.py / f.lh * 0.25f, tint);
      return 0.35f + 0.65f * band(f.t, sweep(w, 0.0f), w, 1.0f);
    case 15: {
      const float radius = w * 0.5f * std::max(f.lw, f.lh);
      const float dx = std::cos(block.angle), dy = std::sin(block.angle);
      const float run = std::fabs(f.lw * dx) + std::fabs(f.lh * dy) + 2.0f * radius;
      const float along = (p - 0.5f) * run;
      const float cx = f.lw * 0.5f + dx * along, cy = f.lh * 0.5f + dy * along;
      const float d = std::hypot(f.px - cx, f.py - cy);
      return 1.0f - smoothstep((1.0f - clamp01(soft)) * radius, radius, d);
    }
    case 16:
      return std::sin(std::numbers::pi_v<float> * p);
    case 17: {
      const uint32_t seed = seedOf(block.cycle);
      const float cell = std::max(8.0f, std::min(f.lw, f.lh) / 8.0f);
      const int32_t ci = wholeNumber(f.px / cell), cj = wholeNumber(f.py / cell);
      if (hash01(ci, cj, seed) < 0.5f) return 0.0f;
      const float radius = std::max(cell * w * 0.5f, 1.0f);
      const float margin = std::min(radius, cell * 0.5f);
      const float sx =
          (static_cast<float>(ci) * cell) + margin + hash01(ci, cj, seed + 1) * (cell - 2 * margin);
      const float sy =
          (static_cast<float>(cj) * cell) + margin + hash01(ci, cj, seed + 2) * (cell - 2 * margin);
      const float ax = std::fabs(f.px - sx) / radius, ay = std::fabs(f.py - sy) / radius;
      const float arms = std::max(clamp01(1.0f - ax) * clamp01(1.0f - ay * 8.0f),
                                  clamp01(1.0f - ay) * clamp01(1.0f - ax * 8.0f));
      const float core = clamp01(1.0f - std::hypot(ax, ay) * 3.0f);
      const float twinkle = std::sin(std::numbers::pi_v<float> * (p * 2.0f + hash01(ci, cj, seed + 3)));
      return clamp01(std::max(arms, core)) * twinkle * twinkle;
    }
    case 18: {
      const float level = hash01(wholeNumber(p * 12.0f), 0, seedOf(block.cycle));
      return level * level;
    }
    case 19: {
      const float period = w;
      const float x = f.t / period - p;
      const float d = std::fabs(x - std::floor(x) - 0.5f);
      return 1.0f - smoothstep((1.0f - clamp01(soft)) * 0.25f, 0.25f, d);
    }
    default:
      return 0.0f;
  }
}

void lightPass(const LightBlock& block, const Texture& image, const Texture& out, RowBandPool* pool) {
  const bool fits = !image.isNull() && !out.isNull() && image.format() == PixelFormat::rgbaFloat &&
                    out.format() == PixelFormat::rgbaFloat && image.width() == out.width() &&
                    image.height() == out.height() && !image.sharesPixelsWith(out);
  if (!fits) return;
  const srgb::Codec& codec = srgb::Codec::get();
  float linear[3];
  for (int k = 0; k < 3; ++k) linear[k] = codec.decodeUnit(block.color[k]);
  const float gain = std::max(block.strength, 0.0f) * clamp01(block.color[3]);
  const int width = image.width();
  RowBandPool::run(pool, image.height(), [&](int first, int end) {
    std::vector<float> light(static_cast<size_t>(width) * 4);
    for (int y = first; y < end; ++y) {
      const float* in = image.floatRow(y);
      float* o = out.mutableFloatRow(y);
      std::memcpy(o, in, sizeof(float) * 4 * static_cast<size_t>(width));
      if (gain <= 0.0f) continue;
      const float cy = static_cast<float>(y) + 0.5f;
      for (int x = 0; x < width; ++x) {
        float* s = light.data() + 4 * x;
        const float imageAlpha = clamp01(in[4 * x + 3]);
        if (imageAlpha <= 0.0f) {
          s[0] = s[1] = s[2] = s[3] = 0.0f;
          continue;
        }
        const float cx = static_cast<float>(x) + 0.5f;
        const float u = block.inverse[0] * cx + block.inverse[2] * cy + block.inverseTranslation[0];
        const float v = block.inverse[1] * cx + block.inverse[3] * cy + block.inverseTranslation[1];
        float tint[3];
        // The light's own alpha, taken down by the layer's so that it follows the layer's edges.
        const float alpha = clamp01(lightIntensity(block, u, v, tint) * gain) * imageAlpha;
        for (int k = 0; k < 3; ++k) s[k] = linear[k] * tint[k] * alpha;
        s[3] = alpha;
      }
      blendRow(block.blend, o, light.data(), width, 0, y);
      // Blending over a partly transparent pixel raises its alpha; the layer keeps its own.
      for (int x = 0; x < width; ++x) {
        const float want = in[4 * x + 3], got = o[4 * x + 3];
        if (got == want) continue;
        const float scale = got > 0.0f ? want / got : 0.0f;
        for (int k = 0; k < 4; ++k) o[4 * x + k] *= scale;
        o[4 * x + 3] = want;
      }
    }
  });
}

}  // namespace zoetra
