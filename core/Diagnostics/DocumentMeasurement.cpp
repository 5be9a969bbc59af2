// The document measurement runs: scrubbing with forty random seeks, and timeline playback, each on a
// ready document under the main-thread watchdog, written as one result before quitting.
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "App/Model/Exports/ExportJobs.h"
#include "App/Model/Transport/TransportSlice.h"
#include "App/Model/Window/DocumentWindowModel.h"
#include "Diagnostics/MainThreadWatchdog.h"
#include "Diagnostics/PublishCounter.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "Playback/PreviewController.h"

namespace zoetra::ZoetraEvidenceHarness {

namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// The wait for the export estimate is at most 400 sleeps of 50 ms, so about 20 seconds.
constexpr int estimatePolls = 400;
constexpr milliseconds estimatePoll{50};
constexpr milliseconds settle{2000};
// Forty seeks 150 ms apart make a run of about six seconds, and uncountedStart takes the first of
// them out of the counted blocks.
constexpr int scrubSeeks = 40;
constexpr milliseconds seekInterval{150};
constexpr milliseconds scrubTail{300};
constexpr std::int64_t scrubMargin = 705'600'000;  // the last second is never sought
constexpr double defaultPlaybackSeconds = 30;
constexpr milliseconds playbackSettle{500};
// The first second of a run is not counted among the long blocks: opening the decoders and the first
// seeks of the players happen there.
constexpr milliseconds uncountedStart{1000};

// Null when the document's preview is some other implementation; callers then fall back to a
// default PlaybackStats.
PreviewController* controller(DocumentWindowModel& model) {
  return dynamic_cast<PreviewController*>(&model.preview());
}

// The figures every result starts with, from the document's snapshot.
json preparedResult(const QString& scenario, const DocumentWindowModel& model) {
  // The 0 for fps is an integer on purpose of type: playback() takes only a floating-point fps as
  // a known rate, so without a snapshot it expects 0 frames.
  json result = {{"scenario", scenario.toStdString()}, {"tracks", 0}, {"canvas", "0x0"}, {"fps", 0}};
  if (const std::optional<ProjectSnapshot>& snapshot = model.snapshot()) {
    result["tracks"] = snapshot->tracks.size();
    result["canvas"] = std::to_string(snapshot->canvas.width) + "x" + std::to_string(snapshot->canvas.height);
    // The division is done in double, so 30000/1001 gives about 29.97, and the lower bound of 1
    // keeps a zero denominator from dividing.
    result["fps"] =
        double(snapshot->output.fpsNum) / double(std::max<std::int64_t>(snapshot->output.fpsDen, 1));
  }
  return result;
}

// Each counted block as [its start in ms since the watchdog started, its length in ms]; the start in
// the steady clock's nanoseconds lets a profile of the same run find them.
void addWatchdog(json& result, std::pair<double, std::int64_t> figures, const MainThreadWatchdog& watchdog) {
  using Ms = std::chrono::duration<double, std::milli>;
  result["max_main_block_ms"] = figures.first;
  result["main_blocks_over_8ms"] = figures.second;
  result["watchdog_started_ns"] = std::chrono::nanoseconds(watchdog.startedAt().time_since_epoch()).count();
  json blocks = json::array();
  for (const MainThreadWatchdog::Block& block : watchdog.blocks())
    blocks.push_back({Ms(block.begin - watchdog.startedAt()).count(), Ms(block.end - block.begin).count()});
  result["main_blocks"] = std::move(blocks);
}

// `result` and `watchdog` point into the frame of measure(), which must stay suspended on this
// task until it ends. The model is guarded instead, because the document can close during any
// sleep.
QCoro::Task<> scrub(ZoetraMeasure::Context context, QPointer<DocumentWindowModel> model, json* result,
                    MainThreadWatchdog* watchdog) {
  auto publishes = std::make_unique<PublishCounter>(*model);
  watchdog->start(uncountedStart);
  for (int seek = 0; seek < scrubSeeks && model; ++seek) {
    const std::int64_t duration = model->snapshot() ? model->snapshot()->duration() : 0;
    // The bound keeps targets out of the last second: ten seconds are 7'056'000'000 flicks, so the
    // target is drawn below 6'350'400'000. A document of a second or less, or one without a
    // snapshot, leaves the bound at 1 rather than zero or negative.
    model->transport().seek(context.randomBelow(std::max<std::int64_t>(duration - scrubMargin, 1)));
    co_await context.sleep(seekInterval);
  }
  // Gives the last seek time to finish while the watchdog and the publish counter are still
  // running.
  co_await context.sleep(scrubTail);
  // Stopped before the figures are gathered, so that copying and sorting them cannot show up as a
  // main-thread block.
  const std::pair<double, std::int64_t> blocks = watchdog->stop();
  (*result)["model_publishes"] = publishes->count();
  publishes.reset();

  PreviewController* preview = model ? controller(*model) : nullptr;
  (*result)["gif_preview"] = preview && preview->gifSession() != nullptr;
  const PlaybackStats stats = preview ? preview->stats() : PlaybackStats{};
  // Sorted in a copy because pct() needs ascending values; the last one is then also the maximum.
  // With no samples the latency figures are all -1.
  std::vector<double> latencies = stats.scrubLatenciesMs;
  std::sort(latencies.begin(), latencies.end());
  (*result)["seek_p50_ms"] = median(stats.scrubSeekMs);
  (*result)["ready_p50_ms"] = median(stats.scrubReadyMs);
  (*result)["samples"] = latencies.size();
  (*result)["p50_ms"] = pct(latencies, 0.5);
  (*result)["p95_ms"] = pct(latencies, 0.95);
  (*result)["max_ms"] = latencies.empty() ? -1.0 : latencies.back();
  addWatchdog(*result, blocks, *watchdog);
}

// Runs at once up to its first sleep, so the model measure() has just tested is still there for
// the range and the seek. After each sleep it has to be tested again.
QCoro::Task<> playback(ZoetraMeasure::Context context, QPointer<DocumentWindowModel> model, json* result,
                       MainThreadWatchdog* watchdog) {
  const double seconds =
      ZoetraMeasure::seconds(context.environment, "ZOETRA_MEASURE_SECONDS", defaultPlaybackSeconds);
  // Within a day the flicks always fit.
  const std::int64_t length = flicks(seconds).value_or(0);
  const std::int64_t duration = model->snapshot() ? model->snapshot()->duration() : 0;
  // The range ends at the shorter of the two: a 10-second document under the default 30 seconds
  // gets a range of 10 seconds.
  model->transport().setRange(0, std::min(duration, length));
  model->transport().seek(0);
  co_await context.sleep(playbackSettle);
  // Started before play(), so the cost of starting playback falls into the uncounted first second.
  watchdog->start(uncountedStart);
  if (model) model->transport().play();
  co_await context.sleep(milliseconds(std::llround(seconds * 1000)));
  if (model) {
    model->setIsPlaying(false);
    model->preview().pause();
  }
  PreviewController* preview = model ? controller(*model) : nullptr;
  const PlaybackStats stats = preview ? preview->stats() : PlaybackStats{};
  const std::pair<double, std::int64_t> blocks = watchdog->stop();

  // The reference stays valid while the keys below are added, since a json object keeps its
  // entries in a std::map by default. The product is cut to a whole frame: 29.97 fps over 30
  // seconds gives 899.
  const json& fps = (*result)["fps"];
  (*result)["seconds"] = seconds;
  (*result)["expected_frames"] = fps.is_number_float() ? std::int64_t(fps.get<double>() * seconds) : 0;
  (*result)["frames_drawn"] = stats.framesDrawn;
  (*result)["skipped_frames"] = stats.skippedFrames;
  (*result)["late_frames"] = stats.lateFrames;
  (*result)["dropped_frames"] = stats.droppedFrames();
  (*result)["drift_seeks"] = stats.driftSeeks;
  addWatchdog(*result, blocks, *watchdog);
}

}  // namespace

// Takes its own copy to sort. An even count gives the upper of the two middle values, so 10, 20,
// 30, 40 gives 30; an empty list gives -1.
double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Needs ascending input and rounds the index down: of 40 samples, p 0.95 gives 0.95 × 39 = 37.05,
// so index 37. The clamps keep the index inside the list for p outside 0 to 1.
double pct(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return -1;
  const double at = std::trunc(p * double(sorted.size() - 1));
  return sorted[std::min(sorted.size() - 1, std::size_t(std::max(at, 0.0)))];
}

// The model is only made a guarded pointer, before the first suspension.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
QCoro::Task<> measure(QString scenario, DocumentWindowModel& document, QUrl output,
                      ZoetraMeasure::Context context) {
  context = context.completed();
  QPointer<DocumentWindowModel> model(&document);
  MainThreadWatchdog watchdog;
  if (QWindow* window = model->window()) {
    window->raise();
    window->requestActivate();
  }
  json result = preparedResult(scenario, *model);

  for (int poll = 0; poll < estimatePolls && model &&
                     model->exportJobs().estimate().kind == DocumentEstimateState::Kind::computing;
       ++poll) {
    co_await context.sleep(estimatePoll);
  }
  // False only when the polls ran out with the estimate still computing; a closed document counts
  // as settled.
  result["estimate_settled"] =
      !model || model->exportJobs().estimate().kind != DocumentEstimateState::Kind::computing;
  co_await context.sleep(settle);
  if (model) {
    // Drops what opening and settling added to the statistics, so the figures cover the scenario
    // alone.
    if (PreviewController* preview = controller(*model)) preview->resetStats();
  }

  // With an unknown scenario, or a document closed by now, neither branch runs and the result
  // holds only the prepared figures and estimate_settled.
  if (model && scenario == QLatin1String("scrub")) {
    QCoro::Task<> scrubbing = scrub(context, model, &result, &watchdog);
    co_await std::move(scrubbing);
  } else if (model && scenario == QLatin1String("timeline-playback")) {
    QCoro::Task<> playing = playback(context, model, &result, &watchdog);
    co_await std::move(playing);
  }
  // Written before quit() is asked for, so the result is on disk when the run ends.
  ZoetraMeasure::writeTo(output.toLocalFile(), result);
  context.quit();
}

}  // namespace zoetra::ZoetraEvidenceHarness
