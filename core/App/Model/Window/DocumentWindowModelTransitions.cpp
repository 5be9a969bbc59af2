// Transitions between clips that meet: finding cuts, choosing the cut a new transition goes on,
// and adding, changing and removing transitions with the note on durations the engine shortened.
#include <algorithm>

#include "App/Edits/ClipEdits.h"
#include "App/Model/Panels/DocumentPanels.h"
#include "App/Model/Transport/Timecode.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/JsonInteger.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Returns a copy, so the result stays usable after the snapshot it came from is replaced. A
// missing snapshot and an unknown id both give none.
std::optional<ProjectSnapshot::Transition> findTransition(const std::optional<ProjectSnapshot>& snapshot,
                                                          const QString& id) {
  if (!snapshot) return std::nullopt;
  for (const ProjectSnapshot::Transition& transition : snapshot->transitions) {
    if (transition.id == id) return transition;
  }
  return std::nullopt;
}

struct CutChoice {
  QString track;
  QString left;
  QString right;
};

// The selected clip's cut (as the left clip first), else the cut nearest the playhead.
std::optional<CutChoice> cutForTransition(const DocumentWindowModel& model) {
  using Cut = DocumentWindowModel::Cut;
  const std::optional<ProjectSnapshot>& snapshot = model.snapshot();
  const std::optional<QString>& selected = model.selectedClipID();
  if (!snapshot) return std::nullopt;
  if (selected) {
    if (const std::optional<ProjectSnapshot::Track> holder = model.track(*selected)) {
      const std::vector<Cut> own = DocumentWindowModel::cuts(*holder);
      // Two passes, so that a cut with the clip on its left wins wherever it stands in the list.
      // For clips A, B and C end to end, selecting B picks the cut between B and C; selecting C
      // finds nothing in the first pass and picks the same cut in the second.
      for (const bool asLeft : {true, false}) {
        for (const Cut& cut : own) {
          if ((asLeft ? cut.left.id : cut.right.id) == *selected) {
            return CutChoice{holder->id, cut.left.id, cut.right.id};
          }
        }
      }
    }
  }
  // The later track wins a tie: a candidate replaces the best only when strictly nearer.
  std::optional<CutChoice> best;
  // Wide enough that neither the difference of two 64-bit times nor its negation can overflow.
  __int128 bestDistance = 0;
  for (auto track = snapshot->tracks.rbegin(); track != snapshot->tracks.rend(); ++track) {
    for (const Cut& cut : DocumentWindowModel::cuts(*track)) {
      // A cut lies where its right clip starts. With cuts at 100 and 300 and the playhead at 180,
      // the distances are 80 and 120, so the cut at 100 is chosen. At 200 both are 100, and within
      // one track the cut listed first is kept.
      const __int128 offset = static_cast<__int128>(cut.right.start) - model.transport().playhead();
      const __int128 distance = offset < 0 ? -offset : offset;
      if (!best || distance < bestDistance) {
        best = CutChoice{track->id, cut.left.id, cut.right.id};
        bestDistance = distance;
      }
    }
  }
  return best;
}

}  // namespace

// A selected clip that meets no other clip doesn't end the search: the nearest cut on any track is
// used then. The banner appears only when no track has a cut at all.
void DocumentWindowModel::addTransition(ProjectSnapshot::TransitionKind kind) {
  const std::optional<CutChoice> cut = cutForTransition(*this);
  if (!cut) {
    panels_->setBanner(
        QStringLiteral("Put two clips end to end on a track to add a transition between them."));
    return;
  }
  addTransition(kind, cut->track, cut->left, cut->right);
}

void DocumentWindowModel::addTransition(ProjectSnapshot::TransitionKind kind, const QString& track,
                                        const QString& left, const QString& right) {
  sink_->reach(ZoetraEvent::Milestone::firstTransition);
  const QString id = newID(u"x");
  const nlohmann::json op = {{"op", "transition.add"},
                             {"transition",
                              {{"id", id.toStdString()},
                               {"track", track.toStdString()},
                               {"left", left.toStdString()},
                               {"right", right.toStdString()},
                               {"kind", std::string(snapshot::rawValue(kind))},
                               {"duration", defaultTransitionDuration}}}};
  // Decided by this edit's outcome: a banner left by an earlier refusal says nothing about it.
  if (apply(op, QStringLiteral("Add ") + snapshot::title(kind)) != ApplyOutcome::applied) return;
  // The transition is read back by its new id because the stored duration, not the requested
  // default, decides which note is shown.
  const std::optional<ProjectSnapshot::Transition> added = findTransition(snapshot_, id);
  if (!added) return;
  setSelectedTransitionID(id);
  // A transition stored at full length clears the note, so one left by an earlier shortened
  // transition doesn't seem to describe this one.
  if (added->duration >= defaultTransitionDuration) {
    panels_->setTransitionNote(std::nullopt);
  } else {
    panels_->setTransitionNote(QStringLiteral("Shortened to ") + Timecode::seconds(added->duration) +
                               QStringLiteral(": there's no more media beyond the cut."));
  }
}

// Typed fields take the same path as raw JSON, so the duration check and its note apply to both.
void DocumentWindowModel::setTransition(const QString& id, const TransitionFields& fields,
                                        const QString& actionName) {
  setTransition(id, fields.json(), actionName);
}

void DocumentWindowModel::setTransition(const QString& id, const nlohmann::json& fields,
                                        const QString& actionName) {
  // Stays empty unless the fields carry an integer duration. An edit of other fields, or a
  // duration that isn't an integer, therefore leaves the current note alone.
  std::optional<std::int64_t> requested;
  if (fields.is_object()) {
    const auto duration = fields.find("duration");
    std::int64_t value = 0;
    if (duration != fields.end()) {
      const JsonIntegerProblem problem = readJsonInteger(*duration, value);
      // An unsigned above the signed range is no duration the engine could store either.
      if (problem == JsonIntegerProblem::outOfRange) requested = INT64_MAX;
      if (problem == JsonIntegerProblem::none) requested = value;
    }
  }
  apply(setOperation("transition.set", id, fields), actionName, fieldsKey(u"transition", id, fields));
  if (!requested) return;
  // Looked up after apply, so that the comparison uses the duration as stored and not the one from
  // before the edit.
  const std::optional<ProjectSnapshot::Transition> stored = findTransition(snapshot_, id);
  if (!stored) return;
  // With 3 seconds requested and 2 stored, the note says the transition was limited to 2 seconds.
  // A stored duration equal to the request clears the note.
  if (stored->duration < *requested) {
    panels_->setTransitionNote(QStringLiteral("Limited to ") + Timecode::seconds(stored->duration) +
                               QStringLiteral(" by the media beyond the cut."));
  } else {
    panels_->setTransitionNote(std::nullopt);
  }
}

void DocumentWindowModel::removeTransition(const QString& id) {
  apply({{"op", "transition.remove"}, {"id", id.toStdString()}}, QStringLiteral("Remove Transition"));
  // Drops the selection only if it names this transition; another selected transition stays
  // selected.
  if (selectedTransitionID() == id) setSelectedTransitionID(std::nullopt);
}

// The selection holds just an id and is looked up on each call, so an id that no longer matches a
// transition in the snapshot gives none.
std::optional<ProjectSnapshot::Transition> DocumentWindowModel::selectedTransition() const {
  if (!selectedTransitionID()) return std::nullopt;
  return findTransition(snapshot_, *selectedTransitionID());
}

}  // namespace zoetra
