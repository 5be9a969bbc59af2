// The key-colour eyedropper over the canvas.
#include "Views/Canvas/EyedropperOverlay.h"

#include "App/Model/CanvasTools/CanvasTools.h"
#include "App/Model/Selection/SelectionReader.h"
#include "App/Model/Window/CanvasSlice.h"
#include "App/Model/Window/DocumentWindowProperties.h"
#include "Views/Canvas/CanvasToolLayer.h"

namespace zoetra {

// Lets one press on the canvas choose the key colour for the filter that waits for it. The waiting
// filter and the selected clip are read from the model on each call, so the tool keeps no state of
// its own, and a change of the waiting filter only has to refresh the cursor. A press passes the
// clip, the filter and the position to the model and then ends the wait.
EyedropperOverlay::EyedropperOverlay(const DocumentWindowProperties& state, CanvasSlice& canvas,
                                     CanvasToolLayer& layer)
    : state_(state), canvas_(canvas) {
  layer.addTool(*this);
  connect(&canvas.canvasTools(), &CanvasTools::eyedropperFilterChanged, &layer,
          &CanvasToolLayer::refreshCursor);
}

bool EyedropperOverlay::active() const {
  return canvas_.canvasTools().eyedropperFilter().has_value() &&
         state_.selection().selectedClipID().has_value() && !canvas_.isCropping();
}

bool EyedropperOverlay::hits(const CanvasPointer& at) const { return layer().frame().contains(at.at); }

std::optional<Qt::CursorShape> EyedropperOverlay::cursor(const CanvasPointer& at) const {
  if (!active() || !hits(at)) return std::nullopt;
  return Qt::CrossCursor;
}

void EyedropperOverlay::press(const CanvasPointer& at) {
  const QRectF frame = layer().frame();
  const std::optional<QString> filter = canvas_.canvasTools().eyedropperFilter();
  const std::optional<QString> clip = state_.selection().selectedClipID();
  // The filter and clip are checked again because both may be absent here; the frame check comes
  // before the divisions by its size below.
  if (!filter || !clip || !layer().frameUsable()) return;
  // The position goes out as fractions of the frame: with a left edge at 20 and a width of 200, a
  // press at 70 gives 0.25.
  canvas_.pickKeyColor(
      *clip, *filter,
      QPointF((at.at.x() - frame.left()) / frame.width(), (at.at.y() - frame.top()) / frame.height()));
  // Ended after the pick, so one press takes one colour and the tool then turns inactive.
  canvas_.canvasTools().endEyedropper();
}

}  // namespace zoetra

#include "moc_EyedropperOverlay.cpp"
