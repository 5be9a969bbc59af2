// The canvas rectangle in and out of crop mode.
#include "Views/Canvas/CanvasGeometry.h"

#include <algorithm>

#include "DesignSystem/Theme/ZoetraDesign.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra::CanvasGeometry {

// Computes where the canvas and its bars go from sizes alone, keeping no state. Outside crop mode,
// canvasRect() and rightCornerOrigin() both ask cornersStack(), so the canvas and the right bar
// agree on whether the bars stand in one row or two. In crop mode the order is cropBarStrip() for
// the strip's height, cropCanvasRect() for the canvas below it, then cropBarRect() for the bar
// against that canvas; the first and last need the same wanted width and area width to agree on
// the rows.
qreal aspect(const ProjectSnapshot* snapshot, bool cropping, const std::optional<QSizeF>& sourceSize) {
  if (!snapshot) return 16.0 / 9.0;
  // The height is raised to at least 1, so a source of zero height does not divide by zero.
  if (cropping && sourceSize) return sourceSize->width() / std::max(sourceSize->height(), qreal(1));
  if (snapshot->canvas.height <= 0) return 0;
  return qreal(snapshot->canvas.width) / qreal(snapshot->canvas.height);
}

bool cornersStack(qreal areaWidth, const QSizeF& leftCorner, const QSizeF& rightCorner) {
  // Bars 120 and 180 wide need 120 + 180 + 32 + 8 = 340: an area of 340 keeps them side by side,
  // 339 stacks them.
  return leftCorner.width() + rightCorner.width() + 2 * inset + barGap > areaWidth;
}

QPointF rightCornerOrigin(qreal areaWidth, const QSizeF& leftCorner, const QSizeF& rightCorner) {
  const qreal x = std::max(inset, areaWidth - inset - rightCorner.width());
  return {x, cornersStack(areaWidth, leftCorner, rightCorner) ? inset + leftCorner.height() + barGap : inset};
}

QRectF canvasRect(qreal aspect, const QSizeF& area, const QSizeF& leftCorner, const QSizeF& rightCorner) {
  const qreal width = area.width();
  const qreal height = area.height();
  const QRectF first = ZoetraDesign::Layout::fit(aspect, QRectF(0, 0, width, height), inset);
  const bool stacked = cornersStack(width, leftCorner, rightCorner);
  const qreal bars = stacked ? leftCorner.height() + barGap + rightCorner.height()
                             : std::max(leftCorner.height(), rightCorner.height());
  // The lowest y the bars claim, with the gap below them. Bars 24 high give 24 + 16 + 8 = 48 side
  // by side, and 56 + 16 + 8 = 80 stacked.
  const qreal band = bars + inset + barGap;
  if (first.isNull() || first.top() >= band) return first;
  // Above the band the canvas may still stand between the two bars.
  const bool clearsLeft = first.left() >= leftCorner.width() + inset + barGap;
  const bool clearsRight = first.right() <= width - inset - rightCorner.width() - barGap;
  if (!stacked && clearsLeft && clearsRight) return first;
  // The fit applies the inset again, so the room starts that much higher: for a band of 48 it
  // starts at 32 and the canvas no higher than 48.
  const qreal top = band - inset;
  return ZoetraDesign::Layout::fit(aspect, QRectF(0, top, width, std::max(height - top, qreal(0))), inset);
}

qreal cropBarStrip(qreal wanted, qreal areaWidth) {
  return wanted <= areaWidth ? cropBarHeight : 2 * cropBarHeight + barGap;
}

QRectF cropCanvasRect(qreal aspect, const QSizeF& area, qreal strip) {
  const QRectF room = QRectF(0, strip, area.width(), std::max(area.height() - strip, qreal(0)))
                          .adjusted(cropInset, cropInset, -cropInset, -cropInset);
  return ZoetraDesign::Layout::fit(aspect, room, 0);
}

QRectF cropBarRect(const QRectF& canvas, qreal wanted, qreal areaWidth) {
  const qreal strip = cropBarStrip(wanted, areaWidth);
  // The canvas keeps a margin of 24 below the strip, so the bar moves down with it: a canvas top
  // of 56 puts a bar 32 high at 24.
  const qreal top = std::max(canvas.top() - strip, qreal(0));
  if (wanted <= canvas.width()) return {canvas.left(), top, canvas.width(), strip};
  // In two rows each is narrower than the one: the bar keeps the area's crop inset.
  if (strip > cropBarHeight) return {cropInset, top, std::max(areaWidth - 2 * cropInset, qreal(0)), strip};
  // The side margin is given up when the contents would not fit inside it. In an area 420 wide,
  // 372 remain between the margins, so contents 400 wide use margin 0 and may start anywhere from
  // 0 to 20.
  const qreal margin = wanted <= areaWidth - 2 * cropInset ? cropInset : 0;
  const qreal width = std::min(wanted, std::max(areaWidth - 2 * margin, canvas.width()));
  const qreal left = canvas.center().x() - width / 2;
  // Taking canvas.left() into both bounds keeps the lower one from exceeding the upper, which
  // std::clamp requires.
  return {
      std::clamp(left, std::min(margin, canvas.left()), std::max(areaWidth - margin - width, canvas.left())),
      top, width, strip};
}

}  // namespace zoetra::CanvasGeometry
