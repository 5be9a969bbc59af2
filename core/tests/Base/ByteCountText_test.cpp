// Tests of file sizes as text: units, decimals, rounding across unit boundaries.
#include "Base/ByteCountText.h"

#include <gtest/gtest.h>

#include <limits>

namespace zoetra {
namespace {

TEST(ByteCountTextTest, FileStyleTexts) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "Zero KB"},
      {1, "1 byte"},
      {2, "2 bytes"},
      {999, "999 bytes"},
      {1'000, "1 KB"},
      {1'499, "1 KB"},
      {1'500, "2 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},  // 1,000 KB moves up a unit
      {999'999, "1 MB"},
      {1'000'000, "1 MB"},
      {1'250'000, "1.3 MB"},
      {1'234'567, "1.2 MB"},
      {12'345'678, "12.3 MB"},
      {999'949'999, "999.9 MB"},
      {999'950'000, "1 GB"},
      {1'234'567'890, "1.23 GB"},
      {1'200'000'000, "1.2 GB"},  // trailing zero dropped
      {1'005'000'000, "1.01 GB"},
      {999'995'000'000'000, "1 PB"},
      {std::numeric_limits<int64_t>::max(), "9.22 EB"},
      {-2'500, "-3 KB"},
      {std::numeric_limits<int64_t>::min(), "-9.22 EB"},
  };
  for (const Case& c : cases) EXPECT_EQ(fileByteCountText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

}  // namespace
}  // namespace zoetra
