// PromoRules: lenient reading of the promotion reply, the link test and the promotion event properties.
#include "Promos/PromoRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <exception>

#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry::PromoRules {
namespace {

constexpr std::size_t maximumLink = 2048;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The member `key` of `object`, or nothing.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A JSON text that is well-formed UTF-8. A reply read by parseJson always is; only a Json built in code
// can hold other bytes, and those must never reach a file or the wire.
const std::string* textValue(const Json* value) {
  if (value == nullptr || !value->is_string()) return nullptr;
  const auto& text = value->get_ref<const std::string&>();
  return isValidUtf8(text) ? &text : nullptr;
}

std::optional<std::string> text(const Json& object, std::string_view key, std::size_t min, std::size_t max) {
  const std::string* value = textValue(member(object, key));
  if (value == nullptr) return std::nullopt;
  const std::size_t count = graphemeCount(*value, max);
  if (count < min || count > max) return std::nullopt;
  return *value;
}

std::string textOr(const Json& object, std::string_view key, std::string_view fallback) {
  const std::string* value = textValue(member(object, key));
  return value != nullptr ? *value : std::string(fallback);
}

// A whole number from 1 to 2^63-1. Without the upper bound a width of 1e300 would be converted to a
// 64-bit integer, which is undefined; such an image is dropped instead.
std::optional<std::int64_t> size(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const auto whole = exactInteger(*value);
  if (!whole || *whole < 1) return std::nullopt;
  return whole;
}

std::optional<PromoImage> image(const Json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto url = text(*value, "url", 1, maximumLink);
  if (!url || !(startsWith(*url, "https://") || startsWith(*url, "http://"))) return std::nullopt;
  const auto width = size(member(*value, "width"));
  const auto height = size(member(*value, "height"));
  if (!width || !height) return std::nullopt;
  return PromoImage{std::move(*url), *width, *height, textOr(*value, "mime", "image/webp")};
}

std::optional<PromoItem> item(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  PromoItem out;
  auto id = text(value, "id", 1, 64);
  auto title = text(value, "title", 1, 80);
  auto url = text(value, "url", 1, maximumLink);
  if (!id || !title || !url || !allowedDestination(*url)) return std::nullopt;
  const std::string* kind = textValue(member(value, "kind"));
  const auto parsedKind = kind != nullptr ? fromRawValue<PromoItem::Kind>(*kind) : std::nullopt;
  if (!parsedKind) return std::nullopt;
  out.id = std::move(*id);
  out.title = std::move(*title);
  out.url = std::move(*url);
  out.kind = *parsedKind;
  out.description = textOr(value, "description", "");
  out.cta = text(value, "cta", 1, 40);
  if (const Json* platforms = member(value, "platforms"); platforms != nullptr && platforms->is_array()) {
    for (const auto& entry : *platforms) {
      if (const std::string* platform = textValue(&entry)) out.platforms.push_back(*platform);
    }
  }
  out.image = image(member(value, "image"));
  if (const Json* metadata = member(value, "metadata"); metadata != nullptr && metadata->is_object()) {
    for (const auto& entry : metadata->items()) {
      if (!isValidUtf8(entry.key())) continue;
      if (const std::string* text = textValue(&entry.value())) out.metadata[entry.key()] = *text;
    }
  }
  return out;
}

// Unicode white space and line breaks (general category Z, U+000A to U+000D, U+0085) and controls and
// format characters (Cc, Cf).
bool isRefusedInLink(UChar32 c) {
  if ((c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
  switch (u_charType(c)) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
      return true;
    default:
      return false;
  }
}

void requireLegal(bool condition, const char* what) {
  if (!condition) raise(ClientError::invalidReport, what);
}

}  // namespace

bool legalId(std::string_view id) {
  // Matched against the whole text: an anchored search would also take "<uuid>\n" as legal.
  static const Pattern uuidPattern(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-8][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}"
      "|00000000-0000-0000-0000-000000000000|ffffffff-ffff-ffff-ffff-ffffffffffff");
  return isValidUtf8(id) && uuidPattern.matches(id);
}

std::optional<PromoPanel> parse(std::string_view body) {
  try {
    return panel(parseJson(body));
  } catch (const std::exception&) {
    // A reply the service got wrong is no panel.
    return std::nullopt;
  }
}

std::optional<PromoPanel> panel(const Json& reply) {
  const Json* schema = member(reply, "schemaVersion");
  if (schema == nullptr || !schema->is_number() || schema->get<double>() != 1.0) return std::nullopt;
  const Json* body = member(reply, "panel");
  if (body == nullptr || !body->is_object()) return std::nullopt;
  auto id = text(*body, "id", 1, 64);
  auto title = text(*body, "title", 1, 120);
  if (!id || !title) return std::nullopt;
  PromoPanel out;
  out.id = std::move(*id);
  out.title = std::move(*title);
  out.description = textOr(*body, "description", "");
  out.updatedAt = textOr(*body, "updatedAt", "");
  if (const Json* items = member(*body, "items"); items != nullptr && items->is_array()) {
    for (const auto& element : *items) {
      if (out.items.size() == maximumItems) break;
      if (auto parsed = item(element)) out.items.push_back(std::move(*parsed));
    }
  }
  return out;
}

bool allowedDestination(std::string_view link) {
  if (link.empty() || !isValidUtf8(link) || !fitsGraphemes(link, maximumLink)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(link.data());
  // A valid link of at most 2,048 characters may still be long in bytes, but its clusters bound it far
  // below 2^31: a longer one has already failed the character count.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(link.size(), INT32_MAX));
  for (int32_t offset = 0; offset < length;) {
    UChar32 c;
    U8_NEXT(data, offset, length, c);
    if (c < 0 || isRefusedInLink(c)) return false;
  }
  for (const std::string_view store : {"itms-apps:", "macappstore:", "market:"}) {
    if (startsWith(link, store)) return true;
  }
  constexpr std::string_view secure = "https://";
  if (!startsWith(link, secure)) return false;
  const auto rest = link.substr(secure.size());
  const auto host = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  return !host.empty() && host.find('@') == std::string_view::npos;
}

PropertyMap shownProperties(const PromoPanel& panel, const std::optional<std::vector<std::string>>& itemIds) {
  std::vector<std::string> ids;
  if (itemIds) {
    ids = *itemIds;
  } else {
    for (const auto& item : panel.items) ids.push_back(item.id);
  }
  std::vector<std::string> distinct;
  for (auto& id : ids) {
    if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(std::move(id));
  }
  requireLegal(legalId(panel.id), "promotion panel id is not a UUID");
  requireLegal(!distinct.empty() && distinct.size() <= maximumItems, "1 to 12 promotion ids must be shown");
  BeaconryValue::Array shown;
  for (const auto& id : distinct) {
    const bool inPanel = std::any_of(panel.items.begin(), panel.items.end(),
                                     [&](const PromoItem& item) { return item.id == id; });
    requireLegal(inPanel && legalId(id), "shown promotion id is not a UUID of the panel");
    shown.emplace_back(id);
  }
  return PropertyMap{{"$promo_panel_id", panel.id}, {"$promo_item_ids", std::move(shown)}};
}

PropertyMap clickedProperties(const PromoPanel& panel, const PromoItem& item) {
  requireLegal(legalId(panel.id) && legalId(item.id), "promotion id is not a UUID");
  const auto found = std::find_if(panel.items.begin(), panel.items.end(),
                                  [&](const PromoItem& candidate) { return candidate.id == item.id; });
  const auto position = static_cast<std::size_t>(found - panel.items.begin());
  requireLegal(found != panel.items.end() && position < maximumItems,
               "clicked promotion is not in the panel");
  return PropertyMap{{"$promo_panel_id", panel.id},
                     {"$promo_item_id", item.id},
                     {"$promo_position", static_cast<std::int64_t>(position)}};
}

}  // namespace beaconry::PromoRules
