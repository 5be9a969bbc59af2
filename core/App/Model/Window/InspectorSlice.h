// InspectorSlice: what the inspector's sections ask of a document window: a clip's fields and
// keyframes, filters, animations and lights, captions, the output settings and the frame list.
#pragma once

#include <memory>
#include <set>

#include "App/Edits/TextAnimation.h"
#include "App/Model/Shared/DocumentRules.h"
#include "App/Model/Shared/DocumentWindowState.h"
#include "App/Model/Window/EditFields.h"
#include "Engine/ProjectSnapshot.h"
#include "Media/ExportSourceInfo.h"
#include "Media/MediaAsset.h"

namespace zoetra {

class EngineProject;
class FrameThumbnailStore;
class OutputFrames;

// Keyframe times are clip-local flicks: 0 is the clip's first frame.
class InspectorSlice {
 public:
  // Shared with the preview; a new instance replaces it on load and on undo.
  virtual const std::shared_ptr<EngineProject>& project() const = 0;
  // The main media file.
  virtual std::optional<MediaAsset> asset() const = 0;
  virtual std::map<std::uint32_t, ExportSourceInfo> mediaSources() const = 0;
  // The document's thumbnails of output frames, kept for the model's life.
  virtual FrameThumbnailStore& frameThumbnails() const = 0;
  virtual void relink(const std::optional<QString>& assetID = std::nullopt) = 0;

  // --- A clip's fields and keyframes ---
  // Repeats of the same fields on the same clip within a second merge into one undo step.
  virtual void setClip(const QString& id, const ClipFields& fields, const QString& actionName) = 0;
  // The engine's value at the playhead (keyframes over the static value).
  virtual double value(const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property) const = 0;
  // The first keyframe of the property within half a frame step of the playhead.
  virtual std::optional<ProjectSnapshot::Keyframe> keyAtPlayhead(
      const ProjectSnapshot::Clip& clip, ProjectSnapshot::KeyProperty property) const = 0;
  virtual void toggleKeyframe(const QString& clipID, ProjectSnapshot::KeyProperty property) = 0;
  // Keyed when the property has keyframes, or when auto-key is on and it is not reveal; static
  // otherwise. At most one edit.
  virtual void setAnimated(const QString& clipID, const DocumentRules::KeyValues& values,
                           const QString& actionName) = 0;
  // Those at or past the clip's end, in stored order.
  virtual std::vector<ProjectSnapshot::Keyframe> offscreenKeyframes(
      const ProjectSnapshot::Clip& clip) const = 0;
  virtual void removeOffscreenKeyframes(const QString& clipID) = 0;

  // --- Filters and animations: each command writes the clip's whole list ---
  virtual void addFilter(const QString& clipID, ProjectSnapshot::FilterKind kind) = 0;
  // Replaces the clip's filter of the same id.
  virtual void setFilter(const QString& clipID, const ProjectSnapshot::Filter& filter,
                         const QString& actionName) = 0;
  virtual void removeFilter(const QString& clipID, const QString& filterID) = 0;
  virtual void moveFilter(const QString& clipID, const QString& filterID, bool up) = 0;
  // Fitted into the clip (at least 0.1 s) unless it loops, which Ken Burns never counts as.
  virtual void addAnimation(const QString& clipID, ProjectSnapshot::AnimationKind kind,
                            std::optional<ProjectSnapshot::AnimationPhase> phase = {}) = 0;
  virtual void setAnimation(const QString& clipID, const ProjectSnapshot::Animation& animation,
                            const QString& actionName) = 0;
  virtual void removeAnimation(const QString& clipID, const QString& animationID) = 0;
  // One place earlier or later among the animations of its own group (motions or lights).
  virtual void moveAnimation(const QString& clipID, const QString& animationID, bool up) = 0;
  // A new top track with an adjustment clip over the whole project carrying one light.
  virtual void addLightOverEverything(ProjectSnapshot::AnimationKind kind) = 0;
  // A new track with an adjustment clip at the playhead, with one default filter of `kind` or none.
  virtual void addAdjustmentClip(std::optional<ProjectSnapshot::FilterKind> kind = std::nullopt) = 0;
  // A video clip keeps moving only inside a painted mask, over a still copy of its frame at the
  // playhead on a new track below it; then the mask is open for painting.
  virtual void makeCinemagraph(const QString& clipID) = 0;

  // --- Captions and overlays ---
  // A caption on a new track at the playhead. Without a string it takes the preset's default one
  // and asks the canvas to open it for editing.
  virtual void addText(ProjectSnapshot::TextPreset preset,
                       const std::optional<QString>& string = std::nullopt) = 0;
  // Restyles a caption for a preset, or frees it (`none`) keeping its look and place.
  virtual void convertText(const QString& clipID, ProjectSnapshot::TextPreset preset) = 0;
  // Replaces every keyframe of the caption with the preset's and sets its reveal fields: one edit.
  virtual void applyTextAnimation(const QString& clipID, TextAnimation animation,
                                  const std::optional<TextAnimationOptions>& options = std::nullopt) = 0;
  // The clips of every track above the bottom one, from the top track down, in stored order.
  virtual std::vector<std::pair<ProjectSnapshot::Track, ProjectSnapshot::Clip>> overlayClips() const = 0;
  virtual void runAddOverlayPanel() = 0;

  // --- Output and frames ---
  virtual const OutputFrames& outputFrames() const = 0;
  virtual void setOutput(const OutputFields& fields) = 0;
  // The output frames that are not dropped, in order.
  virtual std::vector<OutputFrameSummary> shownFrames() const = 0;
  // The output frames at these times (flicks) become the selection.
  virtual void selectFrames(std::set<std::int64_t> times) = 0;
  // On the selected frames that are in the current output list; nothing when none is listed.
  virtual void editSelectedFrames(const FrameFields& fields, const QString& actionName) = 0;
  virtual void dropSelectedFrames() = 0;
  virtual void clearFrameEdits() = 0;

 protected:
  ~InspectorSlice() = default;
};

}  // namespace zoetra
