// CropOverlay: the crop rectangle drawn over the whole source while cropping, dragged by its body
// or its eight handles.
#pragma once

#include <QObject>
#include <QRectF>
#include <optional>

#include "App/Edits/CropGeometry.h"
#include "Views/Canvas/CanvasElement.h"
#include "Views/Canvas/CanvasTool.h"

namespace zoetra {

class CanvasSlice;

// A tool of the canvas's tool layer, active while the model holds a crop draft; a drag whose crop
// mode ended under it changes nothing more. Outside the crop it dims the canvas;
// inside it draws the thirds and a border; handles sit above the body. A press acts at once: every
// change of the drag, the press included, hands the model the draft from the drag's start and the
// translation as fractions of the canvas (divided by at least 1 point). The model clamps. For
// accessibility one "Crop" element with the size in source pixels, holding the eight "Crop
// handle" elements. Main thread.
class CropOverlay : public QObject, public CanvasTool {
  Q_OBJECT

 public:
  using Handle = crop::Handle;
  static constexpr qreal handleSize = 12;
  static constexpr qreal dimming = 0.62;

  CropOverlay(CanvasSlice& canvas, CanvasToolLayer& layer);

  // The draft, or the full rectangle.
  ProjectSnapshot::Crop draft() const;
  // The draft on the canvas.
  QRectF cropRect() const;
  // The anchor of `handle` on `rect`.
  static QPointF point(Handle handle, const QRectF& rect);
  // What a press at `at` takes: a handle, the body, or nothing outside the crop.
  std::optional<Handle> handleAt(QPointF at) const;
  // "1080 by 1080 pixels"; 0 by 0 without a source size.
  QString accessibleValue() const;

  bool active() const override;
  bool hits(const CanvasPointer& at) const override;
  void paint(QPainter& painter) override;
  void press(const CanvasPointer& at) override;
  void move(const CanvasPointer& at) override;
  void release(const CanvasPointer& at) override;
  std::vector<QAccessibleInterface*> accessibleElements() const override;

 private:
  void dragTo(QPointF at);

  CanvasSlice& canvas_;
  std::optional<Handle> handle_;
  QPointF pressAt_;
  std::optional<ProjectSnapshot::Crop> dragStart_;
  CanvasElements owned_;
  QAccessibleInterface* element_ = nullptr;
};

}  // namespace zoetra
