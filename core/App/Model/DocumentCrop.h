// DocumentCrop: the crop session of a document window: the pending crop rectangle over one clip's
// source and its aspect, until it is applied as one step or given up; owned by the model.
#pragma once

#include <QSizeF>
#include <optional>

#include "App/Edits/CropGeometry.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class DocumentWindowModel;
class ZoetraEventSink;

// Main thread only; the draft and the aspect are published through the model's signals. Crops are
// fractions of the source, sizes source pixels.
class DocumentCrop {
 public:
  DocumentCrop(DocumentWindowModel& model, ZoetraEventSink& sink);
  DocumentCrop(const DocumentCrop&) = delete;
  DocumentCrop& operator=(const DocumentCrop&) = delete;

  // A draft exists exactly while crop mode is on.
  const std::optional<ProjectSnapshot::Crop>& draft() const { return draft_; }
  void setDraft(const std::optional<ProjectSnapshot::Crop>& crop);
  CropAspect aspect() const { return aspect_; }
  // Stores the aspect and, in crop mode with a source size, fits the draft to it.
  void setAspect(CropAspect aspect);
  bool isCropping() const { return draft_.has_value(); }

  // The selected clip, else the first clip of the project.
  std::optional<ProjectSnapshot::Clip> framingClip() const;
  // The framing clip's loaded media, upright; none without either.
  std::optional<QSizeF> sourceSize() const;
  std::optional<QSizeF> croppedSourceSize() const;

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

  DocumentWindowModel& model_;
  ZoetraEventSink& sink_;
  std::optional<ProjectSnapshot::Crop> draft_;
  CropAspect aspect_ = CropAspect::free;
};

}  // namespace zoetra
