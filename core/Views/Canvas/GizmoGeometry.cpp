// The transform gizmo's shape, snapping, scale, rotation and editor placement.
#include "Views/Canvas/GizmoGeometry.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zoetra::GizmoGeometry {

// Holds the arithmetic behind the transform gizmo as functions without state, each working from
// its arguments alone. Layer corners come in canvas pixels and are mapped to the frame on screen,
// while positions in a transform are fractions of the canvas. The drag functions take the
// transform from the start of the drag and the whole movement since then, and return a changed
// copy. Snapping takes such a proposed transform and corrects it towards the canvas's middle and
// edges, and a last function places the text editor within the frame.
QSizeF canvasSize(const ProjectSnapshot* snapshot) {
  // A missing snapshot or a side of zero or less counts as 1, so callers can divide by either
  // side.
  if (!snapshot) return {1, 1};
  return {snapshot->canvas.width > 0 ? qreal(snapshot->canvas.width) : 1,
          snapshot->canvas.height > 0 ? qreal(snapshot->canvas.height) : 1};
}

Shape shape(const std::array<QPointF, 4>& quad, const QRectF& frame, const QSizeF& canvas) {
  Shape shape;
  QPointF sum;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    // Canvas pixels to frame points: on a canvas 1920 wide shown 960 wide from 10, x 480 lands at
    // 10 + 240 = 250.
    shape.corners[i] = QPointF(frame.left() + quad[i].x() * frame.width() / canvas.width(),
                               frame.top() + quad[i].y() * frame.height() / canvas.height());
    sum += shape.corners[i];
  }
  shape.centre = sum / 4;
  // Corners 0 and 1 are taken as the layer's top edge, so the quad's order matters: the knob
  // follows this edge as the layer turns.
  shape.topMid = (shape.corners[0] + shape.corners[1]) / 2;
  const QPointF away = shape.topMid - shape.centre;
  // The lower limit avoids dividing by zero when the quad has collapsed; the knob then sits on the
  // edge's middle.
  const qreal length = std::max(std::hypot(away.x(), away.y()), 0.0001);
  shape.knob = shape.topMid + away / length * knobDistance;
  const auto [minX, maxX] =
      std::minmax({shape.corners[0].x(), shape.corners[1].x(), shape.corners[2].x(), shape.corners[3].x()});
  const auto [minY, maxY] =
      std::minmax({shape.corners[0].y(), shape.corners[1].y(), shape.corners[2].y(), shape.corners[3].y()});
  // The upright box around the corners, which for a turned layer is larger than the layer itself.
  shape.bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
  return shape;
}

bool showsHandles(const ProjectSnapshot& snapshot, const ProjectSnapshot::Clip& clip) {
  if (snapshot.tracks.empty()) return false;
  // The first track is the base. A clip there gets handles only once it has keyframes or a
  // transform other than identity; clips elsewhere get them at once.
  const auto& base = snapshot.tracks.front().clips;
  const bool onBase =
      std::any_of(base.begin(), base.end(), [&](const auto& each) { return each.id == clip.id; });
  if (!onBase) return true;
  return clip.transform != ProjectSnapshot::Transform::identity() || !clip.keyframes.empty();
}

namespace {

// The closest target of `candidates` ((edge, target) pairs in order); a later one wins only when
// strictly closer.
std::pair<double, double> closest(std::initializer_list<std::pair<double, double>> candidates) {
  std::pair<double, double> best = *candidates.begin();
  for (const auto& candidate : candidates)
    if (std::abs(candidate.first - candidate.second) < std::abs(best.first - best.second)) best = candidate;
  return best;
}

}  // namespace

Snap snapped(const ProjectSnapshot::Transform& proposed, const ProjectSnapshot::Transform& current,
             const std::optional<std::array<QPointF, 4>>& quad, const QRectF& frame, const QSizeF& canvas) {
  Snap snap{proposed, std::nullopt, std::nullopt};
  // Written as negated comparisons so that a size that is not a number is refused along with zero
  // and negative ones. The proposal then comes back unchanged, without guides.
  if (!quad || !(frame.width() > 0) || !(frame.height() > 0)) return snap;
  const double w = canvas.width();
  const double h = canvas.height();
  // The distance is set in screen points but compared in canvas pixels: a 1920 canvas shown 960
  // wide doubles it.
  const double threshold = snapPoints * w / frame.width();
  const auto [minX, maxX] = std::minmax({(*quad)[0].x(), (*quad)[1].x(), (*quad)[2].x(), (*quad)[3].x()});
  const auto [minY, maxY] = std::minmax({(*quad)[0].y(), (*quad)[1].y(), (*quad)[2].y(), (*quad)[3].y()});
  // The quad shows the layer at its current transform, so its box is shifted by the difference to
  // the proposal: from x 0.5 to 0.55 on a 1920 canvas is 96 pixels.
  const double dx = w * (proposed.x - current.x);
  const double dy = h * (proposed.y - current.y);
  const QRectF box(QPointF(minX + dx, minY + dy), QPointF(maxX + dx, maxY + dy));
  // The middle comes first and so wins ties: a centred layer as wide as the canvas is at distance
  // 0 from all three targets and shows the middle guide.
  const auto [edgeX, targetX] = closest({{box.center().x(), w / 2}, {box.left(), 0.0}, {box.right(), w}});
  if (std::abs(edgeX - targetX) <= threshold) {
    // Pixels go back to fractions: a centre at 950 with its target at 960 adds 10 / 1920. The
    // guide is set at the target in frame points.
    snap.transform.x += (targetX - edgeX) / w;
    snap.guideX = frame.left() + targetX * frame.width() / w;
  }
  // Decided apart from the horizontal axis, so a layer may snap on one, on both or on neither.
  const auto [edgeY, targetY] = closest({{box.center().y(), h / 2}, {box.top(), 0.0}, {box.bottom(), h}});
  if (std::abs(edgeY - targetY) <= threshold) {
    snap.transform.y += (targetY - edgeY) / h;
    snap.guideY = frame.top() + targetY * frame.height() / h;
  }
  return snap;
}

ProjectSnapshot::Transform moved(const ProjectSnapshot::Transform& start, QPointF translation,
                                 const QRectF& frame) {
  ProjectSnapshot::Transform moved = start;
  // The frame must have a size, since it is the divisor: 48 points on a frame 960 wide add 0.05.
  moved.x = start.x + translation.x() / frame.width();
  moved.y = start.y + translation.y() / frame.height();
  return moved;
}

ProjectSnapshot::Transform scaled(const ProjectSnapshot::Transform& start, QPointF centre, QPointF from,
                                  QPointF to) {
  ProjectSnapshot::Transform scaled = start;
  const double before = QLineF(centre, from).length();
  const double after = QLineF(centre, to).length();
  // The scale grows with the distance from the centre: grabbed at 100 and pulled to 150, a scale
  // of 1 becomes 1.5. Counting at least 1 point for the first distance keeps a grab on the centre
  // from dividing by zero.
  scaled.scale = std::clamp(start.scale * after / std::max(before, 1.0), minimumScale, maximumScale);
  return scaled;
}

ProjectSnapshot::Transform rotated(const ProjectSnapshot::Transform& start, QPointF centre, QPointF from,
                                   QPointF to, bool steps) {
  ProjectSnapshot::Transform rotated = start;
  const double a0 = std::atan2(from.y() - centre.y(), from.x() - centre.x());
  const double a1 = std::atan2(to.y() - centre.y(), to.x() - centre.x());
  // Only the angle between the two points is added, so the layer does not jump to the pointer when
  // grabbed. Y grows downwards, so going from the right of the centre to below it is +90.
  double rotation = start.rotation + (a1 - a0) * 180 / std::numbers::pi;
  // The total is rounded and not the movement, so the layer lands on multiples of 15: starting at
  // 10 and turning by 27 makes 37, which becomes 30.
  if (steps) rotation = std::round(rotation / 15) * 15;
  // The sign survives: 370 becomes 10 and -370 becomes -10.
  rotated.rotation = std::fmod(rotation, 360.0);
  return rotated;
}

QRectF editorRect(const QString& text, const QRectF& box, const QRectF& frame) {
  const qreal lines = qreal(text.count(QLatin1Char('\n')) + 1);
  // One line more than the text has leaves room to type on: two lines ask for three line heights.
  const qreal height = std::max((lines + 1) * editorLineHeight, editorMinHeight);
  // The frame's width is applied last, so a frame narrower than the minimum still bounds the
  // editor.
  const qreal width = std::min(std::max(box.width(), editorMinWidth), frame.width());
  const qreal centreX =
      std::min(frame.right() - width / 2, std::max(box.center().x(), frame.left() + width / 2));
  // The lower limit keeps room for the hint under the editor and wins over the upper one in a
  // frame too short for both. The half hint added here is taken off again below, so with enough
  // room the editor itself, not the column, is centred on the box to within about a point.
  const qreal centreY = std::min(frame.bottom() - height / 2 - hintHeight,
                                 std::max(box.center().y(), frame.top() + height / 2)) +
                        hintHeight / 2;
  // The column (editor over hint) is centred there; the editor is its upper part.
  const qreal columnTop = centreY - (height + 2 + hintHeight) / 2;
  return {centreX - width / 2, columnTop, width, height};
}

}  // namespace zoetra::GizmoGeometry
