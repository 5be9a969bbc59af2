// PromoRules: the service's promotion reply read leniently, the link test, and promotion event
// properties.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "Models/BeaconryValue.h"
#include "Promos/Promos.h"

namespace beaconry::PromoRules {

// The most items a panel keeps, and the most ids one shown event names.
inline constexpr std::size_t maximumItems = 12;

// Whether the whole of `id` is a UUID of version 1 to 8 and variant 8 to b, the nil UUID or the
// lower-case all-f UUID. Text that is not UTF-8 is never legal.
bool legalId(std::string_view id);

// The panel of a reply body {"schemaVersion": 1, "panel": {...}}; nothing for a body that is not a JSON
// object (or not UTF-8, or nested too deep). Never throws.
std::optional<PromoPanel> parse(std::string_view body);

// The panel of a parsed reply object, by the lenient rules: invalid items are skipped, an unusable
// image or call to action leaves its item without it, the first maximumItems valid items are kept.
// Nothing when the schema is not 1 or the panel lacks a usable id or title. Never throws.
std::optional<PromoPanel> panel(const Json& reply);

// Whether a promotion may open `link`: an app-store link, or an "https://" link with a host part free
// of "@"; at most 2,048 characters, no white space or control characters, valid UTF-8.
bool allowedDestination(std::string_view link);

// The properties of a shown-promotions event: the panel's id and the distinct ids shown (all of the
// panel's items when `itemIds` is absent). Throws ClientError::invalidReport unless the panel id is
// legal and 1 to maximumItems legal ids of the panel's items remain.
PropertyMap shownProperties(const PromoPanel& panel, const std::optional<std::vector<std::string>>& itemIds);

// The properties of a clicked-promotion event: the panel's and the item's ids and the position of the
// first panel item with that id. Throws ClientError::invalidReport for an illegal id, an item not in the
// panel or a position past maximumItems.
PropertyMap clickedProperties(const PromoPanel& panel, const PromoItem& item);

}  // namespace beaconry::PromoRules
