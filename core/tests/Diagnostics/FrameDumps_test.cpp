// Tests of frame dumps and the reference GIF made from them, over projects built on a fixture movie.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>

#include "Diagnostics/FrameDumper.h"
#include "Diagnostics/ImageIOBaseline.h"
#include "Engine/EngineProject.h"
#include "Engine/GIFDecoder.h"
#include "ExportProjects.h"
#include "Media/FixtureVideoWriter.h"

namespace zoetra {
namespace {

using nlohmann::json;
using testing::flicksPerSecond;

// Builds small projects over one shared fixture movie, dumps their frames as raw pixels through
// FrameDumper, and encodes such dumps to GIF through ImageIOBaseline. Movie frames carry their own
// index in the picture, so a dump is checked by decoding the index at each position. GIFs are
// decoded again to check delay, looping and colour. The last test feeds bad arguments and dumps
// and expects an error code and no output file.
constexpr int width = 64;
constexpr int height = 48;

// The movie is made on the first call and its path kept in a static, so the tests share one file
// and must not change it.
const QString& moviePath() {
  static const QString path = testing::fixtureMovie(width, height, 30, 30);
  return path;
}

// The movie over the whole canvas for `frames` output frames at 30 fps, `dropped` frames dropped.
EngineProject project(int frames, const std::vector<int>& dropped = {}) {
  // The product is taken in 64 bits: 6 frames times 705'600'000 flicks is 4'233'600'000, too large
  // for a 32-bit int. One frame is exactly 23'520'000 flicks, so the division loses nothing.
  const int64_t length = int64_t(frames) * flicksPerSecond / 30;
  const json assets =
      json::array({testing::assetJSON("m", "video", moviePath(), width, height, flicksPerSecond, 30)});
  const json tracks =
      json::array({testing::trackJSON("t", json::array({testing::clipJSON("c", "m", 0, 0, length)}))});
  json document =
      json::parse(testing::projectJSON(width, height, assets, tracks, "#000000FF", 30, length).toStdString());
  // An override is tied to its frame by start time, so frame 4 is dropped by an entry at 4 *
  // 23'520'000 flicks.
  for (const int k : dropped)
    document["frame_overrides"].push_back(
        {{"time", int64_t(k) * flicksPerSecond / 30}, {"drop", true}, {"delay_cs", nullptr}, {"hold_cs", 0}});
  return EngineProject(QByteArray::fromStdString(document.dump()));
}

// A file that cannot be opened reads as empty bytes, so callers notice it through their size
// checks.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Frames lie back to back with no header or row padding, 64 * 48 * 4 = 12'288 bytes each, so frame
// 2 begins at byte 24'576. There is no bounds check here; callers assert the dump's size first.
int frameIndex(const QByteArray& dump, int k) {
  const auto* frame = reinterpret_cast<const uint8_t*>(dump.constData()) + size_t(k) * width * height * 4;
  return FixtureVideoWriter::decodeIndex(frame, width, height, width * 4);
}

class FrameDumpsTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
  ExportSourceInfo source = testing::movieSource(moviePath(), width, height);
};

TEST_F(FrameDumpsTest, DumpsHoldEveryShownFrameInOrder) {
  EXPECT_EQ(FrameDumper::dump(project(6), source, path("all.dump")), 6);
  const QByteArray all = readAll(path("all.dump"));
  // This has to stop the test on a wrong size, because frameIndex() would otherwise read past the
  // end.
  ASSERT_EQ(all.size(), 6 * width * height * 4);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(frameIndex(all, k), k);

  EXPECT_EQ(FrameDumper::dump(project(6, {1, 4}), source, path("some.dump")), 4);
  const QByteArray some = readAll(path("some.dump"));
  ASSERT_EQ(some.size(), 4 * width * height * 4);
  // Position in the dump against index in the movie: with 1 and 4 dropped, the third frame written
  // is movie frame 3.
  const int shown[] = {0, 2, 3, 5};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(frameIndex(some, k), shown[k]);

  // With all frames dropped the result is an empty file and a count of 0, not an error or a
  // missing file.
  EXPECT_EQ(FrameDumper::dump(project(3, {0, 1, 2}), source, path("none.dump")), 0);
  EXPECT_TRUE(QFileInfo::exists(path("none.dump")));
  EXPECT_EQ(QFileInfo(path("none.dump")).size(), 0);
}

TEST_F(FrameDumpsTest, ReferenceGifsLoopForeverWithTheFrameRatesDelay) {
  ASSERT_EQ(FrameDumper::dump(project(5), source, path("five.dump")), 5);
  // GIF delays are in hundredths of a second: 100 / 10 fps gives 10, and 100 / 25 fps gives 4.
  for (const auto& [fps, delay] : {std::pair{10.0, 10}, std::pair{25.0, 4}}) {
    ImageIOBaseline::encode(path("five.dump"), width, height, fps, path("five.gif"));
    const GIFDecoder decoder(readAll(path("five.gif")));
    ASSERT_EQ(decoder.info().frame_count, 5u) << fps;
    EXPECT_EQ(decoder.info().loop_count, 0);
    EXPECT_EQ(decoder.info().width, uint32_t(width));
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(decoder.frame(k).delayCs, delay) << fps << " frame " << k;
    // The fixture's yellow box stays yellow: red and green high, blue low, so B and R were not swapped.
    const QByteArray rgba = decoder.frame(2).rgba;
    int yellow = 0;
    for (int i = 0; i < width * height; ++i) {
      const auto* p = reinterpret_cast<const uint8_t*>(rgba.constData()) + 4 * i;
      yellow += p[0] > 180 && p[1] > 140 && p[2] < 90;
    }
    EXPECT_GT(yellow, 20) << fps;
  }
  // QFile::copy does not overwrite, so a picture left by an earlier run has to go first. The copy
  // is the 25 fps GIF, since the second pass wrote over the first.
  QFile::remove(QStringLiteral("reference.gif"));
  QFile::copy(path("five.gif"), QStringLiteral("reference.gif"));  // to look at
  // A partial last frame is left out.
  QFile dump(path("five.dump"));
  // Five frames are 61'440 bytes; 100 fewer leave four whole frames and 12'188 bytes of the fifth.
  ASSERT_TRUE(dump.resize(dump.size() - 100));
  ImageIOBaseline::encode(path("five.dump"), width, height, 10, path("four.gif"));
  EXPECT_EQ(GIFDecoder(readAll(path("four.gif"))).info().frame_count, 4u);
}

TEST_F(FrameDumpsTest, BadSizesRatesAndDumpsLeaveNothingAtTheTarget) {
  QFile small(path("small.dump"));
  ASSERT_TRUE(small.open(QIODevice::WriteOnly));
  // One byte short of a single frame, so not even one picture can be read from it.
  small.write(QByteArray(width * height * 4 - 1, '\x7f'));
  small.close();
  struct Case {
    const char* dump;
    int width, height;
    double fps;
    std::errc error;
  };
  // The rows with bad sizes or rates use the short dump too, yet expect invalid_argument:
  // arguments are judged before the dump's length. A side of 1 << 20 does not fit the 16 bits a
  // GIF has for it. Only with good arguments does the short dump give io_error.
  const Case cases[] = {
      {"small.dump", 0, height, 10, std::errc::invalid_argument},
      {"small.dump", width, -1, 10, std::errc::invalid_argument},
      {"small.dump", 1 << 20, 1 << 20, 10, std::errc::invalid_argument},
      {"small.dump", width, height, 0, std::errc::invalid_argument},
      {"small.dump", width, height, -5, std::errc::invalid_argument},
      {"small.dump", width, height, NAN, std::errc::invalid_argument},
      {"small.dump", width, height, INFINITY, std::errc::invalid_argument},
      {"small.dump", width, height, 10, std::errc::io_error},
      {"missing.dump", width, height, 10, std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    try {
      ImageIOBaseline::encode(path(c.dump), c.width, c.height, c.fps, path("out.gif"));
      ADD_FAILURE() << "no error for " << c.dump << " " << c.width << "x" << c.height << " at " << c.fps;
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code(), std::make_error_code(c.error))
          << c.dump << " " << c.fps << ": " << error.what();
    }
    // Checked after each case, so a target file left by one failure is not blamed on a later one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1) << "only the small dump is there";
  }
}

}  // namespace
}  // namespace zoetra
