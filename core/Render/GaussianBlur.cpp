// Gaussian blur: vertical passes over strips of columns held in cache, then a horizontal pass per row,
// so that both directions run along memory and vectorise.
//
// Above sigma 3 an exact kernel costs 6 sigma taps per pixel and direction; three successive box
// filters approach the Gaussian closely (their sum of variances matches sigma²) at a cost of two
// additions per pixel and pass. The weak spot is a slight squareness in the far tails, which a
// picture never shows.
#include "Render/GaussianBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Render/RowBandPool.h"

namespace zoetra {

namespace {

struct Kernel {
  bool exact = true;
  int radius = 0;                 // exact: taps run from −radius to radius
  std::vector<float> weights;     // exact: 2·radius + 1 weights summing to 1
  std::array<int, 3> boxRadii{};  // box passes: each box is 2r + 1 wide
};

Kernel kernelFor(double sigma) {
  Kernel kernel;
  if (sigma <= 3.0) {
    kernel.radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    double sum = 0;
    std::vector<double> w(static_cast<size_t>(2 * kernel.radius + 1));
    for (int k = -kernel.radius; k <= kernel.radius; ++k)
      sum += w[static_cast<size_t>(k + kernel.radius)] = std::exp(-(k * k) / (2.0 * sigma * sigma));
    for (double v : w) kernel.weights.push_back(static_cast<float>(v / sum));
    return kernel;
  }
  // Box widths for three passes whose variances add up to sigma²: m boxes of the lower odd width,
  // the rest two wider.
  kernel.exact = false;
  constexpr int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m =
      (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
  const int lowerCount = static_cast<int>(std::lround(m));
  for (int i = 0; i < n; ++i)
    kernel.boxRadii[static_cast<size_t>(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
  return kernel;
}

// A plane of interleaved channels; rows `stride` floats apart.
struct Plane {
  float* base;
  std::ptrdiff_t stride;
  float* row(int y) const { return base + y * stride; }
};

// Pads a row of n pixels of C channels by `radius` pixels each side into `pad`.
template <int C>
void padRow(const float* in, int n, int radius, BlurEdge edge, float* pad) {
  std::memcpy(pad + radius * C, in, sizeof(float) * static_cast<size_t>(n * C));
  for (int i = 0; i < radius; ++i) {
    for (int c = 0; c < C; ++c) {
      pad[i * C + c] = edge == BlurEdge::clamp ? in[c] : 0.0f;
      pad[(radius + n + i) * C + c] = edge == BlurEdge::clamp ? in[(n - 1) * C + c] : 0.0f;
    }
  }
}

template <int C>
void exactRow(const float* in, float* out, int n, const Kernel& kernel, BlurEdge edge,
              std::vector<float>& pad) {
  pad.resize(static_cast<size_t>((n + 2 * kernel.radius) * C));
  padRow<C>(in, n, kernel.radius, edge, pad.data());
  const int count = n * C;
  std::fill(out, out + count, 0.0f);
  float* __restrict o = out;
  for (size_t k = 0; k < kernel.weights.size(); ++k) {
    const float w = kernel.weights[k];
    const float* __restrict p = pad.data() + k * C;
    for (int i = 0; i < count; ++i) o[i] += w * p[i];
  }
}

// One box pass over `count` pixels of `in`, whose windows reach `radius` past both ends: those
// reaches read zeros. Used inside extended rows, where what they spoil never reaches the middle.
template <int C>
void boxPass(const float* in, float* out, int count, int radius) {
  const double scale = 1.0 / (2 * radius + 1);
  double sum[C] = {};
  for (int i = 0; i <= std::min(radius, count - 1); ++i)
    for (int c = 0; c < C; ++c) sum[c] += in[i * C + c];
  for (int x = 0; x < count; ++x) {
    for (int c = 0; c < C; ++c) out[x * C + c] = static_cast<float>(sum[c] * scale);
    const int enter = x + radius + 1, leave = x - radius;
    if (enter < count)
      for (int c = 0; c < C; ++c) sum[c] += in[enter * C + c];
    if (leave >= 0)
      for (int c = 0; c < C; ++c) sum[c] -= in[leave * C + c];
  }
}

// The three box passes on one row. The row is first extended by the passes' total reach under the
// edge rule, so that the middle is exactly the extended row convolved with the three boxes (a pass
// that padded afresh would lose mass at every edge and darken it).
template <int C>
void boxRow(const float* in, float* out, int n, const Kernel& kernel, BlurEdge edge, std::vector<float>& a,
            std::vector<float>& b) {
  const int margin = kernel.boxRadii[0] + kernel.boxRadii[1] + kernel.boxRadii[2];
  const int length = n + 2 * margin;
  a.resize(static_cast<size_t>(length * C));
  b.resize(a.size());
  padRow<C>(in, n, margin, edge, a.data());
  boxPass<C>(a.data(), b.data(), length, kernel.boxRadii[0]);
  boxPass<C>(b.data(), a.data(), length, kernel.boxRadii[1]);
  boxPass<C>(a.data(), b.data(), length, kernel.boxRadii[2]);
  std::memcpy(out, b.data() + margin * C, sizeof(float) * static_cast<size_t>(n * C));
}

// The source row a vertical tap reads: null for a row outside the plane with zero edges.
const float* rowAt(const Plane& plane, int y, int height, BlurEdge edge) {
  if (y < 0 || y >= height) {
    if (edge == BlurEdge::zero) return nullptr;
    y = std::clamp(y, 0, height - 1);
  }
  return plane.row(y);
}

template <int C>
void horizontal(const Plane& in, const Plane& out, int width, int height, const Kernel& kernel, BlurEdge edge,
                RowBandPool* pool) {
  RowBandPool::run(pool, height, [&](int first, int end) {
    std::vector<float> pad, a, b;
    for (int y = first; y < end; ++y) {
      if (kernel.exact)
        exactRow<C>(in.row(y), out.row(y), width, kernel, edge, pad);
      else
        boxRow<C>(in.row(y), out.row(y), width, kernel, edge, a, b);
    }
  });
}

// A box pass down a strip of `rows` rows of `count` floats, like boxPass across a row.
void boxColumn(const float* in, float* out, int rows, int count, int radius, std::vector<double>& sum) {
  const double scale = 1.0 / (2 * radius + 1);
  sum.assign(static_cast<size_t>(count), 0.0);
  double* __restrict s = sum.data();
  for (int j = 0; j <= std::min(radius, rows - 1); ++j) {
    const float* __restrict r = in + static_cast<std::ptrdiff_t>(j) * count;
    for (int i = 0; i < count; ++i) s[i] += r[i];
  }
  for (int j = 0; j < rows; ++j) {
    float* __restrict o = out + static_cast<std::ptrdiff_t>(j) * count;
    for (int i = 0; i < count; ++i) o[i] = static_cast<float>(s[i] * scale);
    if (j + radius + 1 < rows) {
      const float* __restrict add = in + static_cast<std::ptrdiff_t>(j + radius + 1) * count;
      for (int i = 0; i < count; ++i) s[i] += add[i];
    }
    if (j - radius >= 0) {
      const float* __restrict drop = in + static_cast<std::ptrdiff_t>(j - radius) * count;
      for (int i = 0; i < count; ++i) s[i] -= drop[i];
    }
  }
}

// The vertical blur by strips of columns: each strip is gathered (extended above and below by the
// kernel's reach under the edge rule) into a buffer that stays in cache, blurred down, and written
// back. Strips are disjoint, so `in` and `out` may be the same plane, and no full-size scratch
// plane is needed.
template <int C>
void vertical(const Plane& in, const Plane& out, int width, int height, const Kernel& kernel, BlurEdge edge,
              RowBandPool* pool) {
  constexpr int kStripPixels = 64;
  const int strips = (width + kStripPixels - 1) / kStripPixels;
  const int margin =
      kernel.exact ? kernel.radius : kernel.boxRadii[0] + kernel.boxRadii[1] + kernel.boxRadii[2];
  const int extended = height + 2 * margin;
  RowBandPool::run(pool, strips, [&](int first, int end) {
    std::vector<float> p, q;
    std::vector<double> sum;
    for (int strip = first; strip < end; ++strip) {
      const int x0 = strip * kStripPixels, count = std::min(kStripPixels, width - x0) * C;
      p.resize(static_cast<size_t>(extended) * count);
      q.resize(p.size());
      for (int j = 0; j < extended; ++j) {
        float* to = p.data() + static_cast<std::ptrdiff_t>(j) * count;
        if (const float* from = rowAt(in, j - margin, height, edge))
          std::memcpy(to, from + x0 * C, sizeof(float) * static_cast<size_t>(count));
        else
          std::fill(to, to + count, 0.0f);
      }
      if (kernel.exact) {
        for (int y = 0; y < height; ++y) {
          float* __restrict o = out.row(y) + x0 * C;
          std::fill(o, o + count, 0.0f);
          for (size_t k = 0; k < kernel.weights.size(); ++k) {
            const float w = kernel.weights[k];
            const float* r =
                p.data() + (static_cast<std::ptrdiff_t>(y) + static_cast<std::ptrdiff_t>(k)) * count;
            for (int i = 0; i < count; ++i) o[i] += w * r[i];
          }
        }
        continue;
      }
      boxColumn(p.data(), q.data(), extended, count, kernel.boxRadii[0], sum);
      boxColumn(q.data(), p.data(), extended, count, kernel.boxRadii[1], sum);
      boxColumn(p.data(), q.data(), extended, count, kernel.boxRadii[2], sum);
      for (int y = 0; y < height; ++y)
        std::memcpy(out.row(y) + x0 * C, q.data() + static_cast<std::ptrdiff_t>(y + margin) * count,
                    sizeof(float) * static_cast<size_t>(count));
    }
  });
}

// Down first, then across in place: neither direction needs a scratch plane of the sheet's size.
template <int C>
void blur(const Plane& source, const Plane& target, int width, int height, double sigma, BlurEdge edge,
          RowBandPool* pool) {
  const Kernel kernel = kernelFor(std::min(sigma, maxBlurSigma));
  vertical<C>(source, target, width, height, kernel, edge, pool);
  horizontal<C>(target, target, width, height, kernel, edge, pool);
}

void copyPlane(const Plane& source, const Plane& target, int count, int height) {
  if (source.base == target.base) return;
  for (int y = 0; y < height; ++y)
    std::memcpy(target.row(y), source.row(y), sizeof(float) * static_cast<size_t>(count));
}

}  // namespace

void gaussianBlur(const Texture& source, const Texture& target, double sigma, BlurEdge edge,
                  RowBandPool* pool) {
  if (source.isNull() || target.isNull() || source.format() != PixelFormat::rgbaFloat ||
      target.format() != PixelFormat::rgbaFloat || source.width() != target.width() ||
      source.height() != target.height())
    return;
  const Plane in{source.mutableFloatRow(0),
                 source.bytesPerRow() / static_cast<std::ptrdiff_t>(sizeof(float))};
  const Plane out{target.mutableFloatRow(0),
                  target.bytesPerRow() / static_cast<std::ptrdiff_t>(sizeof(float))};
  if (!(sigma > 0.0)) return copyPlane(in, out, source.width() * 4, source.height());
  blur<4>(in, out, source.width(), source.height(), sigma, edge, pool);
}

void gaussianBlurPlane(float* plane, int width, int height, double sigma, BlurEdge edge, RowBandPool* pool) {
  if (!plane || width <= 0 || height <= 0 || !(sigma > 0.0)) return;
  const Plane p{plane, width};
  blur<1>(p, p, width, height, sigma, edge, pool);
}

}  // namespace zoetra
