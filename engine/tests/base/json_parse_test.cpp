// The strict JSON scanner and tree parser: syntax faults, escapes, numbers, duplicates, depth.
#include "base/json_parse.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_scan.h"

namespace zt::base::json {
namespace {

// Feeds JSON text through the tree parser and, in the last test, directly through the token
// Scanner. parseText builds the tree with the caller's Arena and hands it back through root, so
// the arena stays alive while root is read. errText turns a Status into a name, which lets the
// tables hold plain strings. With copying switched off, strings point into the input, so the text
// must outlive the tree as well. By default duplicate keys are refused.
Status parseText(std::string_view text, Value*& root, Arena& arena, ParseOptions options = {}) {
  return parse(text, arena, options, root);
}

std::string errText(Status s) { return s.ok() ? "ok" : std::string(errName(s.err())); }

// Two faults are kept apart. Input that stops where more text could still make it valid gives
// UnexpectedEndOfInput, and a byte that cannot follow gives SyntaxError: "tru" merely ends early,
// while "trux" has a wrong fourth byte.
TEST(JsonParse, SyntaxTable) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "UnexpectedEndOfInput"},
      {" \n\t ", "UnexpectedEndOfInput"},
      {"{", "UnexpectedEndOfInput"},
      {"[1,", "UnexpectedEndOfInput"},
      {"{\"a\"", "UnexpectedEndOfInput"},
      {"{\"a\":", "UnexpectedEndOfInput"},
      {"\"abc", "UnexpectedEndOfInput"},
      {"\"\\u12", "UnexpectedEndOfInput"},
      {"tru", "UnexpectedEndOfInput"},
      {"-", "UnexpectedEndOfInput"},
      {"1.", "UnexpectedEndOfInput"},
      {"1e+", "UnexpectedEndOfInput"},
      {"[1,]", "SyntaxError"},
      {"{\"a\":1,}", "SyntaxError"},
      {"{,}", "SyntaxError"},
      {"[1 2]", "SyntaxError"},
      {"{\"a\" 1}", "SyntaxError"},
      {"{'a':1}", "SyntaxError"},
      {"{a:1}", "SyntaxError"},
      {"[}", "SyntaxError"},
      {"]", "SyntaxError"},
      {"01", "SyntaxError"},
      {"-a", "SyntaxError"},
      {"1.e5", "SyntaxError"},
      {".5", "SyntaxError"},
      {"+1", "SyntaxError"},
      {"NaN", "SyntaxError"},
      {"trux", "SyntaxError"},
      {"truex", "SyntaxError"},
      {"{} {}", "SyntaxError"},
      {"{}x", "SyntaxError"},
      {"\xEF\xBB\xBF{}", "SyntaxError"},  // a byte order mark is not whitespace
      {"\"\\x\"", "SyntaxError"},
      {"\"\\u12G4\"", "SyntaxError"},
      {std::string("\"a\x01\""), "SyntaxError"},  // raw control character
      {"\"\t\"", "SyntaxError"},
      {"\"\xC0\xAF\"", "SyntaxError"},          // overlong
      {"\"\xED\xA0\x80\"", "SyntaxError"},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "SyntaxError"},  // above U+10FFFF
      {"\"\xE2\x82\"", "SyntaxError"},          // cut-off sequence
      {"\"\xFF\"", "SyntaxError"},
      {"\"\\uDC00\"", "SyntaxError"},         // low surrogate alone
      {"\"\\uD800x\"", "SyntaxError"},        // high surrogate alone
      {"\"\\uD800\\u0041\"", "SyntaxError"},  // high surrogate with a non-surrogate
      {"{} \r\n", "ok"},
      {"[1.5e+3, -0, 0.0, 1E-2, true, false, null, \"\", {}, []]", "ok"},
      {"\"\xE2\x82\xAC\xF0\x9F\x98\x80\"", "ok"},
  };
  for (const Case& c : cases) {
    Arena arena;
    Value* root = nullptr;
    EXPECT_EQ(errText(parseText(c.text, root, arena)), c.expected) << c.text;
  }
}

TEST(JsonParse, EscapesAreDecoded) {
  Arena arena;
  Value* root = nullptr;
  ASSERT_TRUE(parseText(R"(["\u00e9\uD83D\uDE00\n\/\"\\\b\f\r\t", "plain"])", root, arena).ok());
  EXPECT_EQ(root->elements[0].text.view(), "\xC3\xA9\xF0\x9F\x98\x80\n/\"\\\b\f\r\t");
  EXPECT_EQ(root->elements[1].text.view(), "plain");
}

TEST(JsonParse, StringsAreCopiedUnlessAskedNotTo) {
  std::string text = R"({"k": "value", "n": 12})";
  for (bool copy : {true, false}) {
    Arena arena;
    Value* root = nullptr;
    ASSERT_TRUE(parseText(text, root, arena, {.refuse_duplicates = true, .copy_strings = copy}).ok());
    const char* data = root->members[0].value.text.data;
    // A pointer within the buffer of text means the string is a view of the input; one outside it
    // means the parser made a copy.
    bool inside = data >= text.data() && data < text.data() + text.size();
    EXPECT_EQ(inside, !copy);
    EXPECT_EQ(root->members[1].value.text.view(), "12");
  }
}

// The spelling decides first: "2.0" is a Float although it is whole. Integers one step beyond
// either int64 limit and numbers too large for a double become NumberText, but 1e-400 underflows
// quietly to a Float of 0.
TEST(JsonParse, NumberKinds) {
  struct Case {
    const char* text;
    Kind kind;
    int64_t integer;
    double number;
  } cases[] = {
      {"1", Kind::Integer, 1, 0},
      {"-0", Kind::Integer, 0, 0},
      {"9223372036854775807", Kind::Integer, INT64_MAX, 0},
      {"-9223372036854775808", Kind::Integer, INT64_MIN, 0},
      {"9223372036854775808", Kind::NumberText, 0, 0},
      {"-9223372036854775809", Kind::NumberText, 0, 0},
      {"2.0", Kind::Float, 0, 2.0},
      {"1e2", Kind::Float, 0, 100.0},
      {"-1.5E-3", Kind::Float, 0, -1.5e-3},
      {"1e400", Kind::NumberText, 0, 0},
      {"-1e400", Kind::NumberText, 0, 0},
      {"1e-400", Kind::Float, 0, 0.0},
  };
  for (const Case& c : cases) {
    Arena arena;
    Value* root = nullptr;
    ASSERT_TRUE(parseText(c.text, root, arena).ok()) << c.text;
    EXPECT_EQ(root->kind, c.kind) << c.text;
    // The source text is kept for every kind here, so a NumberText value still carries all its
    // digits.
    EXPECT_EQ(root->text.view(), c.text);
    if (c.kind == Kind::Integer) {
      EXPECT_EQ(root->integer, c.integer) << c.text;
    } else if (c.kind == Kind::Float) {
      EXPECT_EQ(root->number, c.number) << c.text;
    }
  }
}

TEST(JsonParse, DuplicateKeys) {
  std::string many = "{";
  for (int i = 0; i < 40; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // The repeated k7 comes after 40 distinct keys, so detection must also hold in a large object
  // and not just between neighbours.
  std::string many_dup = many + "\"k7\":0}";
  many += "\"last\":0}";
  struct Case {
    std::string text;
    bool duplicate;
  } cases[] = {
      {R"({"a":1,"a":1})", true},
      {R"({"a":{"b":1,"b":2}})", true},
      {R"([{"x":1},{"x":2}])", false},
      {R"({"a":1,"\u0061":2})", true},  // keys compare after decoding
      {R"({"a":1,"A":2})", false},
      {many_dup, true},
      {many, false},
  };
  for (const Case& c : cases) {
    Arena arena;
    Value* root = nullptr;
    EXPECT_EQ(errText(parseText(c.text, root, arena)), c.duplicate ? "DuplicateField" : "ok") << c.text;
    // Parsing the same text with the check off must succeed, which shows that the duplicate alone
    // caused the refusal.
    ASSERT_TRUE(parseText(c.text, root, arena, {.refuse_duplicates = false}).ok()) << c.text;
  }
  Arena arena;
  Value* root = nullptr;
  ASSERT_TRUE(parseText(R"({"a":1,"b":2,"a":3})", root, arena, {.refuse_duplicates = false}).ok());
  ASSERT_EQ(root->members.size, 3u);
  EXPECT_EQ(root->members[2].value.integer, 3);
  // All three members are kept in input order, and find returns the first match: 1, not the later
  // 3.
  EXPECT_EQ(root->find("a")->integer, 1);
}

// Unbounded nesting used to overflow the stack of a recursive reader; deeper input is now a
// syntax fault.
TEST(JsonParse, NestingIsCapped) {
  // Levels alternate between arrays and objects when `mixed`, so both kinds count alike.
  auto nested = [](size_t depth, bool mixed) {
    std::string open, close;
    // Closers go in at the front so that they end up in reverse order of the openers. Depth 3 with
    // mixed gives [{"k":[0]}].
    for (size_t i = 0; i < depth; ++i) {
      const bool object = mixed && i % 2 == 1;
      open += object ? "{\"k\":" : "[";
      close.insert(0, object ? "}" : "]");
    }
    return open + "0" + close;  // the innermost level holds one value
  };
  Arena arena;
  Value* root = nullptr;
  for (bool mixed : {false, true}) {
    // 512 levels is the deepest nesting accepted, and one more is refused even though the text is
    // well formed.
    EXPECT_EQ(errText(parseText(nested(512, mixed), root, arena)), "ok") << mixed;
    EXPECT_EQ(errText(parseText(nested(513, mixed), root, arena)), "SyntaxError") << mixed;
  }
  // The brackets are never closed, so reading to the end would give UnexpectedEndOfInput.
  // SyntaxError shows that the depth limit stops the parser first.
  EXPECT_EQ(errText(parseText(std::string(1'000'000, '['), root, arena)), "SyntaxError");
  std::string objects;
  for (size_t i = 0; i < 2000; ++i) objects += "{\"a\":";
  EXPECT_EQ(errText(parseText(objects, root, arena)), "SyntaxError");
}

TEST(JsonScan, SkipValueChecksSyntax) {
  Arena arena;
  // Reads one token, skips the value it begins and then requires End, so a skip that stops too
  // early or too late is noticed. A failing step returns its own status at once.
  auto skipFirst = [&](std::string_view text) {
    Scanner scanner(text, arena, false);
    Token token;
    ZT_TRY(scanner.next(token));
    ZT_TRY(scanner.skipValue(token));
    ZT_TRY(scanner.next(token));
    return token == Token::End ? Status() : Status(Err::Unexpected);
  };
  EXPECT_EQ(errText(skipFirst(R"({"a":[1,{"b":null}],"c":"\u0041"})")), "ok");
  // Skipping still checks every token: the broken literal "nul" is found two levels down.
  EXPECT_EQ(errText(skipFirst(R"({"a":[1,{"b":nul}]})")), "SyntaxError");
  // Three arrays are opened and two closed, so the skip runs out of input while looking for the
  // last bracket.
  EXPECT_EQ(errText(skipFirst(R"([[[]])")), "UnexpectedEndOfInput");
  // A scalar is complete with its first token, so skipValue must not consume anything after it.
  EXPECT_EQ(errText(skipFirst("7")), "ok");
}

}  // namespace
}  // namespace zt::base::json
