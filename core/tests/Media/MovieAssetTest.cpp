// Movies into MediaAsset: rotation, timing, HDR, the failures, and the probe cache.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "AwaitTask.h"
#include "Media/AssetFingerprint.h"
#include "Media/LoadedAssets.h"
#include "Media/MediaAsset.h"
#include "TestMovies.h"

namespace zoetra {
namespace {

using testing::TestMovie;

// Waits for the load to finish; what it throws comes out here, where the failure tests catch it.
MediaAsset loadMovie(const QString& path) {
  return testing::awaitTask(MediaAsset::load(QUrl::fromLocalFile(path)));
}

TEST(MovieAssetTest, MoviesGiveUprightSizeRotationTimingAndHDR) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    TestMovie movie;
    int width;
    int height;
    int rotation;
    int64_t duration;
    int64_t fpsNum;
    bool hdr;
  };
  // The matrix is a quarter turn, so frames stored as 1920 × 1080 are expected as 1080 × 1920 with
  // a rotation of 90.
  TestMovie portrait{
      .width = 1920, .height = 1080, .frames = 3, .matrix = std::array<double, 4>{0, 1, -1, 0}};
  // A mirrored picture is not a turned one: the size stays and the rotation is 0.
  TestMovie mirrored{.width = 64, .height = 48, .frames = 3, .matrix = std::array<double, 4>{-1, 0, 0, 1}};
  // 74 frames of 1001/30000 s and a last one of 926/30000: exactly 2.5 s.
  TestMovie ntsc{.width = 32,
                 .height = 32,
                 .frames = 75,
                 .timeBase = {1, 30000},
                 .frameTicks = 1001,
                 .lastFrameTicks = 926};
  // Ten-bit BT.2020 video with the HLG transfer curve, the one case here that must be marked as
  // HDR.
  TestMovie hlg{.frames = 2,
                .timeBase = {1, 25},
                .primaries = AVCOL_PRI_BT2020,
                .transfer = AVCOL_TRC_ARIB_STD_B67,
                .colorSpace = AVCOL_SPC_BT2020_NCL,
                .tenBit = true,
                .container = "mp4"};
  TestMovie withSound{.frames = 30, .audio = true};
  // MPEG-1 video in an MPEG program stream (cameras, discs): the container lists no stream until
  // its packets are read.
  TestMovie programStream{.frames = 50, .timeBase = {1, 25}, .codec = "mpeg1video", .container = "mpeg"};
  // Busy pictures: flat ones make packets so small that many share one time stamp in the stream.
  programStream.paint = [](int index, uint8_t* bgra, int stride) {
    // The loops are written for the 64 × 48 picture this movie has, at four bytes a pixel, and
    // have to change along with its size. Rows are reached through the stride, which may be wider
    // than the picture, and index makes each frame differ from the one before.
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64 * 4; ++x)
        bgra[y * stride + x] = uint8_t((x * 31 + y * 17 + index * 13) * (x ^ y));
    }
  };
  // Durations are frame counts times the ticks of one frame: 705,600,000 / 30 = 23,520,000, and
  // 705,600,000 / 25 = 28,224,000. The program stream's 50 frames at 25 a second make two whole
  // seconds.
  const Case cases[] = {
      {"portrait.mov", portrait, 1080, 1920, 90, 3 * 23'520'000, 30, false},
      {"mirrored.mov", mirrored, 64, 48, 0, 3 * 23'520'000, 30, false},
      {"ntsc.mov", ntsc, 32, 32, 0, 1'764'000'000, 30, false},
      {"hlg.mp4", hlg, 64, 48, 0, 2 * 28'224'000, 25, true},
      // The container's duration is the longest track: the second of sound.
      {"sound.mov", withSound, 64, 48, 0, 705'600'000, 30, false},
      {"camera.mpg", programStream, 64, 48, 0, 2 * 705'600'000, 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    testing::writeTestMovie(path, c.movie);
    const MediaAsset asset = loadMovie(path);
    EXPECT_EQ(asset.kind, MediaAsset::Kind::video);
    EXPECT_EQ(asset.width, c.width);
    EXPECT_EQ(asset.height, c.height);
    EXPECT_EQ(asset.rotation, c.rotation);
    EXPECT_EQ(asset.duration, c.duration);
    EXPECT_EQ(asset.isHDR, c.hdr);
    // A movie's timing is carried by its duration and frame rate; per-frame delays belong to
    // animated pictures.
    EXPECT_TRUE(asset.frameDelaysCs.empty());
    EXPECT_FALSE(asset.hasAlpha);
    EXPECT_EQ(asset.fingerprint, AssetFingerprint::compute(path));
    const nlohmann::json record = asset.engineAsset("a0");
    EXPECT_EQ(record["kind"], "video");
    EXPECT_EQ(record["fps_num"], c.fpsNum);
    EXPECT_EQ(record["fps_den"], 1);
    EXPECT_EQ(record["duration"], c.duration);
  }
}

TEST(MovieAssetTest, FailuresOfMovieFiles) {
  QTemporaryDir dir;
  // A case with a movie writes that movie, one without writes its raw bytes. The failures tell
  // near neighbours apart: audio.mov has no picture track, while noframes.mov declares one in its
  // header but holds no frames, and so counts as empty.
  const struct {
    const char* name;
    std::optional<TestMovie> movie;
    QByteArray bytes;
    MediaAssetError::Failure failure;
  } cases[] = {
      {"audio.mov", TestMovie{.video = false, .audio = true}, {}, MediaAssetError::Failure::noVideo},
      {"protected.mov", TestMovie{}, "encv", MediaAssetError::Failure::protected_},
      {"a.mov", std::nullopt, "just some text\n", MediaAssetError::Failure::unreadable},
      {"unknown.xyz", std::nullopt, QByteArray(4096, '\x17'), MediaAssetError::Failure::unreadable},
      {"noframes.mov",
       TestMovie{.width = 1920, .height = 1080, .frames = 0, .container = "mp4", .movflags = "empty_moov"},
       {},
       MediaAssetError::Failure::empty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    if (c.movie) {
      testing::writeTestMovie(path, *c.movie);
      // Next to a movie, bytes is not file content but a mark that the finished file has to be
      // patched.
      if (c.bytes == "encv") {
        // An encrypted sample entry: the picture's four-character code becomes "encv".
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Only the first match is replaced, so these four letters must not occur in the file ahead
        // of the sample entry.
        const qsizetype at = bytes.indexOf("avc1");
        ASSERT_GE(at, 0);
        // The new code is as long as the old one, so the box sizes and sample offsets in the file
        // stay valid.
        bytes.replace(at, 4, "encv");
        // Reading left the position at the end of the file; without going back, the patched bytes
        // would be appended after the original ones.
        file.seek(0);
        file.write(bytes);
      }
    } else {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.bytes);
    }
    try {
      loadMovie(path);
      ADD_FAILURE() << "loaded";
    } catch (const MediaAssetError& error) {
      EXPECT_EQ(error.failure(), c.failure);
    }
  }
}

// A movie that is not there is no damaged movie: the error keeps ENOENT, and its text names the
// file so that a message can say which one is gone.
TEST(MovieAssetTest, MissingMovieKeepsTheSystemError) {
  QTemporaryDir dir;
  try {
    loadMovie(dir.filePath("gone.mov"));
    FAIL() << "loaded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
    EXPECT_NE(std::string(error.what()).find("gone.mov"), std::string::npos);
  }
}

TEST(LoadedAssetsTest, KeepsFourAndReprobesATouchedFile) {
  QTemporaryDir dir;
  QStringList paths;
  // One movie more than the cache holds, so that loading them all has to push one out.
  for (int i = 0; i < 5; ++i) {
    paths << dir.filePath(QStringLiteral("m%1.mov").arg(i));
    testing::writeTestMovie(paths.back(), TestMovie{.width = 16, .height = 16, .frames = 1});
  }
  LoadedAssets cache(4);
  const auto first = cache.asset(paths[0]);
  EXPECT_EQ(cache.asset(paths[0]), first);  // a hit is the same probe
  // Loading m1 to m4 after m0 makes five, and m0, used longest ago, has to go. Asking for it again
  // then probes anew and pushes out m1, while m3 and m4, needed below, stay in the cache.
  for (int i = 1; i < 5; ++i) cache.asset(paths[i]);
  const auto again = cache.asset(paths[0]);  // pushed out by the fifth
  EXPECT_NE(again, first);
  EXPECT_EQ(cache.asset(paths[4]), cache.asset(paths[4]));

  const auto before = cache.asset(paths[3]);
  QFile file(paths[3]);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // The bytes stay the same and only the time moves, by a full minute, so the change shows even
  // where times are compared in whole seconds. The cache must notice it and probe again rather
  // than hand out the entry it still holds.
  ASSERT_TRUE(
      file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_NE(cache.asset(paths[3]), before);
}

}  // namespace
}  // namespace zoetra
