// The zoetra executable: the application object, its delegate, the quit signals, and the files
// named on the command line opened once the launch is done.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "App/Shell/DefaultsStore.h"
#include "App/Shell/Environment.h"
#include "App/Support/ProcessPool.h"
#include "Beaconry/ZoetraBeaconry.h"
#include "LaunchServices.h"
#include "QuitSignals.h"
#include "ZoetraApp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zoetra::ZoetraApp::configure(application);
  zoetra::ZoetraApp app(zoetra::processEnvironment());
  zoetra::ZoetraApplicationDelegate& delegate = app.delegate();
  zoetra::QuitSignals quitSignals;
  QObject::connect(&quitSignals, &zoetra::QuitSignals::quitRequested, &delegate,
                   &zoetra::ZoetraApplicationDelegate::requestQuit);
  zoetra::ZoetraBeaconry::install(zoetra::LaunchServices::shared(), [&delegate] { delegate.requestQuit(); });

  QList<QUrl> files;
  const QStringList arguments = application.arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    files << QUrl::fromLocalFile(QFileInfo(arguments[i]).absoluteFilePath());
  }
  delegate.willFinishLaunching();
  QTimer::singleShot(0, &delegate, [&delegate, files] {
    delegate.didFinishLaunching();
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
