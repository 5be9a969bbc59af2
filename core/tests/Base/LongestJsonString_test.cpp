// The characters of a JSON text's longest string, as the refusal of a text no person could have
// made counts them: each character once, however the text writes it.
#include "Base/LongestJsonString.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace zoetra {
namespace {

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
