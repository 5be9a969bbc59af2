// Pointer drags on the timeline canvas.
#include "Views/Timeline/TimelineDrag.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "App/Edits/ClipEdits.h"
#include "App/Model/DocumentWindowSlices.h"
#include "App/Model/PlayheadClock.h"
#include "App/Model/TransportSlice.h"
#include "Engine/EngineError.h"
#include "Integration/ZoetraEvent.h"

namespace zoetra::TimelineDrag {

namespace {

using Kind = TimelineTarget::Kind;

bool extends(Qt::KeyboardModifiers flags) {
  return flags.testFlag(Qt::ShiftModifier) || flags.testFlag(Qt::ControlModifier);
}

std::optional<ProjectSnapshot::Clip> clipNamed(const DocumentWindowSlices& model, const QString& id) {
  for (ProjectSnapshot::Clip& clip : model.allClips()) {
    if (clip.id == id) return std::move(clip);
  }
  return std::nullopt;
}

void noteSelection(DocumentWindowSlices& model, const char* target, const char* via, std::int64_t count) {
  model.note(ZoetraEvent::selectionChanged(QString::fromLatin1(target), QString::fromLatin1(via), count));
}

std::int64_t tolerance(double zoom) {
  return std::llround(snapDistance / zoom * static_cast<double>(Flicks::perSecond));
}

// A move's start: the start when it snaps, else the start its snapped end gives, never before 0.
std::optional<std::int64_t> snappedStart(std::int64_t start, std::int64_t length,
                                         const std::vector<std::int64_t>& targets, std::int64_t reach) {
  if (const auto at = DocumentWindowSlices::snap(start, targets, reach)) return at;
  std::vector<std::int64_t> ends;
  for (const std::int64_t target : targets) {
    if (target - length >= 0) ends.push_back(target);
  }
  if (const auto end = DocumentWindowSlices::snap(start + length, ends, reach)) return *end - length;
  return std::nullopt;
}

std::pair<std::int64_t, std::int64_t> range(const DocumentWindowSlices& model) {
  if (!model.snapshot()) return {0, 0};
  return {model.snapshot()->output.rangeStart, model.snapshot()->output.rangeEnd};
}

void changeTransitionEdge(const QString& id, std::int64_t f, DocumentWindowSlices& model) {
  if (!model.snapshot()) return;
  const auto& transitions = model.snapshot()->transitions;
  const auto transition =
      std::find_if(transitions.begin(), transitions.end(),
                   [&](const ProjectSnapshot::Transition& each) { return each.id == id; });
  if (transition == transitions.end()) return;
  const std::optional<ProjectSnapshot::Clip> right = clipNamed(model, transition->right);
  if (!right) return;
  const std::int64_t duration =
      std::max<std::int64_t>(2 * std::llabs(f - right->start), model.transport().frameStep());
  model.setTransition(id, TransitionFields{.duration = duration}, QStringLiteral("Transition Duration"));
}

std::optional<QString> trackOf(const QString& clipID, const TimelineGeometry& g) {
  for (const ProjectSnapshot::Track& track : g.tracks) {
    for (const ProjectSnapshot::Clip& clip : track.clips) {
      if (clip.id == clipID) return track.id;
    }
  }
  return std::nullopt;
}

void endMove(const TimelineDragState& drag, QPointF at, DocumentWindowSlices& model,
             const TimelineGeometry& g) {
  const std::optional<ProjectSnapshot::Clip> clip = clipNamed(model, drag.target.id);
  if (!clip) return;
  const std::int64_t start =
      drag.snapped.value_or(std::max<std::int64_t>(0, clip->start + g.time(at.x()) - g.time(drag.start.x())));
  std::optional<QString> track;
  if (const std::optional<std::size_t> lane = g.lane(at.y())) track = g.tracks[*lane].id;
  if (!track) track = trackOf(clip->id, g);
  if (!track) return;
  if (drag.flags.testFlag(Qt::AltModifier)) {
    model.copyClip(clip->id, *track, start);
  } else {
    model.moveSelection(clip->id, *track, start);
  }
}

}  // namespace

TimelineDragState began(const TimelineTarget& target, QPointF at, Qt::KeyboardModifiers flags,
                        DocumentWindowSlices& model) {
  flags &= Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
  switch (target.kind) {
    case Kind::move: {
      const char* via = "click";
      if (extends(flags)) {
        model.toggleClipSelection(target.id);
        via = "extend_click";
      } else if (model.selectedClipIDs().contains(target.id)) {
        model.focusClip(target.id);
      } else {
        model.selectClip(target.id);
      }
      noteSelection(model, "clip", via, model.selectedClipIDs().size());
      break;
    }
    case Kind::trimLeading:
    case Kind::trimTrailing:
      model.selectClip(target.id);
      break;
    case Kind::empty:
      if (!extends(flags) && !model.selectedClipIDs().isEmpty()) {
        model.selectClip(std::nullopt);
        noteSelection(model, "none", "click", 0);
      }
      break;
    case Kind::transition:
    case Kind::transitionEdge:
      if (model.selectedTransitionID() != target.id) noteSelection(model, "transition", "click", 1);
      break;
    default:
      break;
  }
  if (target.kind != Kind::keyframe) {
    const bool transition = target.kind == Kind::transition || target.kind == Kind::transitionEdge;
    model.selectTransition(transition ? std::optional<QString>(target.id) : std::nullopt);
  }
  return {target, at, at, std::nullopt, flags};
}

void changed(TimelineDragState& drag, QPointF to, bool holdingControl, DocumentWindowSlices& model,
             const TimelineGeometry& g) {
  drag.current = to;
  const std::int64_t t = g.time(to.x());
  const std::int64_t f = std::max<std::int64_t>(t, 0);
  const bool snapping = !(holdingControl && !drag.flags.testFlag(Qt::ControlModifier));
  const std::int64_t reach = tolerance(g.zoom);
  const QString& id = drag.target.id;
  switch (drag.target.kind) {
    case Kind::move: {
      const std::optional<ProjectSnapshot::Clip> clip = clipNamed(model, id);
      if (!clip) return;
      const std::int64_t start = clip->start + t - g.time(drag.start.x());
      drag.snapped =
          snapping ? snappedStart(start, clipLength(*clip), model.snapTargets(id), reach) : std::nullopt;
      break;
    }
    case Kind::trimLeading:
    case Kind::trimTrailing:
      drag.snapped = snapping ? DocumentWindowSlices::snap(f, model.snapTargets(id), reach) : std::nullopt;
      break;
    case Kind::transitionEdge:
      changeTransitionEdge(id, f, model);
      break;
    case Kind::playhead:
      model.transport().seek(f);
      break;
    case Kind::rangeStart:
      model.transport().setRange(f, range(model).second);
      model.transport().seek(range(model).first);
      break;
    case Kind::rangeEnd: {
      model.transport().setRange(range(model).first, f);
      const auto [start, end] = range(model);
      model.transport().seek(std::max(start, end - model.transport().frameStep()));
      break;
    }
    default:
      break;
  }
}

void ended(const TimelineDragState& drag, QPointF at, DocumentWindowSlices& model,
           const TimelineGeometry& g) {
  const QPointF d = at - drag.start;
  if (std::abs(d.x()) <= clickDistance && std::abs(d.y()) <= clickDistance) {
    if ((drag.target.kind == Kind::move && !extends(drag.flags)) || drag.target.kind == Kind::empty)
      model.transport().seek(std::max<std::int64_t>(g.time(at.x()), 0));
    return;
  }
  switch (drag.target.kind) {
    case Kind::move:
      endMove(drag, at, model, g);
      break;
    case Kind::trimLeading:
    case Kind::trimTrailing:
      model.trimClip(drag.target.id, drag.target.kind == Kind::trimLeading,
                     drag.snapped.value_or(std::max<std::int64_t>(g.time(at.x()), 0)));
      break;
    case Kind::keyframe: {
      const std::int64_t time =
          std::max<std::int64_t>(0, drag.target.t + g.time(at.x()) - g.time(drag.start.x()));
      if (drag.flags.testFlag(Qt::AltModifier)) {
        model.copyKeyframes(drag.target.id, drag.target.t, time);
      } else {
        model.moveKeyframes(drag.target.id, drag.target.t, time);
      }
      break;
    }
    case Kind::empty:
      model.selectClips(marqueeHits(QRectF(drag.start, at).normalized(), g), extends(drag.flags));
      noteSelection(model, "clip", "marquee", model.selectedClipIDs().size());
      break;
    case Kind::playhead:
      model.note(ZoetraEvent::scrubbed(QStringLiteral("ruler")));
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
