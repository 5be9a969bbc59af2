// VideoExportReader on fixture movies whose frames carry their number: the forward walk, the
// starting range, orientation and size, and files that are not movies.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "Engine/EngineError.h"
#include "Media/FFmpegError.h"
#include "Media/FixtureVideoWriter.h"
#include "Media/PixelBuffer.h"
#include "Media/VideoExportReader.h"
#include "Support/FixtureMovies.h"
#include "TestMovies.h"

namespace zoetra {
namespace {

namespace fixture = FixtureVideoWriter;

// 3 s at 10 fps: frame k begins at exactly k / 10 s.
const fixture::Spec kTenFps{.width = 160, .height = 90, .fps = 10, .frames = 30};

// One frame of kTenFps in flicks, so k * kTenth is the start of frame k and k * kTenth - 1 still
// falls in frame k - 1.
constexpr int64_t kTenth = Flicks::perSecond / 10;

QString path(const fixture::Spec& spec) {
  return QString::fromStdString(testing::fixtureMovie(spec).string());
}

// Reads the frame number back out of the picture itself, so the tests check which image was
// delivered rather than a reported time. Width, height and stride come from the buffer, which lets
// the same helper serve reduced output.
int indexOf(const PixelBuffer& buffer) {
  return fixture::decodeIndex(buffer.row(0), buffer.width(), buffer.height(), buffer.bytesPerRow());
}

// The QFile closes when it goes out of scope, so the bytes are on disk before the caller opens the
// returned path. EXPECT is used because gtest's ASSERT macros cannot be used in a function that
// returns a value.
QString writeBytes(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
  const QString file = dir.filePath(name);
  QFile out(file);
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  return file;
}

TEST(VideoExportReaderTest, AnswersEachRequestWithTheFrameOnScreen) {
  // `requests` and `frames` run in parallel: frames[i] is the number expected for requests[i].
  // `from` is the range start handed to the reader's constructor.
  struct Case {
    const char* name;
    int64_t from;
    std::vector<int64_t> requests;
    std::vector<int> frames;
  };
  // With a range start of 25 tenths the walk begins a second (10 frames) earlier, at frame 15, so
  // a request for tenth 10 gets 15, the earliest frame left. A start of 4 tenths has no full
  // second before it and begins at frame 0. A start of 25.5 tenths goes back to 15.5, where frame
  // 15 is on screen.
  const Case cases[] = {
      {"first frame", 0, {0}, {0}},
      {"next frame at its start", 0, {0, kTenth}, {0, 1}},
      {"between two frames, the earlier", 0, {kTenth, kTenth + kTenth / 2}, {1, 1}},
      {"a flick before a frame, the one before", 0, {2 * kTenth - 1, 2 * kTenth}, {1, 2}},
      {"a jump forwards", 0, {0, 25 * kTenth}, {0, 25}},
      {"after the last frame, the last frame every time",
       0,
       {50 * kTenth, 60 * kTenth, 70 * kTenth},
       {29, 29, 29}},
      {"earlier than the last answer, the last answer", 0, {10 * kTenth, 5 * kTenth, 0}, {10, 10, 10}},
      {"before the stream, the first frame", 0, {-kTenth}, {0}},
      {"the range starts a second early", 25 * kTenth, {10 * kTenth, 25 * kTenth}, {15, 25}},
      {"inside the first second, from the top", 4 * kTenth, {0, 4 * kTenth}, {0, 4}},
      {"a range start between frames keeps the frame on screen", 25 * kTenth + kTenth / 2, {0}, {15}},
      {"a start after the end", 100 * kTenth, {0, 100 * kTenth}, {29, 29}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader for each case, because answers never go backwards: a shared one would carry
    // its position into the next case.
    VideoExportReader reader(path(kTenFps), c.from, VideoPixelSettings::bgra());
    std::shared_ptr<const PixelBuffer> previous;
    // No frame has the number -1, so the first answer is never compared with the null `previous`.
    int previousIndex = -1;
    for (size_t i = 0; i < c.requests.size(); ++i) {
      const std::shared_ptr<const PixelBuffer> buffer = reader.frame(c.requests[i]);
      ASSERT_NE(buffer, nullptr) << "request " << i;
      EXPECT_EQ(indexOf(*buffer), c.frames[i]) << "request " << i;
      // An unchanged answer hands out the very same buffer, not a fresh copy.
      if (c.frames[i] == previousIndex) {
        EXPECT_EQ(buffer, previous) << "request " << i;
      }
      previous = buffer;
      previousIndex = c.frames[i];
    }
  }
}

TEST(VideoExportReaderTest, BuffersOutliveTheReaderAndKeepTheStoredOrientation) {
  fixture::Spec turned = kTenFps;
  // If the rotation were applied, the picture would come out 90 x 160; the sizes expected below
  // are those of the stored, unturned frame.
  turned.rotation = 90;
  std::shared_ptr<const PixelBuffer> full;
  std::shared_ptr<const PixelBuffer> reduced;
  {
    VideoExportReader reader(path(turned), 0, VideoPixelSettings::bgra());
    full = reader.frame(7 * kTenth);
    // Half of 160 x 90 is 80 x 45. The height asked for is 46, so the two axes scale by slightly
    // different factors and the frame number must still decode.
    VideoPixelSettings small;
    small.width = 80;
    small.height = 46;
    VideoExportReader smallReader(path(turned), 0, small);
    reduced = smallReader.frame(7 * kTenth);
  }
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->width(), 160);
  EXPECT_EQ(full->height(), 90);
  EXPECT_EQ(indexOf(*full), 7);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(reduced->width(), 80);
  EXPECT_EQ(reduced->height(), 46);
  EXPECT_EQ(indexOf(*reduced), 7);
}

// Each setting breaks one thing: an odd width, a width without a height, a size that at four bytes
// a pixel would need 6.4 billion bytes, and a planar YUV output format.
TEST(VideoExportReaderTest, SettingsTheConverterCannotMeetAreRejected) {
  VideoPixelSettings odd;
  odd.width = 81;
  odd.height = 46;
  VideoPixelSettings halfSized;
  halfSized.width = 80;
  VideoPixelSettings huge;
  huge.width = 40000;
  huge.height = 40000;
  VideoPixelSettings yuv;
  yuv.pixelFormat = AV_PIX_FMT_YUV420P;
  for (const VideoPixelSettings& settings : {odd, halfSized, huge, yuv}) {
    // Caught by hand instead of with EXPECT_THROW so that the detail can be checked too; an
    // exception of another type escapes and fails the test.
    try {
      VideoExportReader reader(path(kTenFps), 0, settings);
      ADD_FAILURE() << "opened with settings it cannot meet";
    } catch (const VideoExportReader::Failure& failure) {
      EXPECT_EQ(failure.detail(), "output rejected");
    }
  }
}

// Two kinds of failure are told apart: a readable file without video throws the reader's own
// Failure, while a file that cannot be opened as a movie throws std::system_error.
TEST(VideoExportReaderTest, FilesWithoutFramesFailAtOpening) {
  QTemporaryDir dir;
  const QString wav = dir.filePath("sound.wav");
  testing::writeTestMovie(wav, {.video = false, .audio = true, .container = "wav"});
  try {
    VideoExportReader reader(wav, 0, VideoPixelSettings::bgra());
    ADD_FAILURE() << "an audio-only file opened";
  } catch (const VideoExportReader::Failure& failure) {
    EXPECT_EQ(failure.detail(), "no video track");
    EXPECT_STREQ(failure.what(), "no video track");
  }

  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(7);
  QByteArray noise(8192, '\0');
  for (char& byte : noise) byte = char(random());
  // A movie cut before its index: the frames are there, but nothing says where.
  QFile whole(path(kTenFps));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray movie = whole.readAll();
  const struct {
    const char* name;
    QByteArray bytes;
  } unreadable[] = {
      {"empty", {}},
      {"noise", noise},
      {"cut", movie.left(movie.size() / 2)},
  };
  for (const auto& file : unreadable) {
    SCOPED_TRACE(file.name);
    try {
      VideoExportReader reader(writeBytes(dir, file.name, file.bytes), 0, VideoPixelSettings::bgra());
      ADD_FAILURE() << "opened";
    } catch (const std::system_error& error) {
      // Error categories compare by identity, so this holds only if the code was raised under
      // FFmpeg's category.
      EXPECT_EQ(error.code().category(), ffmpegCategory());
    }
  }
  EXPECT_THROW(VideoExportReader(dir.filePath("missing.mov"), 0, VideoPixelSettings::bgra()),
               std::system_error);
}

TEST(VideoExportReaderTest, AMovieCutShortEndsAtItsLastGoodFrame) {
  QTemporaryDir dir;
  const QString whole = dir.filePath("whole.mov");
  // The index first, so the cut copy still opens and only its tail of samples is gone.
  testing::TestMovie movie{.width = 64, .height = 48, .frames = 60, .movflags = "faststart"};
  // The first pixel of a row holds index * 4, at most 59 * 4 = 236, so it grows with the frame
  // number without wrapping. Further right the sum can pass 255 and wraps, as at frame 49, x 63:
  // 259 becomes 3.
  movie.paint = [](int index, uint8_t* bgra, int stride) {
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        uint8_t* p = bgra + y * stride + x * 4;
        p[0] = p[1] = p[2] = uint8_t(index * 4 + x);
        p[3] = 255;
      }
    }
  };
  testing::writeTestMovie(whole, movie);
  QFile file(whole);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QString cut = writeBytes(dir, "cut.mov", bytes.left(bytes.size() * 2 / 3));

  VideoExportReader reader(cut, 0, VideoPixelSettings::bgra());
  std::shared_ptr<const PixelBuffer> last;
  // Requests run from 0 to 3 s inclusive in steps of a thirtieth, 91 in all against 60 painted
  // frames. Each must return a picture, including those past the point where the samples stop.
  for (int64_t t = 0; t <= 3 * Flicks::perSecond; t += Flicks::perSecond / 30) {
    std::shared_ptr<const PixelBuffer> frame = reader.frame(t);
    ASSERT_NE(frame, nullptr);
    last = frame;
  }
  // The end of the samples is sticky: a later request keeps the last good frame.
  EXPECT_EQ(reader.frame(10 * Flicks::perSecond), last);
  // Column 0 of the final frame was painted 236, so a smaller value means that the walk stopped on
  // an earlier one.
  EXPECT_LT(last->row(0)[0], uint8_t(59 * 4)) << "the cut copy should end before the last frame";
}

}  // namespace
}  // namespace zoetra
