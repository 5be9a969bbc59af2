// The measure of a JSON text's longest string, exact in both directions: the fuzz target only holds
// it against what a parser decodes, which a measure that counts too much would pass.
#include "Base/LongestJsonString.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace zoetra {
namespace {

struct Measure {
  const char* why;
  QByteArray text;
  qsizetype longest;
};

TEST(LongestJsonString, MeasuresEachStringAsWritten) {
  const Measure cases[] = {
      {"no text", "", 0},
      {"no string", "[1, 2.5, true, null]", 0},
      {"an empty string", "\"\"", 0},
      {"the longer of a key and its value", "{\"name\": \"walk\"}", 4},
      {"the longest of several", "[\"ab\", \"abcde\", \"abc\"]", 5},
      {"an escaped quote counted as written, not ending the string", "[\"a\\\"b\"]", 4},
      {"an escaped backslash before the closing quote", "[\"a\\\\\", \"b\"]", 3},
      {"a \\u escape counted as its six bytes", "\"\\u00e9\"", 6},
      {"UTF-8 counted in bytes", "\"\xc3\xa9t\xc3\xa9\"", 5},
      {"a string left open, up to the end", "{\"a\": \"open", 4},
      {"a string left open on a backslash", "\"ab\\", 3},
      {"a quote alone", "\"", 0},
      {"bytes between strings are not counted", "\"a\"        \"b\"", 1},
  };
  for (const Measure& c : cases) {
    EXPECT_EQ(longestJsonString(c.text), c.longest) << c.why << ": " << c.text.toStdString();
  }
}

}  // namespace
}  // namespace zoetra
