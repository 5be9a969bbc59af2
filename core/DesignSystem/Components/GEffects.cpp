// Effect overlays: following the target, pacing by the probe's rate, and the gate's fallbacks.
#include "DesignSystem/Components/GEffects.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/GWindowRateProbe.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Render/ZoetraShaders.h"

namespace zoetra {

// Keeps decorative overlays placed over a target widget and repaints them on a timer while their
// effect runs. A change of state or rate leads to pace, which asks the subclass's drawn what to
// show and starts or stops the timer; paintEvent asks drawn again, so both follow the same
// decision. Library presence, rate and clocks are read through one shared environment, returned by
// mutable reference, so a replaced function reaches every overlay at its next reading.
GEffectsEnvironment& GEffectsEnvironment::current() {
  static GEffectsEnvironment environment{
      [] { return ZoetraShaders::isAvailable(); },
      [] { return GWindowRateProbe::shared().rate(); },
      [] { return QDateTime::currentMSecsSinceEpoch(); },
      [] {
        // The clock starts at the first call, so seconds count from there and do not jump when the
        // system time is changed.
        static QElapsedTimer clock = [] {
          QElapsedTimer started;
          started.start();
          return started;
        }();
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
      },
  };
  return environment;
}

bool GEffectsEnvironment::gate() const {
  return ZoetraShaders::animatedGate(available(), ZoetraMotion::reduceMotion(), rate());
}

// A child widget is clipped to its parent, so an overlay reaching beyond the target has to be its
// sibling. A target without a parent gets the overlay as its own child even then.
GEffectOverlay::GEffectOverlay(QWidget& target, bool outside)
    : QWidget(outside && target.parentWidget() ? target.parentWidget() : &target), target_(&target) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  target.installEventFilter(this);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &GEffectOverlay::tick);
  connect(&GWindowRateProbe::shared(), &GWindowRateProbe::rateChanged, this, &GEffectOverlay::pace);
  // The overlay goes with its target even when it lives in the target's parent.
  connect(&target, &QObject::destroyed, this, &QObject::deleteLater);
  // Virtual calls made here stop at this class, so a subclass's placement is not used yet. For the
  // same reason pace, which needs the pure virtual drawn, must not be called from this
  // constructor.
  follow();
}

bool GEffectOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::ZOrderChange:
        follow();
        break;
      default:
        break;
    }
  }
  // The target is only observed: false lets it handle its own events as usual.
  return false;
}

void GEffectOverlay::follow() {
  if (!target_) return;
  const bool inside = parentWidget() == target_.data();
  // A child needs coordinates from the target's own corner, a sibling those of the shared parent.
  // A 100 × 50 target at (40, 20) gives (0, 0, 100, 50) inside and (40, 20, 100, 50) outside.
  const QRect frame = inside ? target_->rect() : target_->geometry();
  setGeometry(placement(frame));
  // A target can be not visible merely because an ancestor is not shown yet. An inside overlay is
  // then still marked to show, and appears together with the target.
  setVisible(target_->isVisible() || (inside && !target_->isHidden()));
  raise();
}

void GEffectOverlay::tick() { update(); }

void GEffectOverlay::pace() {
  const GEffectsEnvironment& environment = GEffectsEnvironment::current();
  const double rate = environment.rate();
  // Written as a negation so that zero, negative and NaN rates all stop the timer before the
  // division below. The update then paints the resting state over the last frame.
  if (drawn() != GEffectDrawn::effect || !(rate > 0)) {
    timer_.stop();
    update();
    return;
  }
  // A rate of 60 gives 16.67, rounded to 17 ms. The floor of 1 matters because a zero interval
  // would fire whenever the event loop is idle.
  const int interval = std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
  // Starting a running timer restarts its countdown, so it is left alone while the interval is
  // unchanged; the spray comes through here on every tick.
  if (!timer_.isActive() || timer_.interval() != interval) timer_.start(interval);
  update();
}

double GEffectOverlay::time() const {
  return ZoetraShaders::effectTime(GEffectsEnvironment::current().unixMs());
}

GScanOverlay::GScanOverlay(QWidget& target) : GEffectOverlay(target, false) {}

void GScanOverlay::setProgress(double progress) {
  progress_ = progress;
  update();
}

void GScanOverlay::setTint(const QColor& tint) {
  tint_ = tint;
  update();
}

void GScanOverlay::setActive(bool active) {
  active_ = active;
  // pace also repaints, so no separate update is needed when the state changes.
  pace();
}

GEffectDrawn GScanOverlay::drawn() const {
  return active_ && GEffectsEnvironment::current().gate() ? GEffectDrawn::effect : GEffectDrawn::nothing;
}

void GScanOverlay::paintEvent(QPaintEvent*) {
  if (drawn() != GEffectDrawn::effect) return;
  QPainter painter(this);
  ZoetraEffects::paintScan(painter, QRectF(rect()), progress_, tint_, time());
}

GSprayOverlay::GSprayOverlay(QWidget& target, int trigger) : GEffectOverlay(target, true) {
  // Repeated now that this class's placement takes effect; the base constructor placed the overlay
  // exactly over the target.
  follow();
  burst_.trigger(trigger, GEffectsEnvironment::current().steadySeconds());
}

void GSprayOverlay::setTrigger(int trigger) {
  burst_.trigger(trigger, GEffectsEnvironment::current().steadySeconds());
  // Goes through tick, not just update, so that the elapsed time is taken at once and the timer
  // started if the burst runs.
  tick();
}

void GSprayOverlay::setTints(const QColor& tint, const QColor& tint2) {
  tint_ = tint;
  tint2_ = tint2;
  update();
}

GEffectDrawn GSprayOverlay::drawn() const {
  return burst_.running() && GEffectsEnvironment::current().gate() ? GEffectDrawn::effect
                                                                   : GEffectDrawn::nothing;
}

void GSprayOverlay::tick() {
  // Read before pace, since drawn depends on the burst's state. The value is kept for paintEvent,
  // so a repaint between ticks shows the same frame.
  elapsed_ = burst_.frame(GEffectsEnvironment::current().steadySeconds());
  pace();
}

QRect GSprayOverlay::placement(const QRect& target) const {
  const int side = static_cast<int>(ZoetraEffects::spraySide);
  // QRect::center rounds down for even sizes, hence the added 1: a target 160 wide at x 0 has
  // centre 79, so a side of 320 starts at 80 - 160 = -80 and ends evenly on both sides.
  return {target.center().x() + 1 - side / 2, target.center().y() + 1 - side / 2, side, side};
}

void GSprayOverlay::paintEvent(QPaintEvent*) {
  if (!elapsed_ || drawn() != GEffectDrawn::effect) return;
  QPainter painter(this);
  ZoetraEffects::paintSpray(painter, QRectF(rect()), *elapsed_, tint_, tint2_);
}

GDropGlowOverlay::GDropGlowOverlay(QWidget& target) : GEffectOverlay(target, false) {}

void GDropGlowOverlay::setActive(bool active) {
  active_ = active;
  pace();
}

void GDropGlowOverlay::setTint(const QColor& tint) {
  tint_ = tint;
  update();
}

GEffectDrawn GDropGlowOverlay::drawn() const {
  if (!active_) return GEffectDrawn::nothing;
  // The fallback does not move, so pace keeps the timer stopped for it and repaints just on
  // changes.
  return GEffectsEnvironment::current().gate() ? GEffectDrawn::effect : GEffectDrawn::fallback;
}

void GDropGlowOverlay::paintEvent(QPaintEvent*) {
  const GEffectDrawn now = drawn();
  if (now == GEffectDrawn::nothing) return;
  QPainter painter(this);
  if (now == GEffectDrawn::effect)
    ZoetraEffects::paintDropGlow(painter, QRectF(rect()), time(), tint_);
  else
    ZoetraEffects::paintGlowFallback(painter, QRectF(rect()), tint_);
}

bool G::paintCheckerboard(QPainter& painter, const QPainterPath& shape, qreal cell, const QColor& a,
                          const QColor& b) {
  if (!GEffectsEnvironment::current().available()) return false;
  ZoetraEffects::paintCheckerboard(painter, shape, cell, a, b);
  return true;
}

QImage G::checkerboardImage(QSize pixels, qreal cell, qreal ratio, const QColor& a, const QColor& b) {
  const bool effects = GEffectsEnvironment::current().available();
  // Cells are whole device pixels, at least one: a cell of 8 at ratio 1.25 gives 10.
  const int side = int(std::lround(std::max(cell * ratio, 1.0)));
  QImage image = ZoetraEffects::checkerboardImage(pixels, side, a, effects ? b : a);
  // Set after the pixels are drawn, so that 320 device pixels at ratio 2 cover 160 in the widget's
  // coordinates.
  image.setDevicePixelRatio(ratio);
  return image;
}

GCheckerboardSample::GCheckerboardSample(QWidget* parent) : QWidget(parent) {
  setFixedSize(160, 90);
  G::followTheme(*this);
}

void GCheckerboardSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ZoetraPalette& colours = G::palette();
  painter.fillRect(rect(), colours.textPrimary());
  QPainterPath shape;
  shape.addRect(QRectF(rect()));
  // The result can be ignored: when nothing is drawn, the fill above remains as the sample.
  G::paintCheckerboard(painter, shape, 8, colours.checkerA(), colours.checkerB());
}

}  // namespace zoetra
