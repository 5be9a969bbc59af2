// Promos: the promotion panel records and the cached panel file's content.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/RawValue.h"
#include "Support/JsonType.h"

namespace beaconry {

// The image of a promotion. Equal when every field is equal.
struct PromoImage {
  std::string url;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string mime;

  friend bool operator==(const PromoImage&, const PromoImage&) = default;

  Json toJson() const;
  static PromoImage fromJson(const Json& json);
};

// One promotion. Equal when every field is equal.
struct PromoItem {
  enum class Kind { app, website };

  std::string id;
  std::string title;
  std::string description;
  std::string url;
  std::optional<std::string> cta;
  Kind kind = Kind::app;
  std::vector<std::string> platforms;
  std::optional<PromoImage> image;
  std::map<std::string, std::string, std::less<>> metadata;

  friend bool operator==(const PromoItem&, const PromoItem&) = default;

  Json toJson() const;
  static PromoItem fromJson(const Json& json);
};

template <>
struct RawValues<PromoItem::Kind> {
  static constexpr std::pair<PromoItem::Kind, std::string_view> table[] = {
      {PromoItem::Kind::app, "app"},
      {PromoItem::Kind::website, "website"},
  };
};

// The panel: a titled list of at most PromoRules::maximumItems promotions. Equal when every field is
// equal.
struct PromoPanel {
  std::string id;
  std::string title;
  std::string description;
  std::string updatedAt;
  std::vector<PromoItem> items;

  friend bool operator==(const PromoPanel&, const PromoPanel&) = default;

  Json toJson() const;
  static PromoPanel fromJson(const Json& json);
};

// The content of the cached panel file: the fetch time and the panel that fetch produced, if any. The
// file's records are read strictly (every key required but an item's "cta" and "image" and the store's
// "panel"; null optionals read as absent); the service's reply is PromoRules' lenient business.
struct PromoStore {
  // Milliseconds since 1970.
  double fetchedAt = 0;
  std::optional<PromoPanel> panel;

  friend bool operator==(const PromoStore&, const PromoStore&) = default;

  Json toJson() const;
  static PromoStore fromJson(const Json& json);
  // Compact JSON text; EncodingError::invalidValue for a non-finite time or text that is not UTF-8.
  std::string encode() const;
  // Throws DecodingError for anything but a whole, well-typed record.
  static PromoStore decode(std::string_view bytes);
};

}  // namespace beaconry
