// Measurements: clamped durations, closed tokens, buckets, the stopwatch and event-time acceptance.
#include "Models/Measurements.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Support/Text.h"

namespace beaconry {

BeaconryValue BeaconryValue::duration(std::int64_t ms) {
  return std::clamp<std::int64_t>(ms, 0, maximumDurationMs);
}

BeaconryValue BeaconryValue::duration(double ms) {
  // NaN and both infinities give 0, so even positive infinity does not become the maximum.
  if (!std::isfinite(ms)) return std::int64_t{0};
  // Compared as doubles first: a huge value must not reach the integer conversion.
  const double rounded = std::round(ms);
  // Rounding goes to the nearest whole number with halves away from zero: 2.5 gives 3, and 0.4 or
  // any negative value gives 0.
  if (rounded <= 0) return std::int64_t{0};
  if (rounded >= static_cast<double>(maximumDurationMs)) return maximumDurationMs;
  return static_cast<std::int64_t>(rounded);
}

BeaconryValue BeaconryValue::count(std::int64_t value, std::int64_t max) {
  // The lower bound is applied first and `max` last: with a max of 10, -3 gives 0 and 12 gives 10.
  // A negative `max` would itself be the result.
  return std::min(std::max<std::int64_t>(value, 0), max);
}

BeaconryValue BeaconryValue::token(std::string_view text) {
  static const Pattern pattern("^[a-z0-9_.-]{1,64}$");
  // The text is kept whole or replaced whole, never repaired: "gpu" stays, while "GPU", an empty
  // text or one of 65 characters becomes "other".
  if (pattern.matches(text)) return text;
  return "other";
}

BeaconryValue BeaconryValue::bucket(double value, std::span<const double> edges,
                                    std::span<const std::string_view> labels) {
  // There must be one label more than there are edges. Otherwise the last label is returned, or an
  // empty text when there are none, so the indexing below stays in range.
  if (labels.size() != edges.size() + 1) return labels.empty() ? std::string_view() : labels.back();
  if (!std::isfinite(value)) return labels.front();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    // Edges must ascend, because the first one above the value decides. A value equal to an edge
    // belongs to the next bucket: 60 seconds gives "1m_5m", not "10s_60s".
    if (value < edges[i]) return labels[i];
  }
  return labels.back();
}

// Only the clock's address is kept, so the clock must outlive the timer.
BeaconryTimer::BeaconryTimer(const Clock& clock) : clock_(&clock), start_(clock.continuous()) {}

std::int64_t BeaconryTimer::elapsedMs() const {
  const auto elapsed = clock_->continuous() - start_;
  if (elapsed >= std::chrono::seconds(86'400)) return BeaconryValue::maximumDurationMs;
  // The cast drops fractions, so 1.9 ms counts as 1; the clamp below turns a negative difference
  // into 0.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return std::clamp<std::int64_t>(ms, 0, BeaconryValue::maximumDurationMs);
}

namespace Buckets {
namespace {

constexpr std::array<double, 6> mediaEdges{10, 60, 300, 900, 3'600, 10'800};
constexpr std::array<std::string_view, 7> mediaLabels{"under_10s", "10s_60s", "1m_5m",  "5m_15m",
                                                      "15m_60m",   "1h_3h",   "over_3h"};

// The edges are powers of 1,024 times 1 or 10, so 1,000,000 bytes still count as "under_1mb".
constexpr std::array<double, 5> byteEdges{1'048'576, 10'485'760, 104'857'600, 1'073'741'824, 10'737'418'240};
constexpr std::array<std::string_view, 6> byteLabels{"under_1mb", "1mb_10mb", "10mb_100mb",
                                                     "100mb_1gb", "1gb_10gb", "over_10gb"};

// Each edge is the first count of the next label: 5 is below 6 and gives "2_5", 6 gives "6_10",
// and 101 gives "over_100". A negative count gives "0".
constexpr std::array<double, 6> countEdges{1, 2, 6, 11, 26, 101};
constexpr std::array<std::string_view, 7> countLabels{"0", "1", "2_5", "6_10", "11_25", "26_100", "over_100"};

}  // namespace

BeaconryValue mediaSeconds(double seconds) { return BeaconryValue::bucket(seconds, mediaEdges, mediaLabels); }

BeaconryValue bytes(std::int64_t bytes) {
  return BeaconryValue::bucket(static_cast<double>(bytes), byteEdges, byteLabels);
}

BeaconryValue count(std::int64_t count) {
  return BeaconryValue::bucket(static_cast<double>(count), countEdges, countLabels);
}

}  // namespace Buckets

std::optional<Date> EventTime::accepted(Date time, Date now) {
  // An event that is too old is dropped, but one too far in the future is kept and given the time
  // `now`. Times exactly on either limit are returned unchanged.
  if (time < now - maximumAge) return std::nullopt;
  if (time > now + maximumLead) return now;
  return time;
}

}  // namespace beaconry
