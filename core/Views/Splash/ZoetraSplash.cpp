// ZoetraSplash: the splash's policy and life: whether it shows, its freeze mode and window record,
// the finish timers, skipping, deferred work, fades and the start window's entry points.
#include "Views/Splash/ZoetraSplash.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <charconv>
#include <cmath>
#include <system_error>

#include "App/Document/DocumentController.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/Environment.h"
#include "Base/LaunchWindowHooks.h"
#include "Base/WriteAtomically.h"
#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "Integration/HarnessHooks.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/DesktopAbilities.h"
#include "Views/Splash/ZoetraSplashState.h"
#include "Views/StartContent.h"
#include "Views/ZoetraCommands.h"

namespace zoetra::ZoetraSplash {

namespace detail {

namespace {

// An application-wide key filter: sees each key press before its widget does.
class KeyMonitor : public QObject {
 public:
  // `handle` returns whether the key is consumed.
  explicit KeyMonitor(std::function<bool(QObject* receiver, QKeyEvent& event)> handle)
      : QObject(qApp), handle_(std::move(handle)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // A key comes by for its window and again for each widget it reaches; the handlers either
    // remove the monitor at once or consume the key, or act on nothing.
    if (event->type() != QEvent::KeyPress) return false;
    return handle_(receiver, static_cast<QKeyEvent&>(*event));
  }

 private:
  std::function<bool(QObject*, QKeyEvent&)> handle_;
};

}  // namespace

State& state() {
  static State value;
  return value;
}

SplashWall* wall() { return state().window ? state().window->view().wall() : nullptr; }
SplashMark* markLayer() { return state().window ? state().window->view().mark() : nullptr; }

void installKeyMonitor(std::function<bool(QObject*, QKeyEvent&)> handle) {
  removeKeyMonitor();
  state().keyMonitor = new KeyMonitor(std::move(handle));
}

void removeKeyMonitor() {
  if (QObject* monitor = std::exchange(state().keyMonitor, nullptr)) {
    qApp->removeEventFilter(monitor);
    monitor->deleteLater();
  }
}

void tearDown() {
  removeKeyMonitor();
  for (const QMetaObject::Connection& connection : std::exchange(state().observers, {}))
    QObject::disconnect(connection);
  state().window = nullptr;
}

void fadeOut(SplashWindow* window, double seconds) {
  if (!window) return;
  const int milliseconds = static_cast<int>(std::lround(seconds * 1000));
  QPointer<SplashWindow> guarded(window);
  const auto gone = [guarded] {
    if (!guarded) return;
    guarded->hide();
    guarded->deleteLater();
  };
  // Without compositing a window has no opacity to animate, and a Wayland client may not set one
  // (the compositor alone blends it): it goes when the fade would end.
  if (!window->translucent() || !DesktopAbilities::ofWindows().windowOpacity()) {
    hooks().schedule(milliseconds, gone);
    return;
  }
  auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
  fade->setDuration(milliseconds);
  fade->setStartValue(window->windowOpacity());
  fade->setEndValue(0.0);
  QObject::connect(fade, &QPropertyAnimation::finished, window, gone);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

namespace {

void finish() {
  State& s = state();
  if (!s.isShowing || !s.window) return;
  s.isShowing = false;
  removeKeyMonitor();
  // Deferred document windows open here, so a document shown during the splash is open below.
  for (const std::function<void()>& step : std::exchange(s.pending, {})) step();
  if (s.becomesStart && !hooks().documentsOpen()) {
    s.becomesStart = false;
    growIntoStart();
    return;
  }
  s.becomesStart = false;
  SplashWindow* window = s.window;
  tearDown();
  fadeOut(window, ZoetraMotion::reduceMotion() ? 0.15 : ZoetraMotion::Splash::fadeOut);
}

void skip(const QString& via) {
  ZoetraEventSink::command(QStringLiteral("splash.skip"), via);
  finish();
}

void writeRecord(const SplashWindow& window, double seconds) {
  const QString path = processValue(QStringLiteral("ZOETRA_SPLASH_WINDOW"));
  if (path.isEmpty()) return;
  try {
    writeAtomically(path, windowRecord(static_cast<unsigned long long>(window.winId()), seconds));
  } catch (const std::system_error&) {
    // A record that cannot be written only leaves the automation without it.
  }
}

QScreen* splashScreen() {
  if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
  const QList<QScreen*> screens = QGuiApplication::screens();
  return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace
}  // namespace detail

using detail::State;
using detail::state;

Hooks& hooks() {
  static Hooks value = [] {
    Hooks h;
    h.schedule = [](int milliseconds, std::function<void()> run) {
      // Precise: Qt makes waits of 2 s and more coarse, which may end up to 5 % early.
      QTimer::singleShot(milliseconds, Qt::PreciseTimer, qApp, std::move(run));
    };
    h.documentsOpen = [] { return !DocumentController::shared().documents().empty(); };
    h.makeStartContent = [](QSizeF size, double entranceDelay, std::function<void()> close, QWidget* parent) {
      auto* content = new StartContent(size, entranceDelay, std::move(close), {}, parent);
      // The start window has no menu bar: the application's keys are its own all the same.
      content->addActions(ZoetraCommands::shared().applicationKeys());
      return content;
    };
    h.observeRecording = [](QObject* context, std::function<void()> closeStart) {
      CaptureCoordinator* coordinator = &CaptureCoordinator::shared();
      return QObject::connect(coordinator, &CaptureCoordinator::stateChanged, context,
                              [coordinator, closeStart = std::move(closeStart)] {
                                const auto& state = coordinator->state();
                                if (std::holds_alternative<CaptureCoordinator::Countdown>(state) ||
                                    std::holds_alternative<CaptureCoordinator::Recording>(state))
                                  closeStart();
                              });
    };
    return h;
  }();
  return value;
}

bool shouldShow() {
  if (const std::optional<QString> splash = processVariable(QStringLiteral("ZOETRA_SPLASH")))
    return *splash != QLatin1String("off");
  if (ZoetraEvidenceHarness::isActive(processEnvironment())) return false;
  return ZoetraPreferences::shared().showSplash();
}

std::optional<double> freezeTime() {
  const QString value = processValue(QStringLiteral("ZOETRA_SPLASH"));
  static const QString prefix = QStringLiteral("freeze:");
  if (!value.startsWith(prefix)) return std::nullopt;
  const std::optional<double> seconds = ZoetraEvidenceHarness::decimal(value.mid(prefix.size()));
  // "nan" and "inf" read as numbers but name no moment of the animation.
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return seconds;
}

QByteArray windowRecord(unsigned long long windowID, double seconds) {
  char text[64];
  const auto [end, error] = std::to_chars(std::begin(text), std::end(text), seconds);
  QByteArray time(text, error == std::errc() ? static_cast<int>(end - text) : 0);
  const bool whole = !time.isEmpty() && std::all_of(time.begin(), time.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '-';
  });
  if (whole) time += ".0";
  return QByteArray::number(windowID) + '\n' + time + '\n';
}

void showIfEnabled() {
  State& s = state();
  if (!shouldShow() || s.window) return;
  const std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::themed();
  if (!wordmark) return;
  QScreen* screen = detail::splashScreen();
  if (!screen) return;

  const Geometry geometry = Geometry::make(screen->availableGeometry().size(), wordmark->viewBox());
  SplashWindow* window = makeWindow(*screen, geometry.splash);
  window->setWindowTitle(QStringLiteral("Zoetra Splash"));
  SplashView& view = window->view();
  view.makeWall(geometry.splash, geometry.largest);
  view.onSkip = [] { detail::skip(QStringLiteral("click")); };
  const std::optional<double> freeze = freezeTime();
  build(*wordmark, view, geometry.markWidth, freeze);

  s.window = window;
  s.splashMarkWidth = geometry.markWidth;
  s.isShowing = true;
  window->show();

  if (!freeze) {
    detail::installKeyMonitor([](QObject*, QKeyEvent&) {
      detail::skip(QStringLiteral("key"));
      return false;
    });
    const double hold =
        ZoetraMotion::reduceMotion() ? ZoetraMotion::Splash::reducedHold : ZoetraMotion::Splash::hold;
    hooks().schedule(static_cast<int>(std::lround(hold * 1000)), detail::finish);
    hooks().schedule(static_cast<int>(std::lround(ZoetraMotion::Splash::ceiling * 1000)), detail::finish);
    return;
  }
  detail::writeRecord(*window, *freeze);
}

void afterSplash(std::function<void()> step) {
  if (!state().isShowing) {
    step();
    return;
  }
  state().pending.push_back(std::move(step));
}

void showStart() {
  State& s = state();
  s.closedForRecording = false;
  if (s.isShowing) {
    s.becomesStart = true;
    return;
  }
  if (s.isStartShowing && s.window) {
    s.window->show();
    s.window->raise();
    s.window->activateWindow();
    return;
  }
  detail::openStart();
}

bool showStartClosedForRecording() {
  if (!state().closedForRecording || state().isStartShowing) return false;
  showStart();
  return true;
}

void closeStart() {
  State& s = state();
  if (!s.isStartShowing || !s.window) return;
  s.isStartShowing = false;
  SplashWindow* window = s.window;
  detail::tearDown();
  detail::fadeOut(window, 0.15);
}

bool isShowing() { return state().isShowing; }
bool isStartShowing() { return state().isStartShowing; }

void installDocumentHooks() {
  LaunchWindowHooks::afterSplash() = [](std::function<void()> step) { afterSplash(std::move(step)); };
  LaunchWindowHooks::closeStart() = [] { closeStart(); };
}

#ifdef ZT_TEST_HOOKS
SplashWindow* currentWindow() { return state().window; }

void resetForTests() {
  State& s = state();
  SplashWindow* window = s.window;
  detail::tearDown();
  delete window;
  s = detail::State{};
}
#endif

}  // namespace zoetra::ZoetraSplash
