// The launch, open, footprint and idle measurement runs: each drives the application through the
// document model, writes one result and quits.
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

#include "App/Document/WindowRegistry.h"
#include "App/Model/DocumentWindowModel.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "Export/ExportOptions.h"
#include "Export/ExportReceipt.h"

namespace zoetra::ZoetraMeasure {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

constexpr double mebibyte = 1'048'576;
constexpr double launchDeadlineSeconds = 15;
constexpr milliseconds launchPoll{2};
constexpr milliseconds openSettle{1500};
constexpr milliseconds openGuard{20'000};
constexpr milliseconds readyPoll{1};
constexpr milliseconds footprintSettle{1000};
constexpr int documentPolls = 400;
constexpr milliseconds documentPoll{50};
constexpr std::int64_t footprintRangeEnd = 21'168'000'000;  // 30 s
constexpr milliseconds exportSettle{3000};
constexpr milliseconds sampleInterval{100};
constexpr double footprintWidth = 480;
constexpr double canvasWidthWithoutSnapshot = 1920;
constexpr milliseconds idleSettle{5000};
constexpr double defaultIdleSeconds = 30;
constexpr milliseconds hiddenSettle{500};

// Rounded up: a wait never comes out shorter than the seconds asked for.
milliseconds ms(double seconds) { return milliseconds(std::int64_t(std::ceil(seconds * 1000))); }

QString variable(const Context& context, const char* name) {
  return environmentValue(context.environment, QString::fromLatin1(name));
}

DocumentWindowModel* firstReplaceable(WindowRegistry& registry) {
  for (DocumentWindowModel* model : registry.all()) {
    if (model->isReplaceable()) return model;
  }
  return nullptr;
}

bool anyReady(WindowRegistry& registry) {
  for (DocumentWindowModel* model : registry.all()) {
    if (model->phase().kind == DocumentPhase::Kind::ready) return true;
  }
  return false;
}

bool isReady(const QPointer<DocumentWindowModel>& model) {
  return model && model->phase().kind == DocumentPhase::Kind::ready;
}

void finish(const Context& context, const json& result) {
  write(context, result);
  context.quit();
}

// The open run's state shared by its guard, its ready poll and the first-frame call.
struct Opening {
  double t0 = 0;
  std::optional<double> readyAt;
  bool done = false;
};

QCoro::Task<> pollReady(Context context, QPointer<DocumentWindowModel> model,
                        std::shared_ptr<Opening> opening) {
  while (!opening->done && model) {
    if (isReady(model)) {
      opening->readyAt = context.mediaTime(*model);
      co_return;
    }
    co_await context.sleep(readyPoll);
  }
}

// The memory sampled while the footprint's export runs.
struct Sampling {
  double start = 0;
  std::uint64_t metalPeak = 0;
  std::uint64_t nonGraphicsPeak = 0;
  json timeline = json::array();
  QTimer* timer = nullptr;

  void sample(const Context& context) {
    const Footprint now = context.footprint();
    const std::uint64_t metal =
        context.device->device() ? context.device->device()->currentAllocatedSize() : 0;
    metalPeak = std::max(metalPeak, metal);
    const std::uint64_t nonGraphics = now.graphics > now.current ? 0 : now.current - now.graphics;
    nonGraphicsPeak = std::max(nonGraphicsPeak, nonGraphics);
    timeline.push_back({{"t", context.clock() - start},
                        {"mb", double(now.current) / mebibyte},
                        {"graphics_mb", double(now.graphics) / mebibyte},
                        {"metal_mb", double(metal) / mebibyte}});
  }
  void stop() {
    delete timer;
    timer = nullptr;
  }
};

}  // namespace

QCoro::Task<> measureLaunch(Context context) {
  context = context.completed();
  const double deadline = context.clock() + launchDeadlineSeconds;
  while (context.clock() < deadline) {
    for (DocumentWindowModel* model : context.registry->all()) {
      if (QWindow* window = model->window(); window && window->isVisible()) {
        co_return finish(context, {{"scenario", "launch"},
                                   {"launch_ms", context.sinceProcessStart() * 1000},
                                   {"did_finish_launching_ms", launchFinished() * 1000}});
      }
    }
    co_await context.sleep(launchPoll);
  }
  json windows = json::array();
  for (const ZoetraEvidenceHarness::ApplicationWindow& window : ZoetraEvidenceHarness::applicationWindows()) {
    windows.push_back((window.className + QStringLiteral(" visible=") +
                       (window.visible ? QStringLiteral("true") : QStringLiteral("false")))
                          .toStdString());
  }
  finish(context, {{"scenario", "launch"}, {"error", "no window"}, {"windows", windows}});
}

QCoro::Task<> measureOpen(Context context) {
  context = context.completed();
  co_await context.sleep(openSettle);
  QPointer<DocumentWindowModel> model(firstReplaceable(*context.registry));
  if (!model) co_return finish(context, {{"error", "no empty window"}});

  auto opening = std::make_shared<Opening>();
  opening->t0 = context.mediaTime(*model);
  const QUrl clip = ZoetraEvidenceHarness::fileURL(variable(context, "ZOETRA_MEASURE_CLIP"));
  context.onFirstFrame(*model, [context, opening, clip](double presented) {
    if (opening->done) return;
    opening->done = true;
    const double ready = opening->readyAt.value_or(presented);
    finish(context, {{"scenario", "open"},
                     {"open_to_first_frame_ms", (presented - opening->t0) * 1000},
                     {"clip", clip.fileName().toStdString()},
                     {"open_to_ready_ms", (ready - opening->t0) * 1000}});
  });
  model->open(clip);
  pollReady(context, model, opening);

  co_await context.sleep(openGuard);
  if (opening->done) co_return;
  opening->done = true;
  finish(context, {{"scenario", "open"}, {"error", "timed out"}});
}

QCoro::Task<> measureFootprint(Context context) {
  context = context.completed();
  co_await context.sleep(footprintSettle);
  QPointer<DocumentWindowModel> model(firstReplaceable(*context.registry));
  if (!model) co_return context.quit();

  model->open(ZoetraEvidenceHarness::fileURL(variable(context, "ZOETRA_MEASURE_CLIP")));
  for (int poll = 0; poll < documentPolls && model && !isReady(model); ++poll) {
    co_await context.sleep(documentPoll);
  }
  if (!model) co_return context.quit();
  model->setRange(0, footprintRangeEnd);
  model->setOutput({{"fps_num", 15}, {"fps_den", 1}});
  co_await context.sleep(exportSettle);
  if (!model) co_return context.quit();

  const Footprint before = context.footprint();
  auto sampling = std::make_shared<Sampling>();
  sampling->start = context.clock();
  sampling->timer = new QTimer();
  QObject::connect(sampling->timer, &QTimer::timeout,
                   [context, raw = sampling.get()] { raw->sample(context); });
  sampling->timer->start(sampleInterval);

  const QString target =
      QDir(context.temporaryFolder)
          .filePath(QStringLiteral("zoetra-footprint-%1.gif").arg(QCoreApplication::applicationPid()));
  const double exportStart = context.clock();
  const double canvasWidth =
      model->snapshot() ? double(model->snapshot()->canvas.width) : canvasWidthWithoutSnapshot;
  const double scale = std::min(footprintWidth / canvasWidth, 1.0);

  auto exported = std::make_shared<QPromise<DocumentWindowModel::ExportOutcome>>();
  exported->start();
  QFuture<DocumentWindowModel::ExportOutcome> future = exported->future();
  const bool started = model->exportTo(
      QUrl::fromLocalFile(target), ExportOptions{ExportFormat::gif, scale, std::nullopt}, std::nullopt, false,
      QStringLiteral("create"), 1, [exported](const DocumentWindowModel::ExportOutcome& outcome) {
        exported->addResult(outcome);
        exported->finish();
      });
  std::optional<DocumentWindowModel::ExportOutcome> outcome;
  // Without a started export no completion comes: the run ends here instead of sampling for ever.
  QString failure;
  if (started) {
    outcome = co_await future;
  } else {
    failure = model && model->exportState().kind == DocumentExportState::Kind::failed
                  ? QStringLiteral("export failed")
                  : QStringLiteral("export did not start");
  }
  sampling->stop();
  const Footprint after = context.footprint();
  json result = {{"scenario", "footprint"},
                 {"metal_peak_mb", double(sampling->metalPeak) / mebibyte},
                 {"non_graphics_peak_mb", double(sampling->nonGraphicsPeak) / mebibyte},
                 {"timeline", sampling->timeline},
                 {"peak_mb", double(after.peak) / mebibyte},
                 {"before_mb", double(before.current) / mebibyte},
                 {"after_mb", double(after.current) / mebibyte},
                 {"seconds", context.clock() - exportStart}};
  if (outcome) {
    if (const auto* receipt = std::get_if<ExportReceipt>(&*outcome)) {
      result["frames"] = receipt->frames;
      result["width"] = receipt->width;
      result["bytes"] = receipt->bytes;
    } else {
      failure = QStringLiteral("export failed");
    }
  }
  if (!failure.isEmpty()) result["error"] = failure.toStdString();
  QFile::remove(target);
  write(context, result);
  co_await context.sleep(ms(seconds(context.environment, "ZOETRA_MEASURE_HOLD", 0)));
  context.quit();
}

QCoro::Task<> measureIdle(Context context) {
  context = context.completed();
  for (int poll = 0; poll < documentPolls && !anyReady(*context.registry); ++poll) {
    co_await context.sleep(documentPoll);
  }
  co_await context.sleep(idleSettle);
  const double length = seconds(context.environment, "ZOETRA_MEASURE_SECONDS", defaultIdleSeconds);
  const double cpuBefore = context.cpuSeconds();
  const double start = context.clock();
  co_await context.sleep(ms(length));
  const double cpuAfter = context.cpuSeconds();
  const double elapsed = context.clock() - start;

  QPointer<QWindow> window;
  if (const std::vector<DocumentWindowModel*> models = context.registry->all(); !models.empty())
    window = models.front()->window();
  if (window) window->hide();
  co_await context.sleep(hiddenSettle);
  const double rate = context.hiddenRate(window.data());
  // A zero-length stretch has no rate to speak of.
  const double percent = elapsed > 0 ? (cpuAfter - cpuBefore) / elapsed * 100 : 0;
  finish(context, {{"scenario", "idle"},
                   {"cpu_percent", percent},
                   {"seconds", elapsed},
                   {"effect_rate_when_hidden_hz", rate}});
}

}  // namespace zoetra::ZoetraMeasure
