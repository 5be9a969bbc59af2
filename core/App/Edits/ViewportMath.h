// The timeline's zoom, scroll and lane arithmetic, over plain values so tables can test it alone.
// Times are flicks, zoom is points per second, lane measures are points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zoetra::viewport {

inline constexpr double minZoom = 4;
inline constexpr double maxZoom = 2400;
// The ruler's height and each track lane's height.
inline constexpr double rulerHeight = 24;
inline constexpr double laneHeight = 44;

double clampZoom(double zoom);
// The flicks the visible width shows; the width counts as at least 1 point. A zoom of 0 or NaN
// saturates instead of dividing into undefined behaviour.
std::int64_t visibleSpan(double width, double zoom);
// The largest scroll: the project's end plus a twentieth of the span stays reachable; a project
// that overshoots the span by no more than a hundredth of it needs no scrolling.
std::int64_t scrollLimit(std::int64_t duration, std::int64_t span);
std::int64_t clampScroll(std::int64_t scroll, std::int64_t limit);
// What a zoom keeps in place without an anchor: the playhead when it is in view, else the middle.
std::int64_t zoomAnchor(std::int64_t scroll, std::int64_t span, std::int64_t playhead);
// The scroll that keeps `anchor` at the same point on screen from `oldZoom` to `newZoom`; not yet
// limited.
std::int64_t anchoredScroll(std::int64_t anchor, std::int64_t scroll, double oldZoom, double newZoom);
// The zoom that shows `duration` (at least one second) in 95 % of `width`.
double fitZoom(double width, std::int64_t duration);
// The scroll that brings the playhead back into view, not yet limited; none while it is in view
// short of the last twentieth. Playing pages forward by that twentieth, paused centres it.
std::optional<std::int64_t> revealScroll(std::int64_t playhead, std::int64_t scroll, std::int64_t span,
                                         bool playing);
// How far the lanes of `tracks` tracks scroll in a lanes area `lanesHeight` high.
double laneScrollLimit(std::size_t tracks, double lanesHeight);

}  // namespace zoetra::viewport
