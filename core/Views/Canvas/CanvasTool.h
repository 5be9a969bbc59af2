// CanvasTool: one on-canvas tool as the canvas's tool layer sees it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <Qt>
#include <optional>
#include <vector>

class QAccessibleInterface;
class QPainter;

namespace zoetra {

class CanvasToolLayer;

// A pointer event in the canvas area's space (points, origin at the area's top-left, y down).
struct CanvasPointer {
  QPointF at;
  Qt::KeyboardModifiers modifiers;
  Qt::MouseButtons buttons;
};

// A tool draws itself and takes pointer events only through its layer, which hit-tests the tools
// from the top and hands a press and everything up to its release to the tool that took it. The
// layer calls the tool on the main thread; the tool calls layer().update() when its drawing
// changes. A tool outlives neither its layer nor its model.
class CanvasTool {
 public:
  virtual ~CanvasTool() = default;

  // Whether the tool shows and takes the pointer now.
  virtual bool active() const = 0;
  // Whether a press at `at` is the tool's. Called only while active.
  virtual bool hits(const CanvasPointer& at) const = 0;
  virtual void paint(QPainter& /*painter*/) {}
  virtual void press(const CanvasPointer& /*at*/) {}
  virtual void move(const CanvasPointer& /*at*/) {}
  virtual void release(const CanvasPointer& /*at*/) {}
  // The second press of a double click, right after its press(); its moves and release follow.
  virtual void doubleClick(const CanvasPointer& /*at*/) {}
  // The pointer moved over the layer to `at` (during a drag too, after move), or left it (none).
  // Every tool hears it, active or not.
  virtual void hover(const std::optional<QPointF>& /*at*/) {}
  // The cursor over `at` while no button is down, or during the tool's own drag; none: the arrow.
  virtual std::optional<Qt::CursorShape> cursor(const CanvasPointer& /*at*/) const { return std::nullopt; }
  // The canvas rectangle moved or resized.
  virtual void frameChanged() {}
  // Accessibility elements of the tool while active, children of the layer's element; the tool
  // owns them and keeps them registered while it lives.
  virtual std::vector<QAccessibleInterface*> accessibleElements() const { return {}; }

  CanvasToolLayer& layer() const { return *layer_; }

 private:
  friend class CanvasToolLayer;
  CanvasToolLayer* layer_ = nullptr;
};

}  // namespace zoetra
