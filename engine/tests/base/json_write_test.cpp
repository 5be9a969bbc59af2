// The JSON writer: string escapes, bytes that are not UTF-8, number forms, both layouts.
#include "base/json_write.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "base/json_parse.h"

namespace zt::base::json {
namespace {

// Drives the JSON Writer into a fresh ByteBuffer and compares the exact text that comes out.
// written() passes the Writer to a callable, expects its status to be ok afterwards and returns
// the buffer's content, so a test supplies only the write calls. Objects and arrays are opened and
// closed in pairs, with key() before each member's value. The last test goes the whole way round,
// parsing text and writing the tree back.
template <typename F>
std::string written(Form form, F&& body) {
  ByteBuffer buffer;
  Writer writer(buffer, form);
  body(writer);
  EXPECT_TRUE(writer.status().ok());
  return std::string(buffer.view());
}

// One bad byte turns the whole string into an array, so the valid "a" in "a\xFF" appears as 97.
// The slash and byte 0x7F pass unescaped. The strings with explicit lengths matter: "nul\0x" is
// five bytes and would otherwise end at the zero.
TEST(JsonWrite, StringEscapes) {
  struct Case {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nfeed\ttab\rcr\bbs\fff", R"("line\nfeed\ttab\rcr\bbs\fff")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"", R"("")"},
      // Not UTF-8: the bytes as numbers.
      {"a\xFF", "[97,255]"},
      {"\xC3", "[195]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written(Form::Compact, [&](Writer& w) { w.string(c.bytes); }), c.json) << c.json;
}

// The digits are those of the value widened to a double, so 0.1f prints as 0.10000000149011612 and
// not as 0.1. Exponents are never used, however long the zeros get. JSON has no NaN or infinity,
// so these become strings.
TEST(JsonWrite, Float32Forms) {
  struct Case {
    float value;
    const char* json;
  } cases[] = {
      {0.1f, "0.10000000149011612"},
      {0.3f, "0.30000001192092896"},
      {25.0f, "25"},
      {48.0f, "48"},
      {1.0f, "1"},
      {0.5f, "0.5"},
      {0.25f, "0.25"},
      {-0.0f, "-0"},
      {0.0f, "0"},
      {-1234.5f, "-1234.5"},
      {1e21f, "1000000020040877300000"},
      {1e-7f, "0.00000010000000116860974"},
      {123456.789f, "123456.7890625"},
      {FLT_MAX, "340282346638528860000000000000000000000"},
      {std::numeric_limits<float>::denorm_min(),
       "0.000000000000000000000000000000000000000000001401298464324817"},
      {std::numeric_limits<float>::quiet_NaN(), R"("nan")"},
      {std::numeric_limits<float>::infinity(), R"("inf")"},
      {-std::numeric_limits<float>::infinity(), R"("-inf")"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(written(Form::Compact, [&](Writer& w) { w.float32(c.value); }), c.json) << c.json;
}

TEST(JsonWrite, Float64Extremes) {
  // The longest forms: 5e-324 needs 326 characters, and -DBL_MAX a sign and 17 + 292 = 309 digits.
  EXPECT_EQ(written(Form::Compact, [](Writer& w) { w.float64(5e-324); }), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(written(Form::Compact, [](Writer& w) { w.float64(-DBL_MAX); }),
            "-17976931348623157" + std::string(292, '0'));
}

TEST(JsonWrite, Integers) {
  // INT64_MIN has no positive counterpart in int64_t, so it cannot be written by plainly negating
  // it first.
  EXPECT_EQ(written(Form::Compact, [](Writer& w) { w.integer(INT64_MIN); }), "-9223372036854775808");
  EXPECT_EQ(written(Form::Compact, [](Writer& w) { w.unsignedInteger(UINT64_MAX); }), "18446744073709551615");
}

TEST(JsonWrite, IndentedAndCompactLayouts) {
  // The same calls drive both layouts, so only whitespace may differ. Empty containers stay on one
  // line as [] and {} even when indented.
  auto doc = [](Writer& w) {
    w.beginObject();
    w.key("a");
    w.integer(1);
    w.key("empty");
    w.beginArray();
    w.endArray();
    w.key("list");
    w.beginArray();
    w.float32(0.5f);
    w.beginObject();
    w.key("k");
    w.null();
    w.endObject();
    w.endArray();
    w.key("none");
    w.beginObject();
    w.endObject();
    w.endObject();
  };
  EXPECT_EQ(written(Form::Compact, doc), R"({"a":1,"empty":[],"list":[0.5,{"k":null}],"none":{}})");
  EXPECT_EQ(written(Form::Indented, doc),
            "{\n"
            "  \"a\": 1,\n"
            "  \"empty\": [],\n"
            "  \"list\": [\n"
            "    0.5,\n"
            "    {\n"
            "      \"k\": null\n"
            "    }\n"
            "  ],\n"
            "  \"none\": {}\n"
            "}");
}

// Numbers that fit are written from their value, so -0 becomes 0, 1.50 becomes 1.5 and 1e2 becomes
// 100. The 30-digit integer and 1e999 fit neither type and come back as their original text.
TEST(JsonWrite, TreeWritesNumbersAsTheyWereRead) {
  Arena arena;
  Value* root = nullptr;
  ASSERT_TRUE(
      parse(R"({"i":-0,"f":1.50,"e":1e2,"big":123456789012345678901234567890,"inf":1e999,"s":"\u00e9"})",
            arena, {}, root)
          .ok());
  std::string out = written(Form::Compact, [&](Writer& w) { writeValue(w, *root); });
  EXPECT_EQ(out,
            "{\"i\":0,\"f\":1.5,\"e\":100,\"big\":123456789012345678901234567890,\"inf\":1e999,\"s\":"
            "\"\xC3\xA9\"}");
}

}  // namespace
}  // namespace zt::base::json
