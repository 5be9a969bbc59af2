// Lanczos scaling: weights worked out once per output column and row, a horizontal pass over the
// source rows the part needs, then a vertical pass. The horizontal pass reads each source row padded
// with its edge texels, so that no tap is clamped and every output is one run of multiply-adds over
// whole pixels, which the row kernels do a vector at a time.
#include "Render/LanczosScale.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <numbers>
#include <tuple>
#include <vector>

#include "Render/RowBandPool.h"
#include "Render/RowKernels.h"
#include "Render/SRGB.h"

namespace zoetra {

namespace {

constexpr double kLobes = 3.0;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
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

// The taps laid out for RowKernels::weightedSums: a span rounded up to a multiple of four (zero
// weights past each output's own taps), every weight repeated for the four channels, and first
// texels counted from the start of a row padded by `pad` repeated edge texels each side.
struct WideTaps {
  std::vector<int> first;
  std::vector<float> weights4;
  int span = 0;
  int pad = 0;
};

WideTaps wideTaps(const Taps& taps, int size) {
  WideTaps wide;
  wide.span = (taps.span + 3) / 4 * 4;
  const int outputs = static_cast<int>(taps.first.size());
  // The furthest any tap reaches past either edge, clamped taps included.
  int before = 0, after = 0;
  for (int o = 0; o < outputs; ++o) {
    before = std::max(before, -taps.first[static_cast<size_t>(o)]);
    after = std::max(after, taps.first[static_cast<size_t>(o)] + wide.span - size);
  }
  wide.pad = std::max(before, after);
  wide.first.resize(static_cast<size_t>(outputs));
  wide.weights4.assign(static_cast<size_t>(outputs) * wide.span * 4, 0.0f);
  for (int o = 0; o < outputs; ++o) {
    wide.first[static_cast<size_t>(o)] = taps.first[static_cast<size_t>(o)] + wide.pad;
    for (int k = 0; k < taps.count[static_cast<size_t>(o)]; ++k)
      std::fill_n(wide.weights4.begin() + (static_cast<ptrdiff_t>(o) * wide.span + k) * 4, 4,
                  taps.weights[static_cast<size_t>(o) * taps.span + k]);
  }
  return wide;
}

// Source row y as linear premultiplied floats into `row`, `pad` copies of the edge texels either side.
void loadPaddedRow(const RowKernels& kernels, const Texture& source, int y, int pad,
                   std::vector<float>& row) {
  const int width = source.width();
  row.resize((static_cast<size_t>(width) + 2 * static_cast<size_t>(pad)) * 4);
  float* texels = row.data() + 4 * static_cast<size_t>(pad);
  if (source.format() == PixelFormat::rgbaFloat)
    std::copy(source.floatRow(y), source.floatRow(y) + 4 * static_cast<size_t>(width), texels);
  else
    kernels.loadBgra(source.row(y), texels, width);
  for (int i = 0; i < pad; ++i) {
    std::copy(texels, texels + 4, row.data() + 4 * static_cast<size_t>(i));
    std::copy(texels + 4 * static_cast<size_t>(width - 1), texels + 4 * static_cast<size_t>(width),
              texels + 4 * (static_cast<size_t>(width) + static_cast<size_t>(i)));
  }
}

// The taps of an axis and, for the horizontal one, their layout for the row kernels.
struct Axis {
  Taps taps;
  WideTaps wide;
};

// The axes of the last few scales, kept: a preview or an export scales the same way frame after
// frame, and the weights cost more sines than the pixels cost multiplications at small sizes.
std::shared_ptr<const Axis> axisFor(int outputs, double start, double length, int size, bool across) {
  using Key = std::tuple<int, double, double, int, bool>;
  // Never destroyed: the preview's composing thread may still scale while the process's statics
  // go at exit, and these are first made long after the thread reaper that joins it last.
  static auto* const lockPtr = new std::mutex;
  static auto* const recentPtr = new std::deque<std::pair<Key, std::shared_ptr<const Axis>>>;
  std::mutex& lock = *lockPtr;
  std::deque<std::pair<Key, std::shared_ptr<const Axis>>>& recent = *recentPtr;
  constexpr size_t kKept = 8;
  const Key key{outputs, start, length, size, across};
  {
    const std::lock_guard<std::mutex> hold(lock);
    for (const auto& [kept, axis] : recent)
      if (kept == key) return axis;
  }
  auto axis = std::make_shared<Axis>();
  axis->taps = tapsFor(outputs, start, length);
  if (across) axis->wide = wideTaps(axis->taps, size);
  const std::lock_guard<std::mutex> hold(lock);
  recent.emplace_front(key, axis);
  if (recent.size() > kKept) recent.pop_back();
  return axis;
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
  const std::shared_ptr<const Axis> horizontal = axisFor(w, part[0], part[2], source.width(), true);
  const std::shared_ptr<const Axis> vertical = axisFor(h, part[1], part[3], source.height(), false);
  const Taps& down = vertical->taps;
  const WideTaps& wideAcross = horizontal->wide;
  // The source rows the vertical taps read, clamped into the texture.
  const int rowFirst = std::clamp(down.first.front(), 0, source.height() - 1);
  const int rowLast = std::clamp(down.first.back() + down.count.back() - 1, 0, source.height() - 1);
  const int rows = rowLast - rowFirst + 1;
  const RowKernels& kernels = RowKernels::active();
  // Every value is written by the horizontal pass before the vertical one reads it.
  const std::unique_ptr<float[]> wide(new float[static_cast<size_t>(rows) * w * 4]);
  RowBandPool::run(pool, rows, [&](int first, int end) {
    std::vector<float> row;
    for (int r = first; r < end; ++r) {
      loadPaddedRow(kernels, source, rowFirst + r, wideAcross.pad, row);
      kernels.weightedSums(row.data(), wideAcross.first.data(), wideAcross.weights4.data(), wideAcross.span,
                           w, wide.get() + static_cast<size_t>(r) * w * 4);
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
        kernels.addScaled(out, wide.get() + static_cast<size_t>(sourceRow) * w * 4, weights[k], w * 4);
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
