// ZoetraSplash: the start window: the finished splash growing into it, opening it directly, making
// the window the start window, and following theme changes.
#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Splash/ZoetraSplash.h"
#include "Views/Splash/ZoetraSplashState.h"

namespace zoetra::ZoetraSplash::detail {

namespace {

using L = SplashLayer;
using P = SplashProperty;

constexpr double kStartMarkWidth = 280;
constexpr double kStartMarkTop = 48;  // from the wall's top edge to the wordmark's
constexpr double kOpenedCardsAfter = 0.15;

// Where the start window's wordmark of `markHeight` sits in a root of `rootSize` whose wall is
// `wallHeight` high: centred across, its top 48 below the wall's top.
QPointF startMarkPosition(QSizeF rootSize, double wallHeight, double markHeight) {
  return {rootSize.width() / 2, rootSize.height() / 2 - wallHeight / 2 + kStartMarkTop + markHeight / 2};
}

bool inWindow(QObject* receiver, const SplashWindow* window) {
  if (!window) return false;
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == window;
  if (auto* handle = qobject_cast<QWindow*>(receiver)) return handle == window->windowHandle();
  return false;
}

void retheme(const ZoetraPalette& palette) {
  SplashWall* w = wall();
  SplashWindow* window = state().window;
  if (!w || !markLayer() || !window) return;
  std::optional<ZoetraWordmark> wordmark =
      ZoetraWordmark::load(palette.isDark() ? ZoetraWordmark::Variant::dark : ZoetraWordmark::Variant::light);
  if (!wordmark) wordmark = ZoetraWordmark::load(ZoetraWordmark::Variant::light);
  if (!wordmark) return;
  w->apply(palette);
  SplashView& view = window->view();
  SplashScene& scene = view.scene();
  SplashMark mark = SplashMark::make(*wordmark, kStartMarkWidth);
  // A new wordmark layer: none of the old one's animations, at rest where the start window has it.
  for (L layer : {L::mark, L::outline, L::fill, L::highlights, L::sprayMask, L::glint})
    scene.removeAll(layer);
  const QPointF at = startMarkPosition(view.size(), w->largest().height(), mark.size.height());
  scene.setModel(L::mark, P::x, at.x());
  scene.setModel(L::mark, P::y, at.y());
  scene.setModel(L::mark, P::scale, 1);
  scene.setModel(L::mark, P::rotation, 0);
  view.setMark(std::move(mark));
}

void becomeStart(SplashWindow& window, SplashView& view, QSizeF size, double cardsAfter) {
  state().isStartShowing = true;
  view.onSkip = nullptr;
  view.movable = true;
  window.setWindowTitle(QStringLiteral("Zoetra"));
  window.setKeyable(true);
  // The same native window changes its kind: a normal window that may take focus.
  const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  window.overrideWindowFlags(flags);
  if (QWindow* handle = window.windowHandle()) handle->setFlags(flags);
  window.setAttribute(Qt::WA_ShowWithoutActivating, false);
  // Floating on a tiling compositor, as the window was made (makeWindow).
  window.setFixedSize(window.size());

  QWidget* content = hooks().makeStartContent(
      size, cardsAfter, [] { closeStart(); }, &view);
  if (content) {
    content->setGeometry(
        QRectF(QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2), size)
            .toRect());
    content->show();
  }
  window.show();
  window.raise();
  window.activateWindow();

  QPointer<SplashWindow> guarded(&window);
  installKeyMonitor([guarded](QObject* receiver, QKeyEvent& event) {
    if (event.key() != Qt::Key_Escape || !inWindow(receiver, guarded)) return false;
    ZoetraEventSink::command(QStringLiteral("start.close"), QStringLiteral("key"));
    closeStart();
    return true;
  });
  if (hooks().observeRecording)
    state().observers.push_back(hooks().observeRecording(&window, [] {
      closeStart();
      state().closedForRecording = true;
    }));
  state().observers.push_back(QObject::connect(&ZoetraThemeManager::shared(),
                                               &ZoetraThemeManager::paletteChanged, &window,
                                               [] { retheme(ZoetraThemeManager::shared().palette()); }));
}

QScreen* startScreen() {
  if (QWidget* active = QApplication::activeWindow(); active && active->screen()) return active->screen();
  if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
  const QList<QScreen*> screens = QGuiApplication::screens();
  return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

void growIntoStart() {
  SplashWindow* window = state().window;
  SplashWall* w = wall();
  SplashMark* mark = markLayer();
  if (!window || !w || !mark) return;
  SplashView& view = window->view();
  SplashScene& scene = view.scene();
  // A frozen splash that was clicked away grows all the same.
  scene.thaw(SplashScene::monotonicNow());
  const double s = kStartMarkWidth / std::max(state().splashMarkWidth, 1.0);
  const double m = mark->size.height() * s;
  const bool reduce = ZoetraMotion::reduceMotion();
  const double now = scene.now();
  const double grow = ZoetraMotion::Splash::grow;
  w->resize(w->largest(), reduce ? std::nullopt : std::optional<double>(grow), now);

  // From where the spring shows the wordmark now, so a skip mid-spring grows without a jump.
  const SplashScene::State shown = scene.stateAt(now);
  const QPointF from(shown(L::mark, P::x), shown(L::mark, P::y));
  const double fromScale = shown(L::mark, P::scale);
  const QPointF to = startMarkPosition(view.size(), w->largest().height(), m);
  scene.remove(L::mark, QStringLiteral("pop"));
  scene.setModel(L::mark, P::x, to.x());
  scene.setModel(L::mark, P::y, to.y());
  scene.setModel(L::mark, P::scale, s);
  scene.setModel(L::mark, P::rotation, 0);
  double cardsAfter = 0;
  if (!reduce) {
    const QString key = QStringLiteral("toStart");
    const auto t = SplashTiming::grow;
    scene.add({L::mark, key, P::x, from.x(), to.x(), now, grow, t, SplashFill::none});
    scene.add({L::mark, key, P::y, from.y(), to.y(), now, grow, t, SplashFill::none});
    scene.add({L::mark, key, P::scale, fromScale, s, now, grow, t, SplashFill::none});
    cardsAfter = ZoetraMotion::Splash::cardsStart;
  }
  becomeStart(*window, view, w->largest(), cardsAfter);
}

void openStart() {
  const std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::themed();
  if (!wordmark) return;
  QScreen* screen = startScreen();
  if (!screen) return;
  const QSizeF visible = screen->availableGeometry().size();
  const QSizeF size(std::max(0.0, std::min(visible.width() - 80, 920.0)),
                    std::max(0.0, std::min(visible.height() - 80, 600.0)));
  SplashWindow* window = makeWindow(*screen, size);
  SplashView& view = window->view();
  SplashScene& scene = view.scene();
  scene.start(SplashScene::monotonicNow());
  view.makeWall(size, size);
  SplashMark mark = SplashMark::make(*wordmark, kStartMarkWidth);
  const QPointF at = startMarkPosition(view.size(), size.height(), mark.size.height());
  scene.setModel(L::mark, P::x, at.x());
  scene.setModel(L::mark, P::y, at.y());
  view.setMark(std::move(mark));
  for (L layer : {L::body, L::clip, L::mark}) {
    if (!ZoetraMotion::reduceMotion())
      scene.add({layer, QStringLiteral("settle"), P::scale, ZoetraMotion::Splash::wallScale, 1, 0, 0.3,
                 SplashTiming::easeOut, SplashFill::none});
    scene.add(
        {layer, QStringLiteral("fadeIn"), P::opacity, 0, 1, 0, 0.15, SplashTiming::linear, SplashFill::none});
  }
  state().window = window;
  becomeStart(*window, view, size, kOpenedCardsAfter);
}

}  // namespace zoetra::ZoetraSplash::detail
