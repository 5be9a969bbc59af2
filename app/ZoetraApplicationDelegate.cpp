// The launch sequence, the start window's one opening, reopening and the quit.
#include "ZoetraApplicationDelegate.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "App/Document/Document.h"
#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Document/RecoveryPackages.h"
#include "App/Document/ZoetraProjectDocument.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Capture/InterruptedRecordings.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcShell, "com.virovadivirur.zoetra.app")

void run(const std::function<void()>& step) {
  if (step) step();
}

// What the notice about recovered projects a launch left waiting says: how many it reopened, how
// many wait and where, and when they come.
QString waitingRecoveredText(qsizetype reopened, const RecoveryPackages::Waiting& waiting,
                             qsizetype perLaunch) {
  const QString where = waiting.folders.join(QStringLiteral(" and "));
  QString text = QStringLiteral("Zoetra reopened %1 of the %2 recovered projects. ")
                     .arg(reopened)
                     .arg(reopened + waiting.count);
  if (waiting.count == 1)
    return text +
           QStringLiteral("The other one is kept in %1 and reopens the next time Zoetra starts.").arg(where);
  text += QStringLiteral("The other %1 are kept in %2").arg(waiting.count).arg(where);
  if (waiting.count <= perLaunch) return text + QStringLiteral(" and reopen the next time Zoetra starts.");
  return text + QStringLiteral("; each time Zoetra starts, it reopens the next %1 of them.").arg(perLaunch);
}

// What the notice about recordings salvaged after the process died while recording says: their
// movies open, but what the last fragment held, about a second, was never written.
QString cutShortText(const QList<QUrl>& movies) {
  QStringList names;
  for (const QUrl& movie : movies)
    names << QStringLiteral("\u201C%1\u201D").arg(QFileInfo(movie.toLocalFile()).fileName());
  if (names.size() == 1)
    return QStringLiteral(
               "Zoetra stopped while it was recording, and the end of %1 was lost: the movie keeps what was "
               "recorded until about a second before it stopped.")
        .arg(names.first());
  return QStringLiteral(
             "Zoetra stopped while it was recording, and the ends of %1 recordings were lost: %2 keep what "
             "was recorded until about a second before it stopped.")
      .arg(names.size())
      .arg(names.join(QStringLiteral(", ")));
}

}  // namespace

ZoetraDataMove::Outcome& ZoetraApplicationDelegate::dataMove() {
  static ZoetraDataMove::Outcome outcome;
  return outcome;
}

std::optional<std::pair<QString, QString>> ZoetraApplicationDelegate::dataMoveNotice(
    const QStringList& failures) {
  if (failures.isEmpty()) return std::nullopt;
  return std::pair{QStringLiteral("Zoetra couldn't move its data to the new folder"),
                   failures.join(QStringLiteral("\n\n")) +
                       QStringLiteral("\n\nYour files are still in their old folders.")};
}

ZoetraApplicationDelegate::ZoetraApplicationDelegate(Environment environment, LaunchServices* services,
                                                     DocumentController* controller, DocumentRouter* router,
                                                     QObject* parent)
    : QObject(parent),
      exit([](int code) { QCoreApplication::exit(code); }),
      environment_(std::move(environment)),
      services_(services),
      controller_(controller),
      router_(router),
      launched_(QDateTime::currentDateTimeUtc()) {}

LaunchServices& ZoetraApplicationDelegate::services() const {
  return services_ != nullptr ? *services_ : LaunchServices::shared();
}

DocumentController& ZoetraApplicationDelegate::controller() const {
  return controller_ != nullptr ? *controller_ : DocumentController::shared();
}

DocumentRouter& ZoetraApplicationDelegate::router() const {
  return router_ != nullptr ? *router_ : DocumentRouter::shared();
}

void ZoetraApplicationDelegate::willFinishLaunching() { run(services().showSplashIfEnabled); }

void ZoetraApplicationDelegate::didFinishLaunching() {
  LaunchServices& launch = services();
  run(launch.registerBundledFonts);
  run(launch.observeSystemAppearance);
  run(launch.observeAccessibilityDisplay);
  run(launch.configureScrollers);
  // Window tabs and restoration do not exist here; the start window waits one turn, so that files
  // handed over at launch are open by then.
  QPointer<ZoetraApplicationDelegate> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->openStartIfNone();
  });
  run(launch.installHarnessIfRequested);
  if (launch.startReporting) launch.startReporting(launched_);
  if (const auto notice = dataMoveNotice(dataMove().failures); notice && launch.postNotice) {
    launch.postNotice(notice->first, notice->second);
  }
  if (launch.afterSplash) {
    LaunchServices* services = &launch;
    launch.afterSplash([self, services] {
      QTimer::singleShot(0, self.data(), [self, services] {
        if (self && !ZoetraPreferences::shared().onboardingCompleted()) run(services->showOnboarding);
      });
    });
  }
  qCInfo(lcShell) << "launched";
}

void ZoetraApplicationDelegate::openFiles(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) router().open(url);
}

bool ZoetraApplicationDelegate::reopen(bool hasVisibleWindows) {
  if (hasVisibleWindows || !controller().documents().empty()) return true;
  ZoetraEventSink::command(QStringLiteral("app.reopen"), QStringLiteral("dock"));
  run(services().showStart);
  return true;
}

void ZoetraApplicationDelegate::openStartIfNone() {
  if (openedStart_) return;
  if (environment_.contains(QStringLiteral("ZOETRA_OPEN"))) return;
  if (!controller().documents().empty()) return;
  openedStart_ = true;
  if (environment_.contains(QStringLiteral("ZOETRA_MEASURE"))) {
    Document* document = nullptr;
    try {
      document = controller().makeUntitledDocument();
    } catch (...) {
      presentError(std::current_exception());
      return;
    }
    controller().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
    return;
  }
  run(services().showStart);
}

void ZoetraApplicationDelegate::requestQuit() {
  if (quitting_) return;
  quitting_ = true;
  QPointer<ZoetraApplicationDelegate> self(this);
  // The questions below may wait long: what a recording would take meanwhile was never asked for.
  if (const auto& hold = services().holdRecordings) hold(true);
  // Without this review edited untitled projects would be lost; titled ones save in place.
  controller().reviewUnsavedDocuments([self](bool proceed) {
    // A termination that came while a question showed has taken over.
    if (!self || self->terminating_) return;
    if (!proceed) {
      self->quitting_ = false;
      if (const auto& hold = self->services().holdRecordings) hold(false);
      return;
    }
    self->endRecordings(self->sessionStepsBound, [self] {
      if (self && !self->terminating_) self->runSessionSteps(self->sessionStepsBound);
    });
  });
}

void ZoetraApplicationDelegate::endRecordings(std::chrono::milliseconds bound, std::function<void()> then) {
  auto pending = std::make_shared<std::function<void()>>(std::move(then));
  auto once = [pending] {
    if (*pending) std::exchange(*pending, {})();
  };
  // A recorder that never answers must not keep the process alive.
  QTimer::singleShot(bound, this, once);
  const auto& end = services().endRecordings;
  if (!end) {
    once();
    return;
  }
  end(
      [once,
       recovery = RecoveryPackages(recoveryPlaces, recordingsFolder)](const std::optional<QString>& movie) {
        // No window is left to show the movie: the next launch opens it.
        if (movie && !recovery.keepRecording(*movie)) {
          qCWarning(lcShell).noquote()
              << QStringLiteral("%1 is kept, but no recovery folder takes it for the next launch (%2)")
                     .arg(*movie, recovery.places().join(QStringLiteral(", ")));
        }
        once();
      });
}

void ZoetraApplicationDelegate::runSessionSteps(std::chrono::milliseconds bound) {
  const int round = ++quitRound_;
  QPointer<ZoetraApplicationDelegate> self(this);
  // A session step that never answers must not keep the process alive.
  QTimer::singleShot(bound, this, [self, round] {
    if (self && self->quitRound_ == round) self->finishQuit();
  });
  LaunchServices& launch = services();
  auto sessionStep = [self, round, &launch] {
    if (!self || self->quitRound_ != round) return;
    auto done = [self, round] {
      if (self && self->quitRound_ == round) self->finishQuit();
    };
    if (launch.stopSession) {
      launch.stopSession(done);
    } else {
      done();
    }
  };
  if (launch.persistUpdateObservations) {
    launch.persistUpdateObservations(sessionStep);
  } else {
    sessionStep();
  }
}

void ZoetraApplicationDelegate::terminate() {
  if (terminating_) return;
  terminating_ = true;
  const auto started = std::chrono::steady_clock::now();
  // Saves that outlast the bound are left to finish as the process ends: their writer is drained
  // after the event loop, so no package is cut off half written.
  const int round = ++quitRound_;
  QPointer<ZoetraApplicationDelegate> self(this);
  QTimer::singleShot(terminationBound, this, [self, round] {
    if (self && self->quitRound_ == round) self->finishQuit();
  });
  auto waiting = std::make_shared<int>(1);
  std::function<void()> saved = [self, round, waiting, started] {
    if (--*waiting != 0) return;
    // Every copy that read a deleted project's media now has them in a package of its own (or
    // could be kept nowhere): no later launch needs to find what the deleted one left.
    RecoveryPackages::endReading();
    if (!self || self->quitRound_ != round) return;
    const auto left = self->terminationBound - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - started);
    self->runSessionSteps(std::max(left, std::chrono::milliseconds(0)));
  };
  // Every document's work goes where its autosave would put it: a controller not given the places
  // yet is given them now.
  if (!controller().recoveryPlaces) autosaveUntitledDocuments();
  ++*waiting;
  endRecordings(terminationBound, saved);
  for (Document* document : controller().documents()) {
    if (auto* project = qobject_cast<ZoetraProjectDocument*>(document))
      project->model().exportOperations().cancel();
    if (!document->isEdited()) continue;
    // Kept, a project just made from a file (a recording opened once, a picture) would come back
    // at every launch, though the file holds all of it.
    if (!document->fileURL() && !document->holdsUntitledWork()) continue;
    ++*waiting;
    // A package on a volume that went read-only, filled up or went away sends the edits where
    // untitled work goes rather than with the process; stderr says where.
    document->keepAtEnd([saved](const std::exception_ptr&) { saved(); });
  }
  saved();
}

void ZoetraApplicationDelegate::autosaveUntitledDocuments() {
  controller().recoveryPlaces = RecoveryPackages(recoveryPlaces);
}

void ZoetraApplicationDelegate::reopenRecovered() {
  // A run whose harness opens its own file saves, exports or pictures the first document ready:
  // a reopened one would be taken for it, and its save elsewhere would take the work out of
  // Recovery. What earlier runs kept waits for the person's next launch.
  if (environment_.contains(QStringLiteral("ZOETRA_OPEN"))) return;
  const RecoveryPackages recovery(recoveryPlaces, recordingsFolder);
  RecoveryPackages::Waiting waiting;
  const QList<QUrl> packages = recovery.takeLeftOver(recoveredWindows, &waiting);
  if (waiting.count > 0 && services().postNotice) {
    services().postNotice(QStringLiteral("More recovered projects are waiting"),
                          waitingRecoveredText(packages.size(), waiting, recoveredWindows));
  }
  for (const QUrl& package : packages) {
    Document* document = nullptr;
    try {
      document = controller().makeDocument(package);
    } catch (...) {
      presentError(std::current_exception());
      continue;
    }
    document->setRecoveredFromEarlierRun();
    controller().addDocument(document);
    document->makeWindowControllers();
    document->showWindows();
  }
  // As a recording finished in this run opens.
  openFiles(recovery.takeLeftOverRecordings());
  if (!interruptedRecordings.isEmpty()) {
    const QList<QUrl> salvaged = InterruptedRecordings::salvage(interruptedRecordings);
    // A movie shorter than what was recorded, and nothing to say so, would look like a fault of ours.
    if (!salvaged.isEmpty() && services().postNotice)
      services().postNotice(QStringLiteral("A recording was cut short"), cutShortText(salvaged));
    openFiles(salvaged);
  }
}

void ZoetraApplicationDelegate::handleLaunchRequest(const QList<QUrl>& files) {
  if (!files.isEmpty()) {
    openFiles(files);
    return;
  }
  const QWindowList windows = QGuiApplication::topLevelWindows();
  const bool visible = std::any_of(windows.begin(), windows.end(), [](const QWindow* window) {
    return window->isVisible() && window->type() != Qt::Popup && window->type() != Qt::ToolTip;
  });
  if (!visible && controller().documents().empty()) {
    reopen(false);
    return;
  }
  // Launching Zoetra again from the desktop's menu while projects are open asks for a new one:
  // the start window comes forward (a reopen would do nothing here).
  run(services().showStart);
}

void ZoetraApplicationDelegate::finishQuit() {
  ++quitRound_;  // later answers of the two steps find nothing to do
  exit(0);
}

}  // namespace zoetra
