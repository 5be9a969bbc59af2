// The launch sequence, the start window's one opening, reopening and the quit.
#include "ZoetraApplicationDelegate.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include "App/Document/Document.h"
#include "App/Document/DocumentController.h"
#include "App/Document/DocumentRouter.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

Q_LOGGING_CATEGORY(lcShell, "com.virovadivirur.zoetra.app")

void run(const std::function<void()>& step) {
  if (step) step();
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
  // Without this review edited untitled projects would be lost; titled ones save in place.
  controller().reviewUnsavedDocuments([self](bool proceed) {
    if (!self) return;
    if (!proceed) {
      self->quitting_ = false;
      return;
    }
    const int round = ++self->quitRound_;
    // A session step that never answers must not keep the process alive.
    QTimer::singleShot(self->sessionStepsBound, self.data(), [self, round] {
      if (self && self->quitRound_ == round) self->finishQuit();
    });
    LaunchServices& launch = self->services();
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
  });
}

void ZoetraApplicationDelegate::finishQuit() {
  ++quitRound_;  // later answers of the two steps find nothing to do
  exit(0);
}

}  // namespace zoetra
