// The default launch services: log the notice, the slim scroll bars, run after-splash steps at once, a
// placeholder start window, quit steps that are done at once.
#include "LaunchServices.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include "DesignSystem/Components/GScrollerSetup.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcLaunch, "com.virovadivirur.zoetra.app")

void showPlaceholderStart() {
  static QPointer<QWidget> window;
  if (!window) {
    window = new QWidget();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Zoetra"));
    window->resize(720, 460);
  }
  window->show();
  window->raise();
}

}  // namespace

LaunchServices LaunchServices::defaults() {
  LaunchServices services;
  services.postNotice = [](const QString& title, const QString& message) {
    qCWarning(lcLaunch).noquote() << title << "\n" << message;
  };
  services.afterSplash = [](std::function<void()> step) { step(); };
  services.configureScrollers = [] { GScrollerSetup::configure(); };
  services.showStart = showPlaceholderStart;
  services.installHarnessIfRequested = [] { ZoetraEvidenceHarness::installIfRequested(); };
  services.persistUpdateObservations = [](std::function<void()> done) { done(); };
  services.stopSession = [](std::function<void()> done) { done(); };
  return services;
}

LaunchServices& LaunchServices::shared() {
  static LaunchServices services = defaults();
  return services;
}

}  // namespace zoetra
