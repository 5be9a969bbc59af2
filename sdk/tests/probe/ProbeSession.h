// The probe's session mode.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Client/CollectionPreferences.h"

namespace beaconry::probe {

// A chosen sharing from "usage,diagnostics", either word, "none" or nothing; nothing for another word.
std::optional<CollectionPreferences> parseShare(const std::string& share);

// Runs `steps` on one session configured for `endpoint` and `key` with its data under `data`; returns
// the process status.
int session(const std::string& data, const std::string& endpoint, const std::string& key,
            std::vector<std::string> steps);

}  // namespace beaconry::probe
