// Tests of colour texts read as linear-light RGBA, malformed texts included.
#include "Export/ExportColor.h"

#include <gtest/gtest.h>

#include <QString>

namespace zoetra {
namespace {

TEST(ExportColorTest, ReadsHexColoursIntoLinearLight) {
  struct Case {
    const char* text;
    std::array<float, 4> rgba;
  };
  const Case cases[] = {
      {"#FF0000", {1, 0, 0, 1}},
      {"FF0000", {1, 0, 0, 1}},
      {"#80808080", {0.215861f, 0.215861f, 0.215861f, 0.501961f}},
      {"#0A0B00", {0.003035f, 0.003347f, 0, 1}},  // 10 takes the linear branch, 11 the power curve
      {"#ffffff00", {1, 1, 1, 0}},                // lower case; alpha is not converted
  };
  for (const Case& c : cases) {
    const std::array<float, 4> got = ExportColor::linear(QString::fromUtf8(c.text));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.rgba[i], 1e-6) << c.text << " channel " << i;
  }
}

TEST(ExportColorTest, AnythingButSixOrEightHexDigitsIsOpaqueBlack) {
  const std::array<float, 4> black{0, 0, 0, 1};
  for (const char* text : {"#FFF", "##FF0000", "#GG0000", "", "#", "#-00001", "+FFFFFF", "0xFFFFFF",
                           " FFFFFF", "#FFFFFF ", "#FFFFFFF", "#FFFFFFFFF"}) {
    EXPECT_EQ(ExportColor::linear(QString::fromUtf8(text)), black) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zoetra
