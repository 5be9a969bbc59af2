// MaskEditor: the selected clip's mask drawn and edited on the canvas.
#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

#include "Engine/ProjectSnapshot.h"
#include "Views/Canvas/CanvasTool.h"

namespace zoetra {

class CanvasSlice;
class DocumentWindowProperties;
class TimelineSlice;

// A tool of the canvas's tool layer, active while mask editing is on, nothing is cropped and the
// selected clip has a mask. Draws the mask's dashed outline and the controls of its kind:
// - rectangle and ellipse: a drag inside moves the mask, a drag on one of the four corner handles
//   (above the inside) resizes it against the opposite corner;
// - path: Alt-click on the canvas adds a point after the nearest one, Ctrl-click on a point
//   removes it while more than three remain, a drag on a point moves it;
// - painted: a brush from the press on, its ring following the pointer; the stroke is previewed
//   while it grows and sent as one stroke at the release, erasing when Ctrl (or Alt) was held as it
//   began.
// Moves, resizes and point drags begin once the pointer has moved 1 point and send the whole mask
// on every change, computed from the mask as it was when the drag began; the model merges them
// into one step. Nothing happens while the canvas is under 1 point on a side (the stored geometry
// is divided by its size), nor on a shape whose stored rectangle is not four numbers or a point of
// fewer than two. Main thread.
class MaskEditor : public QObject, public CanvasTool {
  Q_OBJECT

 public:
  enum class Part { move, corner, point, add, brush };
  struct Target {
    Part part;
    int index = 0;  // the corner or point
    friend bool operator==(const Target&, const Target&) = default;
  };

  MaskEditor(const DocumentWindowProperties& state, const TimelineSlice& timeline, CanvasSlice& canvas,
             CanvasToolLayer& layer);

  // The mask as shown; none while inactive.
  const std::optional<ProjectSnapshot::Mask>& mask() const { return mask_; }
  // What a press at `at` takes; none where the editor leaves the pointer alone.
  std::optional<Target> target(QPointF at) const;
  // The brush stroke in progress, in the canvas area's space.
  const std::vector<QPointF>& stroke() const { return stroke_; }
  bool erasing() const { return erasing_; }
  // Where the brush ring is drawn.
  std::optional<QPointF> brushAt() const { return hover_; }

  bool active() const override;
  bool hits(const CanvasPointer& at) const override;
  void paint(QPainter& painter) override;
  void press(const CanvasPointer& at) override;
  void move(const CanvasPointer& at) override;
  void release(const CanvasPointer& at) override;
  void hover(const std::optional<QPointF>& at) override;
  void frameChanged() override;

 private:
  struct Grab {
    Target target;
    QPointF pressAt;
    bool dragging = false;
  };

  void refresh();
  void cancelGesture();
  bool frameUsable() const;
  void edit(const std::optional<ProjectSnapshot::Mask>& mask, const QString& actionName);
  void paintOutline(QPainter& painter) const;
  void paintBrush(QPainter& painter) const;

  const DocumentWindowProperties& state_;
  const TimelineSlice& timeline_;
  CanvasSlice& canvas_;
  std::optional<QString> clipID_;
  std::optional<ProjectSnapshot::Mask> mask_;
  std::optional<Grab> grab_;
  std::optional<ProjectSnapshot::Mask> startMask_;
  std::vector<QPointF> stroke_;
  bool erasing_ = false;
  std::optional<QPointF> hover_;
  struct PaintedOutline {
    std::vector<ProjectSnapshot::Stroke> strokes;
    QRectF frame;
    QPainterPath area;
  };
  mutable std::optional<PaintedOutline> paintedOutline_;
};

}  // namespace zoetra
