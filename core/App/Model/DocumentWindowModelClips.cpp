// The clip and track primitives every editing command builds on: the generic setters and the
// lookups of clips and tracks in the current snapshot.
#include "App/Edits/ClipEdits.h"
#include "App/Model/DocumentWindowModel.h"
#include "App/Support/NewID.h"

namespace zoetra {

// Both setters only build an operation and hand it to apply. This one also passes a key computed
// from the clip id and the fields together, which setTrack leaves out.
void DocumentWindowModel::setClip(const QString& id, const nlohmann::json& fields,
                                  const QString& actionName) {
  apply(setOperation("clip.set", id, fields), actionName, clipSetKey(id, fields));
}

void DocumentWindowModel::setTrack(const QString& id, const nlohmann::json& fields,
                                   const QString& actionName) {
  apply(setOperation("track.set", id, fields), actionName);
}

QString DocumentWindowModel::newID(QStringView prefix) { return zoetra::newID(prefix); }

std::int64_t DocumentWindowModel::length(const ProjectSnapshot::Clip& clip) { return clipLength(clip); }

// Returns copies, and an empty vector when no snapshot exists, so a caller cannot tell a missing
// project from one without clips.
std::vector<ProjectSnapshot::Clip> DocumentWindowModel::allClips() const {
  return snapshot_ ? zoetra::allClips(*snapshot_) : std::vector<ProjectSnapshot::Clip>{};
}

// Takes a clip id, not a track id, and returns a copy of the whole track holding that clip.
std::optional<ProjectSnapshot::Track> DocumentWindowModel::track(const QString& clipID) const {
  if (!snapshot_) return std::nullopt;
  for (const ProjectSnapshot::Track& each : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : each.clips) {
      if (clip.id == clipID) return each;
    }
  }
  return std::nullopt;
}

// The selection is stored as an id alone, so an id whose clip has left the snapshot gives nullopt
// here.
std::optional<ProjectSnapshot::Clip> DocumentWindowModel::selectedClip() const {
  if (!selectedClipID_) return std::nullopt;
  return clip(*selectedClipID_);
}

std::optional<ProjectSnapshot::Clip> DocumentWindowModel::clip(const QString& id) const {
  if (!snapshot_) return std::nullopt;
  for (const ProjectSnapshot::Track& each : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : each.clips) {
      if (clip.id == id) return clip;
    }
  }
  return std::nullopt;
}

bool DocumentWindowModel::isOverlayClip(const QString& clipID) const {
  if (!snapshot_) return false;
  const std::vector<ProjectSnapshot::Track>& tracks = snapshot_->tracks;
  // Starts at 1 because clips on the first track do not count as overlays. A clip there gives
  // false, just as an unknown id does.
  for (std::size_t index = 1; index < tracks.size(); ++index) {
    for (const ProjectSnapshot::Clip& clip : tracks[index].clips) {
      if (clip.id == clipID) return true;
    }
  }
  return false;
}

}  // namespace zoetra
