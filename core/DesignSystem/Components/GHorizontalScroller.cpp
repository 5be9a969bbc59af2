// The thin scroll strip of views that keep their own scroll position.
#include "DesignSystem/Components/GHorizontalScroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// ---- ScrollerMetrics

double ScrollerMetrics::finiteStart(double start) { return std::isfinite(start) ? start : 0; }
// Falling back to 1 makes scrollable() false, so a broken value hides the knob instead of drawing
// it somewhere arbitrary.
double ScrollerMetrics::finiteVisible(double visible) { return std::isfinite(visible) ? visible : 1; }

// Maps the content's fractions onto track pixels. For length 200, start 0.3, visible 0.4 and
// minKnob 28, the knob is 80 long, travel is 120, room is 0.6, and the knob sits at 0.3 / 0.6 *
// 120 = 60.
ScrollerMetrics::ScrollerMetrics(qreal length, double start, double visible, qreal minKnob) {
  start = finiteStart(start);
  visible = finiteVisible(visible);
  const qreal proportional = visible < 1 ? length * visible : length;
  // std::max would hand back a NaN given as its first argument, so that case is picked out first.
  knobLength = std::isnan(proportional) ? minKnob : std::max(proportional, minKnob);
  // The floor keeps the divisions by travel defined when the knob fills the track: length 20 with
  // minKnob 28 gives 20 - 28 = -8, raised to 1.
  travel = std::max<qreal>(length - knobLength, 1);
  room = std::max(1 - visible, 0.0001);
  const double q = start / room;
  // A negative start puts the knob at 0 and one beyond the room puts it at the far end, so the
  // knob stays within its travel.
  knobOffset = (q > 0 ? std::min(q, 1.0) : 0) * travel;
}

// With length 200, visible 0.4 and the knob at 60 ... 140, a press at 150 gives (150 - 40) / 120 *
// 0.6 = 0.55, while a press at 20 comes out negative and is clamped to 0.
double ScrollerMetrics::dragOrigin(qreal pressedAt) const {
  if (pressedAt >= knobOffset && pressedAt <= knobOffset + knobLength) return knobOffset / travel * room;
  return std::clamp((pressedAt - knobLength / 2) / travel, 0.0, 1.0) * room;
}

double ScrollerMetrics::start(double origin, qreal movedBy) const {
  // The limits apply to the sum, not to the stored origin, so a pointer that overshoots the end
  // must come back the same distance before the start changes. From 0.3, 30 px of a travel of 120
  // gives 0.3 + 0.25 * 0.6 = 0.45.
  return std::min(std::max(origin + movedBy / travel * room, 0.0), room);
}

qint64 ScrollerMetrics::percent(double start, double visible) {
  const double value = std::round(finiteStart(start) / std::max(1 - finiteVisible(visible), 0.0001) * 100);
  // A start far beyond the room overflows what a whole number holds; the text only has to stay
  // defined there.
  constexpr double limit = 9.0e18;
  // The limit lies below 2^63, about 9.22e18, so the cast is defined even when the division above
  // overflowed to infinity.
  return static_cast<qint64>(std::clamp(value, -limit, limit));
}

double ScrollerMetrics::paged(double start, double visible, bool forward) {
  start = finiteStart(start);
  visible = finiteVisible(visible);
  const double moved = forward ? start + 0.8 * visible : start - 0.8 * visible;
  // Nested min and max rather than std::clamp, which is undefined when its upper limit is below
  // its lower one. From 0.3 with 0.4 visible, forward gives 0.62, cut to 0.6, and back gives
  // -0.02, raised to 0.
  return std::min(std::max(moved, 0.0), 1 - visible);
}

// ---- GHorizontalScroller

GHorizontalScroller::GHorizontalScroller(const QString& label, Qt::Orientation axis, double start,
                                         double visible, std::function<void(double)> onScroll,
                                         QWidget* parent)
    : QWidget(parent),
      label_(label),
      axis_(axis),
      start_(ScrollerMetrics::finiteStart(start)),
      visible_(ScrollerMetrics::finiteVisible(visible)),
      onScroll_(std::move(onScroll)) {
  if (axis_ == Qt::Horizontal) {
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(thickness);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
  G::followTheme(*this);
}

// Does not call onScroll_, so the owner can call this from inside that callback without a loop. A
// drag under way keeps its origin.
void GHorizontalScroller::setPosition(double start, double visible) {
  start_ = ScrollerMetrics::finiteStart(start);
  visible_ = ScrollerMetrics::finiteVisible(visible);
  update();
}

ScrollerMetrics GHorizontalScroller::metrics() const {
  const qreal length = axis_ == Qt::Horizontal ? width() : height();
  return ScrollerMetrics(length, start_, visible_, minKnob);
}

QRectF GHorizontalScroller::knobRect() const {
  if (!scrollable()) return {};
  const ScrollerMetrics m = metrics();
  const qreal across = active() ? activeKnob : idleKnob;
  // Centres the knob across the strip: (12 - 8) / 2 = 2 when active, (12 - 5) / 2 = 3.5 when idle.
  const qreal inset = (thickness - across) / 2;
  return axis_ == Qt::Horizontal ? QRectF(m.knobOffset, inset, m.knobLength, across)
                                 : QRectF(inset, m.knobOffset, across, m.knobLength);
}

QSize GHorizontalScroller::sizeHint() const {
  return axis_ == Qt::Horizontal ? QSize(200, thickness) : QSize(thickness, 200);
}

QSize GHorizontalScroller::minimumSizeHint() const { return {thickness, thickness}; }

QString GHorizontalScroller::accessibleValue() const {
  if (!scrollable()) return QStringLiteral("Everything is visible");
  return QString::number(ScrollerMetrics::percent(start_, visible_)) + QStringLiteral(" percent");
}

std::optional<GAccessibleControl::Range> GHorizontalScroller::accessibleRange() const {
  return Range{double(ScrollerMetrics::percent(start_, visible_)), 0, 100, 1};
}

// Only reports the new start; start_ changes when the owner answers with setPosition(). Until then
// a second page would report the same value again.
void GHorizontalScroller::page(bool forward) {
  if (!scrollable() || !onScroll_) return;
  onScroll_(ScrollerMetrics::paged(start_, visible_, forward));
}

qreal GHorizontalScroller::along(const QPointF& point) const {
  return axis_ == Qt::Horizontal ? point.x() : point.y();
}

void GHorizontalScroller::paintEvent(QPaintEvent*) {
  const QRectF knob = knobRect();
  if (knob.isEmpty()) return;
  const ZoetraPalette& colours = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(active() ? G::withAlpha(colours.accent(), 0.7) : G::withAlpha(colours.textMuted(), 0.4));
  painter.drawPath(G::capsule(knob));
}

void GHorizontalScroller::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Accepted before the scrollable() check, so a left press on a strip with nothing to scroll does
  // not pass on to the parent.
  event->accept();
  if (!scrollable()) return;
  // The press is the drag's first change: a press off the knob jumps at once.
  pressedAt_ = along(event->position());
  const ScrollerMetrics m = metrics();
  // Holding a value here is what marks a drag: active(), the move handler and the release handler
  // all go by it.
  dragOrigin_ = m.dragOrigin(pressedAt_);
  update();
  if (onScroll_) onScroll_(m.start(*dragOrigin_, 0));
}

void GHorizontalScroller::mouseMoveEvent(QMouseEvent* event) {
  if (!dragOrigin_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  event->accept();
  if (!scrollable()) return;
  // Measured from the press rather than from the last move, so the setPosition() calls made in
  // between do not add up. The metrics are taken afresh, so a resize during the drag counts at
  // once.
  if (onScroll_) onScroll_(metrics().start(*dragOrigin_, along(event->position()) - pressedAt_));
}

void GHorizontalScroller::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during a drag leaves the drag running. The end itself reports
  // nothing, as the presses and moves already did.
  if (event->button() != Qt::LeftButton || !dragOrigin_) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  dragOrigin_.reset();
  update();
}

void GHorizontalScroller::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QWidget::enterEvent(event);
}

void GHorizontalScroller::leaveEvent(QEvent* event) {
  // Leaving in the middle of a drag keeps the wide knob, because active() also looks at
  // dragOrigin_.
  hovering_ = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace zoetra
