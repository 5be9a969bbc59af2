// The footprint measurement run: a document exported while its memory is sampled, the peaks and the
// sample timeline written as one result.
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Exports/ExportOperations.h"
#include "App/Model/Transport/TransportSlice.h"
#include "Diagnostics/MeasureRunSupport.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Export/ExportOptions.h"
#include "Export/ExportReceipt.h"

namespace zoetra::ZoetraMeasure {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// Opens the clip named in the environment in a replaceable window, waits for it, limits it to a
// fixed range at 15 frames per second and exports it as a GIF. A repeating timer fills a shared
// Sampling while the coroutine is suspended on the export's completion, so the samples depend on
// the event loop running. The timer is stopped first, then the last reading is taken and the
// result written. The window may close during a wait, so the guarded model pointer is tested again
// after the waits that come before the export.
constexpr double mebibyte = 1'048'576;
constexpr milliseconds footprintSettle{1000};
constexpr std::int64_t footprintRangeEnd = 21'168'000'000;  // 30 s
constexpr milliseconds exportSettle{3000};
constexpr milliseconds sampleInterval{100};
constexpr double footprintWidth = 480;
constexpr double canvasWidthWithoutSnapshot = 1920;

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
    // The values are unsigned: with graphics above the total, the subtraction would wrap to a huge
    // number and stay as the peak, so such a sample counts as 0.
    const std::uint64_t nonGraphics = now.graphics > now.current ? 0 : now.current - now.graphics;
    nonGraphicsPeak = std::max(nonGraphicsPeak, nonGraphics);
    timeline.push_back({{"t", context.clock() - start},
                        {"mb", double(now.current) / mebibyte},
                        {"graphics_mb", double(now.graphics) / mebibyte},
                        {"metal_mb", double(metal) / mebibyte}});
  }
  void stop() {
    // Deleting the timer also drops its connection, so no further sample can arrive; a second call
    // deletes null and does nothing.
    delete timer;
    timer = nullptr;
  }
};

}  // namespace

QCoro::Task<> measureFootprint(Context context) {
  context = context.completed();
  co_await context.sleep(footprintSettle);
  QPointer<DocumentWindowModel> model(firstReplaceable(*context.registry));
  if (!model) co_return context.quit();

  model->open(ZoetraEvidenceHarness::fileURL(variable(context, "ZOETRA_MEASURE_CLIP")));
  // At most 400 polls of 50 ms, about 20 s. A document still not ready then is exported all the
  // same, and the outcome tells what came of it.
  for (int poll = 0; poll < documentPolls && model && !isReady(model); ++poll) {
    co_await context.sleep(documentPoll);
  }
  if (!model) co_return context.quit();
  model->transport().setRange(0, footprintRangeEnd);
  model->setOutput({{"fps_num", 15}, {"fps_den", 1}});
  co_await context.sleep(exportSettle);
  if (!model) co_return context.quit();

  const Footprint before = context.footprint();
  auto sampling = std::make_shared<Sampling>();
  sampling->start = context.clock();
  sampling->timer = new QTimer();
  // The slot only borrows the sampling, so stop() has to delete the timer before the last shared
  // pointer to it goes.
  QObject::connect(sampling->timer, &QTimer::timeout,
                   [context, raw = sampling.get()] { raw->sample(context); });
  sampling->timer->start(sampleInterval);

  const QString target =
      QDir(context.temporaryFolder)
          .filePath(QStringLiteral("zoetra-footprint-%1.gif").arg(QCoreApplication::applicationPid()));
  const double exportStart = context.clock();
  const double canvasWidth =
      model->snapshot() ? double(model->snapshot()->canvas.width) : canvasWidthWithoutSnapshot;
  // Scales down to a width of 480 and never up: a 1920 canvas gives 0.25, a 320 one gives 1.5 and
  // is held at 1.
  const double scale = std::min(footprintWidth / canvasWidth, 1.0);

  // Bridges the export's callback to co_await. The callback shares ownership of the promise, and a
  // completion that comes before the await is kept in the future.
  auto exported = std::make_shared<QPromise<DocumentExportOutcome>>();
  exported->start();
  QFuture<DocumentExportOutcome> future = exported->future();
  const bool started =
      model->exportOperations().exportTo({.destination = QUrl::fromLocalFile(target),
                                          .options = ExportOptions{ExportFormat::gif, scale, std::nullopt},
                                          .trigger = QStringLiteral("create")},
                                         [exported](const DocumentExportOutcome& outcome) {
                                           exported->addResult(outcome);
                                           exported->finish();
                                         });
  std::optional<DocumentExportOutcome> outcome;
  // Without a started export no completion comes: the run ends here instead of sampling for ever.
  QString failure;
  if (started) {
    outcome = co_await future;
  } else {
    failure = model && model->exportJobs().exportState().kind == DocumentExportState::Kind::failed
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
    // The outcome holds one of several types; anything but a receipt counts as a failed export.
    if (const auto* receipt = std::get_if<ExportReceipt>(&*outcome)) {
      result["frames"] = receipt->frames;
      result["width"] = receipt->width;
      result["bytes"] = receipt->bytes;
    } else {
      failure = QStringLiteral("export failed");
    }
  }
  // The error is added beside the measured values, so a failed run still reports its memory and
  // timeline.
  if (!failure.isEmpty()) result["error"] = failure.toStdString();
  // The GIF only served to cause the load. Removing a file that was never made fails quietly.
  QFile::remove(target);
  write(context, result);
  // Keeps the process alive after the result is written, for the seconds asked for; 0 unless set.
  co_await context.sleep(ms(seconds(context.environment, "ZOETRA_MEASURE_HOLD", 0)));
  context.quit();
}

}  // namespace zoetra::ZoetraMeasure
