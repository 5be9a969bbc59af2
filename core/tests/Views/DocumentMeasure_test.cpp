// The scrub and timeline-playback measurements on a fixture movie's document whose preview
// controller draws into a shown canvas view, with real waits and a recording quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "Base/PreciseSleep.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Document/DocumentSliceKit.h"
#include "Playback/PreviewController.h"
#include "Support/FixtureMovies.h"
#include "Views/Canvas/PreviewCanvasView.h"

namespace zoetra {
namespace {

using json = nlohmann::json;

// Runs the event loop until `done`; false when a guard that only catches a hang ran out first. A run
// waits its own seconds besides the estimate's, and on two busy cores a whole test took 50 s.
template <class Predicate>
bool waitGuarded(Predicate done) {
  const QDeadlineTimer guard(180'000);
  while (!done() && !guard.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// A wait of the run on a clock that stands still while the document's estimate builds. The estimate
// runs on threads below everything else, and on a busy machine it may take longer than the run
// waits for it, which the run reports (estimate_settled) as a fact of that machine, not a fault.
// Parameters, not captures: the coroutine's frame keeps them.
QCoro::Task<> sleepBesideTheEstimate(std::chrono::milliseconds wait, const DocumentWindowSlices* model) {
  co_await sleepPrecisely(wait);
  const QDeadlineTimer guard(60'000);
  while (model->exportJobs().estimate().kind == DocumentEstimateState::Kind::computing && !guard.hasExpired())
    co_await sleepPrecisely(std::chrono::milliseconds(10));
}

struct DrawnDocument {
  testing::DocumentKit kit;
  std::unique_ptr<DocumentWindowSlices> model;
  PreviewCanvasView view;
  QTemporaryDir folder;
  int quits = 0;

  DrawnDocument() {
    DocumentServices services = kit.services();
    services.preview = std::make_unique<PreviewController>();
    model = testing::makeWindow(std::move(services));
    controller().attach(&view);
    view.resize(320, 180);
    view.show();
    const auto movie = testing::fixtureMovie({.width = 160, .height = 90, .fps = 30, .frames = 90});
    testing::openFile(*model, QUrl::fromLocalFile(QString::fromStdString(movie.string())));
    EXPECT_TRUE(waitGuarded([this] { return model->phase().kind == DocumentPhase::Kind::ready; }));
    testing::setOutput(*model, {{"fps_num", 15}, {"fps_den", 1}});
  }
  ~DrawnDocument() { controller().attach(nullptr); }
  PreviewController& controller() { return static_cast<PreviewController&>(model->preview()); }

  json measure(const char* scenario, Environment environment = {}) {
    ZoetraMeasure::Context context;
    context.environment = std::move(environment);
    context.quit = [this] { ++quits; };
    context.sleep = [this](std::chrono::milliseconds wait) {
      return sleepBesideTheEstimate(wait, model.get());
    };
    const QString output = folder.filePath("result.json");
    bool done = false;
    auto run = [](QCoro::Task<> task, bool* finished) -> QCoro::Task<> {
      co_await std::move(task);
      *finished = true;
    };
    QCoro::Task<> running = run(ZoetraEvidenceHarness::measure(scenario, testing::madeModel(*model),
                                                               QUrl::fromLocalFile(output), context),
                                &done);
    EXPECT_TRUE(waitGuarded([&done] { return done; }));
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return json::parse(file.readAll().toStdString(), nullptr, false);
  }
};

// The blocks listed agree with the count and the longest: each after the watchdog's start, over
// 8 ms and no longer than the longest.
void expectBlocksListed(const json& result) {
  ASSERT_TRUE(result["main_blocks"].is_array());
  EXPECT_EQ(std::int64_t(result["main_blocks"].size()), result["main_blocks_over_8ms"].get<std::int64_t>());
  EXPECT_GT(result["watchdog_started_ns"].get<std::int64_t>(), 0);
  for (const json& block : result["main_blocks"]) {
    EXPECT_GE(block[0].get<double>(), 0);
    EXPECT_GT(block[1].get<double>(), 8);
    EXPECT_LE(block[1].get<double>(), result["max_main_block_ms"].get<double>());
  }
}

TEST(DocumentMeasure, TimelinePlaybackPlaysTheRequestedLengthOfTheRange) {
  DrawnDocument document;
  const json result = document.measure("timeline-playback", {{"ZOETRA_MEASURE_SECONDS", "2.5"}});
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(document.quits, 1);
  EXPECT_EQ(result.size(), 16u) << result.dump();
  EXPECT_EQ(result["scenario"], "timeline-playback");
  EXPECT_EQ(result["seconds"], 2.5);
  EXPECT_EQ(result["fps"], 15.0);
  EXPECT_EQ(result["expected_frames"], 37);
  EXPECT_EQ(result["canvas"], "160x90");
  EXPECT_EQ(result["tracks"], 1);
  EXPECT_GT(result["frames_drawn"].get<std::int64_t>(), 0);
  EXPECT_EQ(result["dropped_frames"].get<std::int64_t>(),
            result["late_frames"].get<std::int64_t>() + result["skipped_frames"].get<std::int64_t>());
  EXPECT_TRUE(result["max_main_block_ms"].is_number_float());
  EXPECT_TRUE(result["main_blocks_over_8ms"].is_number_integer());
  expectBlocksListed(result);
  EXPECT_EQ(document.model->transport().rangeEnd(), 1'764'000'000);
  EXPECT_FALSE(document.model->transport().isPlaying());
  EXPECT_FALSE(document.controller().isPlaying());
}

TEST(DocumentMeasure, ScrubTimesTheSeeksInTheGIFLook) {
  DrawnDocument document;
  // The document's own estimate, started by its last edit, brings the GIF colours; the run waits
  // for it.
  EXPECT_EQ(document.model->exportJobs().estimate(), DocumentEstimateState::computing());
  document.model->exportOperations().setGIFPreview(true);
  const json result = document.measure("scrub");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(document.quits, 1);
  EXPECT_EQ(result.size(), 17u) << result.dump();
  EXPECT_EQ(result["scenario"], "scrub");
  EXPECT_EQ(result["gif_preview"], true);
  EXPECT_EQ(result["estimate_settled"], true);
  const std::int64_t samples = result["samples"];
  EXPECT_GE(samples, 1);
  EXPECT_LE(samples, 40);
  EXPECT_LE(result["p50_ms"].get<double>(), result["p95_ms"].get<double>());
  EXPECT_LE(result["p95_ms"].get<double>(), result["max_ms"].get<double>());
  EXPECT_TRUE(result["model_publishes"].is_number_integer());
  expectBlocksListed(result);
  EXPECT_LT(document.model->transport().playhead(), 2 * PreviewController::flicksPerSecond)
      << "never into the last second";
}

}  // namespace
}  // namespace zoetra
