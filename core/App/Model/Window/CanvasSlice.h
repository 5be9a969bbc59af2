// CanvasSlice: what the canvas and its tools ask of a document window: the layer gizmo, captions
// edited in place, masks and strokes, the key-colour eyedropper, the canvas size and the crop session.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <array>

#include "App/Edits/CropGeometry.h"
#include "App/Model/Window/EditFields.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class CanvasTools;
class CropSession;
class ExportJobs;
class ExportOperations;

// Crops are fractions of the source, sizes source pixels, canvas points y down.
class CanvasSlice {
 public:
  static constexpr double minimumCrop = crop::minimum;
  static int even(double x) { return crop::even(x); }

  // --- Layer transforms and captions ---
  // x, y, scale and rotation in effect at the playhead, each read from the engine on its own.
  virtual ProjectSnapshot::Transform currentTransform(const ProjectSnapshot::Clip& clip) const = 0;
  // Hands the properties whose wanted value differs exactly from the one in effect on as one edit;
  // a preset caption becomes free text first, except for "Reset Scale & Rotation".
  virtual void setTransform(const QString& clipID, const ProjectSnapshot::Transform& transform,
                            const QString& actionName) = 0;
  // The selected clip's layer at the playhead as canvas points: the images of the unit square's
  // corners (0, 0), (1, 0), (1, 1), (0, 1).
  virtual std::optional<std::array<QPointF, 4>> selectedLayerQuad() const = 0;
  // Writes the record measured, with a preset caption's placement; nothing when it is unchanged.
  virtual void setText(const QString& clipID, const ProjectSnapshot::Text& text,
                       const QString& actionName) = 0;

  // --- Masks and key colour ---
  // None removes the mask.
  virtual void setMask(const QString& clipID, const std::optional<ProjectSnapshot::Mask>& mask,
                       const QString& actionName) = 0;
  // Paints into the clip's painted mask, replacing a mask of any other kind.
  virtual void addStroke(const QString& clipID, const ProjectSnapshot::Stroke& stroke) = 0;
  // The filter's colour becomes the presented canvas's colour at `at` (fractions of the canvas, y
  // down), as it shows: un-premultiplied, always opaque.
  virtual void pickKeyColor(const QString& clipID, const QString& filterID, const QPointF& at) = 0;
  // Mask editing, the brush, the eyedropper and the caption edited in place.
  virtual CanvasTools& canvasTools() const = 0;

  // --- The canvas ---
  virtual void setCanvasSize(int width, int height, const QString& actionName) = 0;
  virtual void setCanvas(const CanvasFields& fields, const QString& actionName) = 0;
  // One undo step of its own, never merged with a repeat.
  virtual void setClipOnce(const QString& id, const ClipFields& fields, const QString& actionName) = 0;

  // --- The export jobs, for the size estimate and the GIF colour preview ---
  virtual ExportJobs& exportJobs() const = 0;
  virtual ExportOperations& exportOperations() const = 0;

  // --- The crop session ---
  virtual const CropSession& crop() const = 0;
  virtual const std::optional<ProjectSnapshot::Crop>& cropDraft() const = 0;
  virtual void setCropDraft(const std::optional<ProjectSnapshot::Crop>& crop) = 0;
  virtual CropAspect cropAspect() const = 0;
  virtual void setCropAspect(CropAspect aspect) = 0;
  virtual bool isCropping() const = 0;
  virtual std::optional<ProjectSnapshot::Clip> framingClip() const = 0;
  virtual std::optional<QSizeF> sourceSize() const = 0;
  virtual std::optional<QSizeF> croppedSourceSize() const = 0;
  virtual void beginCrop() = 0;
  virtual void resetCropDraft() = 0;
  virtual void dragCrop(const ProjectSnapshot::Crop& from, crop::Handle handle, double dx, double dy) = 0;
  virtual void nudgeCrop(int dx, int dy) = 0;
  virtual void applyCrop() = 0;
  virtual void cancelCrop() = 0;

 protected:
  ~CanvasSlice() = default;
};

}  // namespace zoetra
