// The focus ring's tracking of keyboard focus and its overlay.
#include "DesignSystem/Components/GFocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <utility>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

namespace {

// Draws an outline around the control that has the focus, but only while the window's focus is
// being moved by keyboard. Attached controls carry their corner radius as a property, and an
// application-wide event filter records on each window whether keyboard or pointer was used last.
// That tracker creates a window's ring, an overlay child of the window, when first needed and
// hands it the focused control. The ring works out its path from live state both when placing
// itself and when painting, and hides when the path is empty.
const char* const kRadius = "zoetraFocusRingRadius";
const char* const kVisible = "zoetraFocusVisible";

// The property's presence is the mark, not its value, so a control attached with radius 0 still
// takes a ring.
bool takesRing(const QWidget* widget) { return widget && widget->property(kRadius).isValid(); }

}  // namespace

// Watches the whole application: which window's focus moved by keyboard, and which control has it.
class FocusTracker : public QObject {
 public:
  static void install() {
    static FocusTracker* tracker = nullptr;
    // Before the application exists nothing is stored, so a later attach() tries again.
    if (tracker || !qApp) return;
    tracker = new FocusTracker;
    tracker->setParent(qApp);
    qApp->installEventFilter(tracker);
    connect(qApp, &QApplication::focusChanged, tracker, &FocusTracker::focusChanged);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The filter sees the key before the focus moves, so focusChanged() already finds the
        // window marked.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
          if (auto* widget = qobject_cast<QWidget*>(watched)) setVisible(*widget->window(), true);
        break;
      }
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
          if (auto* widget = qobject_cast<QWidget*>(watched)) setVisible(*widget->window(), true);
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // A menu opened with the pointer hands the focus back where it was, ring and all.
        if (qobject_cast<QMenuBar*>(watched)) break;
        if (auto* widget = qobject_cast<QWidget*>(watched)) setVisible(*widget->window(), false);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void setVisible(QWidget& window, bool on) {
    if (window.property(kVisible).toBool() == on) return;
    window.setProperty(kVisible, on);
    if (GFocusRing* ring = GFocusRing::of(window)) {
      // This serves both directions: with the flag off, outline() is empty and the ring hides.
      ring->sync();
    } else if (on && takesRing(QApplication::focusWidget()) &&
               QApplication::focusWidget()->window() == &window) {
      (new GFocusRing(window))->setTarget(QApplication::focusWidget());
    }
  }

  static void focusChanged(QWidget* old, QWidget* now) {
    if (old) {
      GFocusRing* ring = GFocusRing::of(*old->window());
      // The ring may already have another target, which must not be cleared on behalf of the old
      // control.
      if (ring && ring->target() == old) ring->setTarget(nullptr);
    }
    if (!takesRing(now)) return;
    QWidget& window = *now->window();
    GFocusRing* ring = GFocusRing::of(window);
    // No ring is built while the pointer is in use; setVisible() makes one later if the keyboard
    // takes over. An existing ring gets the new target anyway and stays hidden until then.
    if (!ring && !GFocusRing::focusVisible(window)) return;
    (ring ? ring : new GFocusRing(window))->setTarget(now);
  }
};

void GFocusRing::attach(QWidget& control, qreal radius) {
  FocusTracker::install();
  control.setProperty(kRadius, radius);
}

void GFocusRing::shapeChanged(QWidget& control) {
  GFocusRing* ring = of(*control.window());
  if (ring && ring->target() == &control) ring->sync();
}

GFocusRing* GFocusRing::of(const QWidget& window) {
  // Searching direct children only keeps a ring that belongs to a dialog nested in this window
  // from being taken for the window's own.
  return window.findChild<GFocusRing*>({}, Qt::FindDirectChildrenOnly);
}

bool GFocusRing::focusVisible(const QWidget& window) { return window.window()->property(kVisible).toBool(); }

GFocusRing::GFocusRing(QWidget& window) : QWidget(&window) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // An explicit hide() keeps Qt from showing the ring along with its window before sync() has
  // placed it.
  hide();
  G::followTheme(*this);
}

void GFocusRing::setTarget(QWidget* target) {
  // The old list is emptied first, and entries whose widget has since been deleted are skipped.
  for (const QPointer<QWidget>& watched : std::exchange(watched_, {}))
    if (watched) watched->removeEventFilter(this);
  target_ = target;
  // The ring moves with the control when a scroll view moves its content, too.
  for (QWidget* at = target; at && at != parentWidget(); at = at->parentWidget()) {
    at->installEventFilter(this);
    watched_.append(at);
  }
  sync();
}

QPainterPath GFocusRing::outline() const {
  // The last test also protects mapTo() below, which needs the ring's window to be an ancestor of
  // the target.
  if (!target_ || !target_->hasFocus() || !target_->isVisible() || !focusVisible(*parentWidget()) ||
      target_->window() != parentWidget())
    return {};
  QRectF rect(target_->rect());
  qreal radius = target_->property(kRadius).toReal();
  // A control can supply its own shape, in its own coordinates; the shift into the window's
  // coordinates comes after.
  if (const auto* shape = dynamic_cast<const GFocusRingShape*>(target_.data())) {
    rect = shape->focusRingRect();
    radius = shape->focusRingRadius();
  }
  // The path is the middle of the stroke. With a gap of 2 and a ring width of 2 it lies 3 outside
  // the control, the stroke covers 2 to 4, and a corner radius of 6 becomes 9.
  const qreal out = gap + ringWidth / 2;
  rect.translate(target_->mapTo(parentWidget(), QPointF(0, 0)));
  return G::continuousRect(rect.adjusted(-out, -out, out, out), radius + out);
}

QRectF GFocusRing::shownArea() const {
  const QRectF whole(parentWidget()->rect());
  QRectF area = whole;
  if (!target_) return area;
  const QRectF control(target_->mapTo(parentWidget(), QPointF(0, 0)), QSizeF(target_->size()));
  // Only a viewport hides what is scrolled out of it; any other container (a row as tall as its
  // control) would cut the ring, which lies outside the control's edge. A viewport cuts only across
  // the way the control is scrolled out of it: a control in full view beside its edge (a check box
  // at the left, a select at the right) keeps its whole ring.
  for (const QWidget* at = target_->parentWidget(); at && at != parentWidget(); at = at->parentWidget()) {
    const auto* scroll = qobject_cast<const QAbstractScrollArea*>(at->parentWidget());
    if (!scroll || scroll->viewport() != at) continue;
    QRectF cut(at->mapTo(parentWidget(), QPointF(0, 0)), QSizeF(at->size()));
    // Take a viewport from y 100 to 500 and a control from 480 to 510 that fits across its width.
    // Left and right open up to the whole window, while top and bottom stay, so the ring is cut at
    // 500.
    if (control.left() >= cut.left() && control.right() <= cut.right()) {
      cut.setLeft(whole.left());
      cut.setRight(whole.right());
    }
    if (control.top() >= cut.top() && control.bottom() <= cut.bottom()) {
      cut.setTop(whole.top());
      cut.setBottom(whole.bottom());
    }
    // With nested scroll areas each viewport narrows the area further.
    area &= cut;
  }
  return area;
}

void GFocusRing::sync() {
  const QPainterPath path = outline();
  if (path.isEmpty()) {
    hide();
    return;
  }
  // The path's bounds leave out the stroke's outer half, so a full ring width is added to keep it
  // from being clipped. The result is then limited to the area that is shown.
  const QRect bounds =
      path.boundingRect().adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth).toAlignedRect() &
      shownArea().toAlignedRect();
  if (bounds.isEmpty()) {
    hide();
    return;
  }
  setGeometry(bounds);
  raise();
  show();
  update();
}

void GFocusRing::paintEvent(QPaintEvent*) {
  const QPainterPath path = outline();
  if (path.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The path is in window coordinates, so the painter is shifted back by the ring's position. The
  // clip comes after the shift because it uses window coordinates too.
  painter.translate(-QPointF(pos()));
  painter.setClipRect(shownArea());
  painter.setPen(QPen(G::palette().borderFocus(), ringWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

// The sender does not matter: when a container moves, the target gets no Move event of its own,
// yet its place in the window has changed.
bool GFocusRing::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      sync();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace zoetra
