// The zoetra executable: the hand-off to a Zoetra already running, the application object, its
// delegate, the quit signals and the quit after the last window, and the files named on the
// command line opened once the launch is done; help, the version and unknown options answered first,
// and a launch without a display told so.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "App/Document/DocumentController.h"
#include "App/Document/WorkKeptAtExit.h"
#include "Base/DefaultsStore.h"
#include "Base/Environment.h"
#include "Base/FreedMemory.h"
#include "Base/ProcessPool.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/CapturePaths.h"
#include "CommandLine.h"
#include "DisplayOpening.h"
#include "LastWindowQuit.h"
#include "LaunchServices.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "Views/Capture/AreaSelector.h"
#include "ZoetraApp.h"

namespace {

QStringList wordsOf(int from, int to, char** argv) {
  QStringList words;
  for (int i = from; i < to; ++i) words << QString::fromLocal8Bit(argv[i]);
  return words;
}

void print(FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  using zoetra::CommandLine;
  zoetra::FreedMemory::giveLargeBlocksPagesOfTheirOwn();
  const QString program = argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() : QString();
  // The whole line is read before Qt looks for a display: help and the version need none, and a
  // refused option is refused alike with or without one.
  const CommandLine line = CommandLine::parse(wordsOf(1, argc, argv));
  if (line.action == CommandLine::Action::help) {
    print(stdout, CommandLine::usage(program));
    return 0;
  }
  if (line.action == CommandLine::Action::version) {
    print(stdout, CommandLine::versionText());
    return 0;
  }
  if (line.action == CommandLine::Action::refuse) {
    print(stderr, CommandLine::refusal(program, line.refused));
    return CommandLine::misuseStatus;
  }
  // The files after "--" stay out of Qt's sight, which would take a file named "-style" as its own.
  int qtArgc = CommandLine::qtArgumentCount(argc, argv);
  zoetra::DisplayOpening opening(program.isEmpty() ? QStringLiteral("zoetra") : program);
  QApplication application(qtArgc, argv);
  opening.done();
  QList<QUrl> files;
  for (const QString& file : line.files) files << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
  // Before anything is set up, so a launch that hands off shows nothing and touches no data.
  zoetra::SingleInstance instance;
  if (!zoetra::SingleInstance::isAutomationRun(zoetra::processEnvironment()) &&
      instance.claim(files) == zoetra::SingleInstance::Role::handedOff) {
    return 0;
  }

  zoetra::ZoetraApp::configure(application);
  zoetra::ZoetraApp app(zoetra::processEnvironment());
  zoetra::ZoetraApplicationDelegate& delegate = app.delegate();
  delegate.autosaveUntitledDocuments();
  delegate.interruptedRecordings = zoetra::CapturePaths::recordings();
  QObject::connect(&instance, &zoetra::SingleInstance::openRequested, &delegate,
                   &zoetra::ZoetraApplicationDelegate::handleLaunchRequest);
  QObject::connect(&instance, &zoetra::SingleInstance::activateRequested, &delegate,
                   [&delegate] { delegate.handleLaunchRequest({}); });
  zoetra::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &zoetra::QuitSignals::quitRequested, &delegate,
                   &zoetra::ZoetraApplicationDelegate::terminate);
  // A main thread stuck in some work (a window opening something huge) would keep the session
  // waiting and then be killed with every window's unsaved work: the work is written as it stood at
  // its last change, where the end would have written it, and the process ends.
  quitSignals.whenUnanswered(std::chrono::milliseconds(1500), [places = delegate.recoveryPlaces] {
    print(stderr, QStringLiteral("Zoetra is busy and cannot end as usual: the open projects are kept as they "
                                 "were last changed\n"));
    zoetra::WorkKeptAtExit::writeAll(places);
    std::_Exit(0);
  });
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
      [&capture] {
        return capture.isBusy() || zoetra::AreaSelector::preparing() ||
               !zoetra::DocumentController::shared().documents().empty();
      },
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
