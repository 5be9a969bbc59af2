// Timeline zoom, scroll and lane arithmetic.
#include "App/Edits/ViewportMath.h"

#include <algorithm>
#include <limits>

#include "Base/Rounding.h"
#include "Engine/EngineError.h"

namespace zoetra::viewport {

namespace {

// Converts between screen points and flicks for the timeline, keeping no state of its own.
// visibleSpan turns a width and zoom into the span that the scroll limit, anchor and reveal
// functions take. anchoredScroll and revealScroll may return a scroll out of range, so their
// results still need clampScroll with the limit from scrollLimit.
constexpr double kPerSecond = static_cast<double>(Flicks::perSecond);

}  // namespace

double clampZoom(double zoom) { return std::clamp(zoom, minZoom, maxZoom); }

std::int64_t visibleSpan(double width, double zoom) {
  return roundHalfAwayTo<std::int64_t>(std::max(width, 1.0) / zoom * kPerSecond);
}

std::int64_t scrollLimit(std::int64_t duration, std::int64_t span) {
  // 128 bits: a saturated span or a clip ending near the 64-bit limit must not wrap.
  const __int128 overshoot = static_cast<__int128>(duration) + span / 20 - span;
  // For a span of 1000, a duration of 960 overshoots by 10 and gives 0, while 961 overshoots by 11
  // and gives 11.
  return overshoot > span / 100 ? saturateTo64(overshoot) : 0;
}

std::int64_t clampScroll(std::int64_t scroll, std::int64_t limit) {
  // The limit is applied last, so it wins over the floor of 0 should it be negative.
  return std::min(std::max<std::int64_t>(scroll, 0), limit);
}

std::int64_t zoomAnchor(std::int64_t scroll, std::int64_t span, std::int64_t playhead) {
  const __int128 end = static_cast<__int128>(scroll) + span;
  if (scroll <= playhead && playhead <= end) return playhead;
  return saturateTo64(static_cast<__int128>(scroll) + span / 2);
}

std::int64_t anchoredScroll(std::int64_t anchor, std::int64_t scroll, double oldZoom, double newZoom) {
  // The anchor's distance from the left edge stays the same in points.
  const double seconds = (static_cast<double>(anchor) - static_cast<double>(scroll)) / kPerSecond;
  // With the anchor at 10 s and the scroll at 4 s, going from zoom 100 to 200 halves the 6 s
  // offset to 3 s, so the scroll becomes 7 s.
  const std::int64_t offset = roundHalfAwayTo<std::int64_t>(seconds * oldZoom / newZoom * kPerSecond);
  return saturateTo64(static_cast<__int128>(anchor) - offset);
}

double fitZoom(double width, std::int64_t duration) {
  const double seconds = std::max(static_cast<double>(duration) / kPerSecond, 1.0);
  // 1000 points over 10 s give 100, scaled to 95 points per second.
  return clampZoom(width / seconds * 0.95);
}

std::optional<std::int64_t> revealScroll(std::int64_t playhead, std::int64_t scroll, std::int64_t span,
                                         bool playing) {
  const std::int64_t margin = span / 20;
  if (scroll <= playhead &&
      static_cast<__int128>(playhead) <= static_cast<__int128>(scroll) + span - margin) {
    return std::nullopt;
  }
  // For a span of 1000 the view counts up to 950 past the scroll; a playhead at 951 scrolls to 901
  // when playing and to 451 when paused.
  const std::int64_t lead = playing ? margin : span / 2;
  return saturateTo64(static_cast<__int128>(playhead) - lead);
}

double laneScrollLimit(std::size_t tracks, double lanesHeight) {
  // Three tracks need 24 + 3 * 44 = 156 points, so an area 100 high scrolls by 56.
  return std::max(rulerHeight + laneHeight * static_cast<double>(tracks) - lanesHeight, 0.0);
}

}  // namespace zoetra::viewport
