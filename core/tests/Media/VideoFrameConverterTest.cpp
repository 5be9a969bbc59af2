// VideoFrameConverter and the exporters' scaler on pictures of awkward sizes and pixel formats, HDR
// pictures against their SDR grade, and a 700-wide 50 fps movie exported to GIF. The executable's
// heap blocks end at a page that faults when touched (GuardPageAllocator): a library that reads or
// writes past the end of one of our buffers fails the test on the spot.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "Engine/GIFDecoder.h"
#include "Export/ExportScaler.h"
#include "Export/GIFExporter.h"
#include "ExportProjects.h"
#include "GuardPageAllocator.h"
#include "Media/FixtureVideoPainter.h"
#include "Media/PaddedFrame.h"
#include "Media/VideoFrameConverter.h"
#include "Media/VideoStreamDecoder.h"
#include "TestMovies.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace zoetra {
namespace {

using Colour = std::array<int, 3>;  // B, G, R

// A frame of one flat colour in `format`, in the library's own padded buffers (what a decoder
// hands out): mid grey for the YUV formats, and the picture's expected B, G, R after conversion.
std::pair<FramePtr, Colour> flatFrame(AVPixelFormat format, int width, int height) {
  FramePtr frame = paddedFrame(format, width, height);
  if (!frame) return {};
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
  auto fill = [&](int plane, int rows, size_t bytes, const std::function<void(uint8_t*, size_t)>& row) {
    for (int y = 0; y < rows; ++y) row(frame->data[plane] + y * frame->linesize[plane], bytes);
  };
  const int chromaWidth = AV_CEIL_RSHIFT(width, layout->log2_chroma_w);
  const int chromaHeight = AV_CEIL_RSHIFT(height, layout->log2_chroma_h);
  // Limited-range Y 126 (504 in 10 bits) with neutral chroma is full-range grey 128.
  const Colour grey{128, 128, 128};
  switch (format) {
    case AV_PIX_FMT_YUV420P:
      fill(0, height, size_t(width), [](uint8_t* p, size_t n) { std::memset(p, 126, n); });
      for (int plane : {1, 2})
        fill(plane, chromaHeight, size_t(chromaWidth), [](uint8_t* p, size_t n) { std::memset(p, 128, n); });
      return {std::move(frame), grey};
    case AV_PIX_FMT_YUV422P10LE: {
      auto samples = [](uint16_t value) {
        return [value](uint8_t* p, size_t n) { std::fill_n(reinterpret_cast<uint16_t*>(p), n, value); };
      };
      fill(0, height, size_t(width), samples(504));
      fill(1, chromaHeight, size_t(chromaWidth), samples(512));
      fill(2, chromaHeight, size_t(chromaWidth), samples(512));
      return {std::move(frame), grey};
    }
    case AV_PIX_FMT_NV12:
      fill(0, height, size_t(width), [](uint8_t* p, size_t n) { std::memset(p, 126, n); });
      fill(1, chromaHeight, size_t(chromaWidth) * 2, [](uint8_t* p, size_t n) { std::memset(p, 128, n); });
      return {std::move(frame), grey};
    case AV_PIX_FMT_YUYV422:  // what cameras send; an odd last pixel still has its pair's chroma
      fill(0, height, size_t(width + 1) / 2 * 2, [](uint8_t* p, size_t n) {
        for (size_t x = 0; x < n; ++x) {
          p[2 * x] = 126;
          p[2 * x + 1] = 128;
        }
      });
      return {std::move(frame), grey};
    case AV_PIX_FMT_RGB24:
      fill(0, height, size_t(width), [](uint8_t* p, size_t n) {
        for (size_t x = 0; x < n; ++x) std::memcpy(p + 3 * x, "\xc8\x64\x32", 3);  // R 200, G 100, B 50
      });
      return {std::move(frame), Colour{50, 100, 200}};
    case AV_PIX_FMT_PAL8:
      fill(0, height, size_t(width), [](uint8_t* p, size_t n) { std::memset(p, 3, n); });
      reinterpret_cast<uint32_t*>(frame->data[1])[3] = 0xff1e3c5a;  // A R G B: R 30, G 60, B 90
      return {std::move(frame), Colour{90, 60, 30}};
    default:
      return {};
  }
}

// Every pixel of `image` within `tolerance` of `colour`, and opaque.
::testing::AssertionResult isFlat(const QImage& image, const Colour& colour, int tolerance) {
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t* p = row + 4 * x;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - colour[size_t(c)]) > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel " << x << "," << y << " channel " << c << " is " << int(p[c]);
      }
      if (p[3] != 255) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is not opaque";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(VideoFrameConverterTest, AwkwardWidthsAndFormatsConvertWithinTheirBuffers) {
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_NV12,
                                   AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24,       AV_PIX_FMT_PAL8};
  struct Size {
    int width;
    int height;
  };
  std::vector<Size> sizes;
  for (int width : {1, 2, 3, 698, 700, 854, 1366}) sizes.push_back({width, 6});
  sizes.push_back({700, 500});  // a movie's whole frame
  for (const AVPixelFormat format : formats) {
    for (const Size size : sizes) {
      // Full size (libswscale's unscaled converters) and reduced (its scaler).
      for (const QSize out : {QSize(), QSize((size.width + 1) / 2, (size.height + 1) / 2)}) {
        SCOPED_TRACE(::testing::Message() << av_get_pix_fmt_name(format) << " " << size.width << "x"
                                          << size.height << " to " << out.width() << "x" << out.height());
        testing::GuardEveryBlock guard;
        auto [frame, colour] = flatFrame(format, size.width, size.height);
        ASSERT_TRUE(frame);
        VideoFrameConverter converter;
        const QImage image = converter.convert(frame.get(), out);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), out.isEmpty() ? QSize(size.width, size.height) : out);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        // Reduced RGB passes through the scaler's YUV.
        EXPECT_TRUE(isFlat(image, colour, out.isEmpty() ? 2 : 4));
      }
    }
  }
}

TEST(VideoFrameConverterTest, ConvertedImagesOutliveTheConverterAndDetachOnWrite) {
  auto [frame, colour] = flatFrame(AV_PIX_FMT_YUV420P, 64, 32);
  ASSERT_TRUE(frame);
  QImage image;
  {
    VideoFrameConverter converter;
    image = converter.convert(frame.get());
  }
  const QImage shared = image;
  image.setPixel(0, 0, qRgb(255, 0, 0));
  EXPECT_TRUE(isFlat(shared, colour, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
}

// Converted images take their memory from the converter's pool. An image still held is never
// written by a later conversion; a released one's memory serves the next frame.
TEST(VideoFrameConverterTest, HeldImagesKeepTheirPixelsWhileTheirMemoryIsReused) {
  const QSize size(96, 48);
  // A grey frame whose luma is `luma`: each one converts to a different grey.
  auto grey = [&](int luma) {
    auto [frame, colour] = flatFrame(AV_PIX_FMT_YUV420P, size.width(), size.height());
    for (int y = 0; frame && y < size.height(); ++y)
      std::memset(frame->data[0] + y * frame->linesize[0], luma, size_t(size.width()));
    return std::move(frame);
  };
  VideoFrameConverter converter;
  std::vector<std::pair<QImage, QRgb>> held;
  const uchar* released = nullptr;
  for (int i = 0; i < 8; ++i) {
    const FramePtr frame = grey(30 + 25 * i);
    ASSERT_TRUE(frame);
    QImage image = converter.convert(frame.get());
    ASSERT_FALSE(image.isNull());
    if (released) {
      EXPECT_EQ(image.constBits(), released) << i;
    }
    released = nullptr;
    // Every other image is let go at once.
    if (i % 2) {
      held.emplace_back(image, image.pixel(0, 0));
    } else {
      released = image.constBits();
    }
  }
  for (const auto& [image, pixel] : held) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&pixel);
    EXPECT_TRUE(isFlat(image, Colour{p[0], p[1], p[2]}, 0));
  }
  for (size_t i = 1; i < held.size(); ++i) EXPECT_NE(held[i].second, held[i - 1].second);
}

// The exporters' scaler reads the caller's rows and writes the caller's buffer: both end exactly
// where their pixels do, at a faulting page.
TEST(ExportScalerTest, ScalesAwkwardWidthsWithinTheCallersBuffers) {
  ExportScaler scaler;
  for (int width : {1, 2, 3, 698, 700, 854, 1366}) {
    for (const QSize target : {QSize(std::max(1, width / 2), 3), QSize(width + 1, 7)}) {
      SCOPED_TRACE(::testing::Message() << width << "x6 to " << target.width() << "x" << target.height());
      testing::GuardEveryBlock guard;
      std::vector<uint8_t> source(size_t(width) * 6 * 4);
      for (size_t p = 0; p < source.size(); p += 4) std::memcpy(&source[p], "\x40\x80\xc0\xff", 4);
      std::vector<uint8_t> out(size_t(target.width()) * size_t(target.height()) * 4);
      ASSERT_TRUE(scaler.scale(source.data(), width, 6, width * 4, out.data(), target.width(),
                               target.height(), target.width() * 4));
      const QImage image(out.data(), target.width(), target.height(), target.width() * 4,
                         QImage::Format_ARGB32_Premultiplied);
      EXPECT_TRUE(isFlat(image, Colour{0x40, 0x80, 0xc0}, 1));
    }
  }
}

// The movie's frames at their own size, through the stream decoder and one converter.
std::vector<QImage> convertedFrames(const QString& path) {
  VideoStreamDecoder decoder(path, VideoStreamDecoder::OnDamage::end);
  VideoFrameConverter converter;
  FramePtr frame(av_frame_alloc());
  std::vector<QImage> images;
  int64_t time = 0;
  while (decoder.next(frame.get(), time)) {
    images.push_back(converter.convert(frame.get()));
    av_frame_unref(frame.get());
  }
  return images;
}

// HDR grading of an SDR picture as BT.2408 maps it: SDR white displayed at HDR reference white
// (203 cd/m²), BT.1886 display light, BT.2020 primaries, then the HDR system's inverse EOTF.
namespace grade {

constexpr double kReferenceWhite = 203;

std::array<double, 3> displayLight(const std::array<double, 3>& sdr) {
  std::array<double, 3> linear{};
  for (size_t c = 0; c < 3; ++c) linear[c] = std::pow(sdr[c], 2.4) * kReferenceWhite;
  // BT.709 to BT.2020 primaries (BT.2087), on R, G, B.
  return {0.6274 * linear[0] + 0.3293 * linear[1] + 0.0433 * linear[2],
          0.0691 * linear[0] + 0.9195 * linear[1] + 0.0114 * linear[2],
          0.0164 * linear[0] + 0.0880 * linear[1] + 0.8956 * linear[2]};
}

// BT.2100 HLG for a 1000 cd/m² display: the inverse OOTF (system gamma 1.2), then the OETF.
std::array<double, 3> hlg(const std::array<double, 3>& sdr) {
  const std::array<double, 3> display = displayLight(sdr);
  const double yd = 0.2627 * display[0] + 0.6780 * display[1] + 0.0593 * display[2];
  const double ys = std::pow(yd / 1000, 1 / 1.2);
  std::array<double, 3> signal{};
  for (size_t c = 0; c < 3; ++c) {
    const double e = ys > 0 ? display[c] / (1000 * std::pow(ys, 0.2)) : 0;
    constexpr double a = 0.17883277, b = 0.28466892, k = 0.55991073;
    signal[c] = e <= 1.0 / 12 ? std::sqrt(3 * e) : a * std::log(12 * e - b) + k;
  }
  return signal;
}

// BT.2100 PQ (SMPTE ST 2084) inverse EOTF.
std::array<double, 3> pq(const std::array<double, 3>& sdr) {
  const std::array<double, 3> display = displayLight(sdr);
  std::array<double, 3> signal{};
  for (size_t c = 0; c < 3; ++c) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096,
                     c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(display[c] / 10000, m1);
    signal[c] = std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
  }
  return signal;
}

}  // namespace grade

// The graded picture: the fixture's code bar on top, then a grey ramp, then patches.
struct Patch {
  const char* name;
  std::array<double, 3> sdr;  // R, G, B signal
};
// Mid grey is the 18% grey card, 26 cd/m² in an HDR grade: 0.4245 in SDR.
const Patch kPatches[] = {
    {"reference white", {1, 1, 1}}, {"mid grey", {0.4245, 0.4245, 0.4245}},
    {"black", {0, 0, 0}},           {"skin", {0.85, 0.62, 0.5}},
    {"leaf", {0.3, 0.6, 0.25}},     {"sky", {0.35, 0.55, 0.85}},
};
constexpr int kWidth = 192, kHeight = 96, kIndex = 0xa5;
constexpr int kRampTop = kHeight / 6, kPatchTop = kHeight / 2, kPatchWidth = kWidth / 6;

void paintGraded(uint8_t* bgra, int stride,
                 const std::function<std::array<double, 3>(std::array<double, 3>)>& to) {
  FixtureVideoWriter::paint(bgra, stride, kIndex, {.width = kWidth, .height = kHeight});
  for (int y = kRampTop; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = double(x) / (kWidth - 1);
      const std::array<double, 3> sdr =
          y < kPatchTop ? std::array<double, 3>{v, v, v} : kPatches[x / kPatchWidth].sdr;
      const std::array<double, 3> signal = to(sdr);
      uint8_t* p = bgra + y * stride + 4 * x;
      for (int c = 0; c < 3; ++c)
        p[2 - c] = uint8_t(std::lround(std::clamp(signal[size_t(c)], 0.0, 1.0) * 255));
      p[3] = 255;
    }
  }
}

Colour at(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {qBlue(p), qGreen(p), qRed(p)};
}

double meanLuma(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      sum += 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
    }
  }
  return sum / (double(image.width()) * image.height());
}

TEST(VideoFrameConverterTest, HdrPicturesComeOutAsTheirSdrGrade) {
  // The grading itself, against BT.2408's table: reference white is 75% HLG and 58% PQ, the grey
  // card 38% in both.
  EXPECT_NEAR(grade::hlg({1, 1, 1})[1], 0.75, 0.005);
  EXPECT_NEAR(grade::pq({1, 1, 1})[1], 0.58, 0.005);
  EXPECT_NEAR(grade::hlg({0.4245, 0.4245, 0.4245})[1], 0.38, 0.01);
  EXPECT_NEAR(grade::pq({0.4245, 0.4245, 0.4245})[1], 0.38, 0.01);

  QTemporaryDir dir;
  using Grade = std::function<std::array<double, 3>(std::array<double, 3>)>;
  // The movie's one frame as converted, and the mean luma of its export to GIF.
  struct Exported {
    QImage frame;
    double gifLuma = -1;
  };
  auto movie = [&](const char* name, testing::TestMovie spec, const Grade& to) {
    spec.width = kWidth;
    spec.height = kHeight;
    spec.frames = 10;
    spec.paint = [to](int, uint8_t* bgra, int stride) { paintGraded(bgra, stride, to); };
    const QString path = dir.filePath(QString::fromLatin1(name));
    testing::writeTestMovie(path, spec);
    Exported out;
    const std::vector<QImage> frames = convertedFrames(path);
    if (!frames.empty()) out.frame = frames[0];
    const int64_t length = testing::flicksPerSecond / 10;
    const nlohmann::json assets =
        nlohmann::json::array({testing::assetJSON("m", "video", path, kWidth, kHeight, length, 30)});
    const nlohmann::json tracks = nlohmann::json::array(
        {testing::trackJSON("t", nlohmann::json::array({testing::clipJSON("c", "m", 0, 0, length)}))});
    const QString gif = path + QStringLiteral(".gif");
    GIFExporter::exportProject(
        {.projectJSON = testing::projectJSON(kWidth, kHeight, assets, tracks, "#000000FF", 10, length),
         .sources = {{0, testing::movieSource(path, kWidth, kHeight)}},
         .path = gif});
    QFile file(gif);
    if (file.open(QIODevice::ReadOnly)) {
      if (const std::optional<QImage> shown = GIFDecoder(file.readAll()).image(0))
        out.gifLuma = meanLuma(*shown);
    }
    return out;
  };
  const testing::TestMovie hdr{
      .primaries = AVCOL_PRI_BT2020, .colorSpace = AVCOL_SPC_BT2020_NCL, .tenBit = true, .codec = "libx265"};
  testing::TestMovie hlg = hdr, pq = hdr;
  hlg.transfer = AVCOL_TRC_ARIB_STD_B67;
  pq.transfer = AVCOL_TRC_SMPTE2084;
  const Exported sdrMovie = movie("sdr.mov", {}, [](std::array<double, 3> v) { return v; });
  const QImage& sdr = sdrMovie.frame;
  ASSERT_FALSE(sdr.isNull());
  for (const auto& [name, spec, to] :
       {std::tuple{"hlg.mov", hlg, Grade(grade::hlg)}, std::tuple{"pq.mov", pq, Grade(grade::pq)}}) {
    SCOPED_TRACE(name);
    const Exported hdrMovie = movie(name, spec, to);
    const QImage& image = hdrMovie.frame;
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(FixtureVideoWriter::decodeIndex(image.constBits(), image.width(), image.height(),
                                              image.bytesPerLine()),
              kIndex);
    for (size_t i = 0; i < std::size(kPatches); ++i) {
      SCOPED_TRACE(kPatches[i].name);
      const int x = int(i) * kPatchWidth + kPatchWidth / 2, y = (kPatchTop + kHeight) / 2;
      const Colour want = at(sdr, x, y), got = at(image, x, y);
      // Greys within a few code values. Colours also pass through BT.2020 and back; HLG's come out
      // somewhat more saturated, as libzimg applies HLG's system gamma to each component rather than
      // to luminance, but keep their hue.
      const bool grey = i < 3;
      const int tolerance = grey ? 4 : spec.transfer == AVCOL_TRC_ARIB_STD_B67 ? 24 : 8;
      for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << "channel " << c;
      auto strongest = [](const Colour& colour) { return std::max_element(colour.begin(), colour.end()); };
      if (!grey) {
        EXPECT_EQ(strongest(got) - got.begin(), strongest(want) - want.begin());
      }
    }
    for (int x = 0; x < kWidth; x += 8) {
      const int y = (kRampTop + kPatchTop) / 2;
      EXPECT_NEAR(at(image, x, y)[1], at(sdr, x, y)[1], 5) << "ramp at " << x;
    }
    EXPECT_NEAR(meanLuma(image), meanLuma(sdr), 3);
    // What the person sees: the exported GIFs of the two grades.
    EXPECT_GT(sdrMovie.gifLuma, 0);
    EXPECT_NEAR(hdrMovie.gifLuma, sdrMovie.gifLuma, 3);
  }
}

// A 700 x 500 movie at 50 fps exported at 50 fps: every frame converted at its full width.
TEST(VideoFrameConverterTest, SevenHundredWideMovieExportsToGif) {
  QTemporaryDir dir;
  const QString movie = testing::fixtureMovie(700, 500, 50, 25);
  const int64_t length = testing::flicksPerSecond / 2;
  const nlohmann::json assets =
      nlohmann::json::array({testing::assetJSON("m", "video", movie, 700, 500, length, 50)});
  const nlohmann::json tracks = nlohmann::json::array(
      {testing::trackJSON("t", nlohmann::json::array({testing::clipJSON("c", "m", 0, 0, length)}))});
  const QByteArray project = testing::projectJSON(700, 500, assets, tracks, "#000000FF", 50, length);
  const QString out = dir.filePath(QStringLiteral("out.gif"));
  const ExportReceipt receipt = GIFExporter::exportProject(
      {.projectJSON = project, .sources = {{0, testing::movieSource(movie, 700, 500)}}, .path = out});
  EXPECT_EQ(receipt.width, 700);
  EXPECT_EQ(receipt.height, 500);
  EXPECT_EQ(receipt.frames, 25);
  EXPECT_TRUE(QFile::exists(out));
}

}  // namespace
}  // namespace zoetra
