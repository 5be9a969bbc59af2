// Wu's quantiser. Cumulative moments on a 33^3 grid make the weight and colour sums of any box
// eight table reads, so every candidate cut plane is scored in constant time; boxes are cut where
// the between-part variance is largest. The weak spot is the 5-bit grid: colours closer than one
// grid step can only be told apart by the bins' exact sums, and the spread inside a bin is lost.
#include "quant/wu.h"

#include <cmath>
#include <cstdint>

namespace zt::quant {

namespace {

constexpr int kSide = 33;
constexpr size_t kCells = size_t(kSide) * kSide * kSide;

constexpr size_t at(int r, int g, int b) { return (size_t(r) * kSide + g) * kSide + b; }

struct WuBox {
  int r0, r1;  // lower bounds exclusive, upper bounds inclusive, grid units 0 to 32
  int g0, g1;
  int b0, b1;
  uint64_t volume;
};

struct Sums {
  double w = 0, r = 0, g = 0, b = 0;
};

class Moments {
 public:
  explicit Moments(const Histogram& hist)
      : wt_(kCells, 0.0), mr_(kCells, 0.0), mg_(kCells, 0.0), mb_(kCells, 0.0), m2_(kCells, 0.0) {
    for (uint32_t key = 0; key < Histogram::kBins; ++key) {
      const Histogram::Bin& bin = hist.bins[key];
      if (bin.count == 0) continue;
      size_t i = at(int(key >> 10) + 1, int((key >> 5) & 31) + 1, int(key & 31) + 1);
      double rs = double(bin.red), gs = double(bin.green), bs = double(bin.blue);
      wt_[i] += bin.count;
      mr_[i] += rs;
      mg_[i] += gs;
      mb_[i] += bs;
      m2_[i] += (rs * rs + gs * gs + bs * bs) / bin.count;
    }
    accumulate();
  }

  Sums sums(const WuBox& c) const { return {volume(wt_, c), volume(mr_, c), volume(mg_, c), volume(mb_, c)}; }

  double variance(const WuBox& c) const {
    Sums s = sums(c);
    if (s.w <= 0) return 0;
    return volume(m2_, c) - (s.r * s.r + s.g * s.g + s.b * s.b) / s.w;
  }

  // Best cut along one axis (0 red, 1 green, 2 blue): returns false when no plane leaves weight on
  // both sides, else the plane and its score through cut and value.
  bool maximize(const WuBox& c, int axis, const Sums& whole, int& cut, double& value) const {
    int lo = axis == 0 ? c.r0 : (axis == 1 ? c.g0 : c.b0);
    int hi = axis == 0 ? c.r1 : (axis == 1 ? c.g1 : c.b1);
    bool found = false;
    value = 0;
    for (int i = lo + 1; i <= hi - 1; ++i) {
      WuBox part = c;
      if (axis == 0)
        part.r1 = i;
      else if (axis == 1)
        part.g1 = i;
      else
        part.b1 = i;
      Sums low = sums(part);
      double upW = whole.w - low.w;
      if (low.w <= 0 || upW <= 0) continue;
      double ur = whole.r - low.r, ug = whole.g - low.g, ub = whole.b - low.b;
      double v =
          (low.r * low.r + low.g * low.g + low.b * low.b) / low.w + (ur * ur + ug * ug + ub * ub) / upW;
      if (!found || v > value) {
        found = true;
        value = v;
        cut = i;
      }
    }
    return found;
  }

  double weight(const WuBox& c) const { return volume(wt_, c); }

 private:
  // Turns per-cell moments into sums over the box (0, 0, 0) .. (r, g, b).
  void accumulate() {
    for (std::vector<double>* m : {&wt_, &mr_, &mg_, &mb_, &m2_}) {
      std::vector<double>& t = *m;
      for (int r = 1; r < kSide; ++r)
        for (int g = 1; g < kSide; ++g)
          for (int b = 1; b < kSide; ++b)
            t[at(r, g, b)] += t[at(r - 1, g, b)] + t[at(r, g - 1, b)] + t[at(r, g, b - 1)] -
                              t[at(r - 1, g - 1, b)] - t[at(r - 1, g, b - 1)] - t[at(r, g - 1, b - 1)] +
                              t[at(r - 1, g - 1, b - 1)];
    }
  }

  static double volume(const std::vector<double>& t, const WuBox& c) {
    return t[at(c.r1, c.g1, c.b1)] - t[at(c.r1, c.g1, c.b0)] - t[at(c.r1, c.g0, c.b1)] +
           t[at(c.r1, c.g0, c.b0)] - t[at(c.r0, c.g1, c.b1)] + t[at(c.r0, c.g1, c.b0)] +
           t[at(c.r0, c.g0, c.b1)] - t[at(c.r0, c.g0, c.b0)];
  }

  std::vector<double> wt_, mr_, mg_, mb_, m2_;
};

uint64_t volumeOf(const WuBox& c) {
  return uint64_t(c.r1 - c.r0) * uint64_t(c.g1 - c.g0) * uint64_t(c.b1 - c.b0);
}

// Splits box into box (lower part) and next (upper part) along the best axis; false when that axis
// cannot be cut.
bool cut(const Moments& m, WuBox& box, WuBox& upper) {
  Sums whole = m.sums(box);
  int cuts[3] = {0, 0, 0};
  double values[3] = {0, 0, 0};
  bool ok[3];
  for (int axis = 0; axis < 3; ++axis) ok[axis] = m.maximize(box, axis, whole, cuts[axis], values[axis]);
  int axis;
  if (values[0] >= values[1] && values[0] >= values[2])
    axis = 0;
  else if (values[1] >= values[0] && values[1] >= values[2])
    axis = 1;
  else
    axis = 2;
  if (!ok[axis]) return false;
  upper = box;
  if (axis == 0) {
    box.r1 = upper.r0 = cuts[0];
  } else if (axis == 1) {
    box.g1 = upper.g0 = cuts[1];
  } else {
    box.b1 = upper.b0 = cuts[2];
  }
  box.volume = volumeOf(box);
  upper.volume = volumeOf(upper);
  return true;
}

uint8_t channel(double moment, double weight) {
  double v = std::round(moment / weight);  // halves away from zero
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

std::vector<base::Rgb8> wuQuantize(const Histogram& hist, size_t limit) {
  Moments m(hist);
  std::vector<WuBox> boxes(std::max<size_t>(limit, 1));
  std::vector<double> variance(boxes.size(), 0.0);
  boxes[0] = {0, 32, 0, 32, 0, 32, 0};
  boxes[0].volume = volumeOf(boxes[0]);
  size_t made = 1;
  size_t next = 0;
  for (size_t i = 1; i < boxes.size();) {
    if (cut(m, boxes[next], boxes[i])) {
      variance[next] = boxes[next].volume > 1 ? m.variance(boxes[next]) : 0;
      variance[i] = boxes[i].volume > 1 ? m.variance(boxes[i]) : 0;
      made = ++i;
    } else {
      variance[next] = 0;
    }
    next = 0;
    double best = variance[0];
    for (size_t k = 1; k < made; ++k) {
      if (variance[k] > best) {
        best = variance[k];
        next = k;
      }
    }
    if (!(best > 0)) break;
  }
  std::vector<base::Rgb8> colours;
  colours.reserve(made);
  for (size_t k = 0; k < made; ++k) {
    Sums s = m.sums(boxes[k]);
    if (!(s.w > 0)) continue;
    colours.push_back({channel(s.r, s.w), channel(s.g, s.w), channel(s.b, s.w)});
  }
  if (colours.empty()) colours.push_back({0, 0, 0});
  return colours;
}

}  // namespace zt::quant
