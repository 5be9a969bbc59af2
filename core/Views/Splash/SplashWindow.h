// SplashWindow and SplashView: the frameless splash window and the view that draws its scene.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Views/Splash/SplashPainter.h"
#include "Views/Splash/SplashScene.h"
#include "Views/Splash/SplashWall.h"

namespace zoetra {

class SplashView;

// A frameless top-level window that shows its view over a transparent margin (or, without a
// compositing manager, is cut to the wall). It never takes focus while `keyable` is false.
class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SplashWindow(bool translucent);

  SplashView& view() const { return *view_; }
  bool translucent() const { return translucent_; }

  bool keyable() const { return keyable_; }
  // Only records the flag; the caller changes the window's flags with it.
  void setKeyable(bool keyable) { keyable_ = keyable; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  SplashView* view_;
  bool translucent_;
  bool keyable_ = false;
};

// Draws its scene, wall and mark, centred on the view's centre. Repaints every 16 ms while a row of
// its scene runs and never when the scene rests or is frozen. Main thread.
class SplashView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int frameInterval = 16;  // milliseconds

  explicit SplashView(QWidget* parent = nullptr);

  // Called on a press, which then goes no further; absent, the press is the base class's.
  std::function<void()> onSkip;
  // Without `onSkip`: a press on the wall moves the window (the start window).
  bool movable = false;

  SplashScene& scene() { return scene_; }
  const SplashScene& scene() const { return scene_; }
  // A new wall centred in the view, replacing any earlier one.
  SplashWall& makeWall(QSizeF size, QSizeF largest);
  SplashWall* wall() const { return wall_.get(); }
  void setMark(std::optional<SplashMark> mark);
  const SplashMark* mark() const { return mark_ ? &*mark_ : nullptr; }
  SplashMark* mark() { return mark_ ? &*mark_ : nullptr; }

  bool ticking() const { return ticker_.isActive(); }
  // The wall's outline as shown now, in view coordinates: what a window without compositing keeps.
  QRegion wallRegion() const;

  void paintTo(QPainter& painter) const;

 signals:
  // After each repaint request: the scene moved or changed.
  void frame();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void sceneChanged();
  void tick();

  SplashScene scene_;
  std::unique_ptr<SplashWall> wall_;
  std::optional<SplashMark> mark_;
  SplashPainter painter_;
  QTimer ticker_;
};

}  // namespace zoetra
