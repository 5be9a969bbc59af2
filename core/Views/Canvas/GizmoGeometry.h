// GizmoGeometry: the transform gizmo's arithmetic: its shape on the canvas, snapping a move, scale
// and rotation from a drag, and where the inline caption editor goes.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

#include "Engine/ProjectSnapshot.h"

namespace zoetra::GizmoGeometry {

// Pure functions, safe from any thread. Points are in the canvas area's space (y down); the
// canvas size is in output pixels.

inline constexpr qreal handleSize = 10;
inline constexpr qreal knobDistance = 24;
inline constexpr qreal snapPoints = 6;
inline constexpr double minimumScale = 0.01;
inline constexpr double maximumScale = 100;
inline constexpr qreal editorLineHeight = 22;
inline constexpr qreal editorMinHeight = 64;
inline constexpr qreal editorMinWidth = 260;
inline constexpr qreal hintHeight = 18;

// The layer's outline as drawn: its corners in its own order (top-left, top-right, bottom-right,
// bottom-left), their mean, the top edge's midpoint, the rotation knob and the upright bounds.
struct Shape {
  std::array<QPointF, 4> corners;
  QPointF centre;
  QPointF topMid;
  QPointF knob;
  QRectF bounds;

  bool operator==(const Shape&) const = default;
};

// The snapshot's canvas size, each side 1 without one (or when not positive).
QSizeF canvasSize(const ProjectSnapshot* snapshot);
// Canvas-pixel corners mapped onto `frame`.
Shape shape(const std::array<QPointF, 4>& quad, const QRectF& frame, const QSizeF& canvas);
// Whether the gizmo offers handles for `clip`: never without tracks; always off the first track;
// on it only once the clip was moved, scaled, rotated or keyframed.
bool showsHandles(const ProjectSnapshot& snapshot, const ProjectSnapshot::Clip& clip);

struct Snap {
  ProjectSnapshot::Transform transform;
  std::optional<qreal> guideX;  // the vertical guide's x in the area, when x snapped
  std::optional<qreal> guideY;
};
// Snaps a proposed position to the canvas's centre lines and edges within 6 screen points. `quad`
// holds the layer's corners (canvas pixels) at `current`; without it the proposal stands.
Snap snapped(const ProjectSnapshot::Transform& proposed, const ProjectSnapshot::Transform& current,
             const std::optional<std::array<QPointF, 4>>& quad, const QRectF& frame, const QSizeF& canvas);

// The move's position from the start transform and the drag's translation in points.
ProjectSnapshot::Transform moved(const ProjectSnapshot::Transform& start, QPointF translation,
                                 const QRectF& frame);
// Uniform scale about `centre`: the distance ratio of `to` over `from` (from at least 1 point),
// within 0.01 ... 100.
ProjectSnapshot::Transform scaled(const ProjectSnapshot::Transform& start, QPointF centre, QPointF from,
                                  QPointF to);
// The screen angle turned about `centre`, rounded to 15 degrees with `steps` (halves away from
// zero), then kept in the open range -360 ... 360 with the sign of the turn.
ProjectSnapshot::Transform rotated(const ProjectSnapshot::Transform& start, QPointF centre, QPointF from,
                                   QPointF to, bool steps);

// The caption editor's text area for `text` over a layer of bounds `box`: one line more than the
// text has, at least 64 high; at least 260 wide but never wider than the canvas; kept inside the
// canvas with room for the 18-point hint below it.
QRectF editorRect(const QString& text, const QRectF& box, const QRectF& frame);

}  // namespace zoetra::GizmoGeometry
