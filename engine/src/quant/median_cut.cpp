// Median cut in Oklab. Choosing the box by total squared spread (not by size) spends colours where
// the error is; the weighted median keeps heavy colours from being averaged with sparse outliers.
#include "quant/median_cut.h"

#include <algorithm>

namespace zt::quant {

std::vector<BinRecord> collectBins(const Histogram& hist) {
  size_t n = 0;
  // Counting first lets reserve take the exact size, so the push_back calls below never
  // reallocate.
  for (const auto& bin : hist.bins) n += bin.count > 0;
  std::vector<BinRecord> out;
  out.reserve(n);
  for (const auto& bin : hist.bins) {
    if (bin.count == 0) continue;
    // Adding half the count rounds the mean to nearest: a sum of 22 over 4 pixels gives (22 + 2) /
    // 4 = 6, where plain division would give 5.
    uint64_t half = bin.count / 2;
    auto r = static_cast<uint8_t>((bin.red + half) / bin.count);
    auto g = static_cast<uint8_t>((bin.green + half) / bin.count);
    auto b = static_cast<uint8_t>((bin.blue + half) / bin.count);
    base::Oklab lab = base::srgb8ToOklab(r, g, b);
    out.push_back({lab.L, lab.a, lab.b, static_cast<float>(bin.count), r, g, b});
  }
  return out;
}

namespace {

// Floor for the divisor in weightedMean, so an empty range yields a mean of zeros instead of NaN.
constexpr double kMinWeight = 0.000000001;

double component(const BinRecord& bin, uint8_t axis) {
  return axis == 0 ? bin.L : (axis == 1 ? bin.a : bin.b);
}

struct Mean {
  double weight = 0;
  double L = 0;
  double a = 0;
  double b = 0;
};

Mean weightedMean(const BinRecord* begin, const BinRecord* end) {
  Mean m;
  for (const BinRecord* p = begin; p != end; ++p) {
    double w = p->weight;
    m.weight += w;
    m.L += w * p->L;
    m.a += w * p->a;
    m.b += w * p->b;
  }
  double d = std::max(m.weight, kMinWeight);
  m.L /= d;
  m.a /= d;
  m.b /= d;
  return m;
}

}  // namespace

void measure(Box& box, const BinRecord* bins) {
  const BinRecord* begin = bins + box.begin;
  const BinRecord* end = bins + box.end;
  Mean m = weightedMean(begin, end);
  double sL = 0, sa = 0, sb = 0;
  for (const BinRecord* p = begin; p != end; ++p) {
    double w = p->weight;
    sL += w * (p->L - m.L) * (p->L - m.L);
    sa += w * (p->a - m.a) * (p->a - m.a);
    sb += w * (p->b - m.b) * (p->b - m.b);
  }
  box.weight = m.weight;
  // The sums are not divided by the weight, so of two boxes with equal variance the one holding
  // more pixels scores higher and splits first.
  box.score = sL + sa + sb;
  box.axis = 0;
  double widest = sL;
  // Strict comparisons settle ties in the order L, a, b.
  if (sa > widest) {
    box.axis = 1;
    widest = sa;
  }
  if (sb > widest) box.axis = 2;
}

std::vector<base::Rgb8> medianCut(std::vector<BinRecord>& bins, size_t limit) {
  std::vector<Box> boxes;
  boxes.reserve(std::max<size_t>(limit, 1));
  // The first box exists whatever the input, so a limit of 0 or an empty bin list still returns
  // one colour.
  boxes.push_back({0, bins.size(), 0, 0, 0});
  measure(boxes[0], bins.data());
  while (boxes.size() < limit) {
    Box* chosen = nullptr;
    for (Box& box : boxes) {
      // A single bin cannot be divided, and a box without spread would gain nothing from it. The
      // negated test also passes over a NaN score.
      if (box.end - box.begin < 2 || !(box.score > 0)) continue;
      if (chosen == nullptr || box.score > chosen->score) chosen = &box;
    }
    if (chosen == nullptr) break;
    BinRecord* first = bins.data() + chosen->begin;
    BinRecord* last = bins.data() + chosen->end;
    const uint8_t axis = chosen->axis;
    // Only this box's range is reordered, so the index ranges of the other boxes keep their bins.
    std::sort(first, last, [axis](const BinRecord& x, const BinRecord& y) {
      return component(x, axis) < component(y, axis);
    });
    const uint64_t count = chosen->end - chosen->begin;
    const double half = chosen->weight / 2;
    uint64_t k = 1;  // when rounding keeps the running sum below half
    double acc = 0;
    for (uint64_t i = 0; i < count; ++i) {
      acc += first[i].weight;
      // Weights 1, 1, 6, 2 have half 5; the running sum goes 1, 2, 8, so k is 3 and the bin that
      // crosses the half stays in the lower part.
      if (acc >= half) {
        k = i + 1;
        break;
      }
    }
    // Keeps both parts non-empty: weights 1 and 9 reach half only at the last bin, giving k = 2,
    // which is cut to 1. The range is valid because a chosen box has at least 2 bins.
    k = std::clamp<uint64_t>(k, 1, count - 1);
    // Takes the old end, so it must come before the next line shortens chosen.
    Box upper{chosen->begin + k, chosen->end, 0, 0, 0};
    chosen->end = chosen->begin + k;
    // The lower part still carries the weight, score and axis of the whole box, which would
    // mislead the next round's choice.
    measure(*chosen, bins.data());
    measure(upper, bins.data());
    boxes.push_back(upper);  // chosen is not used past this point (push_back may move boxes)
  }
  std::vector<base::Rgb8> colours;
  colours.reserve(boxes.size());
  for (const Box& box : boxes) {
    // Box does not store its mean, so it is computed again here. Separate boxes may round to the
    // same sRGB colour, and such duplicates are kept.
    Mean m = weightedMean(bins.data() + box.begin, bins.data() + box.end);
    colours.push_back(
        base::oklabToSrgb8(static_cast<float>(m.L), static_cast<float>(m.a), static_cast<float>(m.b)));
  }
  return colours;
}

}  // namespace zt::quant
