// Transitions between clips that meet: finding cuts, choosing the cut a new transition goes on,
// and adding, changing and removing transitions with the note on durations the engine shortened.
#include <algorithm>

#include "App/Edits/ClipEdits.h"
#include "App/Model/DocumentWindowModel.h"
#include "App/Model/Timecode.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Finds the places on a track where one clip ends exactly as the next begins, picks one of them
// for a new transition, and sends transition edits as JSON operations through apply. After an add
// or a change, the code looks the transition up by id in snapshot_ and compares the stored
// duration with the one asked for, so the note reports what was really kept. Without a snapshot or
// a matching id the lookup yields nothing, and the note is left alone.
std::optional<ProjectSnapshot::Transition> findTransition(const std::optional<ProjectSnapshot>& snapshot,
                                                          const QString& id) {
  if (!snapshot) return std::nullopt;
  for (const ProjectSnapshot::Transition& transition : snapshot->transitions) {
    if (transition.id == id) return transition;
  }
  return std::nullopt;
}

}  // namespace

// Sorts a copy by start, so the order of clips in the track doesn't matter and the snapshot stays
// as it is. Clips must meet exactly: after a clip ending at 100, one starting at 100 makes a cut,
// while 101 leaves a gap and 99 overlaps.
std::vector<DocumentWindowModel::Cut> DocumentWindowModel::cuts(const ProjectSnapshot::Track& track) {
  std::vector<ProjectSnapshot::Clip> clips = track.clips;
  std::stable_sort(
      clips.begin(), clips.end(),
      [](const ProjectSnapshot::Clip& a, const ProjectSnapshot::Clip& b) { return a.start < b.start; });
  std::vector<Cut> found;
  // Written as i + 1 < size because size - 1 would wrap round to a huge unsigned number on an
  // empty track.
  for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
    if (clipEnd(clips[i]) == clips[i + 1].start) found.push_back({clips[i], clips[i + 1]});
  }
  return found;
}

// A cut touching the selected clip wins, however far it is from the playhead. With no selection,
// or a selected clip that meets no other, the cut nearest the playhead on any track is taken.
std::optional<DocumentWindowModel::CutChoice> DocumentWindowModel::cutForTransition() const {
  if (!snapshot_) return std::nullopt;
  if (selectedClipID_) {
    if (const std::optional<ProjectSnapshot::Track> holder = track(*selectedClipID_)) {
      const std::vector<Cut> own = cuts(*holder);
      // The first pass wants the selected clip on the left of the cut. With A, B and C end to end
      // and B selected, that gives B to C; A to B is chosen only when nothing meets the end of B.
      for (const bool asLeft : {true, false}) {
        for (const Cut& cut : own) {
          if ((asLeft ? cut.left.id : cut.right.id) == *selectedClipID_) {
            return CutChoice{holder->id, cut.left.id, cut.right.id};
          }
        }
      }
    }
  }
  // The later track wins a tie: a candidate replaces the best only when strictly nearer.
  std::optional<CutChoice> best;
  __int128 bestDistance = 0;
  for (auto track = snapshot_->tracks.rbegin(); track != snapshot_->tracks.rend(); ++track) {
    for (const Cut& cut : cuts(*track)) {
      // Widened before subtracting, so neither the difference nor its negation can overflow 64
      // bits. With the playhead at 100, cuts at 70 and 120 are 30 and 20 away, and the one at 120
      // wins.
      const __int128 offset = static_cast<__int128>(cut.right.start) - playhead();
      const __int128 distance = offset < 0 ? -offset : offset;
      if (!best || distance < bestDistance) {
        best = CutChoice{track->id, cut.left.id, cut.right.id};
        bestDistance = distance;
      }
    }
  }
  return best;
}

void DocumentWindowModel::addTransition(ProjectSnapshot::TransitionKind kind) {
  const std::optional<CutChoice> cut = cutForTransition();
  if (!cut) {
    setBanner(QStringLiteral("Put two clips end to end on a track to add a transition between them."));
    return;
  }
  addTransition(kind, cut->track, cut->left, cut->right);
}

void DocumentWindowModel::addTransition(ProjectSnapshot::TransitionKind kind, const QString& track,
                                        const QString& left, const QString& right) {
  sink_->reach(ZoetraEvent::Milestone::firstTransition);
  // The id is made here rather than read back, so the new transition can be found in the snapshot
  // after the edit.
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
  const std::optional<ProjectSnapshot::Transition> added = findTransition(snapshot_, id);
  if (!added) return;
  setSelectedTransitionID(id);
  if (added->duration >= defaultTransitionDuration) {
    setTransitionNote(std::nullopt);
  } else {
    setTransitionNote(QStringLiteral("Shortened to ") + Timecode::seconds(added->duration) +
                      QStringLiteral(": there's no more media beyond the cut."));
  }
}

void DocumentWindowModel::setTransition(const QString& id, const nlohmann::json& fields,
                                        const QString& actionName) {
  std::optional<std::int64_t> requested;
  if (fields.is_object()) {
    const auto duration = fields.find("duration");
    // True for signed and unsigned integers but not for floating point, so a fractional duration
    // leaves the note untouched.
    if (duration != fields.end() && duration->is_number_integer()) {
      // An unsigned above the signed range is no duration the engine could store either.
      if (duration->is_number_unsigned() && duration->get<std::uint64_t>() > INT64_MAX) {
        // Converting such a value to signed could turn it negative, and the stored duration would
        // then never look shorter than the request.
        requested = INT64_MAX;
      } else {
        requested = duration->get<std::int64_t>();
      }
    }
  }
  apply(setOperation("transition.set", id, fields), actionName, fieldsKey(u"transition", id, fields));
  if (!requested) return;
  const std::optional<ProjectSnapshot::Transition> stored = findTransition(snapshot_, id);
  if (!stored) return;
  if (stored->duration < *requested) {
    setTransitionNote(QStringLiteral("Limited to ") + Timecode::seconds(stored->duration) +
                      QStringLiteral(" by the media beyond the cut."));
  } else {
    setTransitionNote(std::nullopt);
  }
}

void DocumentWindowModel::removeTransition(const QString& id) {
  apply({{"op", "transition.remove"}, {"id", id.toStdString()}}, QStringLiteral("Remove Transition"));
  if (selectedTransitionID_ == id) setSelectedTransitionID(std::nullopt);
}

// The selection is kept as an id and resolved against the current snapshot on each call, so an id
// that has left the snapshot gives nothing rather than stale data.
std::optional<ProjectSnapshot::Transition> DocumentWindowModel::selectedTransition() const {
  if (!selectedTransitionID_) return std::nullopt;
  return findTransition(snapshot_, *selectedTransitionID_);
}

}  // namespace zoetra
