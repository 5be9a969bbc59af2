// The export probe: the first document that opens, exported as a GIF to a path the environment
// names, with a JSON file beside it that says how it went.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <variant>

#include "App/Document/Document.h"
#include "App/Document/ErrorPresenter.h"
#include "App/Document/WindowRegistry.h"
#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Base/JsonText.h"
#include "Base/PlatformError.h"
#include "Base/PreciseSleep.h"
#include "Base/WriteAtomically.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Export/ExportFailure.h"
#include "Export/ExportOptions.h"
#include "Export/ExportReceipt.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

Q_LOGGING_CATEGORY(lcProbe, "com.virovadivirur.zoetra.harness")

using Clock = std::chrono::steady_clock;
using Outcome = DocumentExportOutcome;

constexpr std::chrono::seconds documentDeadline{60};
constexpr std::chrono::milliseconds documentPoll{100};

QString variable(const char* name) {
  return environmentValue(processEnvironment(), QString::fromLatin1(name));
}
bool present(const char* name) { return processEnvironment().contains(QString::fromLatin1(name)); }

QString resultPath(const QUrl& probe) { return probe.toLocalFile() + QStringLiteral(".json"); }

nlohmann::json failure(const QString& error) { return {{"ok", false}, {"error", error.toStdString()}}; }

void finishProbe(const QUrl& probe, const std::optional<nlohmann::json>& result) {
  if (result) {
    try {
      writeAtomically(resultPath(probe), QByteArray::fromStdString(result->dump(2)));
    } catch (...) {
      // The run still ends; a script sees the missing file.
    }
  }
  if (variable("ZOETRA_EXPORT_QUIT") != QLatin1String("0")) quit();
}

// The first ready model, else the message of the first failed one.
std::variant<std::monostate, DocumentWindowModel*, QString> scan() {
  const std::vector<DocumentWindowModel*> models = WindowRegistry::shared().all();
  for (DocumentWindowModel* model : models) {
    if (model->phase().kind == DocumentWindowModel::Phase::Kind::ready) return model;
  }
  for (DocumentWindowModel* model : models) {
    if (model->phase().kind == DocumentWindowModel::Phase::Kind::failed) return model->phase().text;
  }
  return std::monostate{};
}

// Nothing once the package is written at `url`, else what the window says of the failure.
// The document is only asked to save, before the suspension.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<std::optional<QString>> saveAs(Document& document, QUrl url) {
  auto saved = std::make_shared<QPromise<std::optional<QString>>>();
  saved->start();
  QFuture<std::optional<QString>> future = saved->future();
  document.save(url, Document::SaveOperation::saveAs, [saved](std::exception_ptr error) {
    saved->addResult(error ? std::optional(userText(error)) : std::nullopt);
    saved->finish();
  });
  co_return co_await future;
}

// Starts the GIF export at full size; `done` runs once, on the main thread, with its outcome. False
// when the export did not start at all: then no outcome comes. Asked of the export itself, since an
// export already running also reads as exporting afterwards.
bool startExport(DocumentWindowModel& model, const QUrl& probe, DocumentExportCompletion done) {
  return model.exportOperations().exportTo({.destination = probe,
                                            .options = ExportOptions{ExportFormat::gif, 1.0, std::nullopt},
                                            .trigger = QStringLiteral("create")},
                                           std::move(done));
}

// A file that never gets a window to fail in (a project package that cannot be read) is only told:
// what the person is told while the probe waits for its document is kept for the probe too, so the
// run ends with it instead of waiting out its deadline.
class ToldFailures {
 public:
  ToldFailures() : previous_(presentErrorHandler()) {
    presentErrorHandler() = [told = told_, previous = previous_](const std::exception_ptr& error) {
      try {
        std::rethrow_exception(error);
      } catch (const ReportableError& reportable) {
        *told = reportable.userText();
      } catch (const std::exception& other) {
        *told = QString::fromUtf8(other.what());
      } catch (...) {
        *told = QStringLiteral("the file could not be opened");
      }
      if (previous) previous(error);
    };
  }
  ~ToldFailures() { presentErrorHandler() = previous_; }
  ToldFailures(const ToldFailures&) = delete;
  ToldFailures& operator=(const ToldFailures&) = delete;

  const QString& last() const { return *told_; }

 private:
  std::shared_ptr<QString> told_ = std::make_shared<QString>();
  std::function<void(const std::exception_ptr&)> previous_;
};

QCoro::Task<> probeTask(QUrl probe) {
  const Clock::time_point deadline = Clock::now() + documentDeadline;
  QPointer<DocumentWindowModel> model;
  {
    const ToldFailures told;
    while (!model) {
      if (Clock::now() >= deadline)
        co_return finishProbe(probe, failure(QStringLiteral("timed out waiting for the video")));
      if (!told.last().isEmpty()) co_return finishProbe(probe, failure(told.last()));
      const auto found = scan();
      if (const auto* failed = std::get_if<QString>(&found)) co_return finishProbe(probe, failure(*failed));
      if (const auto* ready = std::get_if<DocumentWindowModel*>(&found)) {
        model = *ready;
        break;
      }
      co_await sleepPrecisely(documentPoll);
    }
  }

  QCoro::Task<> media = addRequestedMedia(*model);
  co_await media;
  if (!model) co_return finishProbe(probe, failure(QStringLiteral("the document closed")));

  if (present("ZOETRA_EXPORT_RANGE")) {
    if (const auto range = exportRange(variable("ZOETRA_EXPORT_RANGE")))
      model->transport().setRange(range->first, range->second);
  }
  if (present("ZOETRA_EXPORT_OUTPUT")) {
    const nlohmann::json output = parseJsonOrDiscarded(variable("ZOETRA_EXPORT_OUTPUT").toUtf8());
    if (output.is_object()) model->setOutput(output);
  }
  if (present("ZOETRA_SAVE_PROJECT")) {
    if (Document* document = model->document()) {
      QCoro::Task<std::optional<QString>> saving =
          saveAs(*document, fileURL(variable("ZOETRA_SAVE_PROJECT")));
      const std::optional<QString> failed = co_await saving;
      if (failed) {
        // A script compares the result's words; what the window would say of it is for a person.
        qCWarning(lcProbe).noquote() << QStringLiteral("The export probe's project save failed: ") + *failed;
        co_return finishProbe(probe, failure(QStringLiteral("project save failed")));
      }
      if (!model) co_return finishProbe(probe, failure(QStringLiteral("the document closed")));
    }
  }

  auto exported = std::make_shared<QPromise<Outcome>>();
  exported->start();
  QFuture<Outcome> future = exported->future();
  const bool started = startExport(*model, probe, [exported](const Outcome& outcome) {
    exported->addResult(outcome);
    exported->finish();
  });
  if (!started) {
    // Without a completion the run would never end.
    const QString message = model->exportJobs().exportState().kind == DocumentExportState::Kind::failed
                                ? model->exportJobs().exportState().message
                                : QStringLiteral("the export did not start");
    co_return finishProbe(probe, failure(message));
  }
  const Outcome outcome = co_await future;
  if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) {
    // As the window says it, naming the folder or file that refused.
    co_return finishProbe(probe, failure(ExportFailure::describe(*error, probe.toLocalFile())));
  }
  try {
    std::get<ExportReceipt>(outcome).write(resultPath(probe));
  } catch (...) {
    // The receipt is only the run's report; the GIF is written.
  }
  finishProbe(probe, std::nullopt);
}

}  // namespace

void runExportProbe(const QUrl& probe) { probeTask(probe); }

}  // namespace zoetra::ZoetraEvidenceHarness
