// ZoetraSplash: the splash geometry, its window and the build of its animated scene.
#include <QScreen>
#include <algorithm>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Views/Splash/SplashWindow.h"
#include "Views/Splash/ZoetraSplash.h"

namespace zoetra::ZoetraSplash {

namespace {

using L = SplashLayer;
using P = SplashProperty;
using T = SplashTiming;
namespace Motion = ZoetraMotion::Splash;

constexpr double kMargin = 72;      // around the wordmark on the splash wall
constexpr double kShadowRoom = 40;  // transparent margin each side of the largest wall
// The animations that start with the scene begin a hair after 0, so that a freeze at 0 shows their
// backwards-filled first values.
constexpr double kStart = 0.0001;

double aspectOf(const QRectF& viewBox) {
  return viewBox.width() > 0 ? viewBox.height() / viewBox.width() : 0;
}

void addFull(SplashScene& scene, const SplashMark& mark) {
  const double W = mark.size.width();
  const auto backwards = SplashFill::backwards;
  for (L layer : {L::body, L::clip}) {
    scene.add({layer, QStringLiteral("wallIn"), P::opacity, 0, 1, kStart, 0.15, T::linear, backwards});
    scene.add({layer, QStringLiteral("wallScale"), P::scale, Motion::wallScale, 1, kStart, 0.3, T::easeOut,
               backwards});
  }
  const double spring = Motion::popSpring.settlingDuration();
  // The tilt is counter-clockwise in y-up terms; on screen that turns clockwise.
  scene.add(
      {L::mark, QStringLiteral("pop"), P::scale, Motion::popScale, 1, kStart, spring, T::spring, backwards});
  scene.add({L::mark, QStringLiteral("pop"), P::rotation, -Motion::popTilt, 0, kStart, spring, T::spring,
             backwards});
  scene.add({L::mark, QStringLiteral("appear"), P::opacity, 0, 1, kStart, 0.1, T::linear, backwards});
  if (mark.sprayed) {
    scene.add({L::sprayMask, QStringLiteral("spray"), P::x, 1.04 * W - 1.08 * W, 1.04 * W, Motion::sprayStart,
               Motion::sprayDuration, T::easeInEaseOut, backwards});
  }
  if (mark.shape(L::highlights)) {
    scene.add({L::highlights, QStringLiteral("gloss"), P::opacity, 0, 1, Motion::glossStart,
               Motion::glossDuration, T::linear, backwards});
  }
  if (mark.glint) {
    scene.add({L::glint, QStringLiteral("glint"), P::x, -0.3 * W, 1.3 * W, Motion::glintStart,
               Motion::glintDuration, T::easeInEaseOut, SplashFill::none});
    scene.add({L::glint, QStringLiteral("glintVisible"), P::opacity, 1, 1, Motion::glintStart,
               Motion::glintDuration, T::linear, SplashFill::none});
  }
}

}  // namespace

Geometry Geometry::make(QSizeF visible, const QRectF& viewBox) {
  Geometry g;
  g.markWidth = std::min(visible.width() * 0.45, 600.0);
  g.aspect = aspectOf(viewBox);
  g.splash = QSizeF(g.markWidth + 2 * kMargin, g.markWidth * g.aspect + 2 * kMargin);
  g.startLimit = QSizeF(std::min(visible.width() - 2 * kShadowRoom, 920.0),
                        std::min(visible.height() - 2 * kShadowRoom, 600.0));
  g.largest = QSizeF(std::max(g.splash.width(), g.startLimit.width()),
                     std::max(g.splash.height(), g.startLimit.height()));
  g.window = g.largest + QSizeF(2 * kShadowRoom, 2 * kShadowRoom);
  return g;
}

QSizeF windowSize(QSizeF visible, QSizeF holding) {
  return {std::max(holding.width(), std::min(visible.width() - 2 * kShadowRoom, 920.0)) + 2 * kShadowRoom,
          std::max(holding.height(), std::min(visible.height() - 2 * kShadowRoom, 600.0)) + 2 * kShadowRoom};
}

SplashWindow* makeWindow(const QRect& available, QSizeF holding, bool translucent) {
  const QSizeF size = windowSize(available.size(), holding);
  auto* window = new SplashWindow(translucent);
  window->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus);
  window->setAccessibleName(QStringLiteral("Zoetra"));
  const QSize pixels(qRound(size.width()), qRound(size.height()));
  QRect frame(QPoint(), pixels);
  frame.moveCenter(available.center());
  window->setGeometry(frame);
  // A tiling compositor floats a window whose size cannot change instead of stretching it to a
  // tile, and decides so once, when the window first shows: the splash that becomes the start
  // window must be fixed from the start.
  window->setFixedSize(pixels);
  window->view().setGeometry(QRect(QPoint(), pixels));
  return window;
}

SplashWindow* makeWindow(QScreen& screen, QSizeF holding) {
  return makeWindow(screen.availableGeometry(), holding, GTooltipPresenter::compositingAvailable());
}

SplashMark& build(const ZoetraWordmark& wordmark, SplashView& root, double markWidth,
                  std::optional<double> freezeAt) {
  SplashScene& scene = root.scene();
  const bool reduced = !freezeAt && ZoetraMotion::reduceMotion();
  if (freezeAt)
    scene.freeze(*freezeAt);
  else
    scene.start(SplashScene::monotonicNow());

  SplashMark mark = SplashMark::make(wordmark, markWidth);
  const bool fill = mark.shape(L::fill) != nullptr;
  mark.sprayed = !reduced && fill;
  mark.glint = !reduced && fill && mark.shape(L::highlights);
  const QPointF centre = QRectF(root.rect()).center();
  scene.setModel(L::mark, P::x, centre.x());
  scene.setModel(L::mark, P::y, centre.y());
  scene.setModel(L::sprayMask, P::x, 1.04 * mark.size.width());
  scene.setModel(L::sprayMask, P::y, mark.size.height() / 2);
  scene.setModel(L::glint, P::x, 1.3 * mark.size.width());
  scene.setModel(L::glint, P::y, mark.size.height() / 2);
  scene.setModel(L::glint, P::opacity, 0);

  if (reduced) {
    for (L layer : {L::body, L::clip, L::mark})
      scene.add({layer, QStringLiteral("fade"), P::opacity, 0, 1, 0, 0.15, T::linear, SplashFill::backwards});
  } else {
    addFull(scene, mark);
  }
  root.setMark(std::move(mark));
  return *root.mark();
}

}  // namespace zoetra::ZoetraSplash
