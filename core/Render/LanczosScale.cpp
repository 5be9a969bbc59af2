// Lanczos scaling: weights worked out once per output column and row, a horizontal pass over the
// source rows the part needs, then a vertical pass.
#include "Render/LanczosScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Render/RowBandPool.h"
#include "Render/SRGB.h"

namespace zoetra {

namespace {

constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = kPi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// For each of `count` outputs covering [start, start + length) of an axis of `size` texels: the
// first texel read, and the normalised weights of the texels from there (indices clamped later).
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // `span` per output
  int span = 0;
};

Taps tapsFor(int outputs, double start, double length) {
  Taps taps;
  const double step = length / outputs;
  const double stretch = std::max(step, 1.0);
  const double reach = kLobes * stretch;
  taps.span = static_cast<int>(std::ceil(2 * reach)) + 2;
  taps.first.resize(static_cast<size_t>(outputs));
  taps.count.resize(static_cast<size_t>(outputs));
  taps.weights.assign(static_cast<size_t>(outputs) * taps.span, 0.0f);
  for (int o = 0; o < outputs; ++o) {
    const double centre = start + (o + 0.5) * step - 0.5;  // in texel-centre coordinates
    const int first = static_cast<int>(std::floor(centre - reach)) + 1;
    const int last = static_cast<int>(std::floor(centre + reach));
    const int n = std::min(last - first + 1, taps.span);
    double sum = 0;
    std::vector<double> w(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) sum += w[static_cast<size_t>(k)] = lanczos((first + k - centre) / stretch);
    for (int k = 0; k < n; ++k)
      taps.weights[static_cast<size_t>(o) * taps.span + k] =
          static_cast<float>(sum != 0 ? w[static_cast<size_t>(k)] / sum : 0);
    taps.first[static_cast<size_t>(o)] = first;
    taps.count[static_cast<size_t>(o)] = n;
  }
  return taps;
}

// One source row as linear premultiplied floats.
void loadRow(const Texture& source, int y, std::vector<float>& row) {
  row.resize(static_cast<size_t>(source.width()) * 4);
  if (source.format() == PixelFormat::rgbaFloat)
    std::copy(source.floatRow(y), source.floatRow(y) + row.size(), row.begin());
  else
    srgb::loadRow(source.row(y), row.data(), source.width());
}

}  // namespace

void lanczosScale(const Texture& source, const double part[4], const Texture& target, RowBandPool* pool) {
  const bool fits = !source.isNull() && !target.isNull() && target.format() == PixelFormat::rgbaFloat &&
                    (source.format() == PixelFormat::rgbaFloat || source.format() == PixelFormat::bgra8Srgb);
  if (!fits || !std::all_of(part, part + 4, [](double v) { return std::isfinite(v); }) || part[2] <= 0 ||
      part[3] <= 0)
    return;
  // A part far outside the source (a damaged crop) would ask for taps beyond any int.
  const double limit = 4.0 * std::max(source.width(), source.height());
  if (!std::all_of(part, part + 4, [&](double v) { return std::fabs(v) <= limit; })) return;
  const int w = target.width(), h = target.height();
  const Taps across = tapsFor(w, part[0], part[2]);
  const Taps down = tapsFor(h, part[1], part[3]);
  // The source rows the vertical taps read, clamped into the texture.
  const int rowFirst = std::clamp(down.first.front(), 0, source.height() - 1);
  const int rowLast = std::clamp(down.first.back() + down.count.back() - 1, 0, source.height() - 1);
  const int rows = rowLast - rowFirst + 1;
  std::vector<float> wide(static_cast<size_t>(rows) * w * 4);
  const int maxX = source.width() - 1;
  RowBandPool::run(pool, rows, [&](int first, int end) {
    std::vector<float> row;
    for (int r = first; r < end; ++r) {
      loadRow(source, rowFirst + r, row);
      float* out = wide.data() + static_cast<size_t>(r) * w * 4;
      for (int x = 0; x < w; ++x) {
        const float* weights = across.weights.data() + static_cast<size_t>(x) * across.span;
        float sum[4] = {0, 0, 0, 0};
        for (int k = 0; k < across.count[static_cast<size_t>(x)]; ++k) {
          const float* texel = row.data() + 4 * std::clamp(across.first[static_cast<size_t>(x)] + k, 0, maxX);
          for (int c = 0; c < 4; ++c) sum[c] += weights[k] * texel[c];
        }
        std::copy(sum, sum + 4, out + 4 * x);
      }
    }
  });
  RowBandPool::run(pool, h, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      float* out = target.mutableFloatRow(y);
      std::fill(out, out + static_cast<size_t>(w) * 4, 0.0f);
      const float* weights = down.weights.data() + static_cast<size_t>(y) * down.span;
      for (int k = 0; k < down.count[static_cast<size_t>(y)]; ++k) {
        const int sourceRow =
            std::clamp(down.first[static_cast<size_t>(y)] + k, 0, source.height() - 1) - rowFirst;
        const float* in = wide.data() + static_cast<size_t>(sourceRow) * w * 4;
        const float weight = weights[k];
        for (int i = 0; i < w * 4; ++i) out[i] += weight * in[i];
      }
      for (int x = 0; x < w; ++x) {
        float* p = out + 4 * x;
        p[3] = std::clamp(p[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c], 0.0f, p[3]);
      }
    }
  });
}

}  // namespace zoetra
