// Tests of the export format list, raw values, availability and the even output-size rule.
#include "Export/ExportFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Export/ExportOptions.h"

namespace zoetra {
namespace {

TEST(ExportFormatTest, RawValuesRoundTripAndNothingElseMatches) {
  for (ExportFormat format : ExportFormats::allCases)
    EXPECT_EQ(exportFormatFromRaw(rawValue(format)), format);
  EXPECT_EQ(exportFormatFromRaw(u"hevc_alpha"), ExportFormat::hevcAlpha);
  EXPECT_EQ(exportFormatFromRaw(u"png_sequence"), ExportFormat::pngSequence);
  for (const char16_t* raw : {u"HEVC_ALPHA", u"mov", u"Gif", u"", u"gif "}) {
    EXPECT_EQ(exportFormatFromRaw(raw), std::nullopt) << QString::fromUtf16(raw).toStdString();
  }
}

TEST(ExportFormatTest, MoviesAndTransparency) {
  for (ExportFormat format : ExportFormats::allCases) {
    const bool movie =
        format == ExportFormat::mp4 || format == ExportFormat::hevc || format == ExportFormat::hevcAlpha;
    EXPECT_EQ(isMovie(format), movie) << rawValue(format).toStdString();
    EXPECT_EQ(keepsTransparency(format), format != ExportFormat::mp4 && format != ExportFormat::hevc)
        << rawValue(format).toStdString();
  }
  // A PNG sequence is a folder: no extension, no content type.
  EXPECT_TRUE(fileExtension(ExportFormat::pngSequence).isEmpty());
  EXPECT_TRUE(contentType(ExportFormat::pngSequence).isEmpty());
  EXPECT_EQ(fileExtension(ExportFormat::hevcAlpha), "mov");
  EXPECT_EQ(contentType(ExportFormat::gif), "image/gif");
}

TEST(ExportFormatTest, WebPIsListedOnlyWhenTheProbeSaysSo) {
  const std::vector<ExportFormat> without = ExportFormats::available([] { return false; });
  ASSERT_EQ(without.size(), 6u);
  EXPECT_EQ(without.back(), ExportFormat::pngSequence);
  EXPECT_EQ(without[3], ExportFormat::hevcAlpha);

  const std::vector<ExportFormat> with = ExportFormats::available([] { return true; });
  EXPECT_EQ(with, std::vector(ExportFormats::allCases.begin(), ExportFormats::allCases.end()));
  EXPECT_EQ(ExportFormats::available(ExportFormats::WebPProbe{}).size(), 6u);  // no probe: no WebP
  // This build links libwebp, so the default probe lists it.
  EXPECT_EQ(ExportFormats::available().back(), ExportFormat::webp);
}

TEST(ExportOptionsTest, OutputSizeIsEvenAndAtLeastTwo) {
  struct Case {
    QSize canvas;
    double scale;
    QSize size;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{1, 1}, 1, {2, 2}},
      {{3, 3}, 1, {2, 2}},
      {{801, 451}, 1, {800, 450}},
      {{800, 450}, 0.5, {400, 224}},
      {{1000, 500}, 0.01, {50, 24}},  // below 0.05: 0.05
      {{1000, 500}, nan, {50, 24}},   // not a number: 0.05
      {{1000, 500}, -inf, {50, 24}},
      {{801, 451}, 2, {800, 450}},  // above 1: the canvas, rounded down to even
      {{1001, 500}, inf, {1000, 500}},
      {{7, 5}, 0.5, {4, 2}},  // 3.5 rounds away from zero to 4; 2.5 to 3, then down to 2
      {{0, -8}, 1, {2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExportOptions::size(c.canvas, c.scale), c.size)
        << c.canvas.width() << "x" << c.canvas.height() << " at " << c.scale;
  }
}

TEST(ExportOptionsTest, DefaultsAndEquality) {
  const ExportOptions defaults;
  EXPECT_EQ(defaults.format, ExportFormat::gif);
  EXPECT_EQ(defaults.scale, 1.0);
  EXPECT_EQ(defaults.targetBytes, std::nullopt);
  EXPECT_NE(defaults, (ExportOptions{ExportFormat::gif, 1.0, 0}));  // a target of 0 is still a target
}

}  // namespace
}  // namespace zoetra
