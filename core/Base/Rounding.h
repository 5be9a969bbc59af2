// Rounding halves away from zero, the one rounding rule of the application's arithmetic.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zoetra {

// 2.5 -> 3, -2.5 -> -3 (std::round's rule, spelled out so call sites say which rule they mean).
inline double roundHalfAway(double value) { return std::round(value); }

// The rounded value as an integer of type Int; values outside Int's range saturate at the nearest
// end, NaN gives 0, so outside numbers never reach an undefined conversion.
template <typename Int = int64_t>
Int roundHalfAwayTo(double value) {
  static_assert(std::numeric_limits<Int>::is_signed, "signed integers only");
  const double r = std::round(value);
  if (std::isnan(r)) return 0;
  // -min is a power of two, exact in double, so both comparisons are exact.
  constexpr double kUpper = -static_cast<double>(std::numeric_limits<Int>::min());
  if (r >= kUpper) return std::numeric_limits<Int>::max();
  if (r < -kUpper) return std::numeric_limits<Int>::min();
  return static_cast<Int>(r);
}

// A 128-bit intermediate brought back to 64 bits, saturating at either end: how time sums and
// products that may leave the 64-bit range are finished.
inline int64_t saturateTo64(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace zoetra
