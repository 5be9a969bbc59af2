// Tests of the GIF exporter and the GIF preview session: round trips through the GIF decoder,
// sequences, sizes, dropped frames, stops and unwritable destinations; the estimate beside a busy
// preview.
#include "Export/GIFExporter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Base/PlaybackGate.h"
#include "Engine/EngineError.h"
#include "Engine/GIFDecoder.h"
#include "Export/DocumentExporters.h"
#include "Export/GIFFrameFeed.h"
#include "Export/GIFPreviewSession.h"
#include "Export/TaskCancelled.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/MediaAssetError.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// The static local runs the fixture call once, on first use, and later calls return the same path,
// so the tests share one movie and must not change it.
const QString& moviePath() {
  static const QString path = testing::fixtureMovie(64, 48, 10, 20);
  return path;
}

// The map is keyed by 0 because the movie is the only entry in the asset list that movieProject
// writes.
FrameRenderer::Sources movieSources() { return {{0, testing::movieSource(moviePath(), 64, 48)}}; }

// A movie under a caption, `frames` output frames at 10 fps; `edit` changes the document first.
QByteArray movieProject(int frames, const std::function<void(json&)>& edit = {}) {
  // Multiplying before dividing keeps the length in whole flicks: 6 frames make 6/10 of a second.
  // The asset is declared two seconds long, so clips of up to 20 frames stay inside it.
  const int64_t length = frames * flicksPerSecond / 10;
  const json assets =
      json::array({testing::assetJSON("m", "video", moviePath(), 64, 48, 2 * flicksPerSecond, 10)});
  const json tracks = json::array({
      testing::trackJSON("t", json::array({testing::clipJSON("c", "m", 0, 0, length)})),
      testing::trackJSON("w", json::array({testing::captionJSON("w", "GIF", 0, length)})),
  });
  // The project text is parsed back into a tree so that `edit` can change single keys, then
  // written out again as the bytes that the exporter takes.
  json document =
      json::parse(testing::projectJSON(64, 48, assets, tracks, "#000000FF", 10, length).toStdString());
  if (edit) edit(document);
  return QByteArray::fromStdString(document.dump());
}

// What a finished file says of itself, read back independently of the receipt; the delays are in
// hundredths of a second, one per decoded frame.
struct Decoded {
  ZtGifInfo info{};
  std::vector<int> delays;
};

// The frame count comes from the decoder's own info, so delays has exactly as many entries as the
// file claims frames.
Decoded decode(const QString& path) {
  const GIFDecoder decoder(testing::fileBytes(path));
  Decoded decoded{decoder.info(), {}};
  for (uint32_t i = 0; i < decoded.info.frame_count; ++i) decoded.delays.push_back(decoder.frame(i).delayCs);
  return decoded;
}

// Each test gets its own temporary folder, removed with the fixture, so files of one test can't be
// mistaken for those of another.
class GIFExporterTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  // Searches the top level of the folder only. Without QDir::Hidden, a working file whose name
  // starts with a dot would go unnoticed.
  bool partialLeft() const {
    return !QDir(folder.path())
                .entryList({QStringLiteral("*.partial")}, QDir::Files | QDir::Hidden)
                .isEmpty();
  }
};

// Six frames at 10 fps last 10 hundredths each, and the receipt and the decoded file have to agree
// on that separately.
TEST_F(GIFExporterTest, RoundTripKeepsSizeFramesAndDelays) {
  std::vector<ExportPhase> phases;
  const ExportReceipt receipt =
      GIFExporter::exportProject({.projectJSON = movieProject(6),
                                  .sources = movieSources(),
                                  .path = path("out.gif"),
                                  .progress = [&](const ExportPhase& phase) { phases.push_back(phase); }});
  const Decoded decoded = decode(path("out.gif"));
  EXPECT_EQ(decoded.info.width, 64u);
  EXPECT_EQ(decoded.info.height, 48u);
  EXPECT_EQ(decoded.info.frame_count, 6u);
  EXPECT_EQ(decoded.delays, std::vector<int>(6, 10));
  EXPECT_EQ(receipt.frames, 6);
  EXPECT_EQ(receipt.uniqueFrames, 6);
  EXPECT_EQ(receipt.delaysCs, std::vector<int64_t>(6, 10));
  EXPECT_EQ(receipt.engineVersion, QLatin1String("0.1.0"));
  EXPECT_FALSE(receipt.spilled);
  EXPECT_EQ(receipt.output, path("out.gif"));
  EXPECT_EQ(receipt.bytes, uint64_t(testing::fileBytes(path("out.gif")).size()));
  // Six rendering reports and at least one more for what follows them. It is an ASSERT because the
  // loop below indexes the first six.
  ASSERT_GE(phases.size(), 7u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(phases[size_t(k)], ExportPhase::rendering(k + 1, 6));
  EXPECT_FALSE(partialLeft());
}

// Five distinct times are played forwards and back, so the output has more frames than times. The
// receipt counts the two apart: uniqueFrames for the times rendered, frames for those shown.
TEST_F(GIFExporterTest, BounceLoopsPushEachTimeOnceAndKeepEveryFramesDelay) {
  const QByteArray project = movieProject(5, [](json& document) {
    document["output"]["loop_type"] = "bounce";
    document["output"]["loop_delay_cs"] = 50;
  });
  // The expected sequence comes straight from the engine's kept frames, without running the
  // exporter, and serves as the reference for the receipt and the file.
  const std::vector<ZtOutputFrame> kept = GIFFrameFeed::keptFrames(EngineProject(project));
  const ExportReceipt receipt = GIFExporter::exportProject(
      {.projectJSON = project, .sources = movieSources(), .path = path("bounce.gif")});
  EXPECT_LT(receipt.uniqueFrames, receipt.frames);
  EXPECT_EQ(receipt.uniqueFrames, 5);
  ASSERT_EQ(receipt.delaysCs.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(receipt.delaysCs[i], kept[i].delay_cs) << i;
  // A time shown twice with two delays keeps both: the sequence carries each frame's own.
  bool sharedTimeWithTwoDelays = false;
  // Compares each pair once and collects the result with |=. It proves that the project really
  // holds the case under test; otherwise the delay checks above could pass without meeting it.
  for (size_t i = 0; i < kept.size(); ++i) {
    for (size_t j = i + 1; j < kept.size(); ++j)
      sharedTimeWithTwoDelays |= kept[i].time == kept[j].time && kept[i].delay_cs != kept[j].delay_cs;
  }
  EXPECT_TRUE(sharedTimeWithTwoDelays);
  const Decoded decoded = decode(path("bounce.gif"));
  // Only the total is compared for the file: the playing time must survive whatever number of
  // frames the decoder finds.
  int total = 0;
  for (const int delay : decoded.delays) total += delay;
  int64_t expected = 0;
  for (const ZtOutputFrame& frame : kept) expected += frame.delay_cs;
  EXPECT_EQ(total, expected);
}

// Both users of the kept frames must refuse an empty sequence, the exporter with its own sentence
// and the preview session with the general one for an invalid request.
TEST_F(GIFExporterTest, EveryFrameDroppedFailsBeforeAnyEncoder) {
  const QByteArray project = movieProject(3, [](json& document) {
    // One override per output frame, at 0, 1/10 and 2/10 of a second, the same times that a
    // three-frame project at 10 fps has.
    for (int k = 0; k < 3; ++k)
      document["frame_overrides"].push_back(
          {{"time", k * flicksPerSecond / 10}, {"drop", true}, {"delay_cs", nullptr}, {"hold_cs", 0}});
  });
  int reports = 0;
  try {
    GIFExporter::exportProject({.projectJSON = project,
                                .sources = movieSources(),
                                .path = path("none.gif"),
                                .progress = [&](const ExportPhase&) { ++reports; }});
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
    EXPECT_EQ(error.description(), GIFExporter::everyFrameDropped);
  }
  // No progress report at all means that the refusal came before the first frame was rendered.
  EXPECT_EQ(reports, 0);
  EXPECT_FALSE(QFile::exists(path("none.gif")));
  EXPECT_FALSE(partialLeft());
  try {
    GIFPreviewSession::build(project, movieSources(), 1);
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
    EXPECT_EQ(error.description(), QLatin1String("The request was not valid."));
  }
}

// The destination ends in .gif, so it is the format field that causes the refusal and not the
// file's extension.
TEST_F(GIFExporterTest, AnotherFormatIsRefusedBeforeAnyFile) {
  try {
    GIFExporter::exportProject({.format = ExportFormat::mp4,
                                .projectJSON = movieProject(2),
                                .sources = movieSources(),
                                .path = path("other.gif")});
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::invalid);
    EXPECT_EQ(error.description(),
              QStringLiteral("This computer can't write %1.").arg(title(ExportFormat::mp4)));
  }
  EXPECT_FALSE(QFile::exists(path("other.gif")));
  EXPECT_FALSE(partialLeft());
}

// Checks the size rule alone first, then its effect on exported files.
TEST_F(GIFExporterTest, OutputSizes) {
  struct Case {
    int width, height;
    double scale;
    int outWidth, outHeight;
  };
  // Below full scale each side goes to an even number: 481x271 at 0.5 is 240.5 by 135.5 and gives
  // 240x136. Scale 1, larger scales and NaN keep the canvas size, odd sides included. Tiny scales
  // act as 0.05: 480x270 at 0.01 is 24 by 13.5 and gives 24x14. No side falls below 2.
  const Case cases[] = {{481, 271, 0.5, 240, 136}, {481, 271, 1, 481, 271},     {481, 271, 1.5, 481, 271},
                        {480, 270, 0.01, 24, 14},  {20, 20, 0.05, 2, 2},        {100, 100, 0.01, 4, 4},
                        {20, 20, 0.001, 2, 2},     {480, 270, 0.999, 480, 270}, {481, 271, NAN, 481, 271}};
  for (const Case& c : cases) {
    EXPECT_EQ(GIFFrameFeed::outputSize(c.width, c.height, c.scale),
              (GIFFrameFeed::Size{c.outWidth, c.outHeight}))
        << c.width << "x" << c.height << " at " << c.scale;
  }
  // Scaled to the size it already has, the frame goes in unchanged: the file is the unscaled one.
  GIFExporter::exportProject(
      {.projectJSON = movieProject(3), .sources = movieSources(), .path = path("one.gif")});
  // 0.999 of 64x48 is 63.9 by 47.95, which rounds back to 64x48, so the two files must be equal
  // byte for byte.
  GIFExporter::exportProject({.projectJSON = movieProject(3),
                              .sources = movieSources(),
                              .scale = 0.999,
                              .path = path("almost.gif")});
  EXPECT_EQ(testing::fileBytes(path("one.gif")), testing::fileBytes(path("almost.gif")));
  const ExportReceipt half = GIFExporter::exportProject(
      {.projectJSON = movieProject(3), .sources = movieSources(), .scale = 0.5, .path = path("half.gif")});
  EXPECT_EQ(half.width, 32);
  EXPECT_EQ(decode(path("half.gif")).info.height, 24u);
}

// A stop surfaces as one of two exception types, depending on how far the export has come:
// TaskCancelled before rendering, an EngineError of kind cancelled once encoding has begun.
// Callers have to handle both.
TEST_F(GIFExporterTest, StopsLeaveTheDestinationAsItWas) {
  const QByteArray old("an older file");
  // The QFile closes at the end of the lambda, so the old bytes are on disk before an export
  // starts.
  auto writeOld = [&] {
    QFile file(path("keep.gif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old);
  };
  writeOld();
  // The stop is requested before the call, so the exporter finds it already set.
  std::stop_source beforeRendering;
  beforeRendering.request_stop();
  EXPECT_THROW(GIFExporter::exportProject({.projectJSON = movieProject(3),
                                           .sources = movieSources(),
                                           .path = path("keep.gif"),
                                           .stop = beforeRendering.get_token()}),
               TaskCancelled);
  EXPECT_EQ(testing::fileBytes(path("keep.gif")), old);
  EXPECT_FALSE(partialLeft());

  std::stop_source duringEncoding;
  try {
    GIFExporter::exportProject({.projectJSON = movieProject(3),
                                .sources = movieSources(),
                                .path = path("keep.gif"),
                                .progress =
                                    [&](const ExportPhase& phase) {
                                      // Waiting for the first encoding report puts the stop after
                                      // all rendering. If no such report came, the export would
                                      // finish and reach FAIL.
                                      if (std::holds_alternative<ExportPhase::Encoding>(phase.value()))
                                        duringEncoding.request_stop();
                                    },
                                .stop = duringEncoding.get_token()});
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::cancelled);
  }
  EXPECT_EQ(testing::fileBytes(path("keep.gif")), old);
  EXPECT_FALSE(partialLeft());
}

// Covers a parent folder that does not exist and one that exists but refuses new files.
TEST_F(GIFExporterTest, UnwritableDestinationsFailWithIoAndKeepWhatIsThere) {
  try {
    GIFExporter::exportProject(
        {.projectJSON = movieProject(2), .sources = movieSources(), .path = path("missing/out.gif")});
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_EQ(error.kind(), EngineError::Kind::io);
  }
  // The exporter must not create the missing parent on its way to failing.
  EXPECT_FALSE(QDir(path("missing")).exists());
  if (geteuid() != 0) {  // root writes into read-only folders
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("locked")));
    // Read and execute without write lets the folder be entered and listed, but no file can be
    // created in it.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(
        GIFExporter::exportProject(
            {.projectJSON = movieProject(2), .sources = movieSources(), .path = path("locked/out.gif")}),
        EngineError);
    // Write permission comes back before the check, so that the temporary folder can be cleared
    // even if something was left inside.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(path("locked")).isEmpty());
  }
}

// A picture whose header is fine but whose data does not decode used to be drawn as nothing: a
// black GIF with a receipt of success.
TEST_F(GIFExporterTest, APictureThatDoesNotDecodeFailsTheExport) {
  const QString picture = path("damaged.png");
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The eight signature bytes mark the file as PNG, but the filler after them forms no usable
  // chunk, so opening may begin and decoding has to fail.
  file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\x11'));
  // The QFile lives until the end of the test, so it is closed here to flush the bytes before the
  // exporter reads them.
  file.close();
  const json assets = json::array({testing::assetJSON("p", "image", picture, 48, 48, flicksPerSecond, 0)});
  const json tracks = json::array(
      {testing::trackJSON("t", json::array({testing::clipJSON("a", "p", 0, 0, flicksPerSecond)}))});
  // Size and kind are filled in by hand, since the damaged file has no picture to take them from.
  ExportSourceInfo source;
  source.url = QUrl::fromLocalFile(picture);
  source.kind = ExportSourceInfo::Kind::image;
  source.width = source.height = 48;
  // The type matters: the failure must arrive as the media error, which names the source as the
  // cause.
  EXPECT_THROW(GIFExporter::exportProject({.projectJSON = testing::projectJSON(48, 48, assets, tracks),
                                           .sources = {{0, source}},
                                           .path = path("out.gif")}),
               MediaAssetError);
  EXPECT_FALSE(QFile::exists(path("out.gif")));
  EXPECT_FALSE(partialLeft());
}

TEST(GIFPreviewSessionTest, SamplesTheMiddleAndEstimatesEveryKeptFrame) {
  // At most 16 frames are sampled, centred in the sequence: for 40, (40 - 16) / 2 = 12 gives 12 to
  // 28, end excluded. For 17 the half frame is cut off and the range starts at 0; 16 or fewer are
  // taken whole.
  const std::pair<size_t, std::pair<size_t, size_t>> samples[] = {
      {40, {12, 28}}, {17, {0, 16}}, {10, {0, 10}}, {16, {0, 16}}, {1, {0, 1}}};
  for (const auto& [kept, range] : samples) EXPECT_EQ(GIFPreviewSession::sampleRange(kept), range) << kept;

  const QByteArray bounce =
      movieProject(5, [](json& document) { document["output"]["loop_type"] = "bounce"; });
  const size_t kept = GIFFrameFeed::keptFrames(EngineProject(bounce)).size();
  // Guards the estimate check below: with no repeated times, counting distinct times and counting
  // frames would give the same number.
  ASSERT_GT(kept, 5u);
  const std::shared_ptr<GIFPreviewSession> session = GIFPreviewSession::build(bounce, movieSources(), 0.5);
  EXPECT_EQ(session->estimatedFrames(), int64_t(kept)) << "frames sharing a time all count";
  EXPECT_GT(session->estimatedBytes(), 0u);
  EXPECT_EQ(session->width(), 32);
  EXPECT_EQ(session->height(), 24);

  // The preview reaches the session only through its quantiser face; a refusal there must come
  // back as false, never as an exception into the draw.
  PreviewQuantizer& look = *session;
  // A 32x24 picture with four bytes a pixel and 32 * 4 bytes a row. The output starts as zeros so
  // that the check below can tell that something was written.
  std::vector<uint8_t> frame(32 * 24 * 4, 0x80), out(32 * 24 * 4, 0);
  EXPECT_TRUE(look.quantize(frame.data(), 32 * 4, out));
  EXPECT_NE(out, std::vector<uint8_t>(out.size(), 0));
  // Room for one row out of 24, which quantize must refuse.
  std::vector<uint8_t> cut(32 * 4, 0);
  EXPECT_FALSE(look.quantize(frame.data(), 32 * 4, cut));

  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(GIFPreviewSession::build(bounce, movieSources(), 1, stop.get_token()), TaskCancelled);
}

// The size estimate decodes on the cores a preview needs: while one plays or is scrubbed, its
// reading waits before each frame, goes on once the preview lets go, and gives up when stopped. An
// export of the same project never waits.
TEST_F(GIFExporterTest, TheEstimateStandsAsideForABusyPreviewAndExportsDoNot) {
  // The worker thread borrows this project, the exporters and the results below by reference, so
  // they are declared before it and outlive it.
  const QByteArray project = movieProject(6);
  const DocumentExporters exporters = DocumentExporters{}.completed();
  // The limit only stops a broken test from hanging the run.
  const auto waitFor = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more, so a condition that became true just as the limit passed still counts.
    return done();
  };
  // Set last by the worker, after estimate or error has been stored, so a true value means that
  // the result is ready.
  std::atomic<bool> done = false;
  std::optional<DocumentExporters::Estimate> estimate;
  std::exception_ptr error;
  std::stop_source stop;
  const auto start = [&](std::stop_token token) {
    // Cleared before the thread exists; otherwise the true left by the first run would end the
    // second run's wait at once.
    done = false;
    // The token is copied, since the parameter is gone once start returns. The lambda takes no
    // token from the jthread, so joining or destroying the thread does not stop the estimate; only
    // the token passed in does.
    return std::jthread([&, token] {
      try {
        estimate = exporters.estimate(project, movieSources(), 1, token);
      } catch (...) {
        // An exception leaving a thread's function ends the process, so it is kept and rethrown on
        // the test's thread.
        error = std::current_exception();
      }
      done = true;
    });
  };
  std::jthread worker;
  // Declared after the worker, so a failed assertion lets the worker go before joining it.
  std::optional<PlaybackGate::Playing> busy(std::in_place);

  // Runs on this thread while the preview counts as playing; an export that waited at the gate
  // would hang here.
  const ExportReceipt receipt = GIFExporter::exportProject(
      {.projectJSON = project, .sources = movieSources(), .path = path("busy.gif")});
  EXPECT_EQ(receipt.frames, 6);

  worker = start({});
  // Either the worker reaches the gate or it finishes without waiting. Including done ends the
  // wait early in the second case, and the next line reports it.
  ASSERT_TRUE(waitFor([&] { return PlaybackGate::waiting() == 1 || done; }));
  EXPECT_FALSE(done) << "the estimate did not wait for the preview";
  // Lets the preview go, the only thing that can release this first worker, whose empty token
  // can't be stopped.
  busy.reset();
  ASSERT_TRUE(waitFor([&] { return done.load(); }));
  worker.join();
  ASSERT_TRUE(estimate) << "no estimate after the preview let go";
  EXPECT_GT(estimate->estimatedBytes, 0u);

  // Emptied so that a result from the first run can't pass for one of the second.
  estimate.reset();
  busy.emplace();
  worker = start(stop.get_token());
  ASSERT_TRUE(waitFor([&] { return PlaybackGate::waiting() == 1 || done; }));
  EXPECT_FALSE(done);
  // The preview is still held here, so only the stop can end the wait.
  stop.request_stop();
  ASSERT_TRUE(waitFor([&] { return done.load(); })) << "a stopped estimate kept waiting";
  worker.join();
  EXPECT_FALSE(estimate);
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), TaskCancelled);
}

}  // namespace
}  // namespace zoetra
