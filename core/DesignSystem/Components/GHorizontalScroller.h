// A thin scroll strip for views that keep their own scroll position (the timeline and its lanes):
// the caller passes where the view is and receives where it should go.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra {

// The strip's arithmetic. Positions are fractions of the whole content: `start` is the part before
// the visible window, `visible` the part shown (1 or more when everything fits). A non-finite
// start reads as 0 and a non-finite visible as 1, so nothing undefined reaches the drawing or the
// percentage.
struct ScrollerMetrics {
  qreal knobLength = 0;
  // From the track's start (left or top) to the knob's start.
  qreal knobOffset = 0;
  // How far the knob can move; at least 1.
  qreal travel = 1;
  // The largest useful start; at least 0.0001.
  double room = 1;

  ScrollerMetrics(qreal length, double start, double visible, qreal minKnob);

  // The start a drag pressed at `position` along the track starts from: the knob's own start for a
  // press on the knob (both ends included), else the start that centres the knob on the press.
  double dragOrigin(qreal pressedAt) const;
  // The start after the pointer moved `movedBy` since the press, within 0 ... room.
  double start(double origin, qreal movedBy) const;

  // The whole percent of the way through, halves away from zero; may pass 100 for a start beyond
  // the room.
  static qint64 percent(double start, double visible);
  // The start after one page forward or back (0.8 of the visible part), within 0 ... 1 − visible,
  // the upper limit winning when 1 − visible is negative.
  static double paged(double start, double visible, bool forward);

  static double finiteStart(double start);
  static double finiteVisible(double visible);

  friend bool operator==(const ScrollerMetrics&, const ScrollerMetrics&) = default;
};

// The strip, 12 px across its axis and as long as it is given. A press off the knob jumps so that
// the knob centres on the pointer, and the knob then follows the pointer; the strip never moves by
// itself: it reports new starts through `onScroll` and shows what setPosition() gives it. With
// everything visible it draws no knob, is at 0.4 and ignores drags and adjustments.
class GHorizontalScroller : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int thickness = 12;
  static constexpr qreal minKnob = 28;
  static constexpr qreal idleKnob = 5;
  static constexpr qreal activeKnob = 8;
  // At or above this visible part there is nothing to scroll.
  static constexpr double everythingVisible = 0.999;

  GHorizontalScroller(const QString& label, Qt::Orientation axis, double start, double visible,
                      std::function<void(double)> onScroll, QWidget* parent = nullptr);

  void setPosition(double start, double visible);
  double start() const { return start_; }
  double visible() const { return visible_; }
  Qt::Orientation axis() const { return axis_; }
  bool scrollable() const { return visible_ < everythingVisible; }
  // Hovered or dragged: the wide accent knob.
  bool active() const { return hovering_ || dragOrigin_.has_value(); }
  ScrollerMetrics metrics() const;
  // The knob as drawn now; empty when there is none.
  QRectF knobRect() const;
  qreal opacity() const { return scrollable() ? 1 : 0.4; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ScrollBar; }
  QString accessibleName() const override { return label_; }
  QString accessibleValue() const override;
  bool accessibleAdjustable() const override { return true; }
  void accessibleIncrease() override { page(true); }
  void accessibleDecrease() override { page(false); }
  // How far through, in percent, as the value text says it.
  std::optional<Range> accessibleRange() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  qreal along(const QPointF& point) const;
  void page(bool forward);

  QString label_;
  Qt::Orientation axis_;
  double start_;
  double visible_;
  std::function<void(double)> onScroll_;
  std::optional<double> dragOrigin_;
  qreal pressedAt_ = 0;
  bool hovering_ = false;
};

}  // namespace zoetra
