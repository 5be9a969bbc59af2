// A document's exports (the one export task, its progress and outcome, Create, Copy GIF, batches)
// and the GIF size estimate with the GIF colour preview.
#include "App/Model/Exports/DocumentExports.h"

#include <malloc.h>

#include <QDir>
#include <QFileInfo>
#include <QFutureInterface>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "App/Model/Shared/PartHost.h"
#include "App/Model/Transport/PlayheadClock.h"
#include "App/Shell/ZoetraPreferences.h"
#include "Base/FilePanels.h"
#include "Base/PoolTask.h"
#include "Base/ProcessPool.h"
#include "Base/ZoetraPaths.h"
#include "Engine/EngineError.h"
#include "Export/ExportClipboard.h"
#include "Export/ExportFailure.h"
#include "Export/TaskCancelled.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

namespace {

// Events name a built-in preset by its id and any preset of the user's own "custom".
std::optional<QString> presetLabel(const std::optional<QString>& preset) {
  if (!preset) return std::nullopt;
  for (const ExportPreset& builtIn : ExportPreset::defaults())
    if (builtIn.id == *preset) return *preset;
  return QStringLiteral("custom");
}

// The estimates' own threads, which run below the preview: an estimate still building when playback
// starts would otherwise take the cores the playing movie is decoded on.
QThreadPool* estimatePool() {
  static QThreadPool* const pool = makeProcessPool(2, QThread::LowPriority, QueuedAtExit::run);
  return pool;
}

// The exports' own threads, at the priority of the person waiting for them. Not the global pool:
// Qt's raster engine splits the main thread's large fills and image draws over that pool and waits
// for them, so an export holding its threads would stall every repaint until it ended.
QThreadPool* exportPool() {
  static QThreadPool* const pool =
      makeProcessPool(std::max(1, QThread::idealThreadCount()), QThread::NormalPriority, QueuedAtExit::run);
  return pool;
}

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TaskCancelled&) {
    return true;
  } catch (const EngineError& engine) {
    return engine.kind() == EngineError::Kind::cancelled;
  } catch (...) {
    // Any other error is a failure, which the caller reports.
    return false;
  }
}

// Runs `work` on the main thread's next turn unless `exports` are gone by then. Callable from any
// thread: the exports do not receive the call, so exports deleted meanwhile are never touched.
template <class Work>
void onMainThread(QPointer<DocumentExports> exports, Work work) {
  postToMainThread([exports, work = std::move(work)]() mutable {
    if (exports) work(*exports);
  });
}

// A task handle for work that finishes on the main thread.
struct MainTask {
  TaskHandle handle;
  QFutureInterface<void> done;
  MainTask() {
    done.reportStarted();
    handle.future = done.future();
  }
  void finish() {
    if (!done.isFinished()) done.reportFinished();
  }
};

// A PNG sequence goes to a folder of its own, numbered when an earlier one has the name asked for.
QUrl writtenTo(ExportFormat format, const QUrl& asked, const ExportReceipt& receipt) {
  return format == ExportFormat::pngSequence ? QUrl::fromLocalFile(receipt.output) : asked;
}

// A file name part taken from a preset's editable name: a "/" or NUL would leave the folder.
QString safeNamePart(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QChar(u'\0'), QLatin1Char('-'));
  return name;
}

}  // namespace

DocumentExports::DocumentExports(PartHost& host, DocumentExporters exporters)
    : host_(host), exporters_(std::move(exporters)), progress_(std::make_unique<ExportProgress>()) {}

DocumentExports::~DocumentExports() = default;

// --- The published state ---

void DocumentExports::setExportState(const DocumentExportState& state) {
  exportState_ = state;
  emit exportStateChanged();
}

void DocumentExports::setExportNote(const std::optional<QString>& note) {
  exportNote_ = note;
  emit exportNoteChanged();
}

void DocumentExports::setEstimate(const DocumentEstimateState& estimate) {
  estimate_ = estimate;
  emit estimateChanged();
}

void DocumentExports::dismissResult() { setExportState(DocumentExportState::idle()); }

void DocumentExports::showResultNote(const QString& note) { setExportNote(note); }

void DocumentExports::setExportSheetVisible(bool visible) {
  const bool previous = exportSheetVisible_;
  exportSheetVisible_ = visible;
  if (visible && !previous)
    host_.sink().note(ZoetraEvent::panelOpened(QStringLiteral("export_sheet"), QStringLiteral("ui")));
  emit exportSheetVisibleChanged();
}

void DocumentExports::note(const ZoetraEvent& event) { host_.sink().note(event); }

// --- The export operation ---

bool DocumentExports::exportTo(const ExportRequest& request, DocumentExportCompletion completion) {
  using ExportState = DocumentExportState;
  const QUrl& to = request.destination;
  const ExportOptions& options = request.options;
  const QString& trigger = request.trigger;
  const bool toClipboard = request.toClipboard;
  ZoetraEventSink& sink = host_.sink();
  if (!host_.hasMediaProject() || isExporting()) return false;
  if (host_.isPlaying()) host_.stopPlaying();
  QByteArray json;
  try {
    json = host_.savedProject();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    setExportState(ExportState::failed(ExportFailure::describe(error)));
    sink.noteFailure(QStringLiteral("export.prepare"), error);
    return false;
  }
  const PartHost::Clock::time_point start = host_.now();
  const QString format = rawValue(options.format);
  const std::optional<QString> label = presetLabel(request.preset);
  const double scalePercent = std::round(options.scale * 100);
  const std::int64_t targetMB = options.targetBytes ? std::int64_t(*options.targetBytes / 1'048'576) : 0;
  sink.note(ZoetraEvent::exportStarted(format, label, trigger,
                                       std::isfinite(scalePercent) ? std::int64_t(scalePercent) : 0, targetMB,
                                       request.batchSize));
  progress_->setPhase(
      ExportPhase::rendering(0, std::max<std::int64_t>(std::int64_t(host_.outputFrameCount()), 1)));
  setExportState(ExportState::running());
  setExportNote(std::nullopt);
  lastOptions_ = options;
  const std::map<std::uint32_t, ExportSourceInfo> sources = host_.mediaSources();

  auto task = std::make_shared<MainTask>();
  const std::stop_token stop = task->handle.stop.get_token();
  QPointer<DocumentExports> self(this);
  const DocumentExporters exporters = exporters_;
  const QString path = to.toLocalFile();

  // Reports may arrive after the export ended; only a running export shows them.
  DocumentExporters::Progress progress = [self](const ExportPhase& phase) {
    onMainThread(self, [phase](DocumentExports& exports) {
      if (exports.isExporting()) exports.progress().setPhase(phase);
    });
  };

  auto finish = [&sink, to, options, label, trigger, toClipboard, start, format, task, completion](
                    DocumentExports& exports, std::optional<DocumentExporters::Outcome> outcome,
                    std::exception_ptr error) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(exports.host_.now() - start).count();
    std::optional<DocumentExportOutcome> result;
    if (outcome) {
      if (outcome->note) exports.setExportNote(outcome->note);
      const QString caches = ZoetraPaths::ensure(ZoetraPaths::layout().caches);
      try {
        outcome->receipt.write(QDir(caches).filePath(QStringLiteral("last-export.json")));
      } catch (...) {
        // The receipt only helps diagnose exports; the export itself succeeded.
      }
      exports.setExportState(
          ExportState::finished(writtenTo(options.format, to, outcome->receipt), outcome->receipt));
      ++exports.exportsFinished_;
      emit exports.exportsFinishedChanged();
      ZoetraEvent::ExportResult record;
      record.format = format;
      record.preset = label;
      record.trigger = trigger;
      record.milliseconds = ms;
      record.bytes = std::int64_t(std::min<std::uint64_t>(
          outcome->receipt.bytes, std::uint64_t(std::numeric_limits<std::int64_t>::max())));
      record.width = outcome->receipt.width;
      record.height = outcome->receipt.height;
      record.frames = outcome->receipt.frames;
      record.targetSize = options.targetBytes.has_value();
      record.toClipboard = toClipboard;
      sink.note(ZoetraEvent::exportCompleted(record));
      sink.reach(ZoetraEvent::Milestone::firstExport);
      result = outcome->receipt;
    } else if (isCancellation(error)) {
      exports.setExportState(ExportState::idle());
      sink.note(ZoetraEvent::exportCancelled(format, ms));
      result = error;
    } else {
      exports.setExportState(ExportState::failed(ExportFailure::describe(error, to.toLocalFile())));
      sink.note(ZoetraEvent::exportFailed(format, ms, ExportFailure::failureCode(error)));
      sink.noteFailure(QStringLiteral("export"), error);
      result = error;
    }
    task->finish();
    // The frames were decoded and encoded on the pool's threads, whose malloc arenas keep what was
    // freed: hand it back, or the process stays at the export's peak until it ends.
    malloc_trim(0);
    if (completion) completion(*result);
  };

  // The outcome comes back through `finish`, posted to the main thread.
  runOnPool(exportPool(), [self, exporters, options, json, sources, path, progress, stop, finish]() {
    std::optional<DocumentExporters::Outcome> outcome;
    std::exception_ptr error;
    try {
      outcome = exporters.run({.format = options.format,
                               .projectJSON = json,
                               .sources = sources,
                               .scale = options.scale,
                               .path = path,
                               .progress = progress,
                               .stop = stop},
                              options.targetBytes);
    } catch (...) {
      error = std::current_exception();
    }
    onMainThread(self, [finish, outcome = std::move(outcome), error](DocumentExports& exports) mutable {
      finish(exports, std::move(outcome), error);
    });
  });
  task_ = task->handle;
  return true;
}

void DocumentExports::cancel() {
  if (task_) task_->cancel();
}

// --- Create, Copy GIF and batches ---

QString DocumentExports::baseName() const {
  if (const std::optional<QUrl> saved = host_.savedURL())
    return QFileInfo(saved->toLocalFile()).completeBaseName();
  if (const std::optional<QUrl> main = host_.mainMediaURL())
    return QFileInfo(main->toLocalFile()).completeBaseName();
  return QStringLiteral("Zoetra");
}

void DocumentExports::chooseDestination() {
  if (host_.phase().kind != DocumentPhase::Kind::ready || isExporting()) return;
  const SavePanelFunction& panel = sharedSavePanel();
  if (!panel) return;
  SavePanelRequest request;
  request.title = QStringLiteral("Export");
  request.suggestedName = baseName();
  request.extension = QStringLiteral("gif");
  request.types = {ContentType::gif};
  if (const std::optional<QString>& folder = ZoetraPreferences::shared().exportsFolder())
    request.directory = QUrl::fromLocalFile(*folder);
  const std::optional<QUrl> chosen = panel(request);
  if (!chosen) return;
  exportTo({.destination = *chosen, .trigger = QStringLiteral("create")}, {});
}

void DocumentExports::copyGIF() {
  if (host_.phase().kind != DocumentPhase::Kind::ready || isExporting()) return;
  const QString folder = ZoetraPaths::ensure(
      QDir(ZoetraPaths::ensure(ZoetraPaths::layout().caches)).filePath(QStringLiteral("Clipboard")));
  const QUrl destination = QUrl::fromLocalFile(QDir(folder).filePath(baseName() + QStringLiteral(".gif")));
  ExportOptions options;
  options.scale = lastOptions_.scale;
  options.targetBytes = lastOptions_.targetBytes;
  QPointer<DocumentExports> self(this);
  exportTo({.destination = destination,
            .options = options,
            .toClipboard = true,
            .trigger = QStringLiteral("clipboard")},
           [self, destination](const DocumentExportOutcome& outcome) {
             if (!std::holds_alternative<ExportReceipt>(outcome)) return;
             if (ExportClipboard::copy(destination) && self)
               self->setExportNote(QStringLiteral("Copied to the clipboard."));
           });
}

struct DocumentExports::Batch {
  QString folder;
  QString baseName;
  QSize canvas;
  std::int64_t count = 0;
  std::vector<ExportPreset> remaining;
  QStringList written;
};

void DocumentExports::batchExport(const std::vector<ExportPreset>& presets, const QUrl& folder) {
  if (presets.empty() || !host_.snapshot()) return;
  auto batch = std::make_shared<Batch>();
  batch->folder = folder.toLocalFile();
  batch->baseName = baseName();
  batch->canvas = QSize(int(host_.snapshot()->canvas.width), int(host_.snapshot()->canvas.height));
  batch->count = std::int64_t(presets.size());
  batch->remaining = presets;
  exportNext(batch);
}

void DocumentExports::exportNext(const std::shared_ptr<Batch>& batch) {
  const ExportPreset item = batch->remaining.front();
  batch->remaining.erase(batch->remaining.begin());
  QString name = batch->baseName + QStringLiteral(" - ") + safeNamePart(item.name);
  if (item.format != ExportFormat::pngSequence) name += QLatin1Char('.') + fileExtension(item.format);
  ExportOptions options;
  options.format = item.format;
  options.scale = item.scale(batch->canvas);
  if (item.format == ExportFormat::gif) options.targetBytes = item.maxBytes;
  QPointer<DocumentExports> self(this);
  exportTo({.destination = QUrl::fromLocalFile(QDir(batch->folder).filePath(name)),
            .options = options,
            .preset = item.id,
            .trigger = QStringLiteral("batch"),
            .batchSize = batch->count},
           [this, self, batch, item, name](const DocumentExportOutcome& outcome) {
             if (!self || !std::holds_alternative<ExportReceipt>(outcome)) return;
             const QUrl asked = QUrl::fromLocalFile(QDir(batch->folder).filePath(name));
             batch->written << writtenTo(item.format, asked, std::get<ExportReceipt>(outcome)).fileName();
             if (!batch->remaining.empty()) {
               exportNext(batch);
               return;
             }
             self->setExportNote(QStringLiteral("Exported %1 files: %2.")
                                     .arg(batch->written.size())
                                     .arg(batch->written.join(QStringLiteral(", "))));
           });
}

// --- Size estimate and GIF preview ---

struct DocumentExports::EstimateJob {
  MainTask task;
  std::shared_ptr<EstimateJob> previous;
  std::function<void()> onEnded;  // what the next job waits to run
  QByteArray json;
  std::map<std::uint32_t, ExportSourceInfo> sources;
  enum class Step { waitingForPrevious, quiet, playing, building, ended } step = Step::waitingForPrevious;
  QPointer<QTimer> timer;  // a child of the exports, so gone with them
  std::optional<std::stop_callback<std::function<void()>>> onStop;

  bool cancelled() const { return task.handle.stop.stop_requested(); }
  void end() {
    if (step == Step::ended) return;
    step = Step::ended;
    if (timer) timer->deleteLater();
    timer = nullptr;
    task.finish();
    previous.reset();
    if (auto next = std::move(onEnded)) next();
  }
};

#ifdef ZT_TEST_HOOKS
bool DocumentExports::waitForEstimateBuildsForTest(int msecs) { return estimatePool()->waitForDone(msecs); }
#endif

void DocumentExports::scheduleEstimate() {
  using EstimateState = DocumentEstimateState;
  std::shared_ptr<EstimateJob> previous = estimateJob_;
  if (estimateTask_) estimateTask_->cancel();
  if (!host_.hasMediaProject()) return;
  setEstimate(EstimateState::computing());
  QByteArray json;
  try {
    json = host_.savedProject();
  } catch (...) {
    setEstimate(EstimateState::failed());
    return;
  }
  auto job = std::make_shared<EstimateJob>();
  job->json = std::move(json);
  job->sources = host_.mediaSources();
  job->timer = new QTimer(this);
  job->timer->setSingleShot(true);
  // A coarse timer may fire up to 5 % early or late: the quiet period is meant as written.
  job->timer->setTimerType(Qt::PreciseTimer);
  std::weak_ptr<EstimateJob> weakJob = job;
  QPointer<DocumentExports> self(this);
  QObject::connect(job->timer, &QTimer::timeout, this, [this, self, weakJob] {
    if (std::shared_ptr<EstimateJob> running = weakJob.lock(); running && self) advanceEstimate(running);
  });
  // A stop cuts a wait short; a build in progress sees it through its own token.
  job->onStop.emplace(job->task.handle.stop.get_token(), std::function<void()>([this, self, weakJob] {
                        std::shared_ptr<EstimateJob> running = weakJob.lock();
                        if (!running || !self || running->step == EstimateJob::Step::building) return;
                        if (running->step == EstimateJob::Step::waitingForPrevious) return;
                        QMetaObject::invokeMethod(
                            self,
                            [this, self, running] {
                              if (self) advanceEstimate(running);
                            },
                            Qt::QueuedConnection);
                      }));
  estimateJob_ = job;
  estimateTask_ = job->task.handle;
  if (previous && previous->step != EstimateJob::Step::ended) {
    job->previous = previous;
    previous->onEnded = [this, self, weakJob] {
      std::shared_ptr<EstimateJob> next = weakJob.lock();
      if (!next || !self) return;
      next->previous.reset();
      next->step = EstimateJob::Step::quiet;
      if (next->cancelled())
        advanceEstimate(next);
      else
        next->timer->start(300);
    };
    return;
  }
  job->step = EstimateJob::Step::quiet;
  job->timer->start(300);
}

void DocumentExports::advanceEstimate(const std::shared_ptr<EstimateJob>& job) {
  if (job->step == EstimateJob::Step::ended || job->step == EstimateJob::Step::building ||
      job->step == EstimateJob::Step::waitingForPrevious)
    return;
  if (job->timer) job->timer->stop();
  if (job->cancelled()) {
    job->end();
    return;
  }
  if (host_.isPlaying()) {
    job->step = EstimateJob::Step::playing;
    job->timer->start(200);
    return;
  }
  job->step = EstimateJob::Step::building;
  QPointer<DocumentExports> self(this);
  const std::stop_token stop = job->task.handle.stop.get_token();
  const DocumentExporters exporters = exporters_;
  // The estimate comes back posted to the main thread.
  runOnPool(estimatePool(), [this, self, job, exporters, stop] {
    std::optional<DocumentExporters::Estimate> estimate;
    std::exception_ptr error;
    try {
      estimate = exporters.estimate(job->json, job->sources, 1.0, stop);
    } catch (...) {
      error = std::current_exception();
    }
    // The job ends on the main thread whatever became of the exports, so a later job never waits
    // for it in vain.
    postToMainThread([this, self, job, estimate = std::move(estimate), error] {
      if (self && !job->cancelled()) {
        if (estimate) {
          previewSession_ = estimate->session;
          setEstimate(DocumentEstimateState::ready(estimate->estimatedBytes));
          host_.showPreviewColours(gifPreview_ ? previewSession_ : nullptr);
        } else if (!isCancellation(error)) {
          setEstimate(DocumentEstimateState::failed());
        }
      }
      job->end();
    });
  });
}

void DocumentExports::setGIFPreview(bool on) {
  if (on != gifPreview_) {
    host_.sink().note(ZoetraEvent::viewChanged(QStringLiteral("preview_mode"),
                                               on ? QStringLiteral("gif") : QStringLiteral("original")));
  }
  gifPreview_ = on;
  emit gifPreviewChanged();
  host_.showPreviewColours(on ? previewSession_ : nullptr);
}

}  // namespace zoetra
