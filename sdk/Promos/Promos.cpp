// Promos: strict JSON forms of the promotion records and the cached panel file.
#include "Promos/Promos.h"

#include "Support/JsonRecord.h"

namespace beaconry {
// Turns the promotion records into JSON and back for the cached panel file. A store nests its
// panel, a panel its items and an item its image, and each conversion calls that of the record one
// level down, while encode and decode add the step to and from text. Both directions must agree on
// the key names: with a required key renamed on one side only, decode refuses what encode writes.
Json PromoImage::toJson() const {
  Json json = Json::object();
  json["url"] = url;
  json["width"] = width;
  json["height"] = height;
  json["mime"] = mime;
  return json;
}

PromoImage PromoImage::fromJson(const Json& json) {
  const RecordReader reader(json, "PromoImage");
  PromoImage out;
  out.url = reader.string("url");
  out.width = reader.integer("width");
  out.height = reader.integer("height");
  out.mime = reader.string("mime");
  return out;
}

Json PromoItem::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["title"] = title;
  json["description"] = description;
  json["url"] = url;
  setOptional(json, "cta", cta);
  // The kind is stored as its text in the RawValues table, "website" for Kind::website, so a
  // change to that table changes the file format.
  json["kind"] = rawValue(kind);
  json["platforms"] = platforms;
  if (image) json["image"] = image->toJson();
  Json metadataJson = Json::object();
  for (const auto& [key, value] : metadata) metadataJson[key] = value;
  // Written even when empty, as {}, because fromJson requires the object.
  json["metadata"] = std::move(metadataJson);
  return json;
}

PromoItem PromoItem::fromJson(const Json& json) {
  const RecordReader reader(json, "PromoItem");
  PromoItem out;
  out.id = reader.string("id");
  out.title = reader.string("title");
  out.description = reader.string("description");
  out.url = reader.string("url");
  out.cta = reader.optionalString("cta");
  out.kind = rawValueFromJson<Kind>(reader.value("kind"));
  out.platforms = reader.strings("platforms");
  // An absent image leaves the item without one, but a malformed one fails the item and with it
  // the whole store, unlike in PromoRules::panel, which drops only the image.
  if (const Json* image = reader.optionalObject("image")) out.image = PromoImage::fromJson(*image);
  const Json& metadata = reader.object("metadata");
  const RecordReader metadataReader(metadata, "PromoItem.metadata");
  for (const auto& entry : metadata.items()) out.metadata[entry.key()] = metadataReader.string(entry.key());
  return out;
}

Json PromoPanel::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["title"] = title;
  json["description"] = description;
  json["updatedAt"] = updatedAt;
  // The array keeps the panel's order, which clicked events report as an item's position.
  Json itemsJson = Json::array();
  for (const auto& item : items) itemsJson.push_back(item.toJson());
  json["items"] = std::move(itemsJson);
  return json;
}

PromoPanel PromoPanel::fromJson(const Json& json) {
  const RecordReader reader(json, "PromoPanel");
  PromoPanel out;
  out.id = reader.string("id");
  out.title = reader.string("title");
  out.description = reader.string("description");
  out.updatedAt = reader.string("updatedAt");
  for (const auto& item : reader.array("items")) out.items.push_back(PromoItem::fromJson(item));
  return out;
}

Json PromoStore::toJson() const {
  Json json = Json::object();
  json["fetchedAt"] = fetchedAt;
  // A fetch that gave no panel is still stored with its time; the missing key reads back as an
  // empty optional.
  if (panel) json["panel"] = panel->toJson();
  return json;
}

PromoStore PromoStore::fromJson(const Json& json) {
  const RecordReader reader(json, "PromoStore");
  PromoStore out;
  out.fetchedAt = reader.number("fetchedAt");
  if (const Json* panel = reader.optionalObject("panel")) out.panel = PromoPanel::fromJson(*panel);
  return out;
}

std::string PromoStore::encode() const { return dumpJson(toJson()); }

PromoStore PromoStore::decode(std::string_view bytes) { return fromJson(parseJson(bytes)); }

}  // namespace beaconry
