// CanvasGeometry: where the canvas area shows the output frame, in the area's own coordinates.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace zoetra {

struct ProjectSnapshot;

// Pure functions, safe from any thread. Lengths are points in the area's space: origin at its
// top-left corner, y down.
namespace CanvasGeometry {

// The canvas keeps this far from the area's edges outside crop mode.
inline constexpr qreal inset = 16;
// Between the corner bars and a canvas that had to move below them.
inline constexpr qreal barGap = 8;
// The crop bar's strip above the canvas, and the canvas's margin inside the room below it.
inline constexpr qreal cropBarHeight = 32;
inline constexpr qreal cropInset = 24;
// The bars' sizes before the first measure.
inline constexpr QSizeF initialLeftCorner{120, 24};
inline constexpr QSizeF initialRightCorner{180, 24};

// Width over height of what the canvas shows: the source while cropping (when its size is known),
// else the project's output frame; 16:9 without a project. Not positive for a degenerate frame.
qreal aspect(const ProjectSnapshot* snapshot, bool cropping, const std::optional<QSizeF>& sourceSize);

// Whether the corner bars side by side would reach each other across an area `areaWidth` wide (only
// in a window a tiling desktop makes narrower than its minimum): the right bar then stands below
// the left one instead of over it.
bool cornersStack(qreal areaWidth, const QSizeF& leftCorner, const QSizeF& rightCorner);

// Where the right corner bar's top-left corner goes: at the top right, or below the left bar when
// they stack; never left of the area's inset.
QPointF rightCornerOrigin(qreal areaWidth, const QSizeF& leftCorner, const QSizeF& rightCorner);

// Outside crop mode: the aspect fitted into the whole area unless it would reach under a corner
// bar, then fitted into the part below the bars (below both when they stack). Zero when nothing
// fits.
QRectF canvasRect(qreal aspect, const QSizeF& area, const QSizeF& leftCorner, const QSizeF& rightCorner);

// The height of the crop bar's strip: one row, or two (its buttons below the aspect) where the
// bar's contents are wider than the area (in a window a tiling desktop makes narrower than its
// minimum).
qreal cropBarStrip(qreal wanted, qreal areaWidth);
// In crop mode: fitted below the crop bar's strip (`strip` high) with a wider margin. Zero when
// nothing fits.
QRectF cropCanvasRect(qreal aspect, const QSizeF& area, qreal strip = cropBarHeight);

// The crop bar: directly above the canvas, never above the area's top; as wide as the canvas, or,
// when the canvas is narrower than the `wanted` width of the bar's contents, that wide around the
// canvas's centre and within the area (inside its crop inset where that leaves room), so that its
// controls never cover the size between them; the strip's height (cropBarStrip) high. In two rows,
// the area's width inside its crop inset.
QRectF cropBarRect(const QRectF& canvas, qreal wanted, qreal areaWidth);

}  // namespace CanvasGeometry

}  // namespace zoetra
