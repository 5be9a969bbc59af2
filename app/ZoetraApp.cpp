// The application object's start.
#include "ZoetraApp.h"

#include <QDir>
#include <QPointer>
#include <variant>

#include "Analytics/ProcessClock.h"
#include "Base/ZoetraPaths.h"
#include "Capture/CaptureCoordinator.h"
#include "CompositorFocus.h"
#include "DesignSystem/Components/GWidget.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "LaunchServices.h"
#include "Views/Capture/CaptureWindow.h"
#include "Views/Capture/RecordingControls.h"
#include "Views/Capture/RecordingFailureAlert.h"
#include "Views/DocumentWindow.h"
#include "Views/FileDialogPanels.h"
#include "Views/Onboarding/OnboardingWindow.h"
#include "Views/Settings/ZoetraSettingsWindow.h"
#include "Views/WindowSnapshot.h"
#include "Views/ZoetraCommands.h"

namespace zoetra {

namespace {

std::optional<ZoetraApp::URLCache>& cacheRecord() {
  static std::optional<ZoetraApp::URLCache> record;
  return record;
}

}  // namespace

ZoetraApp::ZoetraApp(const Environment& environment, DataMove move)
    : delegate_(std::make_unique<ZoetraApplicationDelegate>(environment)) {
  // The measurement runs count from the kernel's start of the process, which only the SDK reads.
  if (const std::optional<beaconry::Date> start = beaconry::ProcessClock::startTime()) {
    ZoetraMeasure::setProcessStart(std::chrono::time_point_cast<std::chrono::system_clock::duration>(*start));
  }
  // Before anything else touches the data folders, so the new ones do not exist yet.
  ZoetraApplicationDelegate::dataMove() = move(environment);
  URLCache cache;
  cache.folder = QDir(ZoetraPaths::caches()).filePath(QStringLiteral("URLCache"));
  QDir().mkpath(cache.folder);
  cacheRecord() = cache;
  // A harness run ends through the person's own quit, so the session steps still save their state.
  QPointer<ZoetraApplicationDelegate> delegate(delegate_.get());
  ZoetraEvidenceHarness::setTerminationRequest([delegate] {
    if (delegate) delegate->requestQuit();
  });
  ShellCommands& shell = ShellCommands::shared();
  shell.quit = [delegate] {
    if (delegate) delegate->requestQuit();
  };
  shell.showStart = [] {
    if (const auto& show = LaunchServices::shared().showStart) show();
  };
  shell.stopRecording = [] { CaptureCoordinator::shared().stop(QStringLiteral("menu")); };
  // The coordinator is made on first use, not by a menu looking at it: until then nothing records.
  CaptureCoordinator::whenShared([&shell](CaptureCoordinator& coordinator) {
    shell.isRecording = [&coordinator] {
      return std::holds_alternative<CaptureCoordinator::Recording>(coordinator.state());
    };
    QObject::connect(&coordinator, &CaptureCoordinator::stateChanged, &coordinator,
                     [] { ZoetraCommands::shared().refresh(); });
  });
  shell.showSettings = [] { ZoetraSettingsWindow::show(); };
  RecordingControls::installShared();
  RecordingFailureAlert::followShared();
  shell.newRecording = [](const QString& source) {
    if (const std::optional<CaptureSource> chosen = CaptureSources::fromRawValue(source))
      CaptureWindow::show(*chosen);
  };
}

const std::optional<ZoetraApp::URLCache>& ZoetraApp::urlCache() { return cacheRecord(); }

void ZoetraApp::configure(QApplication& application) {
  application.setApplicationName(QStringLiteral("Zoetra"));
  // Qt's own rule would quit under a recording or a question about to show; LastWindowQuit decides.
  application.setQuitOnLastWindowClosed(false);
  leaveFocusToTheCompositor(application);
  // Before any window: an interface Qt makes for a control first stays that control's.
  G::installWidgetLayer();
  installFileDialogPanels();
  installDocumentWindows();
  installWindowSnapshots();
  installSettingsWindows();
  OnboardingWindow::install();
  CaptureWindow::installOpeners();
}

}  // namespace zoetra
