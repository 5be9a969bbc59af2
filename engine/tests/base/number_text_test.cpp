// Number text rules: whole numbers, float32 from decimal text, enumeration numbers.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zt::base::numtext {
namespace {

// Checks three readers of decimal text: readInteger, which respects the width of its target,
// readFloat32 and readEnumNumber. The first two return a Status and deliver the number through a
// reference, while the third returns an optional. errText turns a Status into a name for the
// tables. The cases sit at the borders between malformed text, a value of the wrong form and a
// value out of range.
std::string errText(Status s) { return s.ok() ? "ok" : std::string(errName(s.err())); }

// The value counts, not the spelling: 4.8e2 and 4800E-1 both come to 480. A remaining fraction is
// InvalidNumber, a value outside the type is Overflow, and malformed text is InvalidCharacter. For
// an unsigned target -1 is therefore Overflow, while -0.0 is accepted as 0.
TEST(NumberText, IntegerRule) {
  struct Case {
    const char* text;
    const char* expected;
    uint32_t value;
  } cases[] = {
      {"480", "ok", 480},
      {"480.0", "ok", 480},
      {"4.8e2", "ok", 480},
      {"4800E-1", "ok", 480},
      {"+5", "ok", 5},
      {"1_000", "ok", 1000},
      {"-0", "ok", 0},
      {"-00", "ok", 0},
      {"-0.0", "ok", 0},
      {"0.0e5", "ok", 0},
      {"4294967295", "ok", 4294967295u},
      {"000000000000000000000000000010", "ok", 10},
      {"480.5", "InvalidNumber", 0},
      {"1e-1", "InvalidNumber", 0},
      {"-1", "Overflow", 0},
      {"-1.0", "Overflow", 0},
      {"4294967296", "Overflow", 0},
      {"4.294967296e9", "Overflow", 0},
      {"1.5e100", "Overflow", 0},
      {"1e999999999999999999999", "Overflow", 0},
      {"", "InvalidCharacter", 0},
      {"+", "InvalidCharacter", 0},
      {"_1", "InvalidCharacter", 0},
      {"1_", "InvalidCharacter", 0},
      {"12a", "InvalidCharacter", 0},
      {"abc", "InvalidCharacter", 0},
      {"nan", "InvalidCharacter", 0},
      {"inf", "InvalidCharacter", 0},
      {"1e", "InvalidCharacter", 0},
      {"1.5.", "InvalidCharacter", 0},
      {" 1", "InvalidCharacter", 0},
      {"0x10", "InvalidCharacter", 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(errText(readInteger(c.text, value)), c.expected) << c.text;
    // The output is compared only on success; nothing is tested about what a failed read leaves in
    // it.
    if (std::string(c.expected) == "ok") {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(NumberText, IntegerRuleIsExactForWideFields) {
  int64_t value = 0;
  // Through a binary double this would read as ...992.
  ASSERT_TRUE(readInteger("9007199254740993.0", value).ok());
  // This is 2^53 + 1, the first whole number a double cannot hold, so the decimal digits have to
  // be used directly.
  EXPECT_EQ(value, 9007199254740993);
  ASSERT_TRUE(readInteger("-9223372036854775808", value).ok());
  EXPECT_EQ(value, INT64_MIN);
  EXPECT_EQ(errText(readInteger("-9223372036854775809", value)), "Overflow");
  // The value is 2^63, one more than INT64_MAX, so the exponent form must meet the same exact
  // limit.
  EXPECT_EQ(errText(readInteger("9.223372036854775808e18", value)), "Overflow");
  uint16_t small = 0;
  EXPECT_EQ(errText(readInteger("65536", small)), "Overflow");
  // The digits pass 65535 before the x is reached, so Overflow is reported and not
  // InvalidCharacter.
  EXPECT_EQ(errText(readInteger("99999999999x", small)), "Overflow");  // the first fault wins
}

// Unlike readInteger, size is no fault here: 1e39 becomes infinity and 1e-50 becomes 0. 16777217
// is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216.
TEST(NumberText, Float32Rule) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"0.1", 0.1f},
      {"-2.5", -2.5f},
      {"+3", 3.0f},
      {"1e2", 100.0f},
      {"16777217", 16777216.0f},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"1e39", inf},
      {"-1e39", -inf},
      {"1e-50", 0.0f},
      {"1.4e-45", std::numeric_limits<float>::denorm_min()},
      // Just above the midpoint between 1 and the next float32: read straight from the text it
      // rounds up; through a 64-bit double it would round to even (1).
      {"1.0000000596046447753906250001", 1.00000011920928955078125f},
  };
  for (const Case& c : cases) {
    float value = 0;
    ASSERT_TRUE(readFloat32(c.text, value).ok()) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  float value = 0;
  ASSERT_TRUE(readFloat32("-1e-50", value).ok());
  // -0 equals 0, so only signbit can tell whether the minus sign survived the underflow.
  EXPECT_TRUE(value == 0 && std::signbit(value));
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    ASSERT_TRUE(readFloat32(text, value).ok()) << text;
    // NaN is unequal even to itself, so these texts cannot go into the table above.
    EXPECT_TRUE(std::isnan(value)) << text;
  }
  // The whole text has to match: "1 " and "infinit" fail although each begins with something
  // readable.
  for (const char* text : {"", "abc", "1e", "--1", "+-1", "0x10", " 1", "1 ", "nan(1)", "infinit", "-"})
    EXPECT_EQ(errText(readFloat32(text, value)), "InvalidCharacter") << text;
}

TEST(NumberText, EnumNumbers) {
  EXPECT_EQ(readEnumNumber("3", 3), 3u);
  EXPECT_EQ(readEnumNumber("+1", 3), 1u);
  // The second argument is a width in bits, not the highest number: three bits reach 7, so 7
  // passes and 8 does not.
  EXPECT_EQ(readEnumNumber("7", 3), 7u);
  EXPECT_EQ(readEnumNumber("8", 3), std::nullopt);
  // Stricter than readInteger, which takes -0 and 1.0: here a minus sign, a point or an exponent
  // is refused whatever the value.
  EXPECT_EQ(readEnumNumber("-0", 3), std::nullopt);
  EXPECT_EQ(readEnumNumber("-1", 3), std::nullopt);
  EXPECT_EQ(readEnumNumber("1.0", 3), std::nullopt);
  EXPECT_EQ(readEnumNumber("1e0", 3), std::nullopt);
  EXPECT_EQ(readEnumNumber("x", 3), std::nullopt);
}

}  // namespace
}  // namespace zt::base::numtext
