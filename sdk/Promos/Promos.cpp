// Promos: strict JSON forms of the promotion records and the cached panel file.
#include "Promos/Promos.h"

#include "Models/RecordFields.h"

namespace beaconry {
namespace {

constexpr auto promoImageFields = [](auto& field, auto& record) {
  field("url", record.url);
  field("width", record.width);
  field("height", record.height);
  field("mime", record.mime);
};

constexpr auto promoItemFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("title", record.title);
  field("description", record.description);
  field("url", record.url);
  field("cta", record.cta);
  field("kind", record.kind);
  field("platforms", record.platforms);
  field("image", record.image);
  field("metadata", record.metadata);
};

constexpr auto promoPanelFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("title", record.title);
  field("description", record.description);
  field("updatedAt", record.updatedAt);
  field("items", record.items);
};

constexpr auto promoStoreFields = [](auto& field, auto& record) {
  field("fetchedAt", record.fetchedAt);
  field("panel", record.panel);
};

}  // namespace

Json PromoImage::toJson() const { return writeFields(*this, promoImageFields); }

PromoImage PromoImage::fromJson(const Json& json) {
  return readRecord<PromoImage>(json, "PromoImage", promoImageFields);
}

Json PromoItem::toJson() const { return writeFields(*this, promoItemFields); }

PromoItem PromoItem::fromJson(const Json& json) {
  return readRecord<PromoItem>(json, "PromoItem", promoItemFields);
}

Json PromoPanel::toJson() const { return writeFields(*this, promoPanelFields); }

PromoPanel PromoPanel::fromJson(const Json& json) {
  return readRecord<PromoPanel>(json, "PromoPanel", promoPanelFields);
}

Json PromoStore::toJson() const { return writeFields(*this, promoStoreFields); }

PromoStore PromoStore::fromJson(const Json& json) {
  return readRecord<PromoStore>(json, "PromoStore", promoStoreFields);
}

std::string PromoStore::encode() const { return dumpJson(toJson()); }

PromoStore PromoStore::decode(std::string_view bytes) { return fromJson(parseJson(bytes)); }

}  // namespace beaconry
