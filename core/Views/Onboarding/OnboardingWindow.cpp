// The welcome tour's window: one at a time, the completion rule on every close, and the hooks that
// open it.
#include "Views/Onboarding/OnboardingWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "App/Shell/ZoetraPreferences.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Integration/ZoetraIntegration.h"
#include "Views/Onboarding/OnboardingSample.h"
#include "Views/Onboarding/OnboardingView.h"
#include "Views/Settings/GeneralSettings.h"

namespace zoetra::OnboardingWindow {

namespace {

QPointer<OnboardingView>& held() {
  static QPointer<OnboardingView> window;
  return window;
}

// Marks the tour completed, noting how it ended unless that happened before.
void complete(const QString& start) {
  ZoetraPreferences& preferences = ZoetraPreferences::shared();
  if (!preferences.onboardingCompleted()) noteCompleted(start);
  preferences.setOnboardingCompleted(true);
}

// The will-close rule, for the close button and for the close that finishing makes: a tour closed
// early counts as completed too, with what was in force before its unapplied choices.
class CloseWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      // A tour that finish() ended is no longer held: its ending is noted already, and the flag
      // read back may still say otherwise (ZOETRA_ONBOARDING "reset"), which must not make it a
      // second, "closed" ending.
      if (held() == watched) {
        complete(QStringLiteral("closed"));
        held() = nullptr;
      }
      // Inside its own button's click while finishing, so not at once.
      watched->deleteLater();
    }
    return false;
  }
};

void centre(QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void bringForward(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

OnboardingView* current() { return held().data(); }

void show() {
  if (OnboardingView* open = held()) {
    bringForward(*open);
    return;
  }
  auto* window = new OnboardingView([](const QString& start) {
    if (start == QLatin1String("sample")) openSample();
    finish(start);
  });
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
  window->setWindowTitle(QStringLiteral("Welcome to Zoetra"));
  window->installEventFilter(new CloseWatcher(window));
  centre(*window);
  held() = window;
  bringForward(*window);
}

void openSample() {
  // On the next turn, so the tour that asked has closed before the movie opens; nobody waits for
  // the task, which ends by itself.
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    [[maybe_unused]] QCoro::Task<OnboardingSample::Outcome> started = OnboardingSample::run();
  });
}

void finish(const QString& start) {
  complete(start);
  QPointer<OnboardingView> open = held();
  held() = nullptr;
  if (open) open->close();
}

void noteCompleted(const QString& start) {
  const ZoetraIntegration::Sharing sharing = ZoetraIntegration::sharing();
  ZoetraEventSink::shared().note(
      ZoetraEvent::onboardingCompleted(start, std::clamp(OnboardingView::lastStep(), 0, 10), sharing.usage,
                                       sharing.diagnostics, ZoetraIntegration::automaticUpdates()));
}

void install() {
  GeneralSettings::welcomeTour() = [] { show(); };
}

}  // namespace zoetra::OnboardingWindow
