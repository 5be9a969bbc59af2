// BeaconryValue: decoding order, case-first equality, JSON round trips and encoding refusals.
#include "Models/BeaconryValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using Kind = BeaconryValue::Kind;
using Array = BeaconryValue::Array;
using Object = BeaconryValue::Object;

// Checks how JSON text and C++ values become a BeaconryValue, when two of them are equal, and what
// encoding and decoding refuse. The thread through the tests is the split between integer and
// number: it decides equality, it is settled by the value when decoding, and it therefore shapes
// which values come back unchanged from a round trip. Failures are compared by error code through
// thrownCode.
TEST(BeaconryValue, DecodingTriesTheCasesInOrder) {
  struct Case {
    const char* json;
    BeaconryValue expected;
  };
  // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, so it falls
  // through to a double, which represents it exactly.
  const Case cases[] = {
      {"1", 1},
      {"1.0", 1},  // integral numbers that fit are integers, whatever wrote them
      {"1e2", 100},
      {"-7", -7},
      {"1.5", 1.5},
      {"9223372036854775808", 9223372036854775808.0},
      {"true", true},
      {"\"1\"", "1"},
      {"null", nullptr},
      {R"([1,"1",null,[true],1.5])", Array{1, "1", nullptr, Array{true}, 1.5}},
      {R"({"a":{"b":2}})", Object{{"a", Object{{"b", 2}}}}},
      {"[]", Array{}},
      {"{}", Object{}},
  };
  for (const auto& c : cases) {
    const BeaconryValue decoded = BeaconryValue::decode(c.json);
    EXPECT_EQ(decoded, c.expected) << c.json;
    EXPECT_EQ(decoded.kind(), c.expected.kind()) << c.json;
  }
}

TEST(BeaconryValue, EqualityIsCaseFirstThenPayload) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(BeaconryValue(1), BeaconryValue(1.0));
  // NaN differs from itself, and a container holding one does too, as the array case below shows.
  EXPECT_NE(BeaconryValue(nan), BeaconryValue(nan));
  EXPECT_EQ(BeaconryValue(0.0), BeaconryValue(-0.0));
  EXPECT_NE(BeaconryValue(true), BeaconryValue(1));
  EXPECT_NE(BeaconryValue(""), BeaconryValue(nullptr));
  EXPECT_NE(BeaconryValue(Array{1, 2}), BeaconryValue(Array{2, 1}));
  EXPECT_NE(BeaconryValue(Array{nan}), BeaconryValue(Array{nan}));

  // The same pairs go in by opposite orders; equality must depend on the keys and values, not on
  // insertion order.
  Object ab;
  ab.emplace("a", 1);
  ab.emplace("b", "x");
  Object ba;
  ba.emplace("b", "x");
  ba.emplace("a", 1);
  EXPECT_EQ(BeaconryValue(ab), BeaconryValue(ba));
  EXPECT_EQ(BeaconryValue::decode(R"({"a":1,"b":"x"})"), BeaconryValue::decode(R"({"b":"x","a":1})"));
  // Only the case changes, from integer 1 to number 1.0, which is enough to make the whole objects
  // unequal.
  ba["a"] = 1.0;
  EXPECT_NE(BeaconryValue(ab), BeaconryValue(ba));
}

TEST(BeaconryValue, LiteralFormsMakeTheirCases) {
  // A literal's pointer converts to bool more readily than to std::string, so this form could
  // easily end up as a boolean.
  EXPECT_EQ(BeaconryValue("text").kind(), Kind::string);
  // A char is an integral type in C++, yet here it makes a string of one character, not its code
  // as an integer.
  EXPECT_EQ(BeaconryValue('x'), BeaconryValue("x"));
  EXPECT_EQ(BeaconryValue(std::string("s")).kind(), Kind::string);
  EXPECT_EQ(BeaconryValue(42).kind(), Kind::integer);
  EXPECT_EQ(BeaconryValue(42u).kind(), Kind::integer);
  EXPECT_EQ(BeaconryValue(std::int64_t{-1}).kind(), Kind::integer);
  EXPECT_EQ(BeaconryValue(2.5).kind(), Kind::number);
  EXPECT_EQ(BeaconryValue(false).kind(), Kind::boolean);
  EXPECT_EQ(BeaconryValue(nullptr).kind(), Kind::null);
  EXPECT_EQ(BeaconryValue().kind(), Kind::null);
  EXPECT_EQ(BeaconryValue(Array{1, "a"}).kind(), Kind::array);
  // A copy stays a copy, never an array around it.
  const BeaconryValue original = 3;
  // Braces prefer an initializer-list constructor where a class has one, which is how a copy could
  // turn into an array of one element.
  const BeaconryValue copy{original};
  EXPECT_EQ(copy, original);
  // Representable though never flat.
  EXPECT_EQ(BeaconryValue(std::numeric_limits<double>::infinity()).kind(), Kind::number);
}

TEST(BeaconryValue, StringValueOnlyForStrings) {
  EXPECT_EQ(BeaconryValue("5").stringValue(), "5");
  // An empty string is still a string, so the result is present and empty, unlike the values
  // below.
  EXPECT_EQ(BeaconryValue("").stringValue(), "");
  const BeaconryValue others[] = {5, 5.0, true, Array{"5"}, Object{{"a", "5"}}, nullptr};
  for (const auto& value : others) EXPECT_EQ(value.stringValue(), std::nullopt) << value.encode();
}

TEST(BeaconryValue, RoundTripsKeepFractionsAsNumbersAndIntegralsAsIntegers) {
  // The text row needs escapes for its quote, backslash, line break and control character. Whole
  // doubles are left out of the table because they do not keep their kind; the last check covers
  // them.
  const BeaconryValue values[] = {
      1.25,
      -0.1,
      1e-300,
      123456.789,
      2,
      std::numeric_limits<std::int64_t>::min(),
      "é\"\\\n\u0001",
      true,
      nullptr,
      Array{Array{}, Object{}},
      Object{{"k", Array{1, 2.5, "x"}}},
  };
  for (const auto& value : values) {
    const BeaconryValue back = BeaconryValue::decode(value.encode());
    EXPECT_EQ(back, value) << value.encode();
    EXPECT_EQ(back.kind(), value.kind()) << value.encode();
  }
  // An integral number written as a double comes back as an integer.
  EXPECT_EQ(BeaconryValue::decode(BeaconryValue(2.0).encode()), BeaconryValue(2));
}

TEST(BeaconryValue, EncodingRefusesNonFiniteNumbersAnywhere) {
  const double inf = std::numeric_limits<double>::infinity();
  // The nested rows show that the check reaches into arrays and objects, not just the outermost
  // value.
  const BeaconryValue values[] = {
      std::nan(""), inf, -inf, Array{1, inf}, Object{{"a", Array{std::nan("")}}},
  };
  for (const auto& value : values) {
    EXPECT_EQ(test::thrownCode([&] { value.encode(); }), EncodingError::invalidValue);
  }
}

TEST(BeaconryValue, BadTextIsADecodingError) {
  // The refusals cover an unclosed object, a trailing comma, a second value after the first, and
  // empty text. The last row is balanced, so only its depth of 129 arrays is wrong.
  for (const std::string& bad : {std::string("{"), std::string("[1,]"), std::string("1 2"), std::string(""),
                                 std::string(129, '[') + std::string(129, ']')}) {
    EXPECT_EQ(test::thrownCode([&] { BeaconryValue::decode(bad); }), DecodingError::dataCorrupted) << bad;
  }
  // This text is valid JSON, but a property map needs an object at the top.
  EXPECT_THROW(propertiesFromJson(parseJson("[1]")), std::system_error);
}

}  // namespace
}  // namespace beaconry
