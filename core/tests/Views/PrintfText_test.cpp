// printf-style value texts: the same digits as C's printf in the "C" locale, exact ties included.
#include "Views/Inspector/PrintfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zoetra {
namespace {

struct FormatCase {
  const char* format;
  double value;
  const char* expected;
};

TEST(PrintfText, FormatsAsPrintfDoes) {
  const FormatCase cases[] = {
      // Exact binary ties go to the even digit, as printf rounds them.
      {"%.1f", 0.25, "0.2"},
      {"%.1f", 0.35, "0.3"},  // 0.35 is stored a little below the tie
      {"%.1f", 0.75, "0.8"},
      {"%.2f", 0.125, "0.12"},
      {"%.2f", 0.375, "0.38"},
      {"%.0f", 0.5, "0"},
      {"%.0f", 1.5, "2"},
      {"%.0f", 2.5, "2"},
      {"%.0f", -0.4, "-0"},
      // The conventions of the panels.
      {"%.1f s", 1.25, "1.2 s"},
      {"%.2f s", 1.92, "1.92 s"},
      {"%.1f px", 12.0, "12.0 px"},
      {"%+.0f°", 45.0, "+45°"},
      {"%+.0f°", -45.0, "-45°"},
      {"%+.0f°", 0.0, "+0°"},
      {"%.2f", 1e21, "1000000000000000000000.00"},
      // Flags, width and the default precision.
      {"%f", 1.0 / 3, "0.333333"},
      {"%6.1f|", 2.25, "   2.2|"},
      {"%-6.1f|", 2.25, "2.2   |"},
      {"%06.1f", -2.25, "-002.2"},
      {"% .1f", 2.0, " 2.0"},
      // Whole numbers truncate toward zero.
      {"%d ms", 99.9, "99 ms"},
      {"%d", -0.5, "0"},
      {"%d%%", 150.0, "150%"},
      // Not numbers, and conversions this formatter does not know.
      {"%.1f", std::numeric_limits<double>::quiet_NaN(), "nan"},
      {"%.1f", -std::numeric_limits<double>::infinity(), "-inf"},
      {"%x %", 3.0, "%x %"},
      {"no conversion", 3.0, "no conversion"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(printfText(c.format, c.value), QString::fromUtf8(c.expected)) << c.format << " of " << c.value;
}

}  // namespace
}  // namespace zoetra
