// DocumentCrop: the crop session of a document window: the pending crop rectangle over one clip's
// source and its aspect, until it is applied as one step or given up; owned by the window's model,
// which it reaches through its host.
#pragma once

#include "App/Edits/CropGeometry.h"
#include "App/Model/Crop/CropSession.h"

namespace zoetra {

class PartHost;
class ZoetraEventSink;

// Main thread only. Crops are fractions of the source, sizes source pixels.
class DocumentCrop final : public CropSession {
 public:
  DocumentCrop(PartHost& host, ZoetraEventSink& sink);

  const std::optional<ProjectSnapshot::Crop>& draft() const override { return draft_; }
  void setDraft(const std::optional<ProjectSnapshot::Crop>& crop);
  CropAspect aspect() const override { return aspect_; }
  // Stores the aspect and, in crop mode with a source size, fits the draft to it.
  void setAspect(CropAspect aspect);

  std::optional<ProjectSnapshot::Clip> framingClip() const override;
  std::optional<QSizeF> sourceSize() const override;
  std::optional<QSizeF> croppedSourceSize() const override;

  // Crop mode on the framing clip: selected, paused, the playhead on it, its source shown alone.
  void begin();
  void reset();
  // The draft becomes `from` dragged by one handle over (dx, dy), kept to the aspect.
  void drag(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx, double dy);
  void nudge(int dx, int dy);
  // One "Crop" step: the clip's crop and the canvas height that keeps its proportions. Leaves crop
  // mode whatever the engine answers.
  void apply();
  // Leaves crop mode with nothing changed, showing the whole project again.
  void cancel();

 private:
  void setAspectFlag(CropAspect aspect);

  PartHost& host_;
  ZoetraEventSink& sink_;
  std::optional<ProjectSnapshot::Crop> draft_;
  CropAspect aspect_ = CropAspect::free;
};

}  // namespace zoetra
