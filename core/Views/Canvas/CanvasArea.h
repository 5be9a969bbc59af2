// CanvasArea: the middle of the editor: the live preview fitted into the room the window leaves,
// over a checkerboard, with the on-canvas tools above it and the two corner bars.
#pragma once

#include <QRectF>
#include <QWidget>
#include <memory>

#include "App/Model/Window/WindowParts.h"

namespace zoetra {

class CanvasInfoBar;
class CanvasSlice;
class CanvasToolLayer;
class CropBar;
class CropOverlay;
class DocumentSlice;
class DocumentWindowProperties;
class EyedropperOverlay;
class GSegmented;
class MaskEditor;
class PreviewCanvasView;
class PreviewController;
class TimelineSlice;
class TransformGizmo;

// Made by the document window for a ready document. Every tool works in the area's own space
// (`space`: origin at the area's top-left corner, y down, points) and keeps project geometry as
// fractions of canvasRect(). Reads the model and changes it only through its operations. Main
// thread.
class CanvasArea : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* space = "canvasArea";
  // The corner bars sit this far from the area's edges.
  static constexpr int barMargin = 16;

  // All of one window; the slices are used only while its published state lives.
  CanvasArea(DocumentWindowProperties& state, const TimelineSlice& timeline, CanvasSlice& canvas,
             DocumentSlice& document, QWidget* parent = nullptr);
  ~CanvasArea() override;

  // Where the output frame shows now; zero when nothing fits.
  QRectF canvasRect() const { return canvas_; }
  bool cropping() const;
  // The measured corner bars (their sizes before the margin), as the rectangle used them.
  QSizeF leftCorner() const { return leftCorner_; }
  QSizeF rightCorner() const { return rightCorner_; }

  // None when the model's preview does not draw into a view.
  PreviewCanvasView* previewView() const { return preview_; }
  CanvasToolLayer& toolLayer() const { return *tools_; }
  GSegmented& viewSwitch() const { return *viewSwitch_; }
  CanvasInfoBar& infoBar() const { return *info_; }
  TransformGizmo* gizmo() const { return gizmo_.get(); }
  MaskEditor& maskEditor() const { return *maskEditor_; }
  EyedropperOverlay* eyedropper() const { return eyedropper_.get(); }
  CropOverlay& cropOverlay() const { return *cropOverlay_; }
  // Shown only while cropping.
  CropBar& cropBar() const { return *cropBar_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Measures the bars, computes the canvas rectangle and places every layer on it.
  void arrange();

  WindowParts window_;
  PreviewController* controller_ = nullptr;
  PreviewCanvasView* preview_ = nullptr;
  CanvasToolLayer* tools_;
  GSegmented* viewSwitch_;
  CanvasInfoBar* info_;
  // Before the layer it draws on goes.
  std::unique_ptr<TransformGizmo> gizmo_;
  std::unique_ptr<MaskEditor> maskEditor_;
  std::unique_ptr<EyedropperOverlay> eyedropper_;
  std::unique_ptr<CropOverlay> cropOverlay_;
  CropBar* cropBar_;
  QRectF canvas_;
  QSizeF leftCorner_;
  QSizeF rightCorner_;
};

}  // namespace zoetra
