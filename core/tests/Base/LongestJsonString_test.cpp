// The measures of a JSON text's longest string, exact in both directions: the fuzz target only holds
// them against what a parser decodes, which a measure that counts too much would pass. The byte measure
// is the cheap first look; the character count is what the refusal of a text no person could have made
// says.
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

TEST(LongestJsonStringCharacters, CountsEachCharacterOnceHoweverItIsWritten) {
  struct Case {
    const char* name;
    QByteArray json;
    qsizetype characters;
  };
  const Case cases[] = {
      {"plain text", R"({"a":"hello","b":"hi"})", 5},
      {"a key longer than every value", R"({"abcdef":"x"})", 6},
      {"two-, three- and four-byte UTF-8", "[\"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\"]", 3},
      {"escapes", R"(["a\"b\\c\n\u00e9"])", 7},
      {"an escaped surrogate pair", R"(["\uD83D\uDE00x"])", 2},
      {"escaped low surrogates alone", R"(["\uDE00\uDE00"])", 2},
      {"a string left open", R"(["abc)", 3},
      {"no string", "[1, 2]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(longestJsonStringCharacters(c.json), c.characters);
  }
}

// Accented text takes two bytes a character: a caption a person may write is more bytes than the
// longest text, yet fewer characters.
TEST(LongestJsonStringCharacters, APersonsAccentedCaptionStaysWithinTheLongestText) {
  QByteArray accented;
  for (int i = 0; i < longestText; ++i) accented += "\xC3\xA9";
  const QByteArray json = "[\"" + accented + "\"]";
  EXPECT_GT(longestJsonString(json), longestText);
  EXPECT_EQ(longestJsonStringCharacters(json), longestText);
  EXPECT_EQ(longestJsonStringCharacters("[\"" + accented + "x\"]"), longestText + 1);
}

}  // namespace
}  // namespace zoetra
