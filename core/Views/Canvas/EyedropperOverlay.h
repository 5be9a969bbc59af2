// EyedropperOverlay: picks the key colour off the canvas while a filter waits for one.
#pragma once

#include <QObject>

#include "Views/Canvas/CanvasTool.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;

// A tool of the canvas's tool layer, active while the model waits for a colour for one of the
// selected clip's filters (and not cropping): a crosshair over the canvas; a press inside it picks
// the presented canvas's colour there and ends the wait. A press outside the canvas is not taken.
// Main thread.
class EyedropperOverlay : public QObject, public CanvasTool {
  Q_OBJECT

 public:
  EyedropperOverlay(const DocumentWindowProperties& state, CanvasSlice& canvas, CanvasToolLayer& layer);

  bool active() const override;
  bool hits(const CanvasPointer& at) const override;
  void press(const CanvasPointer& at) override;
  std::optional<Qt::CursorShape> cursor(const CanvasPointer& at) const override;

 private:
  const DocumentWindowProperties& state_;
  CanvasSlice& canvas_;
};

}  // namespace zoetra
