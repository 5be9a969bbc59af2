// Decorative effect overlays (scan, spray, drop glow) and the checkerboard, paced by the window
// rate probe and gated on the effects library and reduce motion.
#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Effects/ZoetraEffects.h"

namespace zoetra {

// Where the overlays read the world; tests replace parts of it. Main thread.
struct GEffectsEnvironment {
  std::function<bool()> available;        // the effects library is present
  std::function<double()> rate;           // frames per second of moving effects
  std::function<qint64()> unixMs;         // wall clock, for the effects' time
  std::function<double()> steadySeconds;  // for the spray's burst

  static GEffectsEnvironment& current();
  // Scan and glow: library, motion and rate.
  bool gate() const;
};

// What an overlay shows now.
enum class GEffectDrawn { nothing, effect, fallback };

// A mouse-transparent decoration above `target`, with no accessibility element, following the
// target's geometry and redrawn by a timer at 1 ÷ rate while its effect moves.
class GEffectOverlay : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  virtual GEffectDrawn drawn() const = 0;
  // Takes the next frame: re-evaluates the state and repaints. The timer calls it.
  virtual void tick();
  bool timerRunning() const { return timer_.isActive(); }
  int timerInterval() const { return timer_.interval(); }

  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::NoRole; }
  QString accessibleName() const override { return {}; }

 protected:
  // `outside`: the overlay may reach beyond the target (it then lives in the target's parent).
  GEffectOverlay(QWidget& target, bool outside);
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The overlay's rectangle in its parent, from the target's.
  virtual QRect placement(const QRect& target) const { return target; }
  // Starts or stops the timer for the current state and rate.
  void pace();
  double time() const;

  // Places the overlay over (or around) the target; subclasses with their own placement call it
  // again once constructed.
  void follow();

  QPointer<QWidget> target_;

 private:
  QTimer timer_;
};

// The part done of a view, swept by a soft band while `active`; the plain view otherwise.
class GScanOverlay : public GEffectOverlay {
  Q_OBJECT

 public:
  explicit GScanOverlay(QWidget& target);
  double progress() const { return progress_; }
  void setProgress(double progress);
  void setTint(const QColor& tint);
  void setActive(bool active);
  GEffectDrawn drawn() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double progress_ = 0;
  QColor tint_ = Qt::white;
  bool active_ = false;
};

// A burst of sparks on a 320 × 320 square centred on the target, started by every change of the
// trigger after the first value and gone after 1.2 s; nothing without the gate.
class GSprayOverlay : public GEffectOverlay {
  Q_OBJECT

 public:
  explicit GSprayOverlay(QWidget& target, int trigger = 0);
  void setTrigger(int trigger);
  void setTints(const QColor& tint, const QColor& tint2);
  GEffectDrawn drawn() const override;
  std::optional<double> elapsed() const { return elapsed_; }
  void tick() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  QRect placement(const QRect& target) const override;

 private:
  ZoetraEffects::SprayBurst burst_;
  std::optional<double> elapsed_;
  QColor tint_ = Qt::white;
  QColor tint2_ = Qt::white;
};

// A glow around an active drop target; a 2-px border of the tint when the effect cannot move.
class GDropGlowOverlay : public GEffectOverlay {
  Q_OBJECT

 public:
  explicit GDropGlowOverlay(QWidget& target);
  void setActive(bool active);
  void setTint(const QColor& tint);
  GEffectDrawn drawn() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_ = false;
  QColor tint_ = Qt::white;
};

namespace G {
// The checkerboard over `shape` when the effects library is present; nothing otherwise.
// Returns whether it drew.
bool paintCheckerboard(QPainter& painter, const QPainterPath& shape, qreal cell, const QColor& a,
                       const QColor& b);
// The same look as an image of `pixels` device pixels whose cells are `cell` device-independent
// pixels at `ratio` device pixels each (ZoetraEffects::checkerboardImage), to draw with a copy; all
// `a` without the effects library, as paintCheckerboard leaves what is beneath.
QImage checkerboardImage(QSize pixels, qreal cell, qreal ratio, const QColor& a, const QColor& b);
}  // namespace G

// The showcase's sample: a 160 × 90 rectangle in textPrimary under an 8-px checkerboard of
// checkerA and checkerB.
class GCheckerboardSample : public QWidget, public GAccessibleControl {
  Q_OBJECT

 public:
  explicit GCheckerboardSample(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {160, 90}; }
  bool isAccessibleElement() const override { return false; }
  QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  QString accessibleName() const override { return {}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace zoetra
