// Pointer drags on the timeline canvas.
#include "Views/Timeline/TimelineDrag.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "App/Edits/ClipEdits.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "App/Model/Window/TimelineSlice.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra::TimelineDrag {

namespace {

using Kind = TimelineTarget::Kind;

bool extends(Qt::KeyboardModifiers flags) {
  return flags.testFlag(Qt::ShiftModifier) || flags.testFlag(Qt::ControlModifier);
}

std::optional<ProjectSnapshot::Clip> clipNamed(const TimelineSlice& timeline, const QString& id) {
  for (ProjectSnapshot::Clip& clip : timeline.allClips()) {
    if (clip.id == id) return std::move(clip);
  }
  return std::nullopt;
}

void noteSelection(DocumentWindowProperties& state, const char* target, const char* via, std::int64_t count) {
  state.note(ZoetraEvent::selectionChanged(QString::fromLatin1(target), QString::fromLatin1(via), count));
}

std::int64_t tolerance(double zoom) {
  return std::llround(snapDistance / zoom * static_cast<double>(Flicks::perSecond));
}

// A move's start: the start when it snaps, else the start its snapped end gives, never before 0.
std::optional<std::int64_t> snappedStart(std::int64_t start, std::int64_t length,
                                         const std::vector<std::int64_t>& targets, std::int64_t reach) {
  if (const auto at = DocumentRules::snap(start, targets, reach)) return at;
  std::vector<std::int64_t> ends;
  for (const std::int64_t target : targets) {
    if (target - length >= 0) ends.push_back(target);
  }
  if (const auto end = DocumentRules::snap(start + length, ends, reach)) return *end - length;
  return std::nullopt;
}

std::pair<std::int64_t, std::int64_t> range(const DocumentWindowProperties& state) {
  if (!state.snapshot()) return {0, 0};
  return {state.snapshot()->output.rangeStart, state.snapshot()->output.rangeEnd};
}

void changeTransitionEdge(const QString& id, std::int64_t f, const DocumentWindowProperties& state,
                          TimelineSlice& timeline) {
  if (!state.snapshot()) return;
  const auto& transitions = state.snapshot()->transitions;
  const auto transition =
      std::find_if(transitions.begin(), transitions.end(),
                   [&](const ProjectSnapshot::Transition& each) { return each.id == id; });
  if (transition == transitions.end()) return;
  const std::optional<ProjectSnapshot::Clip> right = clipNamed(timeline, transition->right);
  if (!right) return;
  const std::int64_t duration =
      std::max<std::int64_t>(2 * std::llabs(f - right->start), timeline.transport().frameStep());
  timeline.setTransition(id, TransitionFields{.duration = duration}, QStringLiteral("Transition Duration"));
}

std::optional<QString> trackOf(const QString& clipID, const TimelineGeometry& g) {
  for (const ProjectSnapshot::Track& track : g.tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) {
      if (clip.id == clipID) return track.id;
    }
  }
  return std::nullopt;
}

void endMove(const TimelineDragState& drag, QPointF at, TimelineSlice& timeline, const TimelineGeometry& g) {
  const std::optional<ProjectSnapshot::Clip> clip = clipNamed(timeline, drag.target.id);
  if (!clip) return;
  const std::int64_t start =
      drag.snapped.value_or(std::max<std::int64_t>(0, clip->start + g.time(at.x()) - g.time(drag.start.x())));
  std::optional<QString> track;
  if (const std::optional<std::size_t> lane = g.lane(at.y())) track = g.tracks[*lane].id;
  if (!track) track = trackOf(clip->id, g);
  if (!track) return;
  if (drag.flags.testFlag(Qt::AltModifier)) {
    timeline.copyClip(clip->id, *track, start);
  } else {
    timeline.moveSelection(clip->id, *track, start);
  }
}

}  // namespace

TimelineDragState began(const TimelineTarget& target, QPointF at, Qt::KeyboardModifiers flags,
                        DocumentWindowProperties& state, TimelineSlice& timeline) {
  flags &= Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
  switch (target.kind) {
    case Kind::move: {
      const char* via = "click";
      if (extends(flags)) {
        timeline.toggleClipSelection(target.id);
        via = "extend_click";
      } else if (state.selection().selectedClipIDs().contains(target.id)) {
        timeline.focusClip(target.id);
      } else {
        timeline.selectClip(target.id);
      }
      noteSelection(state, "clip", via, state.selection().selectedClipIDs().size());
      break;
    }
    case Kind::trimLeading:
    case Kind::trimTrailing:
      timeline.selectClip(target.id);
      break;
    case Kind::empty:
      if (!extends(flags) && !state.selection().selectedClipIDs().isEmpty()) {
        timeline.selectClip(std::nullopt);
        noteSelection(state, "none", "click", 0);
      }
      break;
    case Kind::transition:
    case Kind::transitionEdge:
      if (state.selection().selectedTransitionID() != target.id)
        noteSelection(state, "transition", "click", 1);
      break;
    default:
      break;
  }
  if (target.kind != Kind::keyframe) {
    const bool transition = target.kind == Kind::transition || target.kind == Kind::transitionEdge;
    timeline.selectTransition(transition ? std::optional<QString>(target.id) : std::nullopt);
  }
  return {target, at, at, std::nullopt, flags};
}

void changed(TimelineDragState& drag, QPointF to, bool holdingControl, const DocumentWindowProperties& state,
             TimelineSlice& timeline, const TimelineGeometry& g) {
  drag.current = to;
  const std::int64_t t = g.time(to.x());
  const std::int64_t f = std::max<std::int64_t>(t, 0);
  const bool snapping = !(holdingControl && !drag.flags.testFlag(Qt::ControlModifier));
  const std::int64_t reach = tolerance(g.zoom);
  const QString& id = drag.target.id;
  switch (drag.target.kind) {
    case Kind::move: {
      const std::optional<ProjectSnapshot::Clip> clip = clipNamed(timeline, id);
      if (!clip) return;
      const std::int64_t start = clip->start + t - g.time(drag.start.x());
      drag.snapped =
          snapping ? snappedStart(start, clipLength(*clip), timeline.snapTargets(id), reach) : std::nullopt;
      break;
    }
    case Kind::trimLeading:
    case Kind::trimTrailing:
      drag.snapped = snapping ? DocumentRules::snap(f, timeline.snapTargets(id), reach) : std::nullopt;
      break;
    case Kind::transitionEdge:
      changeTransitionEdge(id, f, state, timeline);
      break;
    case Kind::playhead:
      timeline.transport().seek(f);
      break;
    case Kind::rangeStart:
      timeline.transport().setRange(f, range(state).second);
      timeline.transport().seek(range(state).first);
      break;
    case Kind::rangeEnd: {
      timeline.transport().setRange(range(state).first, f);
      const auto [start, end] = range(state);
      timeline.transport().seek(std::max(start, end - timeline.transport().frameStep()));
      break;
    }
    default:
      break;
  }
}

void ended(const TimelineDragState& drag, QPointF at, DocumentWindowProperties& state,
           TimelineSlice& timeline, const TimelineGeometry& g) {
  const QPointF d = at - drag.start;
  if (std::abs(d.x()) <= clickDistance && std::abs(d.y()) <= clickDistance) {
    if ((drag.target.kind == Kind::move && !extends(drag.flags)) || drag.target.kind == Kind::empty)
      timeline.transport().seek(std::max<std::int64_t>(g.time(at.x()), 0));
    return;
  }
  switch (drag.target.kind) {
    case Kind::move:
      endMove(drag, at, timeline, g);
      break;
    case Kind::trimLeading:
    case Kind::trimTrailing:
      timeline.trimClip(drag.target.id, drag.target.kind == Kind::trimLeading,
                        drag.snapped.value_or(std::max<std::int64_t>(g.time(at.x()), 0)));
      break;
    case Kind::keyframe: {
      const std::int64_t time =
          std::max<std::int64_t>(0, drag.target.t + g.time(at.x()) - g.time(drag.start.x()));
      if (drag.flags.testFlag(Qt::AltModifier)) {
        timeline.copyKeyframes(drag.target.id, drag.target.t, time);
      } else {
        timeline.moveKeyframes(drag.target.id, drag.target.t, time);
      }
      break;
    }
    case Kind::empty:
      timeline.selectClips(marqueeHits(QRectF(drag.start, at).normalized(), g), extends(drag.flags));
      noteSelection(state, "clip", "marquee", state.selection().selectedClipIDs().size());
      break;
    case Kind::playhead:
      state.note(ZoetraEvent::scrubbed(QStringLiteral("ruler")));
      break;
    default:
      break;
  }
}

QSet<QString> marqueeHits(const QRectF& rect, const TimelineGeometry& g) {
  QSet<QString> hits;
  for (std::size_t lane = 0; lane < g.tracks.size(); ++lane) {
    for (const ProjectSnapshot::Clip& clip : g.tracks[lane].clips) {
      if (g.clipRect(clip, g.laneTop(lane)).intersects(rect)) hits.insert(clip.id);
    }
  }
  return hits;
}

}  // namespace zoetra::TimelineDrag
