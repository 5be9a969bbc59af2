// CropHost: what the crop session needs of the window that owns it: the clips and the media held,
// stopping playback and moving the playhead onto a clip, the preview, and applying the crop.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class DocumentPreview;

// Main thread only; the host outlives the crop session it hands itself to. Times in flicks.
class CropHost {
 public:
  virtual bool isReady() const = 0;
  virtual const std::optional<ProjectSnapshot>& projectSnapshot() const = 0;
  virtual std::vector<ProjectSnapshot::Clip> allClips() const = 0;
  virtual std::optional<ProjectSnapshot::Clip> selectedClip() const = 0;
  // Asset id → its loaded file.
  virtual const std::map<QString, MediaAsset>& heldMedia() const = 0;
  // The selection becomes just this clip.
  virtual void setSelectedClip(const QString& clipID) = 0;
  // Pauses when playing; nothing otherwise.
  virtual void stopPlaying() = 0;
  virtual std::int64_t playhead() const = 0;
  virtual void seek(std::int64_t time) = 0;
  virtual DocumentPreview& preview() const = 0;
  // One undo step named `actionName`; true when the project changed.
  virtual bool applyEdit(const nlohmann::json& op, const QString& actionName) = 0;

 protected:
  ~CropHost() = default;
};

}  // namespace zoetra
