// TransformGizmo: moves, scales and rotates the selected layer on the canvas, and edits a
// caption's text in place.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "DesignSystem/Components/GTextInput.h"
#include "Engine/ProjectSnapshot.h"
#include "Views/Canvas/CanvasTool.h"
#include "Views/Canvas/GizmoAccessibility.h"
#include "Views/Canvas/GizmoGeometry.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class TimelineSlice;

// A tool of the canvas's tool layer, shown while a clip is selected, crop mode and the mask editor
// are off, and the clip offers handles (GizmoGeometry::showsHandles) and is visible at the
// playhead. Redrawn at every playhead change. A press hits, in order, the knob, a corner handle,
// then the layer's outline; a gesture starts once the pointer has moved 1 point and computes every
// change from the transform at its start, so the model merges one drag into one step. Gestures do
// nothing while the canvas is under 1 point on a side, since the move divides by its size. The
// inline caption editor is a real text editor over a click catcher that closes it. Main thread.
class TransformGizmo : public QObject, public CanvasTool {
  Q_OBJECT

 public:
  enum class DragKind { move, scale, rotate };

  TransformGizmo(DocumentWindowProperties& state, const TimelineSlice& timeline, CanvasSlice& canvas,
                 CanvasToolLayer& layer);
  ~TransformGizmo() override;

  // The shape drawn now; none while hidden.
  const std::optional<GizmoGeometry::Shape>& shape() const { return shape_; }
  std::optional<qreal> guideX() const { return guideX_; }
  std::optional<qreal> guideY() const { return guideY_; }
  std::optional<DragKind> drag() const { return drag_; }
  // What a press at `at` would start; none off the gizmo.
  std::optional<DragKind> target(QPointF at) const;

  bool editing() const { return editor_ != nullptr; }
  GTextEditor* editor() const { return editor_; }
  QWidget* clickCatcher() const { return catcher_; }
  // Opens the caption editor on the selected clip; nothing without a caption. A double click
  // notes the opening; an edit request was noted by the model.
  void beginEditing(bool fromDoubleClick);
  void endEditing();

  GizmoAccessibility& accessibility() { return accessibility_; }

  bool active() const override;
  bool hits(const CanvasPointer& at) const override;
  void paint(QPainter& painter) override;
  void press(const CanvasPointer& at) override;
  void move(const CanvasPointer& at) override;
  void release(const CanvasPointer& at) override;
  void doubleClick(const CanvasPointer& at) override;
  std::optional<Qt::CursorShape> cursor(const CanvasPointer& at) const override;
  void frameChanged() override;
  std::vector<QAccessibleInterface*> accessibleElements() const override;

 private:
  // Reads the selection's shape at the playhead again and repaints.
  void refresh();
  void takeEditRequest();
  void commitText(const QString& text);
  void placeEditor();
  // Where paint() leaves ink: the outline, handles and knob, or the whole layer while a guide shows.
  QRect drawnArea() const;

  DocumentWindowProperties& state_;
  const TimelineSlice& timeline_;
  CanvasSlice& canvas_;
  std::optional<ProjectSnapshot::Clip> clip_;  // the selection as last drawn
  std::optional<GizmoGeometry::Shape> shape_;
  std::optional<DragKind> pressed_;
  QPointF pressAt_;
  std::optional<DragKind> drag_;
  std::optional<ProjectSnapshot::Transform> start_;
  std::optional<qreal> guideX_;
  std::optional<qreal> guideY_;
  // The caption being edited: the clip as it was when the editor opened.
  std::optional<ProjectSnapshot::Clip> edited_;
  QPointer<QWidget> catcher_;
  QPointer<GTextEditor> editor_;
  QPointer<QWidget> hint_;
  GizmoAccessibility accessibility_;
};

}  // namespace zoetra
