// Content types, rounding, new identifiers, natural order, hashes and stamps.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/ContentType.h"
#include "Base/FileStamp.h"
#include "Base/NaturalOrder.h"
#include "Base/NewID.h"
#include "Base/Rounding.h"

namespace zoetra {
namespace {

TEST(ContentTypeTest, ExtensionsMapToTypesAndConformance) {
  struct Case {
    const char* path;
    std::optional<ContentType::Id> type;
    bool image;
    bool movie;
    const char* mime;
  };
  const Case cases[] = {
      {"photo.PNG", ContentType::png, true, false, "image/png"},
      {"anim.apng", ContentType::png, true, false, "image/png"},
      {"/a.b/c.JpEg", ContentType::jpeg, true, false, "image/jpeg"},
      {"shot.heic", ContentType::heic, true, false, "image/heic"},
      {"x.webp", ContentType::webp, true, false, "image/webp"},
      {"scan.tif", ContentType::tiff, true, false, "image/tiff"},
      {"loop.gif", ContentType::gif, true, false, "image/gif"},
      {"clip.mov", ContentType::quickTimeMovie, false, true, "video/quicktime"},
      {"clip.M4V", ContentType::mpeg4Movie, false, true, "video/mp4"},
      {"clip.mp4", ContentType::mpeg4Movie, false, true, "video/mp4"},
      {"notes.txt", std::nullopt, false, false, ""},
      {"/dir.png/noext", std::nullopt, false, false, ""},
      {"trailingdot.", std::nullopt, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto type = ContentType::fromPath(QString::fromUtf8(c.path));
    ASSERT_EQ(type.has_value(), c.type.has_value());
    if (!type) continue;
    EXPECT_EQ(type->id(), *c.type);
    EXPECT_EQ(type->conformsTo(ContentType::image), c.image);
    EXPECT_EQ(type->conformsTo(ContentType::movie), c.movie);
    EXPECT_TRUE(type->conformsTo(ContentType::data));
    EXPECT_EQ(type->mimeName(), QString::fromUtf8(c.mime));
  }
  EXPECT_FALSE(ContentType(ContentType::image).conformsTo(ContentType::png));
  EXPECT_FALSE(ContentType(ContentType::data).conformsTo(ContentType::image));
}

TEST(ContentTypeTest, GenericTypesListTheirDescendantsExtensions) {
  const QStringList images = ContentType(ContentType::image).extensions();
  for (const char* ext : {"gif", "png", "jpg", "heic", "webp", "tiff"}) {
    EXPECT_TRUE(images.contains(QString::fromLatin1(ext))) << ext;
  }
  EXPECT_FALSE(images.contains(QStringLiteral("mov")));
  EXPECT_EQ(ContentType(ContentType::quickTimeMovie).extensions(), QStringList({"mov", "qt"}));
}

TEST(RoundingTest, HalvesAwayFromZeroAndSaturates) {
  const struct {
    double value;
    int64_t expected;
  } cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {0.49999999999999994, 0},
      {2.4, 2},
      {-0.5, -1},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
      {std::nan(""), 0},
      {INFINITY, std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(roundHalfAwayTo<int64_t>(c.value), c.expected) << c.value;
  EXPECT_EQ(roundHalfAwayTo<int>(3e9), std::numeric_limits<int>::max());
  EXPECT_EQ(roundHalfAwayTo<int>(29.97), 30);
}

TEST(NewIDTest, PrefixAndEightLowerHexDigitsEachTimeNew) {
  const QRegularExpression shape(QStringLiteral("^c[0-9a-f]{8}$"));
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString id = newID(u"c");
    EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 195);  // 32 random bits: a collision among 200 is very unlikely, not impossible
}

TEST(NaturalOrderTest, SortsDigitRunsByValueAndIgnoresCase) {
  const QStringList expected = {
      "a",
      "A1.png",
      "a2.png",
      "a02.png",
      "a10.png",
      "a100.png",
      "B 3",
      "b 20",
      "frame",
      "Frame 9",
      "frame 10",
      "frame 99999999999999999998",
      "frame 99999999999999999999",
      "zeta",
  };
  QStringList shuffled = expected;
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
  std::sort(shuffled.begin(), shuffled.end(),
            [](const QString& x, const QString& y) { return naturalLess(x, y); });
  EXPECT_EQ(shuffled, expected);
  // Distinct names never tie, so sorting stays deterministic; only identical names compare equal.
  EXPECT_NE(naturalCompare(u"IMG", u"img"), 0);
  EXPECT_EQ(naturalCompare(u"img", u"img"), -naturalCompare(u"img", u"img"));
  EXPECT_EQ(naturalCompare(u"x7", u"x07"), -naturalCompare(u"x07", u"x7"));
}

TEST(FileStampTest, Sha256HexIsLowerCaseDigest) {
  EXPECT_EQ(sha256Hex("abc"),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(sha256Hex(QByteArrayView()).left(8), QStringLiteral("e3b0c442"));
}

TEST(FileStampTest, StampTextIsShortestFixedWithFraction) {
  const struct {
    int64_t size;
    double seconds;
    const char* expected;
  } cases[] = {
      {512, 100.25, "512-100.25"},
      {512, 100.0, "512-100.0"},
      {-1, 0.0, "-1-0.0"},
      {0, 1700000000.123456, "0-1700000000.123456"},
      {7, 1e22, "7-10000000000000000000000.0"},  // fixed, never exponent form
      {7, -2.5, "7--2.5"},
      {7, std::nan(""), "7-0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(stampText(c.size, c.seconds), QString::fromLatin1(c.expected));
}

TEST(FileStampTest, FileStampReadsSizeAndSubsecondTime) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(512, 'x'));
  file.flush();  // a later flush would move the time again
  ASSERT_TRUE(
      file.setFileTime(QDateTime::fromMSecsSinceEpoch(100250, Qt::UTC), QFileDevice::FileModificationTime));
  file.close();
  EXPECT_EQ(fileStamp(path).toStdString(), "512-100.25");
  EXPECT_EQ(fileStamp(dir.filePath(QStringLiteral("missing"))), QStringLiteral("-1-0.0"));
}

}  // namespace
}  // namespace zoetra
