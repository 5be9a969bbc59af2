// The timeline's placement rules and hit test.
#include "Views/Timeline/TimelineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "App/Edits/ClipEdits.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "Engine/EngineError.h"

namespace zoetra {

namespace {

// Left and top edges inside, right and bottom edges outside.
bool containsHalfOpen(const QRectF& r, QPointF p) {
  // Where two rectangles share an edge, a point on it belongs to the right or lower one only.
  // QRectF::contains would count it in both.
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// Grows sideways only, so the extra reach never spills into the lane above or below.
QRectF widened(const QRectF& r, double by) { return r.adjusted(-by, 0, by, 0); }

// The pointer refers into `track.clips` and lasts no longer than that vector stays unchanged.
const ProjectSnapshot::Clip* clipOn(const ProjectSnapshot::Track& track, const QString& id) {
  for (const ProjectSnapshot::Clip& clip : track.clips) {
    if (clip.id == id) return &clip;
  }
  return nullptr;
}

std::optional<TimelineTarget> keyframeTarget(QPointF p, const TimelineGeometry& g,
                                             const ProjectSnapshot::Track& track, double top,
                                             const std::optional<QString>& focusedClip) {
  // Only the focused clip's diamonds can be hit, and only when that clip is on the track under the
  // pointer.
  if (!focusedClip) return std::nullopt;
  const ProjectSnapshot::Clip* clip = clipOn(track, *focusedClip);
  if (!clip) return std::nullopt;
  const QRectF rect = g.clipRect(*clip, top);
  std::optional<std::int64_t> nearest;
  double nearestDistance = 0;
  // Ascending times with a strict comparison keep the earlier time on a tie.
  for (const std::int64_t t : keyTimes(*clip)) {
    const QPointF centre = g.keyframeCentre(rect, clip->start, t);
    const double distance = std::hypot(p.x() - centre.x(), p.y() - centre.y());
    // The reach is a circle with its rim included. With diamonds at 100 and 110 and the pointer
    // level with them at 104, both are in reach (4 and 6 away) and the first is taken.
    if (distance <= timeline::keyframeReach && (!nearest || distance < nearestDistance)) {
      nearest = t;
      nearestDistance = distance;
    }
  }
  if (!nearest) return std::nullopt;
  return TimelineTarget::of(TimelineTarget::Kind::keyframe, clip->id, *nearest);
}

std::optional<TimelineTarget> transitionTarget(QPointF p, const TimelineGeometry& g,
                                               const ProjectSnapshot& snapshot,
                                               const ProjectSnapshot::Track& track, double top) {
  // The first transition hit in snapshot order is returned, even when a later one lies closer.
  for (const ProjectSnapshot::Transition& transition : snapshot.transitions) {
    if (transition.track != track.id) continue;
    const std::optional<QRectF> rect = transitionRect(g, transition, track, top);
    if (!rect) continue;
    // The edge test comes before the body test and reaches 4 points to both sides of each edge. On
    // a transition from 100 to 130, x = 102 is an edge and x = 115 the body. One up to 8 points
    // wide has no body left and hits as an edge throughout.
    const bool nearEdge = std::abs(p.x() - rect->left()) <= timeline::edgeReach ||
                          std::abs(p.x() - rect->right()) <= timeline::edgeReach;
    if (nearEdge && containsHalfOpen(widened(*rect, timeline::edgeReach), p))
      return TimelineTarget::of(TimelineTarget::Kind::transitionEdge, transition.id);
    if (containsHalfOpen(*rect, p))
      return TimelineTarget::of(TimelineTarget::Kind::transition, transition.id);
  }
  return std::nullopt;
}

std::optional<TimelineTarget> clipTarget(QPointF p, const TimelineGeometry& g,
                                         const ProjectSnapshot::Track& track, double top) {
  // The widened rectangles of touching clips overlap, and the clip stored first wins there. With
  // clips at 0 to 100 and 100 to 200 in that order, x = 102 trims the end of the first clip, not
  // the start of the second.
  for (const ProjectSnapshot::Clip& clip : track.clips) {
    const QRectF rect = g.clipRect(clip, top);
    if (!containsHalfOpen(widened(rect, timeline::edgeReach), p)) continue;
    // A quarter of the width at most, so half of a narrow clip stays free for moving: 20 points
    // wide gives trim zones of 5, while 100 points wide is capped at 10.
    const double zone = std::min(rect.width() * 0.25, timeline::trimZoneMax);
    if (p.x() <= rect.left() + zone) return TimelineTarget::of(TimelineTarget::Kind::trimLeading, clip.id);
    if (p.x() >= rect.right() - zone) return TimelineTarget::of(TimelineTarget::Kind::trimTrailing, clip.id);
    return TimelineTarget::of(TimelineTarget::Kind::move, clip.id);
  }
  return std::nullopt;
}

}  // namespace

TimelineGeometry TimelineGeometry::of(const TimelineViewport& viewport, double clampedLaneScroll,
                                      const ProjectSnapshot* snapshot) {
  TimelineGeometry g;
  g.zoom = viewport.zoom();
  g.scroll = viewport.scroll();
  g.laneScroll = clampedLaneScroll;
  // Copies the tracks, so the geometry stays usable after the snapshot is replaced. Lane indexes
  // count from the reversed end: tracks A, B, C become lanes C, B, A.
  if (snapshot) g.tracks.assign(snapshot->tracks.rbegin(), snapshot->tracks.rend());
  return g;
}

double TimelineGeometry::x(std::int64_t time) const {
  // The subtraction is done in integers and only the difference becomes a double, which keeps
  // precision far into a long project. At zoom 120 with scroll at 1 s, a time of 3 s lies at x =
  // 240.
  return zoom * static_cast<double>(time - scroll) / Flicks::perSecond;
}

std::int64_t TimelineGeometry::time(double x) const {
  return scroll + std::llround(x / zoom * Flicks::perSecond);
}

double TimelineGeometry::laneTop(std::size_t lane) const {
  return timeline::rulerHeight + timeline::laneHeight * static_cast<double>(lane) - laneScroll;
}

std::optional<std::size_t> TimelineGeometry::lane(double y) const {
  // Scrolled lanes slide up beneath the ruler, so this test has to come first; otherwise a point
  // in the ruler would hit a hidden lane.
  if (y < timeline::rulerHeight) return std::nullopt;
  const double index = std::trunc((y - timeline::rulerHeight + laneScroll) / timeline::laneHeight);
  // Compared as doubles before the cast, because converting a negative or too large double to
  // size_t is undefined.
  if (index < 0 || index >= static_cast<double>(tracks.size())) return std::nullopt;
  return static_cast<std::size_t>(index);
}

QRectF TimelineGeometry::clipRect(const ProjectSnapshot::Clip& clip, double laneTop) const {
  const double left = x(clip.start);
  // The minimum keeps a very short clip visible when zoomed out, so the drawn right edge can lie
  // past the clip's real end.
  const double width = std::max(x(clipEnd(clip)) - left, timeline::minClipWidth);
  return {left, laneTop + timeline::clipInset, width, timeline::clipHeight};
}

QRectF TimelineGeometry::transitionRect(std::int64_t cut, std::int64_t duration, double laneTop) const {
  // At zoom 120 a transition of 1 s has a half of 60 and is 120 wide. One of 0.01 s has a half of
  // 0.6: it starts 0.6 before the cut and is widened to 6.
  const double half = zoom * static_cast<double>(duration) / Flicks::perSecond * 0.5;
  return {x(cut) - half, laneTop + timeline::transitionInset,
          std::max(2 * half, timeline::minTransitionWidth), timeline::transitionHeight};
}

QPointF TimelineGeometry::keyframeCentre(const QRectF& clipRect, std::int64_t clipStart,
                                         std::int64_t t) const {
  // x comes from the time and not from the rectangle, so a clip drawn at minimum width does not
  // shift its diamonds.
  return {x(clipStart + t), clipRect.bottom() - timeline::keyframeAboveBottom};
}

std::vector<std::int64_t> keyTimes(const ProjectSnapshot::Clip& clip) {
  std::vector<std::int64_t> times;
  times.reserve(clip.keyframes.size());
  for (const ProjectSnapshot::Keyframe& key : clip.keyframes) times.push_back(key.t);
  // std::unique removes only neighbouring duplicates, so the sort must come first: 5, 0, 5 becomes
  // 0, 5.
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

std::optional<QRectF> transitionRect(const TimelineGeometry& g, const ProjectSnapshot::Transition& transition,
                                     const ProjectSnapshot::Track& track, double laneTop) {
  const ProjectSnapshot::Clip* right = clipOn(track, transition.right);
  if (!right) return std::nullopt;
  // The cut is where the right clip starts; the left clip is not needed to place the rectangle.
  return g.transitionRect(right->start, transition.duration, laneTop);
}

TimelineTarget timelineTarget(QPointF p, const TimelineGeometry& g, const ProjectSnapshot* snapshot,
                              const std::optional<QString>& focusedClip) {
  using Kind = TimelineTarget::Kind;
  if (p.y() < timeline::rulerHeight) {
    // Without a snapshot both marks stand at time 0, and the start is the one reported there.
    const std::int64_t start = snapshot ? snapshot->output.rangeStart : 0;
    const std::int64_t end = snapshot ? snapshot->output.rangeEnd : 0;
    if (std::abs(p.x() - g.x(start)) <= timeline::rangeMarkReach) return TimelineTarget::of(Kind::rangeStart);
    if (std::abs(p.x() - g.x(end)) <= timeline::rangeMarkReach) return TimelineTarget::of(Kind::rangeEnd);
    return TimelineTarget::of(Kind::playhead);
  }
  const std::optional<std::size_t> lane = g.lane(p.y());
  if (!lane) return TimelineTarget::of(Kind::empty);
  const ProjectSnapshot::Track& track = g.tracks[*lane];
  const double top = g.laneTop(*lane);
  if (auto key = keyframeTarget(p, g, track, top, focusedClip)) return *key;
  // Transitions are stored in the snapshot and not in its tracks, so the lanes in `g` alone cannot
  // supply them.
  if (snapshot) {
    if (auto transition = transitionTarget(p, g, *snapshot, track, top)) return *transition;
  }
  if (auto clip = clipTarget(p, g, track, top)) return *clip;
  return TimelineTarget::of(Kind::empty);
}

TimelineTarget timelineTarget(QPointF p, const TimelineGeometry& g, const DocumentWindowProperties& state) {
  return timelineTarget(p, g, state.snapshot() ? &*state.snapshot() : nullptr,
                        state.selection().selectedClipID());
}

std::int64_t tickStep(double zoom) {
  // Must stay ascending, since the first fit ends the search. At zoom 120, 80 points last 0.667 s:
  // five steps of 0.1 s are too short, five of 0.2 s suffice, so the step is 0.2 s.
  static constexpr std::array<double, 11> candidates{1.0 / 30, 1.0 / 12, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 60};
  double step = 60;
  for (const double seconds : candidates) {
    if (80 / zoom <= 5 * seconds) {
      step = seconds;
      break;
    }
  }
  return std::llround(step * Flicks::perSecond);
}

std::vector<RulerTick> rulerTicks(const TimelineGeometry& g, double width) {
  std::vector<RulerTick> ticks;
  // A zoom the viewport never holds would make the walk endless.
  if (!(g.zoom > 0) || !std::isfinite(g.zoom)) return ticks;
  const std::int64_t step = tickStep(g.zoom);
  // Integer division rounds the scroll down to a step: with steps of 0.2 s and scroll at 0.5 s the
  // walk starts at 0.4 s, so the first tick can have a negative x.
  for (std::int64_t time = std::max<std::int64_t>(g.scroll / step * step, 0);; time += step) {
    const double x = g.x(time);
    if (x > width) break;
    // Counted from time 0 and not from the left edge, so major ticks keep their times while
    // scrolling: with steps of 0.2 s they fall on whole seconds.
    ticks.push_back({time, x, (time / step) % 5 == 0});
  }
  return ticks;
}

}  // namespace zoetra
