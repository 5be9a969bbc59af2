// The keyboard focus ring of the G controls: when a window shows it, and the one overlay that draws
// it round whichever control has the focus.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace zoetra {

// A control whose ring goes round a part of it (a slider's knob, a check box's box) instead of its
// whole rectangle. In the control's own coordinates.
class GFocusRingShape {
 public:
  virtual ~GFocusRingShape() = default;
  virtual QRectF focusRingRect() const = 0;
  virtual qreal focusRingRadius() const = 0;
};

// Drawn over the window's content, outside the focused control's edge, so that no fill of the
// control (an accent button, a checked box) can hide it; clipped to the scroll areas it lies in, so
// a control scrolled half out of view has half a ring. Shows only while the window's
// focus is visible: the focus last moved by Tab, Shift+Tab or a shortcut, and no pointer press
// came since. One per window, made on first need; main thread.
class GFocusRing : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal gap = 1;
  static constexpr qreal ringWidth = 2;
  static constexpr qreal defaultRadius = 6;

  // Gives `control` the ring, round its rectangle with corners of `radius` unless it is a
  // GFocusRingShape. Installs the process's focus tracking on first use.
  static void attach(QWidget& control, qreal radius = defaultRadius);
  // A GFocusRingShape control calls this when its shape moved (the knob of a slider).
  static void shapeChanged(QWidget& control);
  // The window's ring, if one was made.
  static GFocusRing* of(const QWidget& window);
  // Whether `window` shows keyboard focus now.
  static bool focusVisible(const QWidget& window);

  QWidget* target() const { return target_; }
  // The ring's centre line in the window's coordinates; empty while no ring is due.
  QPainterPath outline() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FocusTracker;
  explicit GFocusRing(QWidget& window);
  void setTarget(QWidget* target);
  // Follows the target's place and size; hides while no ring is due.
  void sync();
  // The part of the window the scroll areas round the target show.
  QRectF shownArea() const;

  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;
};

}  // namespace zoetra
