// The layer kernel: inverse mapping of pixel centres, bilinear sampling and the per-row blend.
#include "Render/LayerKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Render/BlendKernels.h"
#include "Render/RowBandPool.h"
#include "Render/RowKernels.h"
#include "Render/SRGB.h"
#include "Render/SheetKernels.h"

namespace zoetra {

namespace {

// A double clamped into [lo, hi] before it becomes an integer (huge finite coordinates included).
int clampedInt(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

bool allFinite(const LayerBlock& k) {
  const float values[] = {k.a,
                          k.b,
                          k.c,
                          k.d,
                          k.tx,
                          k.ty,
                          k.sourceRect[0],
                          k.sourceRect[1],
                          k.sourceRect[2],
                          k.sourceRect[3],
                          k.textureMatrix[0],
                          k.textureMatrix[1],
                          k.textureMatrix[2],
                          k.textureMatrix[3],
                          k.textureOffset[0],
                          k.textureOffset[1],
                          k.opacity,
                          k.clipRect[0],
                          k.clipRect[1],
                          k.clipRect[2],
                          k.clipRect[3]};
  return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

struct FloatTexels {
  const Texture& texture;
  void fetch(int x, int y, float* out) const {
    std::memcpy(out, texture.floatRow(y) + 4 * x, 4 * sizeof(float));
  }
  void fetchRun(int x, int y, int count, float* out) const {
    std::memcpy(out, texture.floatRow(y) + 4 * x, 4 * sizeof(float) * static_cast<size_t>(count));
  }
  // The texels of a run where they lie, to be read in place of a fetched copy.
  const float* run(int x, int y) const { return texture.floatRow(y) + 4 * x; }
};

struct ByteTexels {
  const Texture& texture;
  const srgb::Codec& codec;
  const RowKernels& kernels;
  void fetch(int x, int y, float* out) const { codec.load(texture.row(y) + 4 * x, out); }
  void fetchRun(int x, int y, int count, float* out) const {
    kernels.loadBgra(texture.row(y) + 4 * x, out, count);
  }
  // Bytes must be decoded first: never read in place.
  const float* run(int, int) const { return nullptr; }
};

// Bilinear sample at texel coordinates (fx, fy) (texel centres at whole numbers), edges clamped.
// Weights of exactly zero skip their texels, so a draw aligned with the source's texel grid reads
// one texel per pixel.
template <class Texels>
inline void sampleBilinear(const Texels& texels, int width, int height, double fx, double fy, float* out) {
  fx = std::clamp(fx, -1.0, static_cast<double>(width));
  fy = std::clamp(fy, -1.0, static_cast<double>(height));
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  const float wx = static_cast<float>(fx - x0), wy = static_cast<float>(fy - y0);
  const int xi = static_cast<int>(x0), yi = static_cast<int>(y0);
  const int xa = std::clamp(xi, 0, width - 1), xb = std::clamp(xi + 1, 0, width - 1);
  const int ya = std::clamp(yi, 0, height - 1), yb = std::clamp(yi + 1, 0, height - 1);
  texels.fetch(xa, ya, out);
  if (wx != 0.0f) {
    float right[4];
    texels.fetch(xb, ya, right);
    for (int c = 0; c < 4; ++c) out[c] += (right[c] - out[c]) * wx;
  }
  if (wy != 0.0f) {
    float below[4];
    texels.fetch(xa, yb, below);
    if (wx != 0.0f) {
      float belowRight[4];
      texels.fetch(xb, yb, belowRight);
      for (int c = 0; c < 4; ++c) below[c] += (belowRight[c] - below[c]) * wx;
    }
    for (int c = 0; c < 4; ++c) out[c] += (below[c] - out[c]) * wy;
  }
}

// The first pixel index whose centre is at or after `edge`, within [0, limit].
int firstCentreAtOrAfter(double edge, int limit) { return clampedInt(std::ceil(edge - 0.5), 0, limit); }

// The layer's geometry in target pixels, worked out once per draw.
struct Geometry {
  double a, b, c, d, tx, ty, det;
  double rx, ry, rw, rh;
  double m0, m1, m2, m3, ox, oy;
  double sourceWidth, sourceHeight;
};

// One row of the draw: every quantity is affine in the pixel index px.
struct Row {
  // Layer coordinates of pixel centres: x = x0 + px·xStep, y likewise.
  double x0, xStep, y0, yStep;
  // Texel coordinates (texel centres at whole numbers): fx = fx0 + px·fxStep, fy likewise.
  double fx0, fxStep, fy0, fyStep;

  Row(const Geometry& g, int py) {
    const double dy = py + 0.5 - g.ty, dx0 = 0.5 - g.tx;
    x0 = (g.d * dx0 - g.c * dy) / g.det;
    xStep = g.d / g.det;
    y0 = (g.a * dy - g.b * dx0) / g.det;
    yStep = -g.b / g.det;
    // (x, y) -> source rectangle (u, v) -> stored texture fractions -> texel coordinates.
    const double u0 = g.rx + g.rw * x0, v0 = g.ry + g.rh * y0;
    const double uStep = g.rw * xStep, vStep = g.rh * yStep;
    fx0 = (g.m0 * u0 + g.m2 * v0 + g.ox) * g.sourceWidth - 0.5;
    fxStep = (g.m0 * uStep + g.m2 * vStep) * g.sourceWidth;
    fy0 = (g.m1 * u0 + g.m3 * v0 + g.oy) * g.sourceHeight - 0.5;
    fyStep = (g.m1 * uStep + g.m3 * vStep) * g.sourceHeight;
  }

  bool inside(int px) const {
    const double x = x0 + px * xStep, y = y0 + px * yStep;
    return x >= 0.0 && x < 1.0 && y >= 0.0 && y < 1.0;
  }

  // Narrows [first, end) to the pixels inside the layer. Along a row the inside pixels form one
  // run (the tests are monotonic in px, rounding included), so trimming both ends finds it exactly;
  // the span is first cut down from the bounds of the unit square so that trimming takes a step or
  // two.
  void trim(int& first, int& end) const {
    narrow(x0, xStep, first, end);
    narrow(y0, yStep, first, end);
    while (first < end && !inside(first)) ++first;
    while (end > first && !inside(end - 1)) --end;
  }

  // Whether every sample of the row falls on a texel centre with a whole-texel step, so that no
  // interpolation is needed; far below a texel's hundred-thousandth counts as on. Far-off starts
  // and long steps go the general way, which clamps before converting to integers.
  bool alignedToTexels() const {
    const auto whole = [](double v, double limit) {
      return std::fabs(v) < limit && std::fabs(v - std::nearbyint(v)) < 1e-6;
    };
    return whole(fx0, 1e9) && whole(fxStep, 1e4) && whole(fy0, 1e9) && whole(fyStep, 1e4);
  }

 private:
  static void narrow(double start, double step, int& first, int& end) {
    if (step == 0.0) {
      if (!(start >= 0.0 && start < 1.0)) end = first;
      return;
    }
    const double p = -start / step, q = (1.0 - start) / step;
    first = std::max(first, clampedInt(std::floor(std::min(p, q)) - 1.0, first, end));
    end = std::min(end, clampedInt(std::ceil(std::max(p, q)) + 2.0, first, end));
  }
};

// Bilinear samples of a row that keeps to one height in the source (no turn by a quarter, no
// shear): the two source rows are read once over the columns the row needs and mixed vertically,
// then each pixel interpolates across the mixed row. `upper`, `lower`: room for the source width.
template <class Texels>
void sampleAcross(const Texels& texels, int width, int height, const Row& row, int first, int end,
                  float* __restrict out, float* __restrict upper, float* __restrict lower) {
  const double fy = std::clamp(row.fy0, -1.0, static_cast<double>(height));
  const double y0 = std::floor(fy);
  const float wy = static_cast<float>(fy - y0);
  const int ya = std::clamp(static_cast<int>(y0), 0, height - 1);
  const int yb = std::clamp(static_cast<int>(y0) + 1, 0, height - 1);
  const auto column = [&](double fx) { return std::clamp(fx, -1.0, static_cast<double>(width)); };
  const double left = column(std::min(row.fx0 + first * row.fxStep, row.fx0 + (end - 1) * row.fxStep));
  const double right = column(std::max(row.fx0 + first * row.fxStep, row.fx0 + (end - 1) * row.fxStep));
  const int lo = std::clamp(static_cast<int>(std::floor(left)), 0, width - 1);
  const int hi = std::clamp(static_cast<int>(std::floor(right)) + 1, 0, width - 1);
  const int count = hi - lo + 1;
  texels.fetchRun(lo, ya, count, upper);
  if (wy != 0.0f) {
    texels.fetchRun(lo, yb, count, lower);
    for (int i = 0; i < 4 * count; ++i) upper[i] += (lower[i] - upper[i]) * wy;
  }
  for (int px = first; px < end; ++px, out += 4) {
    const double fx = column(row.fx0 + px * row.fxStep);
    const double x0 = std::floor(fx);
    const float wx = static_cast<float>(fx - x0);
    const float* a = upper + 4 * (std::clamp(static_cast<int>(x0), 0, width - 1) - lo);
    const float* b = upper + 4 * (std::clamp(static_cast<int>(x0) + 1, 0, width - 1) - lo);
    for (int c = 0; c < 4; ++c) out[c] = a[c] + (b[c] - a[c]) * wx;
  }
}

// Room for two source rows, per band.
struct Scratch {
  std::vector<float> upper, lower;
};

// Samples pixels [first, end) of a row into `out` (four floats each), times the opacity.
template <class Texels>
void sampleRow(const Texels& texels, int width, int height, const Row& row, int first, int end, float opacity,
               float* out, Scratch& scratch) {
  float* const start = out;
  if (row.alignedToTexels()) {
    const long ix0 = std::lrint(row.fx0), iy0 = std::lrint(row.fy0);
    const long ixStep = std::lrint(row.fxStep), iyStep = std::lrint(row.fyStep);
    const auto texelAt = [&](int px, float* to) {
      const long ix = std::clamp(ix0 + px * ixStep, 0L, static_cast<long>(width - 1));
      const long iy = std::clamp(iy0 + px * iyStep, 0L, static_cast<long>(height - 1));
      texels.fetch(static_cast<int>(ix), static_cast<int>(iy), to);
    };
    if (ixStep == 1 && iyStep == 0 && iy0 >= 0 && iy0 < height) {
      // One source row read left to right (the usual upright draw at its own size): the pixels
      // whose texels lie inside the row are read as one run, the clamped ones either side singly.
      const int runFirst =
          static_cast<int>(std::clamp(-ix0, static_cast<long>(first), static_cast<long>(end)));
      const int runEnd =
          static_cast<int>(std::clamp(width - ix0, static_cast<long>(runFirst), static_cast<long>(end)));
      for (int px = first; px < runFirst; ++px) texelAt(px, out + 4 * (px - first));
      texels.fetchRun(static_cast<int>(ix0 + runFirst), static_cast<int>(iy0), runEnd - runFirst,
                      out + 4 * (runFirst - first));
      for (int px = runEnd; px < end; ++px) texelAt(px, out + 4 * (px - first));
    } else {
      for (int px = first; px < end; ++px) texelAt(px, out + 4 * (px - first));
    }
  } else if (row.fyStep == 0.0 && std::fabs(row.fxStep) < 1e4) {
    if (scratch.upper.empty()) {
      scratch.upper.resize(4 * static_cast<size_t>(width));
      scratch.lower.resize(4 * static_cast<size_t>(width));
    }
    sampleAcross(texels, width, height, row, first, end, out, scratch.upper.data(), scratch.lower.data());
  } else {
    for (int px = first; px < end; ++px, out += 4)
      sampleBilinear(texels, width, height, row.fx0 + px * row.fxStep, row.fy0 + px * row.fyStep, out);
  }
  if (opacity < 1.0f) {
    const size_t count = 4 * static_cast<size_t>(end - first);
    for (size_t i = 0; i < count; ++i) start[i] *= opacity;
  }
}

// The source's texels for pixels [first, end) of a row that reads them one to one from a single
// source row, at full opacity, so that the blend can take them where they lie; null otherwise.
template <class Texels>
const float* texelsInPlace(const Texels& texels, int width, int height, const Row& row, int first, int end,
                           float opacity) {
  if (opacity < 1.0f || !row.alignedToTexels()) return nullptr;
  const long ix0 = std::lrint(row.fx0), iy0 = std::lrint(row.fy0);
  if (std::lrint(row.fxStep) != 1 || std::lrint(row.fyStep) != 0 || iy0 < 0 || iy0 >= height ||
      ix0 + first < 0 || ix0 + end > width)
    return nullptr;
  return texels.run(static_cast<int>(ix0 + first), static_cast<int>(iy0));
}

// What one draw does, the same for every band.
struct Pass {
  LayerDraw mode;
  float opacity;
  // The pixels the layer may reach.
  int columnFirst, columnEnd, rowFirst, rowEnd;
  // The colour every row of the target takes first, or null.
  const float* clear;
  // Whether a row reading a float source one to one may blend from it in place.
  bool inPlace;
  // The sheet row of target row 0.
  double rowOffset;
};

// Rows [bandFirst, bandEnd) of the target.
template <class Texels>
void drawRows(const Texture& target, const Texels& texels, const Geometry& g, const LayerBlock& block,
              const Pass& pass, int bandFirst, int bandEnd) {
  const LayerDraw mode = pass.mode;
  const float opacity = pass.opacity;
  const int columnFirst = pass.columnFirst, columnEnd = pass.columnEnd;
  const int sw = static_cast<int>(g.sourceWidth), sh = static_cast<int>(g.sourceHeight);
  std::vector<float> staged(4 * static_cast<size_t>(std::max(columnEnd - columnFirst, 0)));
  Scratch scratch;
  // Replace mode clears the layer's pixels outside the clip rectangle; composite mode never
  // reaches them (the caller's bounds exclude them).
  const int clipFirst = firstCentreAtOrAfter(block.clipRect[0], target.width());
  const int clipEnd = firstCentreAtOrAfter(block.clipRect[2], target.width());
  const int clipRowFirst = firstCentreAtOrAfter(block.clipRect[1] - pass.rowOffset, target.height());
  const int clipRowEnd = firstCentreAtOrAfter(block.clipRect[3] - pass.rowOffset, target.height());
  for (int py = bandFirst; py < bandEnd; ++py) {
    if (pass.clear) {
      float* whole = target.mutableFloatRow(py);
      for (int x = 0; x < target.width(); ++x) std::memcpy(whole + 4 * x, pass.clear, 4 * sizeof(float));
    }
    if (py < pass.rowFirst || py >= pass.rowEnd) continue;
    const Row row(g, py);
    int first = columnFirst, end = columnEnd;
    row.trim(first, end);
    if (first >= end) continue;
    float* out = target.mutableFloatRow(py);
    if (mode == LayerDraw::composite) {
      const float* source = pass.inPlace ? texelsInPlace(texels, sw, sh, row, first, end, opacity) : nullptr;
      if (!source) {
        sampleRow(texels, sw, sh, row, first, end, opacity, staged.data(), scratch);
        source = staged.data();
      }
      blendRow(block.blend, out + 4 * first, source, end - first, first, py);
      continue;
    }
    const bool rowInClip = py >= clipRowFirst && py < clipRowEnd;
    const int drawFirst = rowInClip ? std::clamp(clipFirst, first, end) : end;
    const int drawEnd = rowInClip ? std::clamp(clipEnd, drawFirst, end) : end;
    std::fill(out + 4 * first, out + 4 * drawFirst, 0.0f);
    sampleRow(texels, sw, sh, row, drawFirst, drawEnd, opacity, out + 4 * drawFirst, scratch);
    std::fill(out + 4 * drawEnd, out + 4 * end, 0.0f);
  }
}

}  // namespace

void drawLayer(const Texture& target, const Texture& source, const LayerBlock& block, LayerDraw mode,
               RowBandPool* pool, const float* clearFirst, int rowOffset) {
  if (target.isNull() || target.format() != PixelFormat::rgbaFloat) return;
  // Whatever is left undrawn below still takes the clear.
  const auto clearOnly = [&] {
    if (clearFirst) clearSheet(target, clearFirst, pool);
  };
  if (source.isNull()) return clearOnly();
  if (source.format() != PixelFormat::rgbaFloat && source.format() != PixelFormat::bgra8Srgb)
    return clearOnly();
  if (!allFinite(block)) return clearOnly();
  const double det = static_cast<double>(block.a) * block.d - static_cast<double>(block.b) * block.c;
  if (!(std::fabs(det) > 0.0)) return clearOnly();
  const float opacity = std::clamp(block.opacity, 0.0f, 1.0f);
  if (mode == LayerDraw::composite && opacity == 0.0f) return clearOnly();

  const Geometry g{block.a,
                   block.b,
                   block.c,
                   block.d,
                   block.tx,
                   static_cast<double>(block.ty) - rowOffset,
                   det,
                   block.sourceRect[0],
                   block.sourceRect[1],
                   block.sourceRect[2],
                   block.sourceRect[3],
                   block.textureMatrix[0],
                   block.textureMatrix[1],
                   block.textureMatrix[2],
                   block.textureMatrix[3],
                   block.textureOffset[0],
                   block.textureOffset[1],
                   static_cast<double>(source.width()),
                   static_cast<double>(source.height())};

  // The bounding box of the layer's corners, one pixel wider each way for rounding.
  const double xs[] = {g.tx, g.tx + g.a, g.tx + g.c, g.tx + g.a + g.c};
  const double ys[] = {g.ty, g.ty + g.b, g.ty + g.d, g.ty + g.b + g.d};
  const int width = target.width(), height = target.height();
  int columnFirst = clampedInt(std::floor(*std::min_element(xs, xs + 4)) - 1.0, 0, width);
  int columnEnd = clampedInt(std::ceil(*std::max_element(xs, xs + 4)) + 1.0, 0, width);
  int rowFirst = clampedInt(std::floor(*std::min_element(ys, ys + 4)) - 1.0, 0, height);
  int rowEnd = clampedInt(std::ceil(*std::max_element(ys, ys + 4)) + 1.0, 0, height);
  if (mode == LayerDraw::composite) {
    // Composited pixels outside the clip rectangle would blend a transparent source: skip them.
    columnFirst = std::max(columnFirst, firstCentreAtOrAfter(block.clipRect[0], width));
    columnEnd = std::min(columnEnd, firstCentreAtOrAfter(block.clipRect[2], width));
    rowFirst =
        std::max(rowFirst, firstCentreAtOrAfter(block.clipRect[1] - static_cast<double>(rowOffset), height));
    rowEnd =
        std::min(rowEnd, firstCentreAtOrAfter(block.clipRect[3] - static_cast<double>(rowOffset), height));
  }
  if (columnFirst >= columnEnd || rowFirst >= rowEnd) return clearOnly();

  const RowKernels& kernels = RowKernels::active();
  const Pass pass{mode,       opacity,       columnFirst,
                  columnEnd,  rowFirst,      rowEnd,
                  clearFirst, kernels.fused, static_cast<double>(rowOffset)};
  // With a clear, the bands cover the whole target; without, the layer's rows alone.
  const int bandsFirst = clearFirst ? 0 : rowFirst, bandsEnd = clearFirst ? height : rowEnd;
  RowBandPool::run(pool, bandsEnd - bandsFirst, [&](int first, int end) {
    if (source.format() == PixelFormat::rgbaFloat) {
      drawRows(target, FloatTexels{source}, g, block, pass, bandsFirst + first, bandsFirst + end);
    } else {
      drawRows(target, ByteTexels{source, srgb::Codec::get(), kernels}, g, block, pass, bandsFirst + first,
               bandsFirst + end);
    }
  });
}

}  // namespace zoetra
