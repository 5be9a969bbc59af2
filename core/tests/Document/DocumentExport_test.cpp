// Tests of a document's export operations with fake exporters and a recording sink: refusals, the
// started event's properties, outcomes and their events, progress after the end, Create, Copy GIF,
// batches, and the size estimate's scheduling and GIF preview; plus one real GIF export.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>

#include "../Support/LoweredNiceness.h"
#include "../Support/NarrowGlobalPool.h"
#include "../Support/WorkerGate.h"
#include "App/Model/Exports/DocumentExports.h"
#include "App/Model/Frames/DocumentOutputFrames.h"
#include "Base/FilePanels.h"
#include "Base/ThreadPriority.h"
#include "Base/ZoetraPaths.h"
#include "DocumentTestKit.h"
#include "Engine/EngineError.h"
#include "Export/TaskCancelled.h"

namespace zoetra {
namespace {

using testing::nextTurn;

// Redirected before anything resolves the layout: receipts and Copy GIF files stay in the test.
QTemporaryDir& dataRoot() {
  // A function-local static is built on the first call, so the initializer of `redirected` below
  // can use it whatever order the globals are built in. The folder is deleted when the process
  // ends.
  static QTemporaryDir root;
  return root;
}
// Runs during static initialization, before `main` starts a test. The bool has no use beyond
// giving the lambda a place to run.
const bool redirected = [] {
  qputenv("ZOETRA_DATA_ROOT", dataRoot().path().toLocal8Bit());
  return true;
}();

// A bound for a hang only: a real export under ThreadSanitizer on a loaded machine takes many seconds.
bool waitUntil(const std::function<bool()>& condition, int ms = 60000) {
  // Must run on the main thread: results that workers queue to it are delivered by the
  // `processEvents` call below, so a plain sleep here would wait for them in vain.
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is tested before the clock, so a result delivered by the last pass of events
    // still counts even if the bound has passed by then.
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A receipt with fixed numbers for a file that is never written. Tests that need something on disk
// make it themselves in `behave`.
ExportReceipt fakeReceipt(const QString& path) {
  ExportReceipt receipt;
  receipt.output = path;
  receipt.width = 32;
  receipt.height = 24;
  receipt.frames = 3;
  receipt.bytes = 1234;
  return receipt;
}

// Stands for the session an estimate hands to the GIF preview. `quantize` reports success and
// leaves its output untouched, since the tests compare the pointer and not the pixels.
struct FakeQuantizer : PreviewQuantizer {
  int width() const override { return 2; }
  int height() const override { return 2; }
  bool quantize(const uint8_t*, int64_t, std::span<uint8_t>) override { return true; }
};

// What the fake exporters were asked, and how they behave.
struct Fakes {
  // `kind` tells which exporter was reached: "gif", "fit" for the size search, or "other" for
  // movies and images. `target` has a value for "fit" alone.
  struct Call {
    QString kind;
    ExportFormat format = ExportFormat::gif;
    QString path;
    double scale = 0;
    std::optional<uint64_t> target;
  };
  // Held while a worker appends to `calls` or `estimated`, and by the estimate tests when they
  // read the list.
  std::mutex mutex;
  std::vector<Call> calls;
  std::vector<QByteArray> estimated;
  // Runs inside every export on the worker; may report progress, wait for a stop or throw.
  std::function<void(const DocumentExporters::Progress&, std::stop_token)> behave;
  // Runs inside an estimate, after its project has been listed in `estimated`. What it throws
  // becomes the build's failure; left unset, the build succeeds at once.
  std::function<void(std::stop_token)> estimateBehave;
  // Lets a test hold a worker at `pass()` until the main thread has checked the running state and
  // calls `open()`.
  testing::WorkerGate release;

  // The shared body of the fake exporters. The call is listed before `behave` runs, so an export
  // that throws is still counted, and a `behave` can tell which export it is in from
  // `calls.size()`: 2 during the second one.
  ExportReceipt record(Call call, const DocumentExporters::Progress& progress, std::stop_token stop) {
    {
      // The lock ends with this block. Holding it through `behave` would block a test that looks
      // at the lists while an export waits at a gate.
      std::lock_guard lock(mutex);
      calls.push_back(call);
    }
    // An exception from here leaves `record` and reaches the model as the exporter's own failure;
    // no receipt is made then.
    if (behave) behave(progress, stop);
    return fakeReceipt(call.path);
  }

  // The lambdas capture `this`, so the `Fakes` object must outlive the model that receives them
  // and must not move.
  DocumentExporters exporters() {
    DocumentExporters e;
    e.gif = [this](const ExportParameters& p) {
      return record({"gif", ExportFormat::gif, p.path, p.scale, {}}, p.progress, p.stop);
    };
    // Returns a sentence beside the receipt, which the model is expected to show as the export's
    // note. The plain GIF exporter gives none.
    e.fitGIF = [this](const ExportParameters& p, uint64_t target) {
      return DocumentExporters::Outcome{
          record({"fit", ExportFormat::gif, p.path, p.scale, target}, p.progress, p.stop),
          QStringLiteral("Fits in 64 colours.")};
    };
    // One lambda serves movies and images alike; the recorded format is what tells them apart.
    auto other = [this](const ExportParameters& p) {
      // The output of a PNG sequence is a folder, not a file, so the fake makes it. For the other
      // formats it leaves nothing on disk.
      if (p.format == ExportFormat::pngSequence) QDir().mkpath(p.path);
      return record({"other", p.format, p.path, p.scale, {}}, p.progress, p.stop);
    };
    e.movie = other;
    e.images = other;
    // Lists the project's JSON and reports its length as the estimated size. A test can therefore
    // tell from the size alone which state of the project was measured.
    e.estimate = [this](const QByteArray& json, const FrameRenderer::Sources&, double,
                        std::stop_token stop) -> DocumentExporters::Estimate {
      {
        std::lock_guard lock(mutex);
        estimated.push_back(json);
      }
      if (estimateBehave) estimateBehave(stop);
      return {std::make_shared<FakeQuantizer>(), uint64_t(json.size())};
    };
    return e;
  }
};

// A document opened in a window model, with fake or real exporters and a folder for output.
// Members are destroyed in reverse order, so the model goes before the fakes and the kit it refers
// to; keep it declared after them.
struct ExportDocument {
  testing::DocumentKit kit;
  Fakes fakes;
  std::unique_ptr<DocumentWindowModel> model;
  Document document;
  QTemporaryDir out;
  int completions = 0;
  // Holds the outcome of the latest completion: a receipt on success, an exception pointer on
  // failure or cancellation. Empty until a completion has run.
  std::optional<DocumentExportOutcome> last;

  // With `realExporters` the kit's own services stay as they are and files are really written. A
  // test passes its own project when it needs to edit it or keep hold of it.
  explicit ExportDocument(bool realExporters = false, std::shared_ptr<EngineProject> project = {}) {
    DocumentServices services = kit.services();
    // Has to come before `makeModel`, which takes the services by move.
    if (!realExporters) services.exporters = fakes.exporters();
    model = testing::makeModel(std::move(services));
    testing::open(*model, project ? project : testing::adjustmentProject(1), &document);
    MediaAsset clip;
    // The path need not exist for the fakes. The asset's name matters, though: without a document
    // file, proposed names start from it, as in "Clip - Slack.gif".
    clip.url = QUrl::fromLocalFile(QStringLiteral("/films/Clip.mov"));
    clip.name = QStringLiteral("Clip.mov");
    model->setMedia({{QStringLiteral("a1"), clip}});
    // Drops the events that opening and setting the media sent, so tests can compare the sink's
    // whole list with what they caused.
    kit.sink.clearDelivered();
  }
  QString path(const QString& name) const { return out.filePath(name); }
  // The callback captures `this` and counts its calls, so that a test can tell a missing
  // completion from a doubled one. The object must stay alive until the export has ended.
  DocumentExportCompletion completion() {
    return [this](const DocumentExportOutcome& outcome) {
      ++completions;
      last = outcome;
    };
  }
  // Starts an export and returns without waiting; follow it with `settled()`. The format is
  // whatever `ExportOptions` starts with unless the caller sets one, and `name` may include a
  // subfolder that does not exist.
  void exportGIF(const QString& name, ExportOptions options = {}, std::optional<QString> preset = {},
                 std::int64_t batch = 1) {
    model->exports().exportTo({.destination = QUrl::fromLocalFile(path(name)),
                               .options = options,
                               .preset = preset,
                               .trigger = QStringLiteral("sheet"),
                               .batchSize = batch},
                              completion());
  }
  // True once no export is running, whether it finished, failed, was cancelled or was refused.
  // Tests check the state afterwards for which of these it was.
  bool settled() {
    return waitUntil([&] { return !model->exports().isExporting(); });
  }
  // Copies the matching events in the order the sink got them, so index 2 of "export.started" is
  // the third export of a batch.
  std::vector<ZoetraEvent> named(const QString& name) const {
    std::vector<ZoetraEvent> found;
    for (const ZoetraEvent& event : kit.sink.delivered())
      if (event.name() == name) found.push_back(event);
    return found;
  }
};

TEST(DocumentExport, RefusedExportsChangeNothing) {
  // Each reason gets a fresh document, so one refusal cannot hide behind the state another left.
  for (const char* why : {"no project", "no media", "running"}) {
    ExportDocument f;
    if (std::string(why) == "no project") f.model->setProject(nullptr);
    if (std::string(why) == "no media") f.model->setMedia({});
    testing::WorkerGate go;
    if (std::string(why) == "running") {
      // Holds the first export at the gate, which keeps the model running when the second request
      // arrives.
      f.fakes.behave = [&](const auto&, std::stop_token) { go.pass(); };
      f.exportGIF(QStringLiteral("first.gif"));
      // The first export's own started event would otherwise fail the check that the refused one
      // sent nothing.
      f.kit.sink.clearDelivered();
    }
    // Compared whole after the refusal: for "running" it must still be the running state of the
    // first export, for the other two the untouched one.
    const DocumentExportState before = f.model->exports().exportState();
    int refusedCompletions = 0;
    f.model->exports().exportTo(
        {.destination = QUrl::fromLocalFile(f.path("b.gif")), .trigger = QStringLiteral("sheet")},
        [&](const auto&) { ++refusedCompletions; });
    EXPECT_EQ(f.model->exports().exportState(), before) << why;
    EXPECT_TRUE(f.kit.sink.delivered().empty()) << why;
    // Must open before the loop body ends: in the "running" case the worker still waits at a gate
    // that lives on this stack frame. For the other reasons it has no effect.
    go.open();
    f.settled();
    // One more turn of the event loop gives a completion that was queued by mistake the chance to
    // arrive before the count is checked.
    nextTurn();
    EXPECT_EQ(refusedCompletions, 0) << why;
  }
}

TEST(DocumentExport, PlaybackIsPausedAndProgressStartsFromTheFrameCount) {
  ExportDocument playing;
  playing.model->setIsPlaying(true);
  // Starting playback has already reached the preview; clearing its calls leaves the pause made by
  // the export as the single entry expected below.
  playing.kit.preview->calls.clear();
  playing.exportGIF(QStringLiteral("a.gif"));
  EXPECT_FALSE(playing.model->transport().isPlaying());
  EXPECT_EQ(playing.kit.preview->calls, std::vector<std::string>{"pause"});
  playing.settled();

  ExportDocument paused;
  paused.kit.preview->calls.clear();
  // With no output frames the progress total must come out as 1, not 0: the phase expected below
  // is 0 of 1.
  paused.model->outputFrameState().setFrames({});
  // The export is held without reporting, so the phase read below is the one the model set at the
  // start.
  paused.fakes.behave = [&](const auto&, std::stop_token) { paused.fakes.release.pass(); };
  paused.exportGIF(QStringLiteral("a.gif"));
  // A document that is already paused sends the preview no second pause.
  EXPECT_TRUE(paused.kit.preview->calls.empty());
  EXPECT_EQ(paused.model->exports().progress().phase(), ExportPhase::rendering(0, 1));
  EXPECT_EQ(paused.model->exports().exportState(), DocumentExportState::running());
  paused.fakes.release.open();
  paused.settled();
}

TEST(DocumentExport, StartedEventsCarryRoundedScaleWholeMiBCappedBatchAndPresetLabels) {
  struct Case {
    double scale;
    std::optional<uint64_t> target;
    std::optional<QString> preset;
    std::int64_t batch;
    std::int64_t scalePct, targetMB;
    bool targetSize;
    const char* label;
  };
  // The first row rounds 12.5 percent up to 13. In the second, 500,000 bytes is less than one MiB,
  // so `targetMB` is 0 and the started event says there is no target. In the third, 3 GiB is 3072
  // MiB, capped at 1000, and the batch of 150 is capped at 100. A known preset keeps its id, any
  // other text becomes "custom", and no preset becomes "none".
  const Case cases[] = {
      {0.125, {}, {}, 1, 13, 0, false, "none"},
      {1, 500'000, QStringLiteral("slack"), 1, 100, 0, false, "slack"},
      {1, 3ull << 30, QStringLiteral("5E3B9A0C-my-own"), 150, 100, 1000, true, "custom"},
  };
  for (const Case& c : cases) {
    ExportDocument f;
    ExportOptions options;
    options.scale = c.scale;
    options.targetBytes = c.target;
    f.exportGIF(QStringLiteral("a.gif"), options, c.preset, c.batch);
    ASSERT_TRUE(f.settled());
    const auto started = f.named(QStringLiteral("export.started"));
    ASSERT_EQ(started.size(), 1u);
    const auto& p = started[0].properties();
    // The cast makes the expected value hold a 64-bit integer, the type the event carries; a
    // variant compares the held type as well as the number.
    EXPECT_EQ(p.at("scalePct"), ZoetraEvent::Value(std::int64_t(c.scalePct))) << c.scale;
    EXPECT_EQ(p.at("targetMB"), ZoetraEvent::Value(std::int64_t(c.targetMB))) << c.scale;
    EXPECT_EQ(p.at("targetSize"), ZoetraEvent::Value(c.targetSize)) << c.scale;
    EXPECT_EQ(p.at("batch"), ZoetraEvent::Value(std::min<std::int64_t>(c.batch, 100)));
    EXPECT_EQ(p.at("preset"), ZoetraEvent::Value(QString::fromLatin1(c.label)));
    const auto completed = f.named(QStringLiteral("export.completed"));
    ASSERT_EQ(completed.size(), 1u);
    // Unlike the started event, this one goes by whether a target was set at all: for the
    // 500,000-byte row it is true here and false there.
    EXPECT_EQ(completed[0].properties().at("targetSize"), ZoetraEvent::Value(c.target.has_value()));
    // A target goes through the size search, whose sentence stays as the note.
    EXPECT_EQ(f.model->exports().exportNote(),
              c.target ? std::optional<QString>(QStringLiteral("Fits in 64 colours.")) : std::nullopt);
  }
}

TEST(DocumentExport, OutcomesSetStateEventsAndOneCompletion) {
  {
    ExportDocument f;
    // Keeps the progress callback beyond the export it belongs to, so it can be called once the
    // model has finished with it.
    DocumentExporters::Progress late;
    f.fakes.behave = [&](const DocumentExporters::Progress& progress, std::stop_token) {
      progress(ExportPhase::rendering(1, 3));
      late = progress;
    };
    f.exportGIF(QStringLiteral("ok.gif"));
    ASSERT_TRUE(f.settled());
    nextTurn();
    EXPECT_EQ(f.model->exports().exportState().kind, DocumentExportState::Kind::finished);
    EXPECT_EQ(f.model->exports().exportState().url, QUrl::fromLocalFile(f.path("ok.gif")));
    // Together with the completion count below, this shows that success is reported once and not
    // again by the turn of the event loop just before.
    EXPECT_EQ(f.model->exports().exportsFinished(), 1);
    EXPECT_EQ(f.completions, 1);
    EXPECT_TRUE(std::holds_alternative<ExportReceipt>(*f.last));
    EXPECT_EQ(f.named(QStringLiteral("milestone.reached")).size(), 1u);
    // A report that arrives after the end is dropped.
    const ExportPhase shown = f.model->exports().progress().phase();
    late(ExportPhase::rendering(3, 3));
    // If the late report were queued to the main thread, it would run in this turn; without the
    // turn the check below could pass too early.
    nextTurn();
    EXPECT_EQ(f.model->exports().progress().phase(), shown);
    // The task handle stays readable after the end instead of being cleared with the running
    // state.
    EXPECT_TRUE(f.model->exports().task().has_value());
  }
  // A stop can surface as the export layer's `TaskCancelled` or as an engine error of kind
  // `cancelled`. Both must end idle, with a cancelled event and no failure message.
  for (int kind = 0; kind < 2; ++kind) {
    ExportDocument f;
    f.fakes.behave = [kind](const auto&, std::stop_token stop) {
      // Stays in the exporter until the stop request reaches the worker, so the exception is the
      // answer to `cancel()` and not a failure that happened to come first.
      testing::WorkerGate::untilStopped(stop);
      if (kind == 0) throw TaskCancelled();
      throw EngineError(EngineError::Kind::cancelled, QString(), QString());
    };
    f.exportGIF(QStringLiteral("c.gif"));
    f.model->exports().cancel();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->exports().exportState(), DocumentExportState::idle());
    EXPECT_EQ(f.named(QStringLiteral("export.cancelled")).size(), 1u);
    EXPECT_TRUE(f.named(QStringLiteral("milestone.reached")).empty());
    EXPECT_EQ(f.completions, 1);
    // The caller hears of a cancellation through its completion too, with an exception in place of
    // a receipt.
    EXPECT_TRUE(std::holds_alternative<std::exception_ptr>(*f.last));
  }
  {
    ExportDocument f;
    f.fakes.behave = [](const auto&, std::stop_token) {
      // ENOSPC in the generic category is what a writer on a full disk raises. It must turn into a
      // sentence for the person and the stable code "disk_full" for the event.
      throw std::system_error(ENOSPC, std::generic_category(), "writing");
    };
    f.exportGIF(QStringLiteral("f.gif"));
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.model->exports().exportState(),
              DocumentExportState::failed(QStringLiteral("The disk is full.")));
    const auto failed = f.named(QStringLiteral("export.failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].properties().at("code"), ZoetraEvent::Value(QStringLiteral("disk_full")));
    // The sink gets a failure record besides the event, named after the operation.
    const auto failures = f.kit.sink.failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].operation, QLatin1String("export"));
    EXPECT_EQ(f.completions, 1);
    // Dismissing clears the failed state back to idle, after the completion has already run.
    f.model->exports().dismissResult();
    EXPECT_EQ(f.model->exports().exportState(), DocumentExportState::idle());
  }
}

// Qt's raster engine splits the main thread's large fills and image draws over the global pool and
// waits for them: an export holding a thread of that pool would stall every repaint while it runs.
TEST(DocumentExport, ARunningExportLeavesTheGlobalPoolFree) {
  ExportDocument f;
  // Narrows the global pool for the length of the test, so that one export wrongly placed there
  // would leave no thread for `runsATask` below.
  testing::NarrowGlobalPool global;
  std::atomic<bool> entered{false};
  testing::WorkerGate released;
  f.fakes.behave = [&](const DocumentExporters::Progress&, std::stop_token) {
    entered = true;
    released.pass();
  };
  f.exportGIF(QStringLiteral("held.gif"));
  // Without this wait the pool could be probed before the export has taken a thread, and the test
  // would pass wherever exports run.
  ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
  EXPECT_TRUE(global.runsATask()) << "the export holds the global pool's thread";
  // Opened after the probe, so the export was held inside the exporter for the whole of it.
  released.open();
  ASSERT_TRUE(f.settled());
  EXPECT_EQ(f.model->exports().exportState().kind, DocumentExportState::Kind::finished);
}

TEST(DocumentExport, AReceiptThatCannotBeWrittenStillFinishes) {
  const QString caches = ZoetraPaths::layout().caches;
  // A plain file takes the place of the caches folder, so the folder cannot be made again and
  // writing the receipt there fails. The export itself goes to another folder and is unaffected.
  QDir(caches).removeRecursively();
  {
    QFile blocker(caches);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  ExportDocument f;
  f.exportGIF(QStringLiteral("ok.gif"));
  ASSERT_TRUE(f.settled());
  EXPECT_EQ(f.model->exports().exportState().kind, DocumentExportState::Kind::finished);
  EXPECT_EQ(f.model->exports().exportsFinished(), 1);
  EXPECT_EQ(f.completions, 1);
  // The redirected layout is shared by the whole process; later tests need to create the caches
  // folder under this name again.
  QFile::remove(caches);
}

TEST(DocumentExport, RealGIFWritesTheReceiptAndAllDroppedFails) {
  // A bounce loop plays frames again on the way back, so the output has more frames than distinct
  // ones. The receipt's `unique_frames` is compared with `frames` on that basis.
  auto bounce = testing::adjustmentProject(0.5);
  bounce->apply(nlohmann::json{{"op", "output.set"}, {"loop_type", "bounce"}});
  ExportDocument f(true, bounce);
  f.exportGIF(QStringLiteral("real.gif"));
  ASSERT_TRUE(f.settled());
  ASSERT_EQ(f.model->exports().exportState().kind, DocumentExportState::Kind::finished)
      << f.model->exports().exportState().message.toStdString();
  QFile file(QDir(ZoetraPaths::layout().caches).filePath(QStringLiteral("last-export.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const nlohmann::json receipt = nlohmann::json::parse(file.readAll().toStdString());
  // Pins the number of fields in the receipt: adding or removing one has to be matched here.
  EXPECT_EQ(receipt.size(), 19u);
  std::vector<std::string> keys;
  for (const auto& item : receipt.items()) keys.push_back(item.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(receipt["engine_version"], "0.1.0");
  EXPECT_LT(receipt["unique_frames"].get<int>(), receipt["frames"].get<int>());

  auto dropped = testing::adjustmentProject(0.3);
  // The model is opened first because the frame times to drop are read from its output frames. The
  // edit then goes straight to the project the model shares, not through the model.
  ExportDocument g(true, dropped);
  std::vector<std::int64_t> times;
  for (const OutputFrameSummary& frame : g.model->outputFrames().frames()) times.push_back(frame.time);
  dropped->apply(nlohmann::json{{"op", "frames.set"}, {"times", times}, {"drop", true}});
  g.exportGIF(QStringLiteral("none.gif"));
  ASSERT_TRUE(g.settled());
  EXPECT_EQ(g.model->exports().exportState(),
            DocumentExportState::failed(
                QStringLiteral("Every frame is dropped. Restore at least one frame in the Frames panel.")));
  const auto failed = g.named(QStringLiteral("export.failed"));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].properties().at("code"), ZoetraEvent::Value(QStringLiteral("engine_invalid")));
  // Hidden files are listed as well, so a temporary file left behind by the refused export would
  // fail this.
  EXPECT_EQ(QDir(g.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

  // A destination folder that vanished: the exporter's failure, and nothing made.
  ExportDocument h(true, testing::adjustmentProject(0.3));
  // The parent folder "gone" was never made. The wording of the failure is left open here; it must
  // only not be empty.
  h.exportGIF(QStringLiteral("gone/x.gif"));
  ASSERT_TRUE(h.settled());
  EXPECT_EQ(h.model->exports().exportState().kind, DocumentExportState::Kind::failed);
  EXPECT_FALSE(h.model->exports().exportState().message.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(h.path("gone")));
}

// A file system of its own at `folder`: a small tmpfs, read-only or writable, unmounted on
// destruction. Mounting needs the right to; a process without it skips. Permissions cannot make a
// read-only folder here: root writes through them.
class ScratchMount {
 public:
  // The folder has to exist before it can serve as a mount point. The 1 MiB limit keeps `fill()`
  // quick and the memory use small. A failed mount is remembered and not reported, leaving the
  // test to skip.
  ScratchMount(const QString& folder, bool readOnly) : folder_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=1m") == 0;
  }
  ~ScratchMount() {
    // Files held inside the folder are mounts on top of it, so they go first, the newest before
    // the older ones. `MNT_DETACH` takes a mount out of the tree at once even if something still
    // has it open.
    for (auto it = binds_.rbegin(); it != binds_.rend(); ++it) ::umount2(it->constData(), MNT_DETACH);
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills every free block, so the next write finds the disk full.
  void fill() const {
    QFile filler(QString::fromLocal8Bit(folder_) + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // `QFile` buffers writes, so a full disk may first show when the buffer is flushed; testing
    // `write` alone could miss it. The loop ends at the first short write or failed flush.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  // Mounts a file over `path`: replacing it fails with EBUSY, as a file another program holds.
  void hold(const QString& path) {
    // A bind mount of a file needs an existing file at both ends, so the target and its ".held"
    // source are created empty first.
    QFile(path).open(QIODevice::WriteOnly);
    const QString source = path + QStringLiteral(".held");
    QFile(source).open(QIODevice::WriteOnly);
    const QByteArray target = QFile::encodeName(path);
    // With `MS_BIND` the kernel ignores the file system type, so it can be null. If the mount
    // fails, the assertion returns from `hold` before the path is listed for unmounting.
    ASSERT_EQ(::mount(QFile::encodeName(source).constData(), target.constData(), nullptr, MS_BIND, nullptr),
              0)
        << std::strerror(errno);
    binds_.push_back(target);
  }

 private:
  QByteArray folder_;
  std::vector<QByteArray> binds_;
  bool mounted_ = false;
};

// Every format says which of the causes a person can act on stopped its file, whichever writer met
// it: the disk is full, the folder can't be written to (named), the file is in use.
TEST(DocumentExport, AFailedWriteSaysWhyInEveryFormat) {
  enum class Cause { full, readOnly, inUse };
  struct Case {
    ExportFormat format;
    const char* name;
  };
  const Case formats[] = {{ExportFormat::gif, "clip.gif"},
                          {ExportFormat::mp4, "clip.mp4"},
                          {ExportFormat::hevc, "clip.mov"},
                          {ExportFormat::apng, "clip.png"},
                          {ExportFormat::pngSequence, "clip frames"},
                          {ExportFormat::webp, "clip.webp"}};
  // Three causes by six formats, less the one pair skipped below, makes 17 exports, each with a
  // document and a mount of its own.
  for (const Cause cause : {Cause::full, Cause::readOnly, Cause::inUse}) {
    for (const Case& c : formats) {
      // A folder of frames is made, not replaced: nothing of another program's stands in its way.
      if (cause == Cause::inUse && c.format == ExportFormat::pngSequence) continue;
      // Adds the file name and the cause's number to any failure message, since the checks below
      // are shared by all the pairs.
      SCOPED_TRACE(std::string(c.name) + " cause " + std::to_string(int(cause)));
      ExportDocument f(true, testing::adjustmentProject(0.5));
      const QString folder = f.path(QStringLiteral("Exports"));
      // Declared after the document, so it is unmounted before the document's temporary folder is
      // removed around it.
      ScratchMount mount(folder, cause == Cause::readOnly);
      // Ends the whole test, not just this pair: a process that may not mount once may not do so
      // for the other pairs either.
      if (!mount.mounted()) GTEST_SKIP() << "no right to mount a file system: " << std::strerror(errno);
      const QString destination = folder + u'/' + QString::fromLatin1(c.name);
      // Filling and holding need the mount in place and the exporter not yet started; the
      // destination would otherwise be open to an ordinary write.
      if (cause == Cause::full) mount.fill();
      if (cause == Cause::inUse) mount.hold(destination);
      f.model->exports().exportTo({.destination = QUrl::fromLocalFile(destination),
                                   .options = ExportOptions{c.format, 1.0, std::nullopt},
                                   .trigger = QStringLiteral("sheet")},
                                  f.completion());
      ASSERT_TRUE(f.settled());
      // The read-only message names the last part of the destination's folder, the in-use message
      // the file itself. A full disk has neither, so its text is the same for all the formats.
      const QString said = cause == Cause::full ? QStringLiteral("The disk is full.")
                           : cause == Cause::readOnly
                               ? QStringLiteral("The folder “Exports” can't be written to.")
                               : QStringLiteral("The file “%1” is in use.").arg(c.name);
      EXPECT_EQ(f.model->exports().exportState(), DocumentExportState::failed(said))
          << f.model->exports().exportState().message.toStdString();
      if (cause == Cause::full) {
        const auto failed = f.named(QStringLiteral("export.failed"));
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].properties().at("code"), ZoetraEvent::Value(QStringLiteral("disk_full")));
      }
    }
  }
}

TEST(DocumentExport, CreateProposesTheBaseNameAndExportsAFullSizeGIF) {
  std::vector<SavePanelRequest> asked;
  // An empty answer stands for a person who closes the panel without choosing.
  std::optional<QUrl> answer;
  // The panel is a process-wide function, replaced here by one that notes the request and answers
  // at once. It captures locals by reference, so it must be reset before this test returns.
  sharedSavePanel() = [&](const SavePanelRequest& request) {
    asked.push_back(request);
    return answer;
  };
  ExportDocument f;
  EXPECT_EQ(f.model->exports().baseName(), QLatin1String("Clip"));
  f.model->exports().chooseDestination();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].suggestedName, QLatin1String("Clip"));
  EXPECT_EQ(asked[0].extension, QLatin1String("gif"));
  EXPECT_EQ(asked[0].types, std::vector<ContentType>{ContentType::gif});
  // The panel was asked but gave no destination, so no exporter may have been called.
  EXPECT_TRUE(f.fakes.calls.empty());

  answer = QUrl::fromLocalFile(f.path("chosen.gif"));
  f.model->exports().chooseDestination();
  ASSERT_TRUE(f.settled());
  // One call in total: the first, cancelled panel added nothing later either.
  ASSERT_EQ(f.fakes.calls.size(), 1u);
  EXPECT_EQ(f.fakes.calls[0].path, f.path("chosen.gif"));
  EXPECT_EQ(f.fakes.calls[0].scale, 1.0);
  EXPECT_EQ(f.named(QStringLiteral("export.started"))[0].properties().at("trigger"),
            ZoetraEvent::Value(QStringLiteral("create")));

  // Shows the order in which the base name is picked: the document's file name first, the media's
  // name without a file, and "Zoetra" when there is neither.
  f.document.setFileURL(QUrl::fromLocalFile(QStringLiteral("/projects/Trip.zoetra")));
  EXPECT_EQ(f.model->exports().baseName(), QLatin1String("Trip"));
  f.document.setFileURL(std::nullopt);
  f.model->setMedia({});
  EXPECT_EQ(f.model->exports().baseName(), QLatin1String("Zoetra"));
  sharedSavePanel() = nullptr;
}

TEST(DocumentExport, CopyGIFReusesTheLastOptionsAndFillsTheClipboard) {
  ExportDocument f;
  ExportOptions movie;
  movie.format = ExportFormat::mp4;
  movie.scale = 0.5;
  // Sets the options to be reused: a movie at half scale. No completion is passed, which
  // `exportTo` allows.
  f.model->exports().exportTo({.destination = QUrl::fromLocalFile(f.path("m.mp4")),
                               .options = movie,
                               .trigger = QStringLiteral("sheet")});
  ASSERT_TRUE(f.settled());
  // The fake writes nothing, so the clipboard copy has a GIF file to read.
  const QString copied = QDir(ZoetraPaths::layout().caches).filePath(QStringLiteral("Clipboard/Clip.gif"));
  f.fakes.behave = [copied](const auto&, std::stop_token) {
    QFile file(copied);
    if (file.open(QIODevice::WriteOnly)) file.write("GIF89a");
  };
  f.model->exports().copyGIF();
  ASSERT_TRUE(f.settled());
  nextTurn();
  ASSERT_EQ(f.fakes.calls.size(), 2u);
  // The format changes to GIF even though the last export was a movie, while the scale of 0.5 is
  // carried over.
  EXPECT_EQ(f.fakes.calls[1].kind, QLatin1String("gif"));
  EXPECT_EQ(f.fakes.calls[1].scale, 0.5);
  EXPECT_EQ(f.fakes.calls[1].path, copied);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  // The clipboard offers the copy in two forms, as a file address and as the image's bytes, so
  // either kind of program can paste it.
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(copied)});
  EXPECT_EQ(data->data(QStringLiteral("image/gif")), QByteArray("GIF89a"));
  EXPECT_EQ(f.model->exports().exportNote(),
            std::optional<QString>(QStringLiteral("Copied to the clipboard.")));
}

TEST(DocumentExport, BatchesExportInOrderAndStopAtTheFirstFailure) {
  auto preset = [](const char* id, const char* name, ExportFormat format, std::optional<uint64_t> maxBytes,
                   std::optional<int64_t> maxWidth) {
    ExportPreset p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.format = format;
    p.maxBytes = maxBytes;
    p.maxWidth = maxWidth;
    return p;
  };
  // Opened just to read the canvas width, which the width limit of the first preset is computed
  // from.
  ExportDocument probe;
  const int64_t canvasWidth = probe.model->snapshot()->canvas.width;
  // The three rows reach the three exporters: a size limit of 5 MiB and half the width for the
  // GIF, a limit of 99 bytes on a movie, and no limits for the folder of frames.
  const std::vector<ExportPreset> items = {
      preset("slack", "Slack", ExportFormat::gif, 5'242'880, canvasWidth / 2),
      preset("video", "Video", ExportFormat::mp4, 99, std::nullopt),
      preset("mine", "Frames", ExportFormat::pngSequence, std::nullopt, std::nullopt),
  };
  {
    ExportDocument f;
    f.model->exports().batchExport(items, QUrl::fromLocalFile(f.out.path()));
    // Both conditions are needed. The first item goes through the size search, which leaves a note
    // of its own, so a note alone could end the wait while the batch is still exporting.
    ASSERT_TRUE(waitUntil(
        [&] { return f.model->exports().exportNote().has_value() && !f.model->exports().isExporting(); }));
    ASSERT_EQ(f.fakes.calls.size(), 3u);
    EXPECT_EQ(f.fakes.calls[0].kind, QLatin1String("fit"));
    EXPECT_EQ(f.fakes.calls[0].target, std::optional<uint64_t>(5'242'880));
    // A width limit becomes a scale relative to the canvas. The halving is an integer division, so
    // for a width of 33 this would be 16/33 and not 0.5; the expected value is computed the same
    // way.
    EXPECT_DOUBLE_EQ(f.fakes.calls[0].scale, double(canvasWidth / 2) / double(canvasWidth));
    // The movie's limit of 99 bytes is not passed on: the size search is for GIFs, and the call
    // has no target.
    EXPECT_EQ(f.fakes.calls[1].target, std::nullopt);
    EXPECT_EQ(f.fakes.calls[1].scale, 1.0);
    // A PNG sequence gets the plain name without an extension, because it is a folder.
    EXPECT_EQ(f.fakes.calls[2].path, f.path("Clip - Frames"));
    EXPECT_EQ(*f.model->exports().exportNote(),
              QLatin1String("Exported 3 files: Clip - Slack.gif, Clip - Video.mp4, Clip - Frames."));
    EXPECT_EQ(f.named(QStringLiteral("export.started"))[2].properties().at("preset"),
              ZoetraEvent::Value(QStringLiteral("custom")));
  }
  {
    ExportDocument f;
    f.fakes.behave = [&](const auto&, std::stop_token) {
      // The current export is already in `calls`, so a size of 2 means the second item. The first
      // succeeds, this one fails, and the third must never start.
      if (f.fakes.calls.size() == 2) throw std::system_error(EIO, std::generic_category(), "writing");
    };
    f.model->exports().batchExport(items, QUrl::fromLocalFile(f.out.path()));
    ASSERT_TRUE(waitUntil([&] { return !f.named(QStringLiteral("export.failed")).empty(); }));
    // Whatever the failure handed on to the main thread runs before this; a third export would
    // start there, and its start is noted at once.
    bool settled = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&settled] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return settled; }));
    EXPECT_EQ(f.named(QStringLiteral("export.started")).size(), 2u);
    EXPECT_EQ(f.model->exports().exportState().kind, DocumentExportState::Kind::failed);
    EXPECT_FALSE(f.model->exports().isExporting());
    EXPECT_EQ(f.fakes.calls.size(), 2u);
    // The note the first item's size search would leave must not stay beside the failed state.
    EXPECT_EQ(f.model->exports().exportNote(), std::nullopt);
  }
  {
    // A preset's name is the user's text: it cannot lead the file out of the folder.
    ExportDocument f;
    // Each slash in the name becomes a hyphen while the dots stay: "a/../../x" turns into
    // "a-..-..-x", a single file name with no folders in it.
    f.model->exports().batchExport({preset("x", "a/../../x", ExportFormat::gif, std::nullopt, std::nullopt)},
                                   QUrl::fromLocalFile(f.out.path()));
    ASSERT_TRUE(waitUntil([&] { return f.model->exports().exportNote().has_value(); }));
    ASSERT_EQ(f.fakes.calls.size(), 1u);
    // Compares the parent folder as an absolute path, so an escape would show even if the file
    // name looked right.
    EXPECT_EQ(QFileInfo(f.fakes.calls[0].path).absolutePath(), QDir(f.out.path()).absolutePath());
    EXPECT_EQ(QFileInfo(f.fakes.calls[0].path).fileName(), QLatin1String("Clip - a-..-..-x.gif"));
  }
}

// Waits for a kind and not a whole state, since the size in a ready state depends on the project.
// False means the bound passed first.
bool estimateIs(ExportDocument& f, DocumentEstimateState::Kind kind) {
  return waitUntil([&] { return f.model->exports().estimate().kind == kind; });
}

// Every test here starts the estimate the way the application does: an edit through the model,
// whose refresh schedules it.
TEST(DocumentEstimate, EditsEstimateAndABurstBuildsOnceForTheLastProject) {
  ExportDocument f;
  // Opening a document and setting its media do not start an estimate by themselves.
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::idle());
  // Ten different colour counts, 16 to 25, so each edit really changes the project. The state
  // turns to computing inside the call, before any build has begun.
  for (int i = 0; i < 10; ++i) {
    f.model->setOutput({{"colors", 16 + i}});
    EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::computing()) << i;
  }
  // Taken after the last edit: the single build must have been given exactly this JSON, not that
  // of an earlier edit in the burst.
  const QByteArray last = f.model->project()->save();
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready));
  {
    std::lock_guard lock(f.fakes.mutex);
    ASSERT_EQ(f.fakes.estimated.size(), 1u);
    EXPECT_EQ(f.fakes.estimated[0], last);
  }
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::ready(uint64_t(last.size())));

  // An undo is a change of the project too. Its build waits a whole quiet period from a later start
  // than any the burst armed, so a stray second build of the burst would be listed before it.
  f.document.undoStack().undo();
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::computing());
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready));
  // Guards the check below: if the undo had left the project as it was, the two entries would not
  // show which build came from which state.
  const QByteArray undone = f.model->project()->save();
  EXPECT_NE(undone, last);
  std::lock_guard lock(f.fakes.mutex);
  EXPECT_EQ(f.fakes.estimated, (std::vector<QByteArray>{last, undone}));
}

TEST(DocumentEstimate, AnEditDuringABuildCancelsItAndTheNewProjectIsBuilt) {
  ExportDocument f;
  std::atomic<int> builds{0};
  std::atomic<bool> firstSawTheStop{false};
  f.fakes.estimateBehave = [&](std::stop_token stop) {
    // Only the first build waits for its stop and ends cancelled; the ones after it return at once
    // and succeed.
    if (++builds > 1) return;
    testing::WorkerGate::untilStopped(stop);
    firstSawTheStop = stop.stop_requested();
    throw TaskCancelled();
  };
  f.model->setOutput({{"colors", 32}});
  // The first build must be under way before the second edit. Otherwise the edit would merely push
  // back a start still pending, and no running build would be cancelled.
  ASSERT_TRUE(waitUntil([&] { return builds.load() == 1; }));
  f.model->setOutput({{"colors", 64}});
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::computing());
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready)) << int(f.model->exports().estimate().kind);
  EXPECT_TRUE(firstSawTheStop);
  std::lock_guard lock(f.fakes.mutex);
  // Two entries: the cancelled build was listed before it began to wait, and the second holds the
  // project after the later edit.
  ASSERT_EQ(f.fakes.estimated.size(), 2u);
  EXPECT_EQ(f.fakes.estimated[1], f.model->project()->save());
  EXPECT_EQ(f.model->exports().estimate(),
            DocumentEstimateState::ready(uint64_t(f.fakes.estimated[1].size())));
}

TEST(DocumentEstimate, ABuildThatFailsEndsFailed) {
  ExportDocument f;
  // An ordinary exception, not a cancellation: it must show as failed instead of leaving the
  // estimate computing for good.
  f.fakes.estimateBehave = [](std::stop_token) { throw std::runtime_error("no frames to sample"); };
  f.model->setOutput({{"colors", 32}});
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::failed)) << int(f.model->exports().estimate().kind);
  EXPECT_EQ(f.model->exports().previewSession(), nullptr);
}

// An estimate runs below the main thread and the preview, so one still building when playback
// starts leaves them the cores; an export, which a person waits for, keeps its priority after it.
TEST(DocumentEstimate, TheBuildRunsBelowThePreviewAndAnExportAfterItDoesNot) {
  ExportDocument f;
  // Nice values run from -20 to 19, so -100 marks a thread that never reported and cannot equal
  // the main thread's value by chance.
  std::atomic<int> estimateNice{-100};
  std::atomic<int> exportNice{-100};
  f.fakes.estimateBehave = [&](std::stop_token) { estimateNice = thisThreadNiceness(); };
  f.fakes.behave = [&](const DocumentExporters::Progress&, std::stop_token) {
    exportNice = thisThreadNiceness();
  };
  f.model->setOutput({{"colors", 32}});
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready));
  // Runs after the estimate on purpose. A thread whose priority was lowered may lack the right to
  // raise it again, so an export on a reused estimate thread would show the lowered value here.
  f.exportGIF(QStringLiteral("after.gif"));
  ASSERT_TRUE(f.settled());
  const int mainNice = thisThreadNiceness();
  // Below the preview's workers too, where the run's own nice value leaves room for both.
  EXPECT_TRUE(testing::sitsBelowTheMainThread(estimateNice.load(), mainNice, WorkPriority::background));
  EXPECT_EQ(exportNice.load(), mainNice);
}

// Fires after every precise timer armed before it with `wait` or less: the model's own waits come
// due first, whatever the machine's load.
void afterTimersArmedBefore(std::chrono::milliseconds wait) {
  // Relies on the event loop firing precise timers in order of their due time. It must be called
  // after the action whose timers it is meant to outwait.
  bool fired = false;
  QTimer::singleShot(wait, Qt::PreciseTimer, [&fired] { fired = true; });
  ASSERT_TRUE(waitUntil([&] { return fired; }));
}

TEST(DocumentEstimate, PlayingHoldsTheBuildAndNoMediaStaysIdle) {
  ExportDocument f;
  std::atomic<bool> playing{true};
  std::atomic<int> builtWhilePlaying{0};
  f.fakes.estimateBehave = [&](std::stop_token) {
    // The flag is read on the worker and cleared by the test, hence the atomics. Builds that run
    // after playback has stopped are not counted.
    if (playing) ++builtWhilePlaying;
  };
  f.model->setIsPlaying(true);
  f.model->setOutput({{"colors", 32}});
  // Past the quiet period, at whose end the build would start, and past the check that follows it.
  afterTimersArmedBefore(std::chrono::milliseconds(300));
  afterTimersArmedBefore(std::chrono::milliseconds(200));
  // The estimate is held back, not dropped: it still says computing, and the build follows once
  // playback stops.
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::computing());
  // A build started meanwhile has come through by now on the estimates' own low-priority threads,
  // however late they got a core; the bound only catches a hang.
  ASSERT_TRUE(DocumentExports::waitForEstimateBuildsForTest(300'000));
  EXPECT_EQ(builtWhilePlaying.load(), 0) << "a build ran while playing";
  // Cleared before the model is told, since that call may lead to a build at once, which is a
  // permitted one.
  playing = false;
  f.model->setIsPlaying(false);
  EXPECT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready));
  EXPECT_EQ(builtWhilePlaying.load(), 0);
  {
    std::lock_guard lock(f.fakes.mutex);
    // Stopping playback starts one build, even though the quiet period had run out more than once
    // while playing.
    EXPECT_EQ(f.fakes.estimated.size(), 1u);
  }

  ExportDocument empty;
  // Without media there is nothing to measure: the edit leaves the state idle and creates no task.
  empty.model->setMedia({});
  empty.model->setOutput({{"colors", 32}});
  EXPECT_EQ(empty.model->exports().estimate(), DocumentEstimateState::idle());
  EXPECT_FALSE(empty.model->exports().estimateTask().has_value());
}

TEST(DocumentEstimate, GIFPreviewNotesOnceAndFollowsTheSession) {
  ExportDocument f;
  f.kit.preview->calls.clear();
  // On before any estimate: the preview gets no session until one is built.
  f.model->exports().setGIFPreview(true);
  // The preview is told that the mode is on even without a session, so it can take one up later.
  EXPECT_EQ(f.kit.preview->calls, std::vector<std::string>{"gif none"});
  f.model->setOutput({{"colors", 32}});
  ASSERT_TRUE(estimateIs(f, DocumentEstimateState::Kind::ready));
  ASSERT_NE(f.model->exports().previewSession(), nullptr);
  // The preview gets the very session the model holds, with no further call to `setGIFPreview`
  // after the estimate.
  EXPECT_EQ(f.kit.preview->gifSession, f.model->exports().previewSession());
  // Turning it on again hands the session over once more but counts as no change of view, as the
  // list of events below shows.
  f.model->exports().setGIFPreview(true);
  EXPECT_EQ(f.kit.preview->calls.back(), "gif session");
  // Noted when it was turned on, not again when the session came or when it was turned on again.
  EXPECT_EQ(f.kit.events(),
            (std::vector<std::string>{"view.changed control=preview_mode value=gif",
                                      "edit.applied action=change_color_count op=output.set"}));
  f.model->exports().setGIFPreview(false);
  EXPECT_EQ(f.kit.events().back(), "view.changed control=preview_mode value=original");
  // Turning the mode off also takes the session away from the preview.
  EXPECT_EQ(f.kit.preview->gifSession, nullptr);
}

TEST(DocumentEstimate, ClosingTheWindowMidBuildChangesNothing) {
  ExportDocument f;
  std::atomic<bool> building{false};
  f.fakes.estimateBehave = [&](std::stop_token) {
    building = true;
    // Waits at the gate without looking at the stop token, so the build ends with a normal result
    // after the window has closed. That result is what the model must ignore.
    f.fakes.release.pass();
  };
  f.model->setOutput({{"colors", 32}});
  ASSERT_TRUE(waitUntil([&] { return building.load(); }));
  f.model->windowClosed();
  f.fakes.release.open();
  // The wait is on the task's future because the estimate's state is expected not to change any
  // more.
  ASSERT_TRUE(waitUntil([&] { return f.model->exports().estimateTask()->future.isFinished(); }));
  // Runs whatever the finished build queued for the main thread, so a result that was wrongly
  // applied would show in the two checks below.
  nextTurn();
  // Stays at the value it had when the window closed: neither ready, failed nor idle.
  EXPECT_EQ(f.model->exports().estimate(), DocumentEstimateState::computing());
  EXPECT_EQ(f.model->exports().previewSession(), nullptr);

  // A model deleted mid-build: the build ends without touching it or its timers.
  ExportDocument g;
  building = false;
  g.fakes.estimateBehave = [&](std::stop_token) {
    building = true;
    g.fakes.release.pass();
  };
  g.model->setOutput({{"colors", 32}});
  ASSERT_TRUE(waitUntil([&] { return building.load(); }));
  // Copied out of the model, because the model is gone by the time the build is released and its
  // end can be watched.
  const TaskHandle handle = *g.model->exports().estimateTask();
  // The build is still at the gate here, so it finishes with no model left to report to. The fakes
  // it uses belong to the document object and stay alive.
  g.model.reset();
  g.fakes.release.open();
  EXPECT_TRUE(waitUntil([&] { return handle.future.isFinished(); }));
}

}  // namespace
}  // namespace zoetra
