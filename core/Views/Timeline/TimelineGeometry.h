// TimelineGeometry: where times, lanes, clips, transitions and keyframe diamonds sit on the timeline
// canvas, and what lies under a point. Plain values and functions, no widgets.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "App/Edits/ViewportMath.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class DocumentWindowProperties;
class TimelineViewport;

// Layout constants of the canvas in points.
namespace timeline {
inline constexpr double rulerHeight = viewport::rulerHeight;
inline constexpr double laneHeight = viewport::laneHeight;
inline constexpr double clipInset = 3;
inline constexpr double clipHeight = 38;
inline constexpr double minClipWidth = 2;
inline constexpr double transitionInset = 8;
inline constexpr double transitionHeight = 28;
inline constexpr double minTransitionWidth = 6;
inline constexpr double keyframeAboveBottom = 9;
inline constexpr double keyframeReach = 7;
inline constexpr double rangeMarkReach = 10;
// How far outside a clip or a transition edge the pointer still grabs it.
inline constexpr double edgeReach = 4;
inline constexpr double trimZoneMax = 10;
}  // namespace timeline

// The inputs of the placement rules, made afresh for every render. Coordinates are the canvas's:
// origin top-left, y down, points. Times are flicks.
struct TimelineGeometry {
  double zoom = 120;        // points per second
  std::int64_t scroll = 0;  // the time at x = 0
  double laneScroll = 0;    // how far the lanes are scrolled up
  // The snapshot's tracks reversed: the project's last track is lane 0 at the top.
  std::vector<ProjectSnapshot::Track> tracks;

  // From the viewport, the clamped lane scroll and the snapshot (none gives no lanes).
  static TimelineGeometry of(const TimelineViewport& viewport, double clampedLaneScroll,
                             const ProjectSnapshot* snapshot);

  double x(std::int64_t time) const;
  // The time at x, rounded to the nearest flick; not clamped to the project.
  std::int64_t time(double x) const;
  double laneTop(std::size_t lane) const;
  // The lane under y; none in the ruler and below the last lane.
  std::optional<std::size_t> lane(double y) const;

  QRectF clipRect(const ProjectSnapshot::Clip& clip, double laneTop) const;
  // Centred on the cut; the minimum width extends it to the right only.
  QRectF transitionRect(std::int64_t cut, std::int64_t duration, double laneTop) const;
  // The diamond of clip-local key time `t` on a clip drawn in `clipRect`.
  QPointF keyframeCentre(const QRectF& clipRect, std::int64_t clipStart, std::int64_t t) const;
};

// What lies under a point of the canvas; equal when the kind and the payload are.
struct TimelineTarget {
  enum class Kind {
    move,
    trimLeading,
    trimTrailing,
    transition,
    transitionEdge,
    keyframe,
    playhead,
    rangeStart,
    rangeEnd,
    empty
  };
  Kind kind = Kind::empty;
  QString id;          // the clip's (move, trims, keyframe) or the transition's
  std::int64_t t = 0;  // a keyframe's clip-local time

  static TimelineTarget of(Kind kind, QString id = {}, std::int64_t t = 0) {
    return {kind, std::move(id), t};
  }
  bool isClip() const {
    return kind == Kind::move || kind == Kind::trimLeading || kind == Kind::trimTrailing;
  }
  bool operator==(const TimelineTarget&) const = default;
};

// The distinct key times of a clip, ascending: keyframes of several properties at one time make
// one diamond.
std::vector<std::int64_t> keyTimes(const ProjectSnapshot::Clip& clip);

// The transition's lane rectangle, or none when its right clip is not on `track`.
std::optional<QRectF> transitionRect(const TimelineGeometry& g, const ProjectSnapshot::Transition& transition,
                                     const ProjectSnapshot::Track& track, double laneTop);

// The hit test. Range marks within reach win over the playhead (the start over the end); below the
// ruler the focused clip's diamonds win over transitions, which win over clips. Of several
// diamonds in reach the nearest wins, the earlier time on a tie. Hidden and locked tracks hit as
// any other.
TimelineTarget timelineTarget(QPointF p, const TimelineGeometry& g, const ProjectSnapshot* snapshot,
                              const std::optional<QString>& focusedClip);
// The same with the model's snapshot and focused clip at call time.
TimelineTarget timelineTarget(QPointF p, const TimelineGeometry& g, const DocumentWindowProperties& state);

// The ruler's tick interval for a zoom: the first of 1/30, 1/12, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30 and 60
// seconds whose five ticks span at least 80 points, else 60 s.
std::int64_t tickStep(double zoom);

struct RulerTick {
  std::int64_t time = 0;
  double x = 0;
  bool major = false;  // every fifth step; only these carry a label
  bool operator==(const RulerTick&) const = default;
};
// Ticks from the step multiple at or before the left edge (never before 0) to the last at or left of
// `width`.
std::vector<RulerTick> rulerTicks(const TimelineGeometry& g, double width);

}  // namespace zoetra
