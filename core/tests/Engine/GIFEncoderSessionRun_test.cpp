// Tests of GIFEncoderSession runs: finish with progress, estimate, preview, cancellation.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <thread>

#include "EncoderFrames.h"
#include "Engine/GIFDecoder.h"
#include "Engine/GIFEncoderSession.h"

namespace zoetra {
namespace {

using Kind = EngineError::Kind;
using Dither = ProjectSnapshot::Dither;
using testing::solidFrame;
using testing::thrownKind;

// Sessions of 32 x 16 pixels spilling into a folder of their own, fed solid frames with padded rows.
class EncoderRunTest : public ::testing::Test {
 protected:
  // A row of 32 pixels takes 128 bytes; the other 8 are padding that the session has to skip.
  static constexpr int kBytesPerRow = 136;

  // A fatal failure in SetUp keeps the test body from running without a folder.
  void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

  // Returns a session that already holds one frame per colour, each with a delay of 10. The buffer
  // from solidFrame is a temporary that is gone after each push, so the session cannot rely on the
  // caller's pixels later.
  std::unique_ptr<GIFEncoderSession> sessionWithFrames(int64_t plays,
                                                       std::initializer_list<uint32_t> colors) {
    EncodeSettings settings(32, 16, 16, Dither::none, plays);
    settings.tempDirectory = folder_.path();
    auto session = std::make_unique<GIFEncoderSession>(settings);
    for (uint32_t rgb : colors) session->push(solidFrame(32, 16, kBytesPerRow, rgb).data(), kBytesPerRow, 10);
    return session;
  }

  QString target() const { return folder_.filePath("out.gif"); }

  // The folder is deleted with the fixture, after the test body has destroyed its session and
  // closed its files.
  QTemporaryDir folder_;
};

TEST_F(EncoderRunTest, FinishWritesTheFileAndReportsStagesInOrder) {
  const auto session = sessionWithFrames(1, {0xFF0000, 0x0000FF});
  const uint32_t indices[] = {0, 1, 0};
  const uint16_t delays[] = {10, 20, 30};
  // The sequence shows the two pushed frames as three, with frame 0 used twice, and its delays
  // replace the 10 given at push.
  session->setSequence(indices, delays);
  EXPECT_GT(session->estimate(3), 0u);

  // The preview has no row padding: 32 * 16 * 4 = 2048 bytes, although the source rows are 136
  // bytes long.
  std::vector<uint8_t> preview(32 * 16 * 4);
  session->quantizePreview(solidFrame(32, 16, kBytesPerRow, 0x0000FF).data(), kBytesPerRow, preview);
  // Blue comes first in the preview's bytes, whereas GIFDecoder returns red first, as the check at
  // the end of this test shows. The length of 4 is given because the text contains zero bytes, at
  // which QByteArray would otherwise stop.
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(preview.data()), 4), QByteArray("\xFF\x00\x00\xFF", 4))
      << "blue survives a palette that holds it";

  std::vector<EncodeStage> stages;
  session->finish(target(), [&](EncodeStage stage, int64_t done, int64_t total) {
    EXPECT_LE(done, total);
    // Only a change of stage is recorded, so repeated reports of one stage count once. A stage
    // that came back later would be listed twice and fail the comparison.
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
  });
  const std::vector<EncodeStage> expected = {EncodeStage::analyzing, EncodeStage::palette,
                                             EncodeStage::encoding, EncodeStage::writing, EncodeStage::done};
  EXPECT_EQ(stages, expected);
  EXPECT_EQ(session->stats().written_frames, 3u);

  // One play writes no loop block; the sequence comes back as given.
  QFile file(target());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const GIFDecoder decoder(file.readAll());
  EXPECT_EQ(decoder.info().frame_count, 3u);
  EXPECT_EQ(decoder.info().loop_count, -1);
  // The delays of the sequence add up to 10 + 20 + 30 = 60.
  EXPECT_EQ(decoder.info().total_duration_cs, 60u);
  const GIFDecoder::Frame second = decoder.frame(1);
  EXPECT_EQ(second.delayCs, 20);
  EXPECT_EQ(second.rgba.left(4), QByteArray("\x00\x00\xFF\xFF", 4));
}

TEST_F(EncoderRunTest, CancelFromAnotherThreadMakesFinishFailAsCancelled) {
  const auto session = sessionWithFrames(0, {0x123456, 0x654321, 0x123456});
  // The cancel comes from another thread while finish is running: at its first progress report.
  bool cancelled = false;
  EXPECT_EQ(thrownKind([&] {
              session->finish(target(), [&](EncodeStage, int64_t, int64_t) {
                // Later reports must not start another cancel.
                if (cancelled) return;
                // Joining inside the callback means the cancel has completed before finish goes
                // on. It also means cancel() must not wait for anything that finish holds while
                // reporting, or both would hang here.
                std::thread([&] { session->cancel(); }).join();
                cancelled = true;
              });
            }),
            Kind::cancelled);
  // This proves that the callback ran, so the failure did not come from a step before the first
  // report.
  EXPECT_TRUE(cancelled);
  // Neither a finished file nor the partial one may be left behind after a cancel.
  EXPECT_FALSE(QFile::exists(target()));
  EXPECT_FALSE(QFile::exists(target() + ".partial"));
  // A cancelled session stays cancelled.
  EXPECT_EQ(thrownKind([&] { session->finish(target()); }), Kind::cancelled);
  EXPECT_EQ(thrownKind([&] { session->estimate(3); }), Kind::cancelled);
}

TEST_F(EncoderRunTest, AnExceptionFromProgressStopsTheEncodeAndIsRethrown) {
  const auto session = sessionWithFrames(0, {0xABCDEF});
  int reports = 0;
  // The exception must reach the caller with its own type, not turned into an EngineError.
  EXPECT_THROW(session->finish(target(),
                               [&](EncodeStage, int64_t, int64_t) {
                                 ++reports;
                                 throw std::runtime_error("stop");
                               }),
               std::runtime_error);
  // After the callback has thrown, it must not be called again.
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(QFile::exists(target()));
}

}  // namespace
}  // namespace zoetra
