// The cached promotion panel: round trip and strict decoding.
#include <gtest/gtest.h>

#include <string>

#include "Promos/Promos.h"
#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::thrownCode;

// Round-trips a populated promotion cache through encode and decode, then feeds decode a table of
// damaged texts that must each throw one particular DecodingError. Absent optionals are covered in
// both directions: they are left out when written, and a null is taken as absent when read. The
// two tests share no state.
TEST(PromoStoreFile, AFullStoreSurvivesARoundTrip) {
  PromoStore store;
  store.fetchedAt = 1'733'900'000'123.75;
  store.panel = PromoPanel{
      "6F9619FF-8B86-4011-B42D-00CF4FC964FF",
      "Panel \xF0\x9F\x98\x80",
      "Things",
      "2026-12-01",
      {PromoItem{"a",
                 "A",
                 "d",
                 "https://a.example",
                 "Get",
                 PromoItem::Kind::app,
                 {"linux", "macos"},
                 PromoImage{"https://a.example/i.png", 64, INT64_MAX, "image/png"},
                 {{"k", "v"}, {"\xC3\xA9", ""}}},
       PromoItem{"b", "B", "", "market:x", std::nullopt, PromoItem::Kind::website, {}, std::nullopt, {}}}};
  const std::string encoded = store.encode();
  EXPECT_EQ(PromoStore::decode(encoded), store);
  // Equal values could still hide a changed key order or number format, so the second encoding is
  // compared byte for byte.
  EXPECT_EQ(PromoStore::decode(encoded).encode(), encoded);
  const Json json = parseJson(encoded);
  EXPECT_FALSE(json["panel"]["items"][1].contains("cta"));
  EXPECT_FALSE(json["panel"]["items"][1].contains("image"));
  EXPECT_EQ(PromoStore::decode(R"({"fetchedAt": 5, "panel": null})"), (PromoStore{5.0, std::nullopt}));
  // Both sides are parsed first, so this fixes which keys are written and not how 5.0 is spelled:
  // an empty panel leaves no key at all.
  EXPECT_EQ(parseJson(PromoStore{5.0, std::nullopt}.encode()), parseJson(R"({"fetchedAt": 5.0})"));
}

TEST(PromoStoreFile, DecodingIsStrict) {
  // The closing brace is left off so that each case can append its own fields. Closed as it
  // stands, the item lacks "platforms".
  const std::string item =
      R"({"id": "a", "title": "A", "description": "", "url": "https://a", "kind": "app", "metadata": {})";
  const auto withItem = [](const std::string& itemJson) {
    return R"({"fetchedAt": 1, "panel": {"id": "p", "title": "t", "description": "", "updatedAt": "", "items": [)" +
           itemJson + "]}}";
  };
  struct Case {
    std::string text;
    DecodingError error;
  };
  // Each text has one defect. "App" is a string, as the field wants, but matches no kind, so it
  // counts as corrupted data and not as a type mismatch. A width of 1.5 is a mismatch because the
  // field is an integer.
  const Case cases[] = {
      {withItem(item + "}"), DecodingError::keyNotFound},  // no "platforms"
      {withItem(item + R"(, "platforms": [1]})"), DecodingError::typeMismatch},
      {withItem(R"({"id": "a", "title": "A", "description": "", "url": "https://a", "kind": "App",
                    "platforms": [], "metadata": {}})"),
       DecodingError::dataCorrupted},
      {withItem(R"({"id": "a", "title": "A", "description": "", "url": "https://a", "kind": "app",
                    "platforms": [], "metadata": {"k": 1}})"),
       DecodingError::typeMismatch},
      {withItem(item + R"(, "platforms": [], "image": {"url": "u", "width": 1.5, "height": 1, "mime": ""}})"),
       DecodingError::typeMismatch},
      {withItem(item + R"(, "platforms": [], "image": {"url": "u", "width": 1, "height": 1}})"),
       DecodingError::keyNotFound},
      {R"({"fetchedAt": 1, "panel": {"id": "p", "title": "t", "items": []}})", DecodingError::keyNotFound},
      {R"({"panel": null})", DecodingError::keyNotFound},
      {R"({"fetchedAt": null})", DecodingError::valueNotFound},
      {"fetchedAt", DecodingError::dataCorrupted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thrownCode([&] { PromoStore::decode(c.text); }), make_error_code(c.error)) << c.text;
  }
  // Null is accepted here because cta and image are optional; the required fetchedAt above is
  // refused with valueNotFound for the same null.
  EXPECT_EQ(PromoStore::decode(withItem(item + R"(, "platforms": [], "cta": null, "image": null})"))
                .panel->items[0],
            (PromoItem{"a", "A", "", "https://a", std::nullopt, PromoItem::Kind::app, {}, std::nullopt, {}}));
}

}  // namespace
}  // namespace beaconry
