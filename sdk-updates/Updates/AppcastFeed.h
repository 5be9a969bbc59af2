// AppcastFeed: reading the update feed (RSS 2.0 with the updater's own namespace) and choosing the
// update to offer.
#pragma once

#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "Updates/Updater.h"

namespace beaconry {

inline constexpr std::string_view appcastNamespace = "urn:virovadivirur:updates:1";

// The feed's usable items, in feed order, or UpdaterError::feedNotXml / feedNoChannel. An item without
// a build, an enclosure URL, a decimal length or a signature is skipped, and so is one whose build is
// not a plain file name (letters, digits, ".", "-", "_", "+"; no leading ".").
std::variant<std::vector<AppcastItem>, std::error_code> parseAppcast(std::string_view xml);

// The item with the highest build above `runningBuild` whose minimum system version (when it has one)
// is at most `systemVersion`; nothing when none is.
std::optional<AppcastItem> chooseUpdate(const std::vector<AppcastItem>& items, std::string_view runningBuild,
                                        std::string_view systemVersion);

}  // namespace beaconry
