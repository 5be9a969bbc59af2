// The measurement runs in-process on real document models: a stepped sleep, fake exporters, an
// injected first frame and a recording quit, reading the result file each run writes.
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "App/Document/WindowRegistry.h"
#include "Diagnostics/ZoetraEvidenceHarness.h"
#include "Diagnostics/ZoetraMeasure.h"
#include "DocumentTestKit.h"
#include "EditTestKit.h"
#include "Support/FixtureMovies.h"

namespace zoetra {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
namespace Measure = ZoetraMeasure;

// A run's context on a clock that each wait moves forward by the whole wait, while the real wait is
// at most a few milliseconds: long enough for a file to load in the background, short enough for
// hundreds of polls.
struct SteppedRun {
  QTemporaryDir folder;
  std::shared_ptr<double> clock = std::make_shared<double>(1000);
  std::shared_ptr<int> quits = std::make_shared<int>(0);
  // The waits not yet over; shared, since a wait may end after the run is gone.
  std::shared_ptr<int> waiting = std::make_shared<int>(0);
  // Runs before each wait with its length; may change the document mid-run.
  std::function<void(milliseconds)> beforeWait;
  Measure::Context context;

  SteppedRun() {
    context.environment = {{"ZOETRA_MEASURE_OUTPUT", output()}};
    context.clock = [clock = clock] { return *clock; };
    // The context holds this function for the run, and the fixture outlives it.
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-capturing-lambda-coroutines)
    context.sleep = [this, waiting = waiting](milliseconds wait) -> QCoro::Task<> {
      if (beforeWait) beforeWait(wait);
      *clock += double(wait.count()) / 1000;
      ++*waiting;
      co_await QCoro::sleepFor(std::min(wait, milliseconds(5)));
      --*waiting;
    };
    context.quit = [quits = quits] { ++*quits; };
    context.temporaryFolder = folder.path();
  }
  QString output() const { return folder.filePath("result.json"); }
  json result() const {
    QFile file(output());
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return json::parse(file.readAll().toStdString(), nullptr, false);
  }
};

// Runs the event loop until `done` holds; false when it never did (a guard against hanging, not a
// limit the behaviour is held to).
template <class Predicate>
bool waitFor(Predicate done, int guardMs = 60'000) {
  QDeadlineTimer guard(guardMs);
  while (!done()) {
    if (guard.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QString movie() {
  return QString::fromStdString(
      testing::fixtureMovie({.width = 64, .height = 48, .fps = 10, .frames = 20}).string());
}

// A fake GIF export that waits until the run has sampled at least once (or gives up after 10 s),
// then reports what it was asked.
struct FakeGIF {
  std::atomic<int> footprints{0};
  std::atomic<bool> blocked{false};
  std::atomic<bool> release{false};
  std::atomic<double> scale{0};

  DocumentExporters exporters() {
    DocumentExporters e;
    e.gif = [this](const ExportParameters& parameters) {
      if (blocked) {
        while (!release) std::this_thread::sleep_for(milliseconds(2));
      } else {
        scale = parameters.scale;
        for (int i = 0; i < 5000 && footprints < 2; ++i) std::this_thread::sleep_for(milliseconds(2));
      }
      ExportReceipt receipt;
      receipt.output = parameters.path;
      receipt.width = 48;
      receipt.height = 36;
      receipt.frames = 7;
      receipt.bytes = 4321;
      return receipt;
    };
    e.estimate = [](const QByteArray&, const FrameRenderer::Sources&, double, std::stop_token) {
      return DocumentExporters::Estimate{};
    };
    return e;
  }
};

// A replaceable document in the process's registry, which the runs and the export probe scan.
struct EmptyDocument {
  testing::DocumentKit kit;
  FakeGIF fake;
  std::unique_ptr<DocumentWindowModel> model;

  EmptyDocument() {
    DocumentServices services = kit.services();
    services.registry = &WindowRegistry::shared();
    services.exporters = fake.exporters();
    model = testing::makeModel(std::move(services));
  }
};

TEST(MeasureFootprint, SamplesTheExportAndWritesItsReceipt) {
  EmptyDocument document;
  SteppedRun run;
  run.context.environment.insert({"ZOETRA_MEASURE_CLIP", movie()});
  // More graphics than resident memory: the sample adds nothing to the non-graphics peak.
  run.context.footprint = [&document] {
    ++document.fake.footprints;
    return Measure::Footprint{4 << 20, 9 << 20, 6 << 20};
  };
  run.context.device = RenderDevice::Shared::settle(
      []() -> std::shared_ptr<RenderDevice> { throw RenderDevice::Failure::noDevice(); });
  testing::run(Measure::measureFootprint(run.context));

  const json result = run.result();
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(*run.quits, 1);
  EXPECT_EQ(result["scenario"], "footprint");
  EXPECT_EQ(result["frames"], 7);
  EXPECT_EQ(result["width"], 48);
  EXPECT_EQ(result["bytes"], 4321u);
  EXPECT_FALSE(result.contains("error"));
  EXPECT_EQ(document.fake.scale, 1.0) << "a 64-pixel canvas is exported whole";
  EXPECT_EQ(result["non_graphics_peak_mb"], 0.0);
  EXPECT_EQ(result["metal_peak_mb"], 0.0) << "no device";
  EXPECT_EQ(result["before_mb"], 4.0);
  EXPECT_EQ(result["peak_mb"], 9.0);
  ASSERT_FALSE(result["timeline"].empty());
  for (const json& sample : result["timeline"]) {
    EXPECT_EQ(sample.size(), 4u) << sample.dump();
    EXPECT_EQ(sample["metal_mb"], 0.0);
    EXPECT_EQ(sample["graphics_mb"], 6.0);
  }
  // The document took the clip and the run's range and frame rate.
  EXPECT_EQ(document.model->snapshot()->output.fpsNum, 15);
  EXPECT_FALSE(QFile::exists(
      QDir(run.folder.path())
          .filePath(QStringLiteral("zoetra-footprint-%1.gif").arg(QCoreApplication::applicationPid()))));
}

TEST(MeasureFootprint, ADocumentWithoutSnapshotExportsAtAQuarter) {
  EmptyDocument document;
  SteppedRun run;
  run.context.environment.insert({"ZOETRA_MEASURE_CLIP", movie()});
  run.context.footprint = [&document] {
    ++document.fake.footprints;
    return Measure::Footprint{};
  };
  run.beforeWait = [&document](milliseconds wait) {
    if (wait == milliseconds(3000)) document.model->setSnapshot(std::nullopt);
  };
  testing::run(Measure::measureFootprint(run.context));
  EXPECT_EQ(document.fake.scale, 0.25);
  EXPECT_EQ(run.result()["frames"], 7);
}

// Another export already running: neither the run nor the export probe may wait for a completion
// that never comes.
TEST(MeasureFootprint, AnExportThatDoesNotStartEndsTheRunAndTheProbe) {
  EmptyDocument document;
  document.fake.blocked = true;
  SteppedRun run;
  run.context.environment.insert({"ZOETRA_MEASURE_CLIP", movie()});
  run.beforeWait = [&document, &run](milliseconds wait) {
    if (wait != milliseconds(3000)) return;
    EXPECT_TRUE(document.model->exports().exportTo(
        {.destination = QUrl::fromLocalFile(run.folder.filePath("first.gif")),
         .trigger = QStringLiteral("sheet")}));
  };
  testing::run(Measure::measureFootprint(run.context));
  const json result = run.result();
  EXPECT_EQ(result["error"], "export did not start");
  for (const char* key : {"frames", "width", "bytes"}) EXPECT_FALSE(result.contains(key)) << key;
  EXPECT_EQ(*run.quits, 1);

  qputenv("ZOETRA_EXPORT_QUIT", "0");
  const QString probe = run.folder.filePath("probe.gif");
  ZoetraEvidenceHarness::runExportProbe(QUrl::fromLocalFile(probe));
  const bool written = waitFor([&] { return QFile::exists(probe + ".json"); });
  qunsetenv("ZOETRA_EXPORT_QUIT");
  ASSERT_TRUE(written);
  QFile file(probe + ".json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const json failure = json::parse(file.readAll().toStdString());
  EXPECT_EQ(failure["ok"], false);
  EXPECT_EQ(failure["error"], "the export did not start");

  document.fake.release = true;
  EXPECT_TRUE(waitFor([&] { return !document.model->exports().isExporting(); }));
}

TEST(MeasureOpen, WritesOnceForTheFirstFrameOrTheGuard) {
  struct Case {
    const char* name;
    bool clipExists;
    bool firstFrame;  // the canvas presents, on the turn after the open
  };
  const Case cases[] = {{"first frame before ready", true, true}, {"unopenable clip", false, false}};
  for (const Case& c : cases) {
    EmptyDocument document;
    SteppedRun run;
    const QString clip = c.clipExists ? movie() : run.folder.filePath("missing.mov");
    run.context.environment.insert({"ZOETRA_MEASURE_CLIP", clip});
    run.context.mediaTime = [clock = run.clock](DocumentWindowModel&) { return *clock; };
    run.context.onFirstFrame = [&c, clock = run.clock](DocumentWindowModel&,
                                                       std::function<void(double)> told) {
      if (c.firstFrame) {
        QTimer::singleShot(0, [told, clock] { told(*clock + 0.25); });
      }
      return true;
    };
    testing::run(Measure::measureOpen(run.context));
    // The guard's wait and the readiness poll outlive the result; each ends on its next turn.
    waitFor([&] { return *run.quits > 0 && *run.waiting == 0; });
    const json result = run.result();
    ASSERT_TRUE(result.is_object()) << c.name;
    EXPECT_EQ(*run.quits, 1) << c.name;
    EXPECT_EQ(result["scenario"], "open") << c.name;
    if (c.firstFrame) {
      EXPECT_EQ(result["clip"], QFileInfo(clip).fileName().toStdString());
      EXPECT_GT(result["open_to_first_frame_ms"].get<double>(), 0) << c.name;
      EXPECT_EQ(result["open_to_ready_ms"], result["open_to_first_frame_ms"]) << c.name;
      EXPECT_FALSE(result.contains("error"));
    } else {
      EXPECT_EQ(result, (json{{"scenario", "open"}, {"error", "timed out"}}));
    }
  }
}

TEST(MeasureOpen, WithoutAReplaceableDocumentWritesOnlyTheError) {
  testing::ReadyDocument ready;
  SteppedRun run;
  run.context.registry = &ready.kit.registry;
  run.context.environment.insert({"ZOETRA_MEASURE_CLIP", movie()});
  testing::run(Measure::measureOpen(run.context));
  EXPECT_EQ(run.result(), (json{{"error", "no empty window"}}));
  EXPECT_EQ(*run.quits, 1);
}

// The document measurements' edges, on the stepped clock.
json measureDocument(SteppedRun& run, const char* scenario, DocumentWindowModel& model) {
  testing::run(
      ZoetraEvidenceHarness::measure(scenario, model, QUrl::fromLocalFile(run.output()), run.context));
  return run.result();
}

TEST(DocumentMeasureEdges, ADocumentWithoutSnapshotStillRuns) {
  for (const char* scenario : {"scrub", "timeline-playback"}) {
    EmptyDocument document;
    SteppedRun run;
    const json result = measureDocument(run, scenario, *document.model);
    ASSERT_TRUE(result.is_object()) << scenario;
    EXPECT_EQ(*run.quits, 1);
    EXPECT_EQ(result["tracks"], 0);
    EXPECT_EQ(result["canvas"], "0x0");
    EXPECT_TRUE(result["fps"].is_number_integer()) << result.dump();
    EXPECT_EQ(result["fps"], 0);
    EXPECT_EQ(result["estimate_settled"], true);
    EXPECT_TRUE(result["main_blocks"].is_array()) << result.dump();
    if (std::string(scenario) == "scrub") {
      EXPECT_EQ(result.size(), 17u);
      EXPECT_EQ(result["samples"], 0);
      for (const char* key : {"p50_ms", "p95_ms", "max_ms", "seek_p50_ms", "ready_p50_ms"})
        EXPECT_EQ(result[key], -1.0);
      EXPECT_EQ(result["gif_preview"], false);
    } else {
      EXPECT_EQ(result.size(), 16u);
      EXPECT_EQ(result["expected_frames"], 0);
      EXPECT_EQ(result["seconds"], 30.0);
    }
  }
}

TEST(DocumentMeasureEdges, AProjectUnderASecondIsOnlySoughtAtItsStart) {
  testing::ReadyDocument ready(0.5);
  ready.model->transport().seek(Flicks::from(0.25));
  SteppedRun run;
  const json result = measureDocument(run, "scrub", *ready.model);
  EXPECT_EQ(result["scenario"], "scrub");
  EXPECT_EQ(ready.model->transport().playhead(), 0);
  EXPECT_NE(std::find(ready.kit.preview->calls.begin(), ready.kit.preview->calls.end(), "show 0"),
            ready.kit.preview->calls.end());
  for (const std::string& call : ready.kit.preview->calls) {
    if (call.rfind("show ", 0) == 0 && call != "show " + std::to_string(Flicks::from(0.25))) {
      EXPECT_EQ(call, "show 0");
    }
  }
}

TEST(DocumentMeasureEdges, AnEstimateThatNeverSettlesIsReportedAndTheRunGoesOn) {
  // Without loaded media no estimate is ever built that would end the computing state.
  testing::ReadyDocument ready(3);
  ready.model->exports().setEstimate(DocumentEstimateState::computing());
  SteppedRun run;
  int polls = 0;
  run.beforeWait = [&polls](milliseconds wait) { polls += wait == milliseconds(50); };
  run.context.environment.insert({"ZOETRA_MEASURE_SECONDS", "2.5"});
  const json result = measureDocument(run, "timeline-playback", *ready.model);
  EXPECT_EQ(result["estimate_settled"], false);
  EXPECT_EQ(polls, 400);
  EXPECT_EQ(result["seconds"], 2.5);
  EXPECT_EQ(ready.model->transport().rangeEnd(), 1'764'000'000);
  EXPECT_EQ(*run.quits, 1);
}

TEST(MeasureRuns, OnlyKnownScenariosWithWhatTheyNeedStart) {
  struct Case {
    Environment environment;
    bool writes;
  };
  QTemporaryDir folder;
  const QString output = folder.filePath("out.json");
  const Case cases[] = {
      {{{"ZOETRA_MEASURE", "open"}, {"ZOETRA_MEASURE_OUTPUT", output}}, false},
      {{{"ZOETRA_MEASURE", "footprint"}, {"ZOETRA_MEASURE_OUTPUT", output}}, false},
      {{{"ZOETRA_MEASURE", "Launch"}, {"ZOETRA_MEASURE_OUTPUT", output}}, false},
      {{{"ZOETRA_MEASURE", "scrub"}, {"ZOETRA_MEASURE_OUTPUT", output}}, false},
      {{{"ZOETRA_MEASURE", "launch"}, {"ZOETRA_MEASURE_OUTPUT", output}}, true},
  };
  for (const Case& c : cases) {
    QFile::remove(output);
    int quits = 0;
    Measure::Context context;
    context.environment = c.environment;
    context.quit = [&quits] { ++quits; };
    context.sleep = [](milliseconds) -> QCoro::Task<> { co_await QCoro::sleepFor(milliseconds(0)); };
    double now = 0;
    context.clock = [&now] { return now += 1; };  // the launch's 15 s pass in a few polls
    WindowRegistry none;
    context.registry = &none;
    Measure::startIfRequested(context);
    if (c.writes) {
      EXPECT_TRUE(waitFor([&] { return quits > 0; }));
    }
    // The others start nothing that could write.
    QCoreApplication::processEvents();
    EXPECT_EQ(QFile::exists(output), c.writes) << c.environment.at("ZOETRA_MEASURE").toStdString();
  }
}

}  // namespace
}  // namespace zoetra
