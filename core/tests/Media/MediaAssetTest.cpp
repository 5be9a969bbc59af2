// Image loading into MediaAsset, fingerprints, the engine record and upright rotation.
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "AwaitTask.h"
#include "ImageFixtures.h"
#include "Media/AssetFingerprint.h"
#include "Media/ImageSource.h"
#include "Media/MediaAsset.h"
#include "Media/MediaBookmark.h"

namespace zoetra {
namespace {

using testing::ApngFrame;

// Writes bytes into the temporary folder and hands back the full path for load, compute or make.
// The open check is an EXPECT because gtest's ASSERT macros need a function returning void. The
// file is closed before the path is returned, so buffered bytes are on disk before anyone stats,
// hashes or probes it.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  return path;
}

// Pins a file's modification time to a known second, which the fingerprint test needs to predict
// the middle part of its string. ReadWrite is used because opening with WriteOnly alone would
// truncate the file and change the size under test. A failed ASSERT leaves this helper, not the
// test that called it.
void setModified(const QString& path, qint64 seconds) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QFileDevice::FileModificationTime));
}

// Runs the asynchronous load to its end and returns the asset. An error thrown by the load comes
// out of this call, which the try blocks below rely on to look at the failure.
MediaAsset load(const QString& path) {
  return testing::awaitTask(MediaAsset::load(QUrl::fromLocalFile(path)));
}

// A fingerprint reads size, modification second, then the first 32 of the 64 hex digits of a
// SHA-256, joined by hyphens. For "abc" that gives 3, 1700000000 and ba7816bf…2223. A file shorter
// than a MiB is hashed once, not as a head and a tail that repeat the same bytes.
TEST(AssetFingerprintTest, SizeWholeSecondsAndHalfTheDigestOfTheEnds) {
  QTemporaryDir dir;
  const QString small = writeFile(dir, "abc.bin", "abc");
  setModified(small, 1'700'000'000);
  EXPECT_EQ(AssetFingerprint::compute(small).toStdString(), "3-1700000000-ba7816bf8f01cfea414140de5dae2223");

  // 1.5 MiB: the first MiB and the last MiB, so the middle half MiB is hashed twice.
  QByteArray big(3 << 19, '\0');
  // The bytes vary with their position, so hashing the wrong range, or the two ends in the wrong
  // order, gives another digest. A buffer left at zero would hide both mistakes.
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 8);
  const QString large = writeFile(dir, "big.bin", big);
  setModified(large, 5);
  // The file holds 1,572,864 bytes, so the head covers 0 to 1,048,575 and the tail starts at
  // 524,288. Their overlap goes into the hash a second time; hashing the file straight through
  // would not match.
  const QByteArray expected =
      QCryptographicHash::hash(big.left(1 << 20) + big.right(1 << 20), QCryptographicHash::Sha256)
          .toHex()
          .left(32);
  EXPECT_EQ(AssetFingerprint::compute(large), QStringLiteral("1572864-5-") + QString::fromLatin1(expected));

  // A missing file is reported as a system_error that keeps errno, not as an empty fingerprint, so
  // callers can tell a vanished file from other trouble.
  try {
    AssetFingerprint::compute(dir.filePath("missing"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), ENOENT);
  }
}

TEST(MediaAssetImageTest, ImagesOfEveryFormat) {
  QTemporaryDir dir;
  // What one file should load as. The delays are in hundredths of a second and stay empty for a
  // still; the duration is in the engine's ticks.
  struct Case {
    const char* name;
    QByteArray bytes;
    MediaAsset::Kind kind;
    std::vector<int> delays;
    int64_t duration;
    int width;
    int height;
    bool alpha;
  };
  // Ticks run at 705,600,000 a second, or 7,056,000 per hundredth, so a picture without timing of
  // its own gets 3 seconds.
  const int64_t still = 2'116'800'000;
  // An animation's duration is the sum of its cleaned-up delays times 7,056,000: in anim.png 2 + 3
  // = 5 hundredths give 35,280,000. GIF delays of 0 and 1 are raised to 2, while a frame with no
  // delay at all gets 10. WebP counts in milliseconds, so 70, 40 and 1000 become 7, 4 and 100. A
  // GIF with one frame is a still and its delay of 50 is dropped. Orientation 6 is a quarter turn
  // and swaps 40 × 20 into 20 × 40; orientation 3 is a half turn and keeps the sides.
  std::vector<Case> cases = {
      {"photo.png",
       testing::pngBytes(testing::testPicture(30, 20, 1)),
       MediaAsset::Kind::image,
       {},
       still,
       30,
       20,
       false},
      {"alpha.png",
       testing::pngBytes(testing::testPicture(3, 2, 1, true)),
       MediaAsset::Kind::image,
       {},
       still,
       3,
       2,
       true},
      // 0/100 s clamps to 2 cs; 1/40 s is 2.5 cs, rounded away from zero.
      {"anim.png",
       testing::apngBytes({ApngFrame{0, 100}, ApngFrame{1, 40}}),
       MediaAsset::Kind::gif,
       {2, 3},
       35'280'000,
       4,
       4,
       false},
      // A zero denominator means hundredths.
      {"den0.apng",
       testing::apngBytes({ApngFrame{7, 0}, ApngFrame{250, 1000}}),
       MediaAsset::Kind::gif,
       {7, 25},
       32 * 7'056'000,
       4,
       4,
       false},
      {"plain.gif",
       testing::gifBytes({std::nullopt, std::nullopt}),
       MediaAsset::Kind::gif,
       {10, 10},
       20 * 7'056'000,
       2,
       2,
       false},
      {"timed.gif",
       testing::gifBytes({0, 1, 3}, true),
       MediaAsset::Kind::gif,
       {2, 2, 3},
       7 * 7'056'000,
       2,
       2,
       true},
      {"one.gif", testing::gifBytes({50}), MediaAsset::Kind::image, {}, still, 2, 2, false},
      {"anim.webp",
       testing::animatedWebpBytes({70, 40, 1000}),
       MediaAsset::Kind::gif,
       {7, 4, 100},
       111 * 7'056'000,
       8,
       8,
       false},
      {"portrait.jpg",
       testing::jpegWithOrientation(testing::testPicture(40, 20, 2), 6),
       MediaAsset::Kind::image,
       {},
       still,
       20,
       40,
       false},
      {"flipped.jpeg",
       testing::jpegWithOrientation(testing::testPicture(40, 20, 2), 3),
       MediaAsset::Kind::image,
       {},
       still,
       40,
       20,
       false},
  };
  // The helper may return nothing, in which case the HEIC cases are left out instead of failing
  // the test. With orientation 6 the sides swap, as they do for the JPEG.
  if (auto heic = testing::heicBytes(testing::testPicture(40, 20, 3), 6)) {
    cases.push_back({"portrait.heic", *heic, MediaAsset::Kind::image, {}, still, 20, 40, false});
  }
  if (auto heic = testing::heicBytes(testing::testPicture(40, 20, 3, true))) {
    cases.push_back({"alpha.heic", *heic, MediaAsset::Kind::image, {}, still, 40, 20, true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(dir, QString::fromLatin1(c.name), c.bytes);
    const MediaAsset asset = load(path);
    EXPECT_EQ(asset.kind, c.kind);
    EXPECT_EQ(asset.frameDelaysCs, c.delays);
    EXPECT_EQ(asset.duration, c.duration);
    EXPECT_EQ(asset.width, c.width);
    EXPECT_EQ(asset.height, c.height);
    EXPECT_EQ(asset.hasAlpha, c.alpha);
    EXPECT_EQ(asset.name, QString::fromLatin1(c.name));
    // The orientation is already worked into width and height, so the rotation stays 0 even for
    // the turned pictures; a value here would turn them twice.
    EXPECT_EQ(asset.rotation, 0);
    // Even an animation has no nominal rate: its frames may differ in length, so its timing lives
    // in frameDelaysCs.
    EXPECT_EQ(asset.nominalFrameRate, 0);
    EXPECT_EQ(asset.fingerprint, AssetFingerprint::compute(path));
  }
}

// A PNG whose header claims `width` × `height` RGBA pixels, over `data` as its one image data chunk.
QByteArray pngWith(uint32_t width, uint32_t height, const QByteArray& data) {
  // A PNG header is 13 bytes: width, height, bit depth, colour type, then compression, filter and
  // interlace, which stay 0 here for the standard methods and no interlacing.
  QByteArray header(13, '\0');
  for (int i = 0; i < 4; ++i) {
    // PNG numbers are big-endian, so the highest byte goes first. For a width of 100000
    // (0x000186A0) the four turns write 00, 01, 86 and A0; the cast to char keeps the low eight
    // bits of each shift.
    header[i] = char(width >> (24 - 8 * i));
    header[4 + i] = char(height >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per sample
  header[9] = 6;  // RGBA
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + testing::pngChunk("IHDR", header) +
         testing::pngChunk("IDAT", data) + testing::pngChunk("IEND", {});
}

TEST(MediaAssetImageTest, WhatIsNoImageIsUnreadable) {
  QTemporaryDir dir;
  const QByteArray png = testing::pngBytes(testing::testPicture(30, 20, 1));
  // Twenty bytes of the PNG are the 8-byte signature, the chunk's length and type at 4 each, and 4
  // of the 13 header bytes: the width is there but the height is not.
  const std::pair<const char*, QByteArray> cases[] = {
      {"x.png", "this is text, not a picture\n"},
      {"empty.gif", ""},
      {"cut.png", png.left(20)},  // the header chunk is cut short
      {"missing.webp", {}},
      // A sound header over image data that does not decode.
      {"damaged.png", pngWith(30, 20, QByteArray(40, '\x11'))},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // The case is picked by name, and its file is not written, so load gets a path with nothing
    // behind it. A missing picture counts as unreadable, whereas a missing movie passes on the
    // system's error (see MovieAssetTest).
    const QString path =
        QString::fromLatin1(name) == "missing.webp" ? dir.filePath(name) : writeFile(dir, name, bytes);
    try {
      load(path);
      // ADD_FAILURE records the miss and lets the loop go on to the other cases; FAIL would return
      // from the test at the first one.
      ADD_FAILURE() << "loaded";
    } catch (const MediaAssetError& error) {
      EXPECT_EQ(error.failure(), MediaAssetError::Failure::unreadable);
      EXPECT_EQ(
          error.description(),
          QStringLiteral("Zoetra can't read this file. It may be damaged or in an unsupported format."));
    }
  }
}

// Reading a pipe waits for a writer, for ever without one; a device may never end. Whatever its
// name promises, a file that is not a regular one is refused before anything reads it; a link to a
// picture still opens.
TEST(MediaAssetTest, OnlyRegularFilesAreRead) {
  QTemporaryDir dir;
  const QString picture = writeFile(dir, "picture.png", testing::pngBytes(testing::testPicture(30, 20, 1)));
  ASSERT_TRUE(QFile::link(picture, dir.filePath("link.png")));
  // The check looks at what a link points to, not at the link itself, so this one opens like the
  // picture behind it.
  EXPECT_EQ(load(dir.filePath("link.png")).width, 30);
  // The suffixes stand for a still, an animation, a movie and no known type, so the refusal has to
  // come before the name is used to choose how to read the file. Nothing ever opens these pipes
  // for writing, so a load that tried to read one would hang here rather than fail.
  for (const char* name : {"pipe.png", "pipe.gif", "pipe.mp4", "pipe"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
  }
  // The reverse of the first link: a picture's name and a link in between do not hide the pipe at
  // the end.
  ASSERT_TRUE(QFile::link(dir.filePath("pipe.png"), dir.filePath("to a pipe.png")));
  for (const QString& path :
       {dir.filePath("pipe.png"), dir.filePath("pipe.gif"), dir.filePath("pipe.mp4"), dir.filePath("pipe"),
        dir.filePath("to a pipe.png"), QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    try {
      load(path);
      ADD_FAILURE() << "loaded";
    } catch (const MediaAssetError& error) {
      EXPECT_EQ(error.failure(), MediaAssetError::Failure::notAFile);
      EXPECT_EQ(
          error.description(),
          QStringLiteral("Zoetra can't open this item because it isn't a regular file. It may be a pipe, a "
                         "socket or a device."));
    }
  }
}

// Large pictures open, read at the size the renderer keeps of them; pictures larger than any it
// takes say so, whatever their data, and are never decoded.
TEST(MediaAssetImageTest, LargeImagesOpenAndTooLargeOnesSaySo) {
  QTemporaryDir dir;
  const QString large = writeFile(dir, "large.png", testing::flatPng(12000, 12000, qRgb(200, 40, 90)));
  const MediaAsset asset = load(large);
  EXPECT_EQ(asset.kind, MediaAsset::Kind::image);
  // The asset reports the size of the file itself, even though the frame decoded below is smaller.
  EXPECT_EQ(asset.width, 12000);
  EXPECT_EQ(asset.height, 12000);
  const std::optional<QImage> kept = ImageSource::decodeFrameFileWithin(large, 0);
  ASSERT_TRUE(kept);
  // At four bytes a pixel the whole picture would take 576,000,000 bytes. The decoded frame has to
  // fit the budget, and the next check keeps it from being shrunk far more than needed: a side
  // above 4000 means over 16 million pixels kept.
  EXPECT_LE(int64_t(kept->width()) * kept->height() * 4, imagedecode::kWholeStillBytes);
  EXPECT_GT(kept->width(), 4000);
  EXPECT_EQ(kept->width(), kept->height());
  // Scaling a single flat colour must give the same colour back, so any pixel will do; this one
  // shows that data really was decoded there.
  EXPECT_EQ(kept->pixel(kept->width() / 2, kept->height() / 3), qRgb(200, 40, 90));
  // A small picture comes out whole.
  const QString small = writeFile(dir, "small.png", testing::flatPng(640, 360, qRgb(10, 20, 30)));
  EXPECT_EQ(ImageSource::decodeFrameFileWithin(small, 0)->size(), QSize(640, 360));

  const QByteArray sound = testing::pngBytes(testing::testPicture(30, 20, 1));
  // The first picture is one pixel over the limit of 16,384 on one side and only 4 high, so each
  // side is limited, not just the area. The huge PNG carries the data of a 30 × 20 picture:
  // decoding it first would report it as unreadable, like damaged.png above, so the size has to be
  // judged from the header. The GIF claims 65,535 a side, the most its 16-bit fields can hold.
  const std::pair<const char*, QByteArray> tooLarge[] = {
      {"wide.png", testing::flatPng(16385, 4, qRgb(0, 0, 0))},
      // Headers that claim more pixels than any decoder here makes, over a few bytes of data.
      {"huge.png", pngWith(100000, 100000, testing::pngImageData(sound))},
      {"huge.gif", testing::gifBytes({10, 10}, false, 65535, 65535)},
  };
  for (const auto& [name, bytes] : tooLarge) {
    SCOPED_TRACE(name);
    try {
      load(writeFile(dir, name, bytes));
      ADD_FAILURE() << "loaded";
    } catch (const MediaAssetError& error) {
      EXPECT_EQ(error.failure(), MediaAssetError::Failure::tooLarge);
      EXPECT_EQ(error.description(),
                QStringLiteral("This image is too large for Zoetra to open. Zoetra opens images of up to "
                               "16,384 × 16,384 pixels."));
    }
  }
}

TEST(MediaAssetImageTest, EngineRecordOfAnImage) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, "photo.png", testing::pngBytes(testing::testPicture(30, 20, 1)));
  const nlohmann::json record = load(path).engineAsset(QStringLiteral("a1b2c3d4e"));
  // The twelve keys checked below are the whole record, so a field added to it fails here until
  // this test knows about it.
  EXPECT_EQ(record.size(), 12u);
  EXPECT_EQ(record["id"], "a1b2c3d4e");
  EXPECT_EQ(record["kind"], "image");
  EXPECT_EQ(record["name"], "photo.png");
  EXPECT_EQ(record["path"], path.toStdString());
  EXPECT_EQ(record["has_alpha"], false);
  EXPECT_EQ(record["width"], 30);
  EXPECT_EQ(record["height"], 20);
  EXPECT_EQ(record["duration"], 2'116'800'000);
  // A picture has no frame rate and gives 0 over 1; the denominator stays 1, so the fraction can
  // still be divided.
  EXPECT_EQ(record["fps_num"], 0);
  EXPECT_EQ(record["fps_den"], 1);
  EXPECT_EQ(record["fingerprint"], AssetFingerprint::compute(path).toStdString());
  // The bookmark in the record is the string that MediaBookmark::resolve takes. As the file has
  // not moved, it leads back to the same path and is not stale.
  const auto resolved = MediaBookmark::resolve(QString::fromStdString(record["bookmark"].get<std::string>()));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, path);
  EXPECT_FALSE(resolved->stale);
}

TEST(MediaAssetTest, UprightRotationOfDisplayTransforms) {
  // The expected angles match atan2(b, a) brought into 0 to 359. Where a·d − b·c is negative the
  // picture is mirrored, and a and b change sign first: {0, 1, 1, 0} has −1 there, so the angle is
  // that of (0, −1), which is −90 or 270. The last row shows that angles are rounded to whole
  // degrees, not to quarter turns.
  const struct {
    double a, b, c, d;
    int degrees;
  } cases[] = {
      {1, 0, 0, 1, 0},
      {0, 1, -1, 0, 90},
      {-1, 0, 0, -1, 180},
      {0, -1, 1, 0, 270},
      {-1, 0, 0, 1, 0},   // mirrored: measured without the mirroring
      {0, 1, 1, 0, 270},  // mirrored and turned
      {0.7071, 0.7071, -0.7071, 0.7071, 45},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaAsset::uprightRotation(c.a, c.b, c.c, c.d), c.degrees)
        << c.a << " " << c.b << " " << c.c << " " << c.d;
  }
}

// One bookmark, made once from the original path, is resolved after each move. Renaming keeps a
// file's inode, which is what lets it be recognised under another name.
TEST(MediaBookmarkTest, FindsMovedFilesByInodeNearby) {
  QTemporaryDir dir;
  QDir(dir.path()).mkpath("shoot/day1");
  const QString original = writeFile(dir, "shoot/day1/clip.mov", "movie bytes");
  const QString bookmark = MediaBookmark::make(original);
  ASSERT_FALSE(bookmark.isEmpty());
  // The bookmark has to stay on one line, so its base64 must not be wrapped.
  EXPECT_FALSE(bookmark.contains('\n'));

  // Renamed within its folder.
  ASSERT_TRUE(QFile::rename(original, dir.filePath("shoot/day1/renamed.mov")));
  auto found = MediaBookmark::resolve(bookmark);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, dir.filePath("shoot/day1/renamed.mov"));
  // Stale tells the caller that the file was found somewhere other than the recorded path.
  EXPECT_TRUE(found->stale);

  // Its folder renamed: found in a folder of the recorded folder's parent.
  ASSERT_TRUE(QDir(dir.path()).rename("shoot/day1", "shoot/monday"));
  // The bookmark still holds shoot/day1, which no longer exists, so the search has to go one level
  // up to shoot and look into the folders there.
  found = MediaBookmark::resolve(bookmark);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, dir.filePath("shoot/monday/renamed.mov"));

  // Gone everywhere.
  QFile::remove(dir.filePath("shoot/monday/renamed.mov"));
  EXPECT_FALSE(MediaBookmark::resolve(bookmark));
  // Text that is no bookmark gives nothing instead of throwing, including valid JSON of the wrong
  // shape: an object without the fields, and an array.
  for (const char* bad : {"", "not base64 !", "e30=" /* {} */, "WzFd" /* [1] */}) {
    EXPECT_FALSE(MediaBookmark::resolve(QString::fromLatin1(bad))) << bad;
  }
  // For a file that cannot be recorded, make gives an empty string rather than an error, so
  // callers have to check for it.
  EXPECT_TRUE(MediaBookmark::make(dir.filePath("missing")).isEmpty());
}

// A deleted file's inode is soon handed to another file; a bookmark must not take that stranger for the
// file it recorded.
TEST(MediaBookmarkTest, AReusedInodeOfAnotherSizeIsNotTheRecordedFile) {
  QTemporaryDir dir;
  const QString stranger = writeFile(dir, "stranger.mov", "other bytes, longer");
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(stranger).constData(), &info), 0);
  // Builds a bookmark by hand, as base64 over JSON, with the stranger's own device and inode but
  // the path of a file that does not exist. The path is in the same folder, so the search by inode
  // comes across the stranger.
  const auto recordOf = [&](int64_t size) {
    const nlohmann::json record = {{"path", dir.filePath("gone.mov").toStdString()},
                                   {"dev", uint64_t(info.st_dev)},
                                   {"ino", uint64_t(info.st_ino)},
                                   {"size", size},
                                   {"mtime", 0}};
    return QString::fromLatin1(QByteArray::fromStdString(record.dump()).toBase64());
  };
  // The stranger has 19 bytes and the record says 20, so the matching inode is not enough.
  EXPECT_FALSE(MediaBookmark::resolve(recordOf(int64_t(info.st_size) + 1)));
  // With the right size the same record is accepted, which proves that the size alone caused the
  // refusal above. The recorded time of 0 does not match the new file either, so a different
  // modification time does not rule a file out.
  const auto same = MediaBookmark::resolve(recordOf(int64_t(info.st_size)));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->path, stranger);
}

}  // namespace
}  // namespace zoetra
