// The promotion reply rules, the link test, legal ids and the promotion event properties.
#include "Promos/PromoRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/JsonRecord.h"
#include "support/TestSupport.h"

namespace beaconry {
namespace {

using test::repeated;
using test::thrownCode;

// Promotion replies are built as JSON from a valid base, changed in one place and parsed, to show
// whether a fault costs the whole panel, one item or just an optional part. Links and ids are then
// tested as plain yes-or-no rules. The last tests build panels directly and check the event
// properties made from them, where bad input raises invalidReport. Numbered ids tie the steps
// together, since a kept or reported item is recognized by its id.
std::string uuid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "6F9619FF-8B86-4011-B42D-%012X", n);
  return text;
}

// Holds the four members the tests rely on for a valid item. The number makes the id, title and
// link distinct, so a test can tell which items were kept.
Json validItem(int n) {
  return Json{{"id", uuid(n)},
              {"title", "Item " + std::to_string(n)},
              {"url", "https://example.com/" + std::to_string(n)},
              {"kind", "app"}};
}

// `base` with the members of `changes` set over its own.
Json patched(Json base, const Json& changes) {
  base.update(changes);
  return base;
}

// `panelChanges` is applied last and replaces the panel's own id, title or items.
Json reply(const Json& items, const Json& panelChanges = Json::object()) {
  Json panel{{"id", uuid(0)}, {"title", "Panel"}, {"items", items}};
  panel.update(panelChanges);
  return Json{{"schemaVersion", 1}, {"panel", panel}};
}

// A missing panel and a panel without items both give an empty list, so compare the result with a
// list that is not empty.
std::vector<std::string> itemIds(const std::optional<PromoPanel>& panel) {
  std::vector<std::string> out;
  if (panel) {
    for (const auto& item : panel->items) out.push_back(item.id);
  }
  return out;
}

TEST(PromoPanelReply, SchemaAndPanelShapeDecideWhetherThereIsAPanel) {
  const Json good = reply(Json::array({validItem(1)}));
  struct Case {
    std::string body;
    bool panel;
  };
  // The schema version is compared as a number: 1.0 passes, but true and "1" do not. The panel id
  // may be any text that is not empty, such as "p"; the UUID form is demanded later, when event
  // properties are made. Broken UTF-8 and 129 nested arrays refuse the whole reply, even though
  // the arrays sit in a member that is otherwise unknown.
  const Case cases[] = {
      {dumpJson(good), true},
      {R"({"schemaVersion": 1.0, "panel": {"id": "p", "title": "t"}})", true},
      {R"({"schemaVersion": 2, "panel": {"id": "p", "title": "t"}})", false},
      {R"({"schemaVersion": true, "panel": {"id": "p", "title": "t"}})", false},
      {R"({"schemaVersion": "1", "panel": {"id": "p", "title": "t"}})", false},
      {R"({"schemaVersion": 1})", false},
      {R"({"schemaVersion": 1, "panel": []})", false},
      {R"({"schemaVersion": 1, "panel": {"title": "t"}})", false},
      {R"({"schemaVersion": 1, "panel": {"id": "", "title": "t"}})", false},
      {R"({"schemaVersion": 1, "panel": {"id": 5, "title": "t"}})", false},
      {"[1]", false},
      {"not json", false},
      {"{\"schemaVersion\": 1, \"panel\": {\"id\": \"\xC3\", \"title\": \"t\"}}", false},
      {R"({"schemaVersion": 1, "panel": {"id": "p", "title": "t", "x": )" + repeated("[", 129) +
           repeated("]", 129) + "}}",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(PromoRules::parse(c.body).has_value(), c.panel) << c.body;
  // A panel without items, description or date is still a panel.
  const auto bare =
      PromoRules::parse(R"({"schemaVersion": 1, "panel": {"id": "p", "title": "t", "items": 3}})");
  ASSERT_TRUE(bare);
  // Items of the wrong type count as no items and do not cost the panel.
  EXPECT_EQ(*bare, (PromoPanel{"p", "t", "", "", {}}));
}

TEST(PromoPanelReply, TitlesCountCharactersAndTwelveValidItemsAreKept) {
  const std::string accented = "e\xCC\x81";  // e and a combining acute: one character, three bytes
  // 120 accented characters take 360 bytes and still fit, so the limit counts characters. One more
  // refuses the whole panel, whereas an overlong item title costs just that item.
  EXPECT_TRUE(PromoRules::panel(reply(Json::array(), {{"title", repeated(accented, 120)}})));
  EXPECT_FALSE(PromoRules::panel(reply(Json::array(), {{"title", repeated(accented, 121)}})));

  Json items = Json::array();
  for (int i = 1; i <= 15; ++i) items.push_back(validItem(i));
  // Index 2 is item 3, whose 81 characters are one too many. Item 4 below has exactly 80
  // characters in 240 bytes and stays.
  items[2]["title"] = repeated("x", 81);
  items[3]["title"] = repeated(accented, 80);
  const auto panel = PromoRules::panel(reply(items));
  std::vector<std::string> expected;
  // Item 3 is skipped before counting and uses up no place, so the twelve places go to items 1, 2
  // and 4 to 13. Items 14 and 15 are valid but come too late.
  for (int i : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}) expected.push_back(uuid(i));
  EXPECT_EQ(itemIds(panel), expected);
}

TEST(PromoPanelReply, ItemRulesSkipTheItemOrDropOnlyTheOptionalPart) {
  // Sends one item through a whole reply and returns it as kept, or nothing when it was skipped.
  const auto single = [](const Json& item) -> std::optional<PromoItem> {
    const auto panel = PromoRules::panel(reply(Json::array({item})));
    if (!panel || panel->items.empty()) return std::nullopt;
    return panel->items.front();
  };
  const auto with = [](const char* key, const Json& value) {
    Json item = validItem(1);
    item[key] = value;
    return item;
  };
  Json noKind = validItem(1);
  noKind.erase("kind");
  // Each of these faults costs the whole item: a missing, wrongly cased or null kind, a link that
  // is not allowed or not a text, an id of 65 characters, or an entry that is not an object.
  for (const Json& skipped :
       {noKind, with("kind", "App"), with("kind", nullptr), with("url", "http://example.com"),
        with("id", repeated("i", 65)), with("url", 7), Json("item"), Json(nullptr)}) {
    EXPECT_FALSE(single(skipped)) << skipped.dump();
  }

  const Json goodImage{{"url", "https://cdn.example.com/a.webp"}, {"width", 120.0}, {"height", 80}};
  const auto imaged = single(with("image", goodImage));
  ASSERT_TRUE(imaged && imaged->image);
  // 120.0 is a whole number and is taken as 120. The reply gave no type, so "image/webp" comes
  // from the ending of the address.
  EXPECT_EQ(*imaged->image, (PromoImage{"https://cdn.example.com/a.webp", 120, 80, "image/webp"}));
  // An image may use http, although an item's own link may not. A type that is given is kept even
  // when empty, and not replaced by one taken from ".png".
  const auto http = single(with("image", patched(goodImage, {{"url", "http://cdn/a.png"}, {"mime", ""}})));
  ASSERT_TRUE(http && http->image);
  EXPECT_EQ(http->image->mime, "");
  // The largest signed 64-bit width is still kept; the first number past it is among the refused
  // widths below.
  EXPECT_EQ(single(with("image", patched(goodImage, {{"width", INT64_MAX}})))->image->width, INT64_MAX);

  // A width past 64 bits must not be converted at all: the item stays, its image goes.
  for (const Json& width : {Json(0), Json(-3), Json(1.5), Json("100"), Json(true), Json(1e300),
                            parseJson("9223372036854775808"), parseJson("18446744073709551616")}) {
    const auto item = single(with("image", patched(goodImage, {{"width", width}})));
    // The item must be there before its image is read, because reading through an empty optional
    // is undefined.
    ASSERT_TRUE(item) << width.dump();
    EXPECT_FALSE(item->image) << width.dump();
  }
  for (const Json& image : {patched(goodImage, {{"url", "ftp://cdn/a.png"}}), Json::array(), Json("x")}) {
    EXPECT_FALSE(single(with("image", image))->image) << image.dump();
  }

  // A text of 41 characters is dropped without costing the item, and it is not shortened to the 40
  // that fit.
  const auto noCta = single(with("cta", repeated("c", 41)));
  ASSERT_TRUE(noCta);
  EXPECT_FALSE(noCta->cta);
  EXPECT_EQ(single(with("cta", repeated("c", 40)))->cta, repeated("c", 40));

  // Members of the wrong type are filtered one by one: the lists keep their text entries, and a
  // numeric description becomes empty.
  Json mixed = validItem(1);
  mixed["platforms"] = Json::array({"linux", 3, nullptr, "macos"});
  mixed["metadata"] = Json{{"campaign", "winter"}, {"rank", 2}, {"flag", false}};
  mixed["description"] = 12;
  const auto lenient = single(mixed);
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->platforms, (std::vector<std::string>{"linux", "macos"}));
  EXPECT_EQ(lenient->metadata, (decltype(lenient->metadata){{"campaign", "winter"}}));
  EXPECT_EQ(lenient->description, "");
  EXPECT_EQ(lenient->kind, PromoItem::Kind::app);
}

TEST(PromoLinks, AllowedDestinations) {
  struct Case {
    std::string link;
    bool allowed;
  };
  // The beginning is 20 characters long, so the whole link is exactly 2048, the longest allowed.
  const std::string path2048 = "https://example.com/" + repeated("a", 2048 - 20);
  // An "@" is refused before the first slash, question mark or hash, where it would split user
  // from host, and allowed after it. Schemes must match in lower case, and https needs a host.
  // Characters outside ASCII are allowed as such, but spaces, control, separator and format
  // characters are not, because they can hide or reorder what a reader sees.
  const Case cases[] = {
      {"itms-apps:apps.example.com/app/id1", true},
      {"macappstore:id1", true},
      {"market://details?id=x", true},
      {"https://example.com", true},
      {"https://example.com/path?next=a@b", true},
      {"https://example.com#x@y", true},
      {"https://user@example.com/", false},
      {"https:///path", false},
      {"https://", false},
      {"https://?q", false},
      {"http://example.com", false},
      {"HTTPS://example.com", false},
      {"ftp://example.com", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/a\tb", false},
      {"https://example.com/\n", false},
      {"https://example.com/\xC2\x85", false},      // next line
      {"https://example.com/\xC2\xA0", false},      // no-break space
      {"https://example.com/\xE2\x80\xA8", false},  // line separator
      {"https://example.com/\xE2\x80\x8B", false},  // zero-width space (a format character)
      {"https://example.com/\xE2\x80\xAE", false},  // right-to-left override
      {"https://example.com/\xFF", false},          // not UTF-8
      {"https://example.com/\xC3\xA9", true},
      {path2048, true},
      {path2048 + "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PromoRules::allowedDestination(c.link), c.allowed) << c.link;
}

TEST(PromoIds, LegalIdsMatchTheWholeText) {
  struct Case {
    std::string id;
    bool legal;
  };
  // The third group must begin with 1 to 8, so 0 and 9 are refused, and the fourth with 8, 9, a or
  // b, so c is refused. Two ids are exceptions to this: all zeros, and all f in lower case but not
  // in upper case. Other ids may use either case.
  const Case cases[] = {
      {"6f9619ff-8b86-4011-b42d-00cf4fc964ff", true},     {"6F9619FF-8B86-8011-A42D-00CF4FC964FF", true},
      {"00000000-0000-0000-0000-000000000000", true},     {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
      {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", false},    {"6f9619ff-8b86-0011-b42d-00cf4fc964ff", false},
      {"6f9619ff-8b86-9011-b42d-00cf4fc964ff", false},    {"6f9619ff-8b86-4011-c42d-00cf4fc964ff", false},
      {"6f9619ff-8b86-4011-b42d-00cf4fc964ff\n", false},  {"6f9619ff-8b86-4011-b42d-00cf4fc964ff\r\n", false},
      {" 6f9619ff-8b86-4011-b42d-00cf4fc964ff", false},   {"6f9619ff8b864011b42d00cf4fc964ff", false},
      {"6f9619ff-8b86-4011-b42d-00cf4fc964f\xFF", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PromoRules::legalId(c.id), c.legal) << c.id;
}

// The item at index i has the id uuid(i + 1), and uuid(0) is the panel's own.
PromoPanel panelOf(int items) {
  PromoPanel panel{uuid(0), "Panel", "", "", {}};
  for (int i = 1; i <= items; ++i) {
    panel.items.push_back(PromoItem{
        uuid(i), "t", "", "https://e.com", std::nullopt, PromoItem::Kind::website, {}, std::nullopt, {}});
  }
  return panel;
}

TEST(PromoEvents, ShownPropertiesNameDistinctLegalItemsOfThePanel) {
  const PromoPanel three = panelOf(3);
  // Without a list of ids, the panel's items are reported in panel order.
  const auto all = PromoRules::shownProperties(three, std::nullopt);
  EXPECT_EQ(all.at("$promo_panel_id"), BeaconryValue(uuid(0)));
  EXPECT_EQ(all.at("$promo_item_ids"), BeaconryValue(BeaconryValue::Array{uuid(1), uuid(2), uuid(3)}));
  EXPECT_EQ(all.size(), 2u);
  // A given list sets the order, and a repeated id is reported once: 2, 1, 2 becomes 2, 1.
  EXPECT_EQ(PromoRules::shownProperties(three, std::vector<std::string>{uuid(2), uuid(1), uuid(2)})
                .at("$promo_item_ids"),
            BeaconryValue(BeaconryValue::Array{uuid(2), uuid(1)}));

  PromoPanel badPanelId = three;
  badPanelId.id = "panel";
  PromoPanel badItemId = three;
  badItemId.items[1].id = "item";
  PromoPanel thirteen = panelOf(13);
  std::vector<std::string> thirteenIds;
  for (const auto& item : thirteen.items) thirteenIds.push_back(item.id);
  // An id the panel lacks, an empty list or an empty panel is refused and not reported as an empty
  // event. Illegal ids are refused for the panel as well as for an item. Thirteen ids are one more
  // than the twelve items a parsed panel can hold.
  const std::pair<PromoPanel, std::optional<std::vector<std::string>>> refused[] = {
      {three, std::vector<std::string>{uuid(9)}},
      {three, std::vector<std::string>{}},
      {badPanelId, std::nullopt},
      {badItemId, std::nullopt},
      {panelOf(0), std::nullopt},
      {thirteen, thirteenIds},
  };
  // Named pairs, not structured bindings: clang 14 cannot capture those in a lambda.
  for (const auto& pair : refused) {
    EXPECT_EQ(thrownCode([&] { PromoRules::shownProperties(pair.first, pair.second); }),
              ClientError::invalidReport);
  }
}

TEST(PromoEvents, ClickedPropertiesGiveThePositionOfTheFirstItemWithTheId) {
  PromoPanel panel = panelOf(4);
  const auto third = PromoRules::clickedProperties(panel, panel.items[2]);
  // Positions start at zero, so the third item is at 2.
  EXPECT_EQ(third,
            (PropertyMap{{"$promo_panel_id", uuid(0)}, {"$promo_item_id", uuid(3)}, {"$promo_position", 2}}));
  // The fourth item now has the id of the second. The position is found by id and the first match
  // counts, so the result is 1 even though the item passed in stands at 3.
  panel.items[3].id = uuid(2);
  EXPECT_EQ(PromoRules::clickedProperties(panel, panel.items[3]).at("$promo_position"), BeaconryValue(1));

  PromoPanel thirteen = panelOf(13);
  PromoPanel badPanelId = panel;
  badPanelId.id = uuid(0) + "\n";
  // The refused clicks are an item whose id is not in the panel, the thirteenth item at position
  // 12, and a legal item in a panel whose id ends in a line break.
  const std::pair<PromoPanel, PromoItem> refused[] = {
      {panel, panelOf(9).items[8]},
      {thirteen, thirteen.items[12]},
      {badPanelId, panel.items[0]},
  };
  for (const auto& pair : refused) {
    EXPECT_EQ(thrownCode([&] { PromoRules::clickedProperties(pair.first, pair.second); }),
              ClientError::invalidReport);
  }
}

}  // namespace
}  // namespace beaconry
