// CanvasToolLayer: the one transparent widget over the canvas area that draws the on-canvas tools
// and hands them the pointer.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

#include "Views/Canvas/CanvasTool.h"

namespace zoetra {

// A widget takes every press inside its rectangle and never passes it to a sibling below, so the
// tools are plain objects and this layer tests their shapes itself: a press goes to the topmost
// active tool that hits it, or is ignored (and reaches the area below). The tool that took a press
// gets every move until the release. Coordinates are the area's: the layer covers the area exactly.
// Main thread. Does not own the tools.
class CanvasToolLayer : public QWidget {
  Q_OBJECT

 public:
  explicit CanvasToolLayer(QWidget* parent = nullptr);

  // The canvas rectangle in the area's space; the tools read it as their frame.
  QRectF frame() const { return frame_; }
  void setFrame(const QRectF& frame);
  // Whether the tools may edit: geometry stored as fractions of the frame divides by its size.
  bool frameUsable() const { return frame_.width() >= 1 && frame_.height() >= 1; }

  // Drawn bottom first; hit-tested top first. The layer is not the tools' owner.
  void addTool(CanvasTool& tool);
  const std::vector<CanvasTool*>& tools() const { return tools_; }
  // The tool a press at `at` would go to; none when no active tool hits it.
  CanvasTool* toolAt(const CanvasPointer& at) const;
  // The tool holding the pointer between a press and its release.
  CanvasTool* grabbed() const { return grabbed_; }
  // Reads the cursor again for the pointer's last place (a tool whose state changed calls it).
  void refreshCursor();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  static CanvasPointer pointer(const QMouseEvent& event);
  void showCursor(const CanvasPointer& at);

  QRectF frame_;
  std::vector<CanvasTool*> tools_;
  CanvasTool* grabbed_ = nullptr;
  std::optional<CanvasPointer> last_;
};

}  // namespace zoetra
