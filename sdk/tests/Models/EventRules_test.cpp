// EventRules: names, keys, distinct ids, flat values, and the order of the checks.
#include "Models/EventRules.h"

#include <gtest/gtest.h>

#include "ModelTestValues.h"
#include "Models/TelemetryEvent.h"
#include "Support/JsonRecord.h"

namespace beaconry {

// GoogleTest finds this by argument-dependent lookup, so it must stay in beaconry itself; inside
// the unnamed namespace below it would not be found. The kind prints as its number.
void PrintTo(const ValidationError& error, std::ostream* out) {
  *out << "ValidationError{" << static_cast<int>(error.kind) << ", \"" << error.text << "\", " << error.count
       << "}";
}

namespace {

using test::numbered;

using EventRules::legalDistinctId;
using EventRules::legalEventName;
using EventRules::legalKey;

// Guards against an entry added or lost by accident. A deliberate change to one of the sets has to
// change its number here as well.
TEST(EventRules, FixedSetsHaveTheirSizes) {
  EXPECT_EQ(EventRules::reservedEvents().size(), 27u);
  EXPECT_EQ(EventRules::aiPropertyKeys().size(), 15u);
  EXPECT_EQ(EventRules::structuredKeys().size(), 1u);
}

TEST(EventRules, EventNames) {
  // A name with a dollar sign is legal only if it is one of the reserved events, so "$custom"
  // fails although its characters are fine. Other names start with a letter and hold at most 128
  // characters: "a" plus 127 passes, plus 128 does not.
  const std::pair<std::string, bool> cases[] = {
      {"$exception", true},
      {"$session_end", true},
      {"$model_download_failed", true},
      {"$custom", false},
      {"$", false},
      {"a", true},
      {"app opened", true},
      {"app.opened:v2-x_y", true},
      {"1app", false},
      {"_app", false},
      {"", false},
      {"a" + std::string(127, 'b'), true},
      {"a" + std::string(128, 'b'), false},
      {"app.opened\n", false},  // a searched "$" would let the line feed through
      {"app.opened\r\n", false},
      {"app/opened", false},
      {"app\topened", false},
  };
  for (const auto& [name, legal] : cases) EXPECT_EQ(legalEventName(name), legal) << name;
}

TEST(EventRules, PropertyKeys) {
  // The limit of 64 includes the dollar sign: "$k" plus 62 passes, plus 63 does not. Dots, colons
  // and hyphens are allowed in plain keys, while "$a-b" is refused. Letters outside ASCII are
  // refused too.
  const std::pair<std::string, bool> cases[] = {
      {"$ai_model", true},
      {"$ai_quantization", true},
      {"$ai_foo", false},  // matches the pattern, but not one of the fifteen
      {"$Ai_model", false},
      {"$a", true},
      {"$", false},
      {"$1", false},
      {"$a-b", false},
      {"_private", true},
      {"plain.key:with-parts", true},
      {"1key", false},
      {"", false},
      {"k" + std::string(63, 'x'), true},
      {"k" + std::string(64, 'x'), false},
      {"$k" + std::string(62, 'x'), true},
      {"$k" + std::string(63, 'x'), false},
      {"key\n", false},
      {"ke y", false},
      {"clé", false},
  };
  for (const auto& [key, legal] : cases) EXPECT_EQ(legalKey(key), legal) << key;
}

TEST(EventRules, DistinctIds) {
  // Placeholder ids are refused whatever their case, as "NULL" and "Guest" show. Blanks at either
  // end make an id illegal rather than being trimmed, U+00A0 included. "a@b" is legal because it
  // has no dot after the @ and so does not count as an e-mail address.
  const std::pair<std::string, bool> cases[] = {
      {"user-1234", true},
      {"NULL", false},
      {"Guest", false},
      {"[Object Object]", false},
      {"-1", false},
      {" x", false},
      {"x\n", false},
      {"x\u00A0", false},
      {"   ", false},
      {"", false},
      {"a@b.c", false},
      {"first.last@example.com", false},
      {"a@b", true},
      {"a @b.c", true},  // a blank inside is no e-mail address
      {std::string(200, 'i'), true},
      {std::string(201, 'i'), false},
      {"\u00C9mile", true},
  };
  for (const auto& [id, legal] : cases) EXPECT_EQ(legalDistinctId(id), legal) << id;
}

TEST(EventRules, FlatValues) {
  using Array = BeaconryValue::Array;
  std::string emoji1024;
  // One round adds 11 bytes but a single visible character. 1,024 rounds make 3,072 code points
  // and must still pass, so the text limit counts characters as a reader sees them, not bytes or
  // code points.
  for (int i = 0; i < 1024; ++i) emoji1024 += "\U0001F469\u200D\U0001F4BB";  // three code points each
  // An array may hold up to 50 scalars, null among them. Its elements follow the scalar rules as
  // well, so an overlong string or an infinity inside makes the whole array illegal, as does
  // nesting.
  const std::pair<BeaconryValue, bool> cases[] = {
      {std::string(1024, 'x'), true},
      {std::string(1025, 'x'), false},
      {emoji1024, true},
      {emoji1024 + "\U0001F469\u200D\U0001F4BB", false},
      {std::numeric_limits<std::int64_t>::min(), true},
      {0.5, true},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {std::numeric_limits<double>::infinity(), false},
      {true, true},
      {nullptr, true},
      {Array(50, BeaconryValue(1)), true},
      {Array(51, BeaconryValue(1)), false},
      {Array{nullptr, "a", 1.5, false}, true},
      // Spelled as a value: Array{Array{}} is the empty array itself to clang.
      {Array{BeaconryValue(Array{})}, false},
      {Array{BeaconryValue::Object{}}, false},
      {Array{std::string(1025, 'x')}, false},
      {Array{-std::numeric_limits<double>::infinity()}, false},
      {BeaconryValue::Object{}, false},
  };
  for (const auto& [value, flat] : cases) {
    // Strings are named only by kind, which keeps the texts of a thousand characters and more out
    // of the failure message.
    EXPECT_EQ(EventRules::isFlat(value), flat) << (value.get<std::string>() ? "a string" : value.encode());
  }
}

TEST(EventRules, ValidateChecksInItsOrder) {
  using VE = ValidationError;
  // Both the name and the count of 200 are wrong here; the name is reported, so it is checked
  // first.
  EXPECT_EQ(EventRules::validate("1bad", numbered(200)), VE::illegalName("1bad"));
  EXPECT_EQ(EventRules::validate("ok", numbered(91)), VE::tooManyProperties(91));
  EXPECT_EQ(EventRules::validate("ok", numbered(90)), std::nullopt);

  // 87 leaves room for the entries added below. The map reaches 90 at most, so the count check
  // never hides the key and value checks.
  PropertyMap properties = numbered(87);
  properties.emplace("aaa", BeaconryValue::Object{});  // not flat, and sorts first
  properties.emplace("zz bad", 1);
  // "aaa" sorts before "zz bad" and has an illegal value, yet the key is reported: all keys are
  // checked before the first value.
  EXPECT_EQ(EventRules::validate("ok", properties), VE::illegalKey("zz bad"));
  properties.erase("zz bad");
  properties.emplace("b-bad key", 1);
  properties.emplace("a bad key", 1);
  // Of two bad keys the one that sorts first is reported, although "b-bad key" was added before
  // it.
  EXPECT_EQ(EventRules::validate("ok", properties), VE::illegalKey("a bad key"));
  properties.erase("a bad key");
  properties.erase("b-bad key");
  properties.emplace("zzz", BeaconryValue::Object{});
  EXPECT_EQ(EventRules::validate("ok", properties), VE::nonFlatValue("aaa"));

  // Code-point order: "Z" (U+005A) before "_" (U+005F) before "a".
  EXPECT_EQ(EventRules::validate("ok", {{"_x", BeaconryValue::Object{}}, {"Zx", BeaconryValue::Object{}}}),
            VE::nonFlatValue("Zx"));
  // legalProperties allows 100 entries, ten more than validate accepts from a caller.
  EXPECT_TRUE(EventRules::legalProperties(numbered(100)));
  EXPECT_FALSE(EventRules::legalProperties(numbered(101)));
}

// Name and properties are assigned after construction, so validateMerged receives them just as the
// case gives them, illegal ones included.
TelemetryEvent merged(const std::string& name, PropertyMap properties) {
  TelemetryEvent event("placeholder", {}, EventCategory::usage, AppContext("1", "1", "x86_64", "12.0"));
  event.event = name;
  event.properties = std::move(properties);
  return event;
}

TEST(EventRules, ValidateMergedCountsSizesAndStructuredKeys) {
  using VE = ValidationError;
  // The second argument is the event's size in bytes, given by hand. The size limits can therefore
  // be tested with an empty event, and the count limit with a small size.
  EXPECT_EQ(EventRules::validateMerged(merged("ok", numbered(100)), 100), std::nullopt);
  EXPECT_EQ(EventRules::validateMerged(merged("ok", numbered(101)), 100), VE::tooManyProperties(101));
  EXPECT_EQ(EventRules::validateMerged(merged("$nope", {}), 100), VE::illegalName("$nope"));

  EXPECT_EQ(EventRules::validateMerged(merged("ok", {}), 32'768), std::nullopt);
  EXPECT_EQ(EventRules::validateMerged(merged("ok", {}), 32'769), VE::tooLarge(32'769));
  // "$exception" may take 65,536 bytes, twice the limit of the other event.
  EXPECT_EQ(EventRules::validateMerged(merged("$exception", {}), 65'536), std::nullopt);
  EXPECT_EQ(EventRules::validateMerged(merged("$exception", {}), 65'537), VE::tooLarge(65'537));
  // 40,000 bytes would be too large for an ordinary event, but the unknown name is found first. A
  // prefix of "$exception" earns no exemption.
  EXPECT_EQ(EventRules::validateMerged(merged("$exception_x", {}), 40'000), VE::illegalName("$exception_x"));

  const BeaconryValue exceptions =
      BeaconryValue::Array{BeaconryValue::Object{{"type", "SIGSEGV"}, {"frames", BeaconryValue::Array{}}}};
  // A nested list is allowed under "$exception_list" only. The same value without the dollar sign,
  // just below, is refused as not flat.
  EXPECT_EQ(EventRules::validateMerged(merged("$exception", {{"$exception_list", exceptions}}), 1000),
            std::nullopt);
  EXPECT_EQ(EventRules::validateMerged(merged("$exception", {{"exception_list", exceptions}}), 1000),
            VE::nonFlatValue("exception_list"));
  // Keys are still checked; only the value of the structured key is exempt.
  EXPECT_EQ(
      EventRules::validateMerged(merged("$exception", {{"$exception_list", exceptions}, {"bad key", 1}}), 1),
      VE::illegalKey("bad key"));
}

}  // namespace
}  // namespace beaconry
