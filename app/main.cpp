// The zoetra executable: the hand-off to a Zoetra already running, the application object, its
// delegate, the quit signals and the quit after the last window, and the files named on the
// command line opened once the launch is done.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include "App/Document/DocumentController.h"
#include "Base/DefaultsStore.h"
#include "Base/Environment.h"
#include "Base/ProcessPool.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "Capture/CaptureCoordinator.h"
#include "LastWindowQuit.h"
#include "LaunchServices.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "ZoetraApp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> files;
  const QStringList arguments = application.arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    files << QUrl::fromLocalFile(QFileInfo(arguments[i]).absoluteFilePath());
  }
  // Before anything is set up, so a launch that hands off shows nothing and touches no data.
  zoetra::SingleInstance instance;
  if (!zoetra::SingleInstance::isAutomationRun(zoetra::processEnvironment()) &&
      instance.claim(files) == zoetra::SingleInstance::Role::handedOff) {
    return 0;
  }

  zoetra::ZoetraApp::configure(application);
  zoetra::ZoetraApp app(zoetra::processEnvironment());
  zoetra::ZoetraApplicationDelegate& delegate = app.delegate();
  QObject::connect(&instance, &zoetra::SingleInstance::openRequested, &delegate,
                   &zoetra::ZoetraApplicationDelegate::handleLaunchRequest);
  QObject::connect(&instance, &zoetra::SingleInstance::activateRequested, &delegate,
                   [&delegate] { delegate.handleLaunchRequest({}); });
  zoetra::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &zoetra::QuitSignals::quitRequested, &delegate,
                   &zoetra::ZoetraApplicationDelegate::terminate);
#ifndef QT_NO_SESSIONMANAGER
  // The session manager hears back as soon as this returns and may end the session then: the
  // edits are written first. Nothing restores a session here, so the process ends as at SIGTERM.
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                   [&delegate](QSessionManager&) {
                     delegate.terminate();
                     QEventLoop untilEnded;
                     untilEnded.exec();
                   });
#endif
  zoetra::ZoetraBeaconry::install(zoetra::LaunchServices::shared(), [&delegate] { delegate.requestQuit(); });
  zoetra::CaptureCoordinator& capture = zoetra::CaptureCoordinator::shared();
  zoetra::LastWindowQuit lastWindow(
      [&capture] { return capture.isBusy() || !zoetra::DocumentController::shared().documents().empty(); },
      [&delegate] { delegate.requestQuit(); });
  QObject::connect(&capture, &zoetra::CaptureCoordinator::stateChanged, &lastWindow,
                   &zoetra::LastWindowQuit::recheck);

  delegate.willFinishLaunching();
  QTimer::singleShot(0, &delegate, [&delegate, files] {
    delegate.didFinishLaunching();
    delegate.reopenRecovered();
    delegate.openFiles(files);
  });
  const int status = application.exec();
  // Work still in flight (a movie being opened when a quit came) ends, and the calls it posted back
  // run against the closed documents, before the application object goes.
  zoetra::finishBackgroundWork();
  // Settings written lazily during the run reach their files before the process ends.
  zoetra::DefaultsStore::flushAll();
  return status;
}
