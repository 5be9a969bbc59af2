// ZoetraApplicationDelegate: what happens between the process starting and the first window, files
// handed to the application, and what must happen before it may end.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "Base/Environment.h"
#include "Base/ZoetraDataMove.h"
#include "LaunchServices.h"

namespace zoetra {

class Document;
class DocumentController;
class DocumentRouter;
class RecoveryPackages;

// Main thread only. Lives for the whole process.
class ZoetraApplicationDelegate : public QObject {
  Q_OBJECT

 public:
  // The outcome of this launch's data move, set by the application object.
  static ZoetraDataMove::Outcome& dataMove();
  // The notice of failed moves: title and message; nothing without failures.
  static std::optional<std::pair<QString, QString>> dataMoveNotice(const QStringList& failures);

  // Null pointers take the process's own.
  ZoetraApplicationDelegate(Environment environment, LaunchServices* services = nullptr,
                            DocumentController* controller = nullptr, DocumentRouter* router = nullptr,
                            QObject* parent = nullptr);

  const QDateTime& launched() const { return launched_; }
  bool openedStart() const { return openedStart_; }

  void willFinishLaunching();
  // The launch sequence; it ends by logging "launched".
  void didFinishLaunching();
  // Each file to the router, in order.
  void openFiles(const QList<QUrl>& urls);
  // The application was asked to come forward with nothing to show; always true.
  bool reopen(bool hasVisibleWindows);
  // Opens the start window once per process, unless the harness opens files itself or a
  // document is open.
  void openStartIfNone();

  // Every quit request: the unsaved documents are reviewed (a Cancel keeps the application
  // running), a recording under way is finished into its movie, then the update step and the
  // session step run, each of the two stages given `sessionStepsBound`, and the application exits
  // with status 0.
  void requestQuit();
  std::chrono::milliseconds sessionStepsBound{5000};

  // The process is ended from outside (SIGTERM, SIGHUP, SIGINT, the session's end) and nobody is
  // there to answer a question: exports are cancelled (their partial files go with them), a
  // recording under way is finished into its movie, edited packages save in place as autosave
  // does, untitled projects the person changed are written as packages into a recovery folder for the next
  // launch (the first place of RecoveryPackages that takes them; a line on stderr names any other,
  // and any project no place took), an edited package whose save in place fails goes there too
  // (said on stderr), the two session steps run, and the application exits with
  // status 0, all within `terminationBound`. Nothing is asked; a second request meanwhile changes
  // nothing.
  void terminate();
  std::chrono::milliseconds terminationBound{4500};
  // The recovery places and the recordings folder; empty takes RecoveryPackages' own.
  QStringList recoveryPlaces;
  QString recordingsFolder;
  // The folder whose recordings a process that died left half written are salvaged and opened at
  // reopenRecovered; empty: none.
  QString interruptedRecordings;
  // From now on the controller autosaves edited untitled documents into recovery packages of
  // `recoveryPlaces`, so that a crash keeps their last autosave.
  void autosaveUntitledDocuments();
  // Opens `recoveredWindows` of the recovery packages no other process holds (the next ones,
  // RecoveryPackages::takeLeftOver), as recovered documents: work that an earlier process kept,
  // until it is saved elsewhere or deleted. A window each costs memory and time, so the others stay
  // where they are for the next launches, and one notice says how many and where. Then the recordings an
  // earlier process finished as it ended, each once, and those it left half written as it died.
  // A run whose harness opens a file itself (ZOETRA_OPEN) reopens nothing.
  void reopenRecovered();
  qsizetype recoveredWindows = 3;

  // A later launch's request: its files go to the router; without files, what a reopen does when
  // nothing is open, else the start window.
  void handleLaunchRequest(const QList<QUrl>& files);
  // How the application ends; QCoreApplication::exit by default. For tests.
  std::function<void(int)> exit;

 private:
  LaunchServices& services() const;
  DocumentController& controller() const;
  DocumentRouter& router() const;
  void finishQuit();
  // The recordings step: `then` runs once, when the recordings have ended or after `bound`.
  void endRecordings(std::chrono::milliseconds bound, std::function<void()> then);
  // The update step, then the session step, then the exit; the exit comes after `bound` at the latest.
  void runSessionSteps(std::chrono::milliseconds bound);

  Environment environment_;
  LaunchServices* services_;
  DocumentController* controller_;
  DocumentRouter* router_;
  QDateTime launched_;
  bool openedStart_ = false;
  bool quitting_ = false;
  bool terminating_ = false;
  int quitRound_ = 0;
};

}  // namespace zoetra
