// The reduced conversion size and the converter's colour handling on hand-made frames.
#include <gtest/gtest.h>

#include <cstring>

#include "Media/FFmpegPointers.h"
#include "Media/VideoFrameConverter.h"
#include "Media/VideoPixelSettings.h"

namespace zoetra {
namespace {

// The larger of the two need ratios sets the scale. For 1920 x 1080 at 1400 x 700 that is 1400 /
// 1920 = 0.729, which takes 1080 to 787.5, expected as the even 788.
TEST(VideoPixelSettingsTest, ReducedSizeTable) {
  const struct {
    int width, height, rotation;
    double needW, needH;
    std::optional<int> outW, outH;
  } cases[] = {
      {1920, 1080, 0, 480, 270, 480, 270},
      {1920, 1080, 0, 1600, 900, std::nullopt, std::nullopt},
      {1920, 1080, 0, 1441, 811, std::nullopt, std::nullopt},  // s = 0.7505, not below 0.75
      {1920, 1080, 0, 1400, 700, 1400, 788},
      {1080, 1920, 90, 270, 480, 480, 270},  // stored orientation of a portrait phone clip
      {1080, 1920, 270, 270, 480, 480, 270},
      {1080, 1920, 180, 270, 480, 270, 480},
      {100, 100, 0, 1, 1, 2, 2},
      {0, 1080, 0, 10, 10, std::nullopt, std::nullopt},
      {1920, -5, 0, 10, 10, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " r" << c.rotation << " at " << c.needW
                                    << "x" << c.needH);
    ExportSourceInfo source;
    source.width = c.width;
    source.height = c.height;
    source.rotation = c.rotation;
    // Source and need are given upright, the result as stored: 1080 x 1920 needing 270 x 480
    // scales by a quarter, and a turn of 90 or 270 swaps that to 480 x 270.
    const VideoPixelSettings settings = VideoPixelSettings::bgra(source, c.needW, c.needH);
    EXPECT_EQ(settings.width, c.outW);
    EXPECT_EQ(settings.height, c.outH);
    EXPECT_EQ(settings.pixelFormat, AV_PIX_FMT_BGRA);
    EXPECT_EQ(settings.matrix, AVCOL_SPC_BT709);
  }
}

// A w x h 4:2:0 frame of one colour.
FramePtr flatFrame(int w, int h, AVPixelFormat format, int y, int u, int v, AVColorSpace matrix,
                   AVColorRange range) {
  FramePtr frame(av_frame_alloc());
  frame->width = w;
  frame->height = h;
  frame->format = format;
  frame->colorspace = matrix;
  frame->color_range = range;
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  // Sizes the planes from the width, height and format, so those must be set before this call.
  av_frame_get_buffer(frame.get(), 0);
  // Rows are stepped by linesize, which can be larger than the width because of padding.
  for (int row = 0; row < h; ++row) std::memset(frame->data[0] + row * frame->linesize[0], y, size_t(w));
  // Chroma has half the rows and columns, rounded up so that an odd size keeps its last one: 5
  // rows need 3.
  for (int row = 0; row < (h + 1) / 2; ++row) {
    std::memset(frame->data[1] + row * frame->linesize[1], u, size_t((w + 1) / 2));
    std::memset(frame->data[2] + row * frame->linesize[2], v, size_t((w + 1) / 2));
  }
  return frame;
}

TEST(VideoFrameConverterTest, UsesTheSourcesMatrixAndRangeAndScalesInOneStep) {
  const struct {
    const char* what;
    int y, u, v;
    AVColorSpace matrix;
    AVColorRange range;
    int r, g, b;
  } cases[] = {
      {"limited black", 16, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 0, 0, 0},
      {"limited white", 235, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 255, 255, 255},
      {"full mid grey", 128, 128, 128, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG, 128, 128, 128},
      // The same code values are a different red under each matrix.
      {"709 red", 63, 102, 240, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG, 255, 0, 0},
      {"601 red", 81, 90, 240, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG, 255, 0, 0},
  };
  VideoFrameConverter converter;  // one converter across shapes: it must rebuild on each change
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The size never changes, only matrix and range do: the 601 row read with a left-over 709
    // matrix would give green near 24 instead of 0.
    const FramePtr frame = flatFrame(64, 32, AV_PIX_FMT_YUV420P, c.y, c.u, c.v, c.matrix, c.range);
    const QImage image = converter.convert(frame.get(), QSize(16, 8));
    ASSERT_EQ(image.size(), QSize(16, 8));
    const QRgb pixel = image.pixel(8, 4);
    // The tolerance covers rounding but still separates the matrices: 63, 102, 240 read as 601
    // gives red near 234, not 255.
    EXPECT_NEAR(qRed(pixel), c.r, 3);
    EXPECT_NEAR(qGreen(pixel), c.g, 3);
    EXPECT_NEAR(qBlue(pixel), c.b, 3);
    // The source format has no alpha plane, so the converter must fill in opaque.
    EXPECT_EQ(qAlpha(pixel), 255);
  }
  EXPECT_TRUE(converter.convert(nullptr).isNull());
}

}  // namespace
}  // namespace zoetra
