// The default launch services: the notice logged and shown, the bundle's fonts, the slim scroll bars, the
// launch splash with its start window, the welcome tour, quit steps that are done at once, the recordings
// ended by the capture coordinator.
#include "LaunchServices.h"

#include <QLoggingCategory>

#include "Capture/CaptureCoordinator.h"
#include "DesignSystem/Components/GNotice.h"
#include "DesignSystem/Components/GScrollerSetup.h"
#include "DesignSystem/Typography/ZoetraFontRegistry.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Views/Onboarding/OnboardingWindow.h"
#include "Views/Splash/ZoetraSplash.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcLaunch, "com.virovadivirur.zoetra.app")

}  // namespace

LaunchServices LaunchServices::defaults() {
  LaunchServices services;
  services.postNotice = [](const QString& title, const QString& message) {
    qCWarning(lcLaunch).noquote() << title << "\n" << message;
    // Shown by whichever window shows first, the start window or a project's.
    GNotice::shared().post(title, message);
  };
  // The splash also holds project windows opened while it shows, so its document hooks go in
  // with it, whether a splash shows or not.
  services.showSplashIfEnabled = [] {
    ZoetraSplash::installDocumentHooks();
    ZoetraSplash::showIfEnabled();
  };
  services.afterSplash = [](std::function<void()> step) { ZoetraSplash::afterSplash(std::move(step)); };
  services.registerBundledFonts = [] { ZoetraFontRegistry::registerBundledFonts(); };
  services.configureScrollers = [] { GScrollerSetup::configure(); };
  services.showStart = [] { ZoetraSplash::showStart(); };
  services.showOnboarding = [] { OnboardingWindow::show(); };
  services.installHarnessIfRequested = [] { ZoetraEvidenceHarness::installIfRequested(); };
  services.persistUpdateObservations = [](std::function<void()> done) { done(); };
  services.stopSession = [](std::function<void()> done) { done(); };
  services.endRecordings = [](std::function<void(const std::optional<QString>&)> done) {
    CaptureCoordinator::shared().finishForExit(std::move(done));
  };
  services.holdRecordings = [](bool held) {
    CaptureCoordinator& coordinator = CaptureCoordinator::shared();
    if (held)
      coordinator.hold();
    else
      coordinator.resume();
  };
  return services;
}

LaunchServices& LaunchServices::shared() {
  static LaunchServices services = defaults();
  return services;
}

}  // namespace zoetra
