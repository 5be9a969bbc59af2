// The structural clip edits: delete, move, copy, trim, split and duplicate. Where later clips go,
// which transitions survive and whether clips may overlap is the engine's to decide.
#include <algorithm>

#include "App/Edits/ClipEdits.h"
#include "App/Edits/ClipTrim.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/NewID.h"

namespace zoetra {

namespace {

using Clip = ProjectSnapshot::Clip;

// The clips whose ids are in `ids`, in allClips order, then stably sorted by start.
std::vector<Clip> byStart(std::vector<Clip> clips, const QSet<QString>& ids, bool latestFirst) {
  std::erase_if(clips, [&](const Clip& clip) { return !ids.contains(clip.id); });
  std::stable_sort(clips.begin(), clips.end(), [latestFirst](const Clip& a, const Clip& b) {
    return latestFirst ? a.start > b.start : a.start < b.start;
  });
  return clips;
}

std::optional<Clip> find(const std::vector<Clip>& clips, const QString& id) {
  const auto found =
      std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) { return clip.id == id; });
  if (found == clips.end()) return std::nullopt;
  return *found;
}

nlohmann::json moveOp(const QString& id, const QString& track, std::int64_t start) {
  return {{"op", "clip.move"}, {"id", id.toStdString()}, {"track", track.toStdString()}, {"start", start}};
}

}  // namespace

void DocumentWindowModel::deleteSelectedClip(bool ripple) {
  QSet<QString> targets = selectedClipIDs();
  if (targets.isEmpty() && selectedClipID()) targets.insert(*selectedClipID());
  if (targets.isEmpty()) return;
  nlohmann::json ops = nlohmann::json::array();
  for (const Clip& clip : byStart(allClips(), targets, true)) {
    ops.push_back({{"op", ripple ? "clip.ripple_delete" : "clip.delete"}, {"id", clip.id.toStdString()}});
  }
  QString name = ripple            ? QStringLiteral("Ripple Delete")
                 : ops.size() == 1 ? QStringLiteral("Delete Clip")
                                   : QStringLiteral("Delete Clips");
  apply(ops.size() == 1 ? ops[0] : nlohmann::json{{"op", "batch"}, {"ops", ops}}, name);
  setSelectedClipID(std::nullopt);
}

void DocumentWindowModel::moveClip(const QString& id, const QString& toTrack, std::int64_t start) {
  apply(moveOp(id, toTrack, std::max<std::int64_t>(start, 0)), QStringLiteral("Move Clip"));
}

void DocumentWindowModel::moveSelection(const QString& dragged, const QString& toTrack, std::int64_t start) {
  const std::vector<Clip> clips = allClips();
  const std::optional<Clip> lead = find(clips, dragged);
  if (!lead) return;
  if (!selectedClipIDs().contains(dragged) || selectedClipIDs().size() < 2) {
    moveClip(dragged, toTrack, start);
    return;
  }
  std::int64_t offset = std::max<std::int64_t>(start, 0) - lead->start;
  for (const Clip& clip : clips) {
    if (clip.id != dragged && selectedClipIDs().contains(clip.id)) offset = std::max(offset, -clip.start);
  }
  // Moving later, the latest clip goes first so no clip lands on one that has not moved yet.
  nlohmann::json ops = nlohmann::json::array();
  for (const Clip& clip : byStart(clips, selectedClipIDs(), offset > 0)) {
    QString track = toTrack;
    if (clip.id != dragged) {
      if (const std::optional<ProjectSnapshot::Track> holder = this->track(clip.id)) track = holder->id;
    }
    ops.push_back(moveOp(clip.id, track, clip.start + offset));
  }
  apply({{"op", "batch"}, {"ops", std::move(ops)}}, QStringLiteral("Move Clips"));
}

void DocumentWindowModel::copyClip(const QString& id, const QString& toTrack, std::int64_t start) {
  const std::optional<Clip> clip = find(allClips(), id);
  if (!clip) return;
  const QString copyID = zoetra::newID(u"c");
  const nlohmann::json record = {
      {"id", copyID.toStdString()},
      {"asset", clip->asset.toStdString()},
      {"source_in", clip->sourceIn},
      {"source_out", clip->sourceOut},
      {"start", std::max<std::int64_t>(start, 0)},
      {"speed_pct", clip->speedPct},
      {"reverse", clip->reverse},
      {"fit", std::string(rawValue(clip->fit))},
      {"opacity_pct", clip->opacityPct},
      {"crop", {{"x", clip->crop.x}, {"y", clip->crop.y}, {"w", clip->crop.w}, {"h", clip->crop.h}}}};
  const ApplyOutcome outcome = apply({{"op", "clip.add"}, {"track", toTrack.toStdString()}, {"clip", record}},
                                     QStringLiteral("Duplicate Clip"));
  // Decided by this edit's outcome: a banner left by an earlier refusal says nothing about it.
  if (outcome == ApplyOutcome::applied) setSelectedClipID(copyID);
}

void DocumentWindowModel::trimClip(const QString& id, bool leading, std::int64_t to) {
  const std::optional<Clip> clip = find(allClips(), id);
  if (!clip) return;
  std::optional<std::int64_t> videoDuration;
  if (const auto loaded = media().find(clip->asset);
      loaded != media().end() && loaded->second.kind == MediaAsset::Kind::video) {
    videoDuration = loaded->second.duration;
  }
  apply(setOperation("clip.set", id, trimFields(*clip, leading, to, videoDuration)),
        QStringLiteral("Trim Clip"));
}

void DocumentWindowModel::splitAtPlayhead() {
  if (!snapshot_) return;
  const std::int64_t t = playhead();
  QSet<QString> candidates;
  for (const Clip& clip : allClips()) {
    if (clip.start < t && t < clipEnd(clip)) candidates.insert(clip.id);
  }
  std::optional<QString> chosen;
  if (selectedClipID() && candidates.contains(*selectedClipID())) chosen = selectedClipID();
  // Otherwise the clip drawn on top: tracks from the top down.
  for (auto track = snapshot_->tracks.rbegin(); !chosen && track != snapshot_->tracks.rend(); ++track) {
    for (const Clip& clip : track->clips) {
      if (candidates.contains(clip.id)) {
        chosen = clip.id;
        break;
      }
    }
  }
  if (!chosen) return;
  const QString newID = zoetra::newID(u"c");
  apply({{"op", "clip.split"}, {"id", chosen->toStdString()}, {"time", t}, {"new_id", newID.toStdString()}},
        QStringLiteral("Split Clip"));
  setSelectedClipID(newID);
}

void DocumentWindowModel::duplicateSelectedClip() {
  if (!selectedClipID()) return;
  const QString newID = zoetra::newID(u"c");
  apply({{"op", "clip.duplicate"}, {"id", selectedClipID()->toStdString()}, {"new_id", newID.toStdString()}},
        QStringLiteral("Duplicate Clip"));
  setSelectedClipID(newID);
}

}  // namespace zoetra
