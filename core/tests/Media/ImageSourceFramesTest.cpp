// Frame decoding of images: animated PNG composition, frame choice, orientation, colour and damage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QPainter>

#include "ImageFixtures.h"
#include "Media/ImageSource.h"

namespace zoetra {
namespace {

QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

// The pixel's B, G, R, A bytes as one number 0xBBGGRRAA, for readable expectations.
uint32_t bgra(const QImage& image, int x, int y) {
  const uint8_t* p = image.constScanLine(y) + x * 4;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

QByteArray composedApng() {
  // Red canvas; a half-transparent blue square blended over it and cleared afterwards; a
  // half-transparent green square over that, put back as it was afterwards; a transparent pixel
  // written over the corner.
  return testing::apngFromPictures(
      4, 4,
      {{filled(4, 4, QColor(255, 0, 0))},
       {filled(2, 2, QColor(0, 0, 255, 128)), 1, 1, /*dispose background*/ 1, /*blend over*/ 1},
       {filled(2, 2, QColor(0, 255, 0, 128)), 2, 2, /*dispose previous*/ 2, /*blend over*/ 1},
       {filled(1, 1, Qt::transparent), 0, 0, 0, /*blend source*/ 0}});
}

TEST(ImageSourceFramesTest, AnimatedPngFramesComposeWithTheirDisposeAndBlendOperations) {
  const QByteArray apng = composedApng();
  struct Case {
    int frame;
    std::vector<std::tuple<int, int, uint32_t>> pixels;  // x, y, 0xBBGGRRAA
  };
  const uint32_t red = 0x0000ffff, transparent = 0;
  const Case cases[] = {
      {0, {{0, 0, red}, {3, 3, red}}},
      // Blue at alpha 128 over red: premultiplied blue 128 plus red at 127/255.
      {1, {{0, 0, red}, {1, 1, 0x80007fff}, {2, 2, 0x80007fff}, {3, 3, red}}},
      // The blue square is cleared to transparent; green lands on the cleared pixel alone at half
      // alpha, on red opaque.
      {2, {{0, 0, red}, {1, 1, transparent}, {2, 2, 0x00800080}, {3, 3, 0x00807fff}, {3, 1, red}}},
      // Green is taken back; the corner replaced by a transparent pixel, not blended.
      {3, {{0, 0, transparent}, {1, 0, red}, {2, 2, transparent}, {3, 3, red}}},
  };
  for (const Case& c : cases) {
    const auto frame = ImageSource::decodeFrame(apng, c.frame);
    ASSERT_TRUE(frame) << c.frame;
    EXPECT_EQ(frame->size(), QSize(4, 4));
    EXPECT_EQ(frame->format(), QImage::Format_ARGB32_Premultiplied);
    for (const auto& [x, y, expected] : c.pixels)
      EXPECT_EQ(bgra(*frame, x, y), expected) << "frame " << c.frame << " at " << x << "," << y;
  }
}

TEST(ImageSourceFramesTest, FrameIndexIsClampedToTheFramesThereAre) {
  std::vector<testing::ApngPicture> four;
  for (int i = 0; i < 4; ++i) four.push_back({filled(4, 4, QColor(10 * i, 0, 0))});
  const QByteArray apng = testing::apngFromPictures(4, 4, four);
  EXPECT_EQ(bgra(*ImageSource::decodeFrame(apng, 9), 0, 0), 0x00001eff);  // frame 3: red 30
  EXPECT_EQ(bgra(*ImageSource::decodeFrame(apng, -4), 0, 0), 0x000000ff);

  // WebP frames as written (lossless), and past the end the last one.
  const QByteArray webp = testing::animatedWebpBytes({30, 40, 50});
  for (const auto& [index, seed] : {std::pair{2, 2}, {7, 2}, {0, 0}}) {
    const auto frame = ImageSource::decodeFrame(webp, index);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(8, 8));
    EXPECT_EQ(frame->pixel(4, 4), testing::testPicture(8, 8, seed).pixel(4, 4)) << index;
  }

  // A still image is frame 0 whatever is asked; a GIF's frames have the screen's size.
  const QByteArray png = testing::pngBytes(testing::testPicture(5, 3, 4));
  EXPECT_EQ(ImageSource::decodeFrame(png, 3)->pixel(1, 1), testing::testPicture(5, 3, 4).pixel(1, 1));
  const auto gif = ImageSource::decodeFrame(testing::gifBytes({5, 5, 5}, false, 2, 2), 2);
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->size(), QSize(2, 2));
  EXPECT_EQ(bgra(*gif, 1, 1), 0x000000ff);
}

TEST(ImageSourceFramesTest, StoredOrientationIsAppliedSoFramesComeOutUpright) {
  // Left half red, right half blue, stored to be turned a quarter clockwise (EXIF 6): upright, the
  // red half is on top.
  QImage sideways(32, 16, QImage::Format_RGB32);
  sideways.fill(Qt::blue);
  QPainter(&sideways).fillRect(0, 0, 16, 16, Qt::red);
  const auto jpeg = ImageSource::decodeFrame(testing::jpegWithOrientation(sideways, 6), 0);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->size(), QSize(16, 32));
  EXPECT_GT(qRed(jpeg->pixel(8, 4)), 200);
  EXPECT_GT(qBlue(jpeg->pixel(8, 28)), 200);

  const auto heic = testing::heicBytes(sideways, 6);
  if (!heic) GTEST_SKIP() << "no HEVC encoder";
  const auto upright = ImageSource::decodeFrame(*heic, 0);
  ASSERT_TRUE(upright);
  EXPECT_EQ(upright->size(), QSize(16, 32));
  EXPECT_GT(qRed(upright->pixel(8, 4)), 180);
  EXPECT_GT(qBlue(upright->pixel(8, 28)), 180);
}

TEST(ImageSourceFramesTest, ColourIsConvertedToSrgbAndPremultipliedAsEncodedValues) {
  // Half-strength red in Display P3 is a stronger red in sRGB: linear 0.216 of P3's wider red is
  // 0.265 of sRGB's, encoded 141.
  QImage p3(2, 2, QImage::Format_RGB32);
  p3.fill(QColor(128, 0, 0));
  p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
  const auto converted = ImageSource::decodeFrame(testing::pngBytes(p3), 0);
  ASSERT_TRUE(converted);
  EXPECT_NEAR(qRed(converted->pixel(0, 0)), 141, 2);
  EXPECT_EQ(converted->colorSpace(), QColorSpace(QColorSpace::SRgb));

  // Straight (200, 100, 50) at alpha 128: each encoded byte times 128/255, rounded.
  const auto translucent =
      ImageSource::decodeFrame(testing::pngBytes(filled(1, 1, QColor(200, 100, 50, 128))), 0);
  ASSERT_TRUE(translucent);
  EXPECT_EQ(bgra(*translucent, 0, 0), 0x19326480u);
}

TEST(ImageSourceFramesTest, BrokenAnimatedPngsGiveNoFrame) {
  const QImage tile = filled(2, 2, Qt::green);
  const QImage canvas = filled(4, 4, Qt::red);
  struct Case {
    const char* what;
    std::vector<testing::ApngPicture> frames;
  };
  const Case cases[] = {
      {"rectangle past the right edge", {{canvas}, {tile, 3, 0}}},
      {"rectangle far outside (offset wraps in 32 bits)", {{canvas}, {tile, 0xffffffffu, 0}}},
      {"frame larger than the canvas", {{canvas}, {filled(5, 4, Qt::green)}}},
      {"sequence number repeated", {{canvas}, {tile, 0, 0, 0, 0, 0u}}},
      {"sequence number skipping ahead", {{canvas}, {tile, 0, 0, 0, 0, 5u}}},
      {"first frame smaller than the canvas", {{tile}, {canvas}}},
  };
  for (const Case& c : cases) {
    const QByteArray apng = testing::apngFromPictures(4, 4, c.frames);
    EXPECT_FALSE(ImageSource::decodeFrame(apng, 1)) << c.what;
  }

  // A header claiming the largest canvas over a few bytes of data: refused before anything of
  // that size is allocated.
  const QByteArray side("\0\0\x40\0", 4);  // 16384
  const QByteArray control =
      QByteArray(4, '\0') + side + side + QByteArray(8, '\0') + QByteArray("\0\x0a\0\x64\0\0", 6);
  const QByteArray huge = QByteArray("\x89PNG\r\n\x1a\n", 8) +
                          testing::pngChunk("IHDR", side + side + QByteArray("\x08\x06\0\0\0", 5)) +
                          testing::pngChunk("acTL", QByteArray("\0\0\0\x01\0\0\0\0", 8)) +
                          testing::pngChunk("fcTL", control) +
                          testing::pngChunk("IDAT", testing::pngImageData(testing::pngBytes(canvas))) +
                          testing::pngChunk("IEND", {});
  const auto probed = ImageSource::probe(huge);
  ASSERT_TRUE(probed);
  EXPECT_FALSE(imagedecode::animatedPng(huge, *probed, 0));

  // Every cut of valid files decodes or gives nothing, and a damaged byte is caught by its CRC.
  for (const QByteArray& file :
       {composedApng(), testing::animatedWebpBytes({30, 40}), testing::gifBytes({5, 7}, true),
        testing::jpegWithOrientation(testing::testPicture(16, 8, 1), 6)}) {
    for (qsizetype n = 0; n < file.size(); ++n) {
      const auto frame = ImageSource::decodeFrame(QByteArrayView(file.constData(), n), 1);
      if (frame) {
        EXPECT_FALSE(frame->isNull());
      }
    }
  }
  QByteArray damaged = composedApng();
  damaged[damaged.size() - 30] = char(damaged[damaged.size() - 30] ^ 0x40);
  EXPECT_FALSE(ImageSource::decodeFrame(damaged, 3));

  EXPECT_FALSE(ImageSource::decodeFrame(QByteArray(), 0));
  EXPECT_FALSE(ImageSource::decodeFrameFile(QStringLiteral("/nonexistent/picture.png"), 0));
}

}  // namespace
}  // namespace zoetra
