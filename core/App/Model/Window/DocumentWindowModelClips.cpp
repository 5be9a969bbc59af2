// The clip and track primitives every editing command builds on: the generic setters and the
// lookups of clips and tracks in the current snapshot.
#include "App/Edits/ClipEdits.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/NewID.h"

namespace zoetra {

void DocumentWindowModel::setClip(const QString& id, const nlohmann::json& fields,
                                  const QString& actionName) {
  apply(setOperation("clip.set", id, fields), actionName, clipSetKey(id, fields));
}

void DocumentWindowModel::setClip(const QString& id, const ClipFields& fields, const QString& actionName) {
  setClip(id, fields.json(), actionName);
}

void DocumentWindowModel::setClipOnce(const QString& id, const ClipFields& fields,
                                      const QString& actionName) {
  apply(setOperation("clip.set", id, fields.json()), actionName);
}

void DocumentWindowModel::setTrack(const QString& id, const TrackFields& fields, const QString& actionName) {
  setTrack(id, fields.json(), actionName);
}

void DocumentWindowModel::setTrack(const QString& id, const nlohmann::json& fields,
                                   const QString& actionName) {
  apply(setOperation("track.set", id, fields), actionName);
}

std::vector<ProjectSnapshot::Clip> DocumentWindowModel::allClips() const {
  return snapshot_ ? zoetra::allClips(*snapshot_) : std::vector<ProjectSnapshot::Clip>{};
}

std::optional<ProjectSnapshot::Track> DocumentWindowModel::track(const QString& clipID) const {
  if (!snapshot_) return std::nullopt;
  for (const ProjectSnapshot::Track& each : snapshot_->tracks) {
    for (const ProjectSnapshot::Clip& clip : each.clips) {
      if (clip.id == clipID) return each;
    }
  }
  return std::nullopt;
}

std::optional<ProjectSnapshot::Clip> DocumentWindowModel::selectedClip() const {
  if (!selectedClipID()) return std::nullopt;
  return clip(*selectedClipID());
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
  for (std::size_t index = 1; index < tracks.size(); ++index) {
    for (const ProjectSnapshot::Clip& clip : tracks[index].clips) {
      if (clip.id == clipID) return true;
    }
  }
  return false;
}

std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> DocumentWindowModel::overlayClips()
    const {
  std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> pairs;
  if (!snapshot_ || snapshot_->tracks.size() < 2) return pairs;
  for (std::size_t index = snapshot_->tracks.size() - 1; index >= 1; --index) {
    const ProjectSnapshot::Track& track = snapshot_->tracks[index];
    for (const ProjectSnapshot::Clip& clip : track.clips) pairs.emplace_back(track, clip);
  }
  return pairs;
}

}  // namespace zoetra
