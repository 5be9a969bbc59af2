// Palette building. Protecting the few colours that cover large areas (a flat background, a logo)
// keeps them exact: a quantiser would otherwise pull them towards their neighbours' mean, and large
// flat areas show such shifts most.
#include "quant/palette_builder.h"

#include <algorithm>
#include <numeric>

#include "quant/remap.h"
#include "quant/wu.h"

namespace zt::quant {

namespace {

constexpr size_t kAssignChunk = 2048;
constexpr int kMaxPasses = 8;
// Compared with a squared Oklab distance, so refinement counts as settled once no centroid moved
// by more than about 0.0003.
constexpr double kSettled = 0.0000001;

struct Protection {
  std::vector<base::Rgb8> colours;  // heaviest first
  std::vector<bool> taken;          // per bin
};

Protection protectHeavyBins(Histogram& hist, const std::vector<BinRecord>& bins, size_t limit) {
  Protection p;
  p.taken.assign(bins.size(), false);
  // Integer division: a limit of 3 protects nothing, while 256 allows 64. At least three quarters
  // of the limit, and so never zero entries, stay free for the quantiser.
  const size_t most = limit / 4;
  if (most == 0) return p;
  double total = 0;
  for (const BinRecord& bin : bins) total += bin.weight;
  std::vector<uint32_t> order(bins.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t x, uint32_t y) { return bins[x].weight > bins[y].weight; });
  for (uint32_t i : order) {
    // The order is heaviest first, so the first bin under one percent ends the scan: no later one
    // can qualify.
    if (p.colours.size() >= most || !(bins[i].weight >= 0.01 * total)) break;
    p.colours.push_back(bins[i].rgb());
    p.taken[i] = true;
    // Clearing the bin hides it from wuQuantize, which reads hist; the taken flag does the same
    // for medianCut, which gets a filtered copy of bins.
    hist.bins[bins[i].key()] = Histogram::Bin{};
  }
  return p;
}

}  // namespace

std::vector<base::Rgb8> buildPalette(Histogram& hist, const std::vector<BinRecord>& bins, size_t limit,
                                     const BuildOptions& options, const TaskRunner& runner) {
  limit = std::max<size_t>(limit, 1);
  // This path returns before anything is cleared, so hist changes only when there are more bins
  // than the limit.
  if (bins.size() <= limit) {
    std::vector<base::Rgb8> palette;
    palette.reserve(std::max<size_t>(bins.size(), 1));
    for (const BinRecord& bin : bins) palette.push_back(bin.rgb());
    if (palette.empty()) palette.push_back({0, 0, 0});
    return palette;
  }
  Protection protection = protectHeavyBins(hist, bins, limit);
  const size_t rest = limit - protection.colours.size();
  std::vector<base::Rgb8> quantised;
  if (options.quantizer == Quantizer::Wu) {
    quantised = wuQuantize(hist, rest);
  } else {
    std::vector<BinRecord> open;
    open.reserve(bins.size() - protection.colours.size());
    for (size_t i = 0; i < bins.size(); ++i)
      if (!protection.taken[i]) open.push_back(bins[i]);
    quantised = medianCut(open, rest);
  }
  // Protected colours go first, so one count, read before the quantised colours are appended,
  // tells refinePalette which entries must not move.
  std::vector<base::Rgb8> palette = std::move(protection.colours);
  const size_t protectedCount = palette.size();
  palette.insert(palette.end(), quantised.begin(), quantised.end());
  // The full bin list goes in, protected bins included: they are assigned to their own entries and
  // so do not drag the movable centroids towards them.
  if (options.enhanced) refinePalette(palette, protectedCount, bins, runner);
  return palette;
}

void refinePalette(std::vector<base::Rgb8>& palette, size_t protectedCount,
                   const std::vector<BinRecord>& bins, const TaskRunner& runner) {
  const size_t k = palette.size();
  std::vector<base::Oklab> centroids(k);
  for (size_t i = 0; i < k; ++i) centroids[i] = base::srgb8ToOklab(palette[i]);
  std::vector<base::Rgb8> shown(k);
  std::vector<uint32_t> nearest(bins.size());
  std::vector<double> sums(k * 4);
  RemapPalette search;
  const size_t chunks = (bins.size() + kAssignChunk - 1) / kAssignChunk;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    for (size_t i = 0; i < k; ++i) shown[i] = base::oklabToSrgb8(centroids[i]);
    // Distances are measured to the unrounded centroids; the rounded colours in shown only fill
    // the palette's colour array.
    search.assign(shown.data(), centroids.data(), k);
    auto assignChunk = [&](size_t chunk) {
      // With 5000 bins there are 3 chunks, and the last covers 4096 to 4999. Tasks write disjoint
      // ranges of nearest and only read search, so they need no lock.
      size_t end = std::min(bins.size(), (chunk + 1) * kAssignChunk);
      for (size_t b = chunk * kAssignChunk; b < end; ++b) nearest[b] = search.nearest(bins[b].lab());
    };
    if (chunks <= 1) {
      if (chunks == 1) assignChunk(0);
    } else {
      runner.forEach(chunks, assignChunk);
    }
    std::fill(sums.begin(), sums.end(), 0.0);
    // Summing on the calling thread in bin order keeps the floating-point result independent of
    // how the tasks were scheduled.
    for (size_t b = 0; b < bins.size(); ++b) {
      double w = bins[b].weight;
      double* s = &sums[nearest[b] * 4];
      s[0] += w * bins[b].L;
      s[1] += w * bins[b].a;
      s[2] += w * bins[b].b;
      s[3] += w;
    }
    double moved = 0;
    for (size_t i = protectedCount; i < k; ++i) {
      const double* s = &sums[i * 4];
      // A centroid that attracted no weight keeps its place, which also avoids dividing by zero.
      if (!(s[3] > 0)) continue;
      base::Oklab next{static_cast<float>(s[0] / s[3]), static_cast<float>(s[1] / s[3]),
                       static_cast<float>(s[2] / s[3])};
      moved = std::max(moved, static_cast<double>(distance2(next, centroids[i])));
      centroids[i] = next;
    }
    if (moved < kSettled) break;
  }
  // Protected entries skip the conversion back from Oklab and keep their original bytes.
  for (size_t i = protectedCount; i < k; ++i) palette[i] = base::oklabToSrgb8(centroids[i]);
}

}  // namespace zt::quant
