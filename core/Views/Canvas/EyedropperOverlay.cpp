// The key-colour eyedropper over the canvas.
#include "Views/Canvas/EyedropperOverlay.h"

#include "App/Model/CanvasTools.h"
#include "App/Model/DocumentWindowSlices.h"
#include "Views/Canvas/CanvasToolLayer.h"

namespace zoetra {

EyedropperOverlay::EyedropperOverlay(DocumentWindowSlices& model, CanvasToolLayer& layer) : model_(model) {
  layer.addTool(*this);
  connect(&model, &DocumentWindowSlices::eyedropperFilterChanged, &layer, &CanvasToolLayer::refreshCursor);
}

bool EyedropperOverlay::active() const {
  return model_.eyedropperFilter().has_value() && model_.selectedClipID().has_value() && !model_.isCropping();
}

bool EyedropperOverlay::hits(const CanvasPointer& at) const { return layer().frame().contains(at.at); }

std::optional<Qt::CursorShape> EyedropperOverlay::cursor(const CanvasPointer& at) const {
  if (!active() || !hits(at)) return std::nullopt;
  return Qt::CrossCursor;
}

void EyedropperOverlay::press(const CanvasPointer& at) {
  const QRectF frame = layer().frame();
  const std::optional<QString> filter = model_.eyedropperFilter();
  const std::optional<QString> clip = model_.selectedClipID();
  if (!filter || !clip || !layer().frameUsable()) return;
  model_.pickKeyColor(
      *clip, *filter,
      QPointF((at.at.x() - frame.left()) / frame.width(), (at.at.y() - frame.top()) / frame.height()));
  model_.canvasTools().endEyedropper();
}

}  // namespace zoetra

#include "moc_EyedropperOverlay.cpp"
