// Text helpers: grapheme counts, White_Space trimming, lower-casing and whole-text patterns.
#include "Support/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace beaconry {
namespace {

TEST(Text, GraphemeCountsUserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::size_t count;
  };
  const std::string family =
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // seven code points
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 1},  // combining accent
      {"\r\n", 1},     // one cluster
      {family, 1},
      {"\U0001F1E9\U0001F1EA", 1},  // flag: two regional indicators
      {"\U0001F44D\U0001F3FD", 1},  // skin-tone modifier
      {"a" + family + "b", 3},
      {"\xFF\xFE", 2},  // ill-formed: one replacement each
  };
  for (const auto& c : cases) EXPECT_EQ(graphemeCount(c.text, 100), c.count) << c.text;
}

TEST(Text, GraphemeCountStopsOnePastTheLimit) {
  std::string emoji;
  for (int i = 0; i < 1025; ++i) emoji += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(graphemeCount(emoji, 2000), 1025u);
  EXPECT_EQ(graphemeCount(emoji, 1024), 1025u);
  EXPECT_EQ(graphemeCount(emoji, 10), 11u);
  EXPECT_FALSE(fitsGraphemes(emoji, 1024));
  EXPECT_TRUE(fitsGraphemes(emoji, 1025));
}

TEST(Text, GraphemePrefixNeverSplitsACluster) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(graphemePrefix("abc", 2), "ab");
  EXPECT_EQ(graphemePrefix("abc", 5), "abc");
  EXPECT_EQ(graphemePrefix("abc", 0), "");
  EXPECT_EQ(graphemePrefix(family + family + "x", 2), family + family);
  EXPECT_EQ(graphemePrefix(family + "x", 1), family);
  EXPECT_EQ(graphemePrefix("e\u0301e\u0301", 1), "e\u0301");
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\fa\n", "a"},
      {"\u00A0a\u2028", "a"},              // no-break space, line separator
      {"\u0085a\u3000", "a"},              // next line, ideographic space
      {"\u200Ba\u200B", "\u200Ba\u200B"},  // zero-width space is not White_Space
      {"   ", ""},
      {"", ""},
      {"\xFF a \xFF", "\xFF a \xFF"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trimWhiteSpace(input), expected) << input;
}

TEST(Text, Utf16LengthCountsSurrogatePairsAndOneUnitPerBadSequence) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"abc", 3},
      {"\u00E9\u20AC", 2},   // two and three bytes, one unit each
      {"\U0001F431", 2},     // outside the basic plane
      {"e\u0301", 2},        // one character, two code points
      {"\xFF", 1},           // a stray byte
      {"a\xF0\x9F\x90", 2},  // a cut-off four-byte sequence
      {"\xED\xA0\x80", 3},   // an encoded surrogate is no character
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(utf16Length(text), units) << text.size() << " bytes";
}

TEST(Text, ValidUtf8RefusesEveryIllFormedSequence) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},          {"abc\u00E9\U0001F431", true}, {std::string("a\0b", 3), true},
      {"\xFF", false},     {"a\xF0\x9F\x90", false},      {"\xED\xA0\x80", false},  // encoded surrogate
      {"\xC0\xAF", false},                                                          // overlong "/"
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << text.size() << " bytes";
}

TEST(Text, LowercasedIsFullAndLocaleIndependent) {
  EXPECT_EQ(lowercased("NULL"), "null");
  EXPECT_EQ(lowercased("ÀÉÎ"), "àéî");
  EXPECT_EQ(lowercased("I"), "i");  // not the Turkish dotless i
  EXPECT_EQ(lowercased("\u0130"), "i\u0307");
}

TEST(Text, PatternMatchesOnlyTheWholeText) {
  const Pattern pattern("^[a-z]{1,3}$");
  EXPECT_TRUE(pattern.matches("abc"));
  EXPECT_FALSE(pattern.matches("abcd"));
  EXPECT_FALSE(pattern.matches(""));
  // A searched "$" would accept these.
  EXPECT_FALSE(pattern.matches("abc\n"));
  EXPECT_FALSE(pattern.matches("abc\r\n"));
  EXPECT_FALSE(pattern.matches("abc\u2028"));
  EXPECT_FALSE(pattern.matches("a\nb"));
  EXPECT_THROW(Pattern("[unclosed"), std::invalid_argument);
}

TEST(Text, PatternsAreSharedAcrossThreads) {
  static const Pattern digits("^[0-9]+$");
  static const Pattern letters("^[a-z]+$");
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!digits.matches(std::to_string(i)) || digits.matches("x" + std::to_string(i)) ||
            !letters.matches("abc") || letters.matches("12")) {
          ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace beaconry
