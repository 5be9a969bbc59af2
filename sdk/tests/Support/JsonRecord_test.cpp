// JSON records: strict parsing with a depth limit, exact integers, strict writing.
#include "Support/JsonRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/TestSupport.h"

namespace beaconry {
namespace {

// Checks reading, field access and writing of JSON through the error codes they throw. Text that
// cannot be parsed gives one code whatever is wrong with it, while the record reader tells a
// missing key, a null and a wrong type apart. The writer has a code of its own for values that
// JSON cannot express.
std::error_code parseError(const std::string& text) {
  return test::thrownCode([&] { parseJson(text); });
}

TEST(JsonRecord, ParseRefusesWhatIsNotOneJsonValue) {
  // 1e400 is valid JSON grammar but too large for a double, so it is refused and not turned into
  // infinity.
  const std::string bad[] = {
      "",      "{",   "[1,]",    "{\"a\":1} x", "nul", "\"\xC3\x28\"",  // ill-formed UTF-8
      "1e400", "NaN", "{'a':1}", "/*c*/1",
  };
  for (const auto& text : bad) EXPECT_EQ(parseError(text), DecodingError::dataCorrupted) << text;
}

TEST(JsonRecord, NestingIsLimitedTo128Levels) {
  // Builds balanced brackets, so nested(2) is [[]] and depth is the only thing that can be wrong.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(parseJson(nested(128)));
  EXPECT_EQ(parseError(nested(129)), DecodingError::dataCorrupted);
  // Far deeper input is refused the same way, without exhausting the stack.
  EXPECT_EQ(parseError(nested(200000)), DecodingError::dataCorrupted);
  // Objects count towards the same limit: 129 of them around the number 1 are one too many.
  std::string objects;
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  objects += "1" + std::string(129, '}');
  EXPECT_EQ(parseError(objects), DecodingError::dataCorrupted);
}

TEST(JsonRecord, ExactIntegerTakesOnlyIntegralNumbersThatFit) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> expected;
  };
  // What counts is the value and not the spelling, so 1.0 and 1e2 pass. 9223372036854775808 is
  // 2^63, one more than the largest int64, and is refused as an integer and as a floating-point
  // number.
  const Case cases[] = {
      {"1", 1},
      {"-1", -1},
      {"1.0", 1},
      {"1e2", 100},
      {"-0.0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"9.223372036854775808e18", std::nullopt},
      {"1.5", std::nullopt},
      {"\"1\"", std::nullopt},
      {"true", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(exactInteger(parseJson(c.json)), c.expected) << c.json;
}

TEST(JsonRecord, ReaderReportsMissingNullAndMistypedFields) {
  const Json json = parseJson(R"({"s":"x","i":1.5,"n":null,"b":true,"o":{},"a":[],"w":2.0})");
  const RecordReader reader(json, "Record");
  EXPECT_EQ(reader.string("s"), "x");
  EXPECT_EQ(reader.integer("w"), 2);
  EXPECT_TRUE(reader.boolean("b"));
  EXPECT_TRUE(reader.object("o").is_object());
  EXPECT_TRUE(reader.array("a").is_array());
  // The optional readers treat null and a missing key alike; the required ones below give each its
  // own code.
  EXPECT_EQ(reader.optionalString("n"), std::nullopt);
  EXPECT_EQ(reader.optionalString("missing"), std::nullopt);

  const auto code = [](auto read) { return test::thrownCode(read); };
  EXPECT_EQ(code([&] { reader.integer("i"); }), DecodingError::typeMismatch);  // never truncated to 1
  EXPECT_EQ(code([&] { reader.string("missing"); }), DecodingError::keyNotFound);
  EXPECT_EQ(code([&] { reader.string("n"); }), DecodingError::valueNotFound);
  EXPECT_EQ(code([&] { reader.string("b"); }), DecodingError::typeMismatch);
  // Optional excuses absence only, so a value of the wrong type is still an error.
  EXPECT_EQ(code([&] { reader.optionalBoolean("s"); }), DecodingError::typeMismatch);
  EXPECT_EQ(code([&] { reader.object("a"); }), DecodingError::typeMismatch);
  EXPECT_EQ(code([&] { RecordReader(Json::array(), "Record"); }), DecodingError::typeMismatch);

  const Json lists = parseJson(R"({"ok":["a","b"],"mixed":["a",1],"n":null})");
  const RecordReader listReader(lists, "Lists");
  EXPECT_EQ(listReader.strings("ok"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(listReader.optionalStrings("n"), std::nullopt);
  // One element of the wrong type refuses the whole list; it is not skipped.
  EXPECT_EQ(code([&] { listReader.optionalStrings("mixed"); }), DecodingError::typeMismatch);
  EXPECT_EQ(code([&] { listReader.strings("n"); }), DecodingError::valueNotFound);
}

TEST(JsonRecord, WriterKeepsDeclarationOrderAndLeavesOutAbsentOptionals) {
  Json json = Json::object();
  // Added before "alpha" on purpose: an object that sorted its keys would write them the other way
  // round.
  json["zeta"] = 1;
  setOptional(json, "missing", std::optional<std::string>{});
  setOptional(json, "alpha", std::optional<std::string>{"a"});
  EXPECT_EQ(dumpJson(json), R"({"zeta":1,"alpha":"a"})");
}

TEST(JsonRecord, DumpRefusesNonFiniteNumbersAndIllFormedUtf8) {
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    Json json = Json::object();
    // The bad number sits inside an array inside an object, so a check of the top value alone
    // would miss it. Left to itself, nlohmann's dump writes such numbers as null.
    json["inner"] = Json::array({1, bad});
    EXPECT_EQ(test::thrownCode([&] { dumpJson(json); }), EncodingError::invalidValue) << bad;
  }
  // The byte 0xFF cannot occur in UTF-8.
  EXPECT_EQ(test::thrownCode([] { dumpJson(Json("\xFF")); }), EncodingError::invalidValue);
}

}  // namespace
}  // namespace beaconry
