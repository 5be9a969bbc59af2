// BundleInfo: the string accessor and the in-memory form.
#include "Host/BundleInfo.h"

#include "Support/JsonRecord.h"

namespace beaconry {

std::optional<std::string> BundleInfo::string(std::string_view key) const {
  const auto stored = value(key);
  if (!stored || !stored->is_string()) return std::nullopt;
  return stored->get<std::string>();
}

MemoryBundleInfo::MemoryBundleInfo(nlohmann::json values, std::optional<std::string> identifier)
    : values_(values.is_object() ? std::move(values) : nlohmann::json::object()),
      identifier_(std::move(identifier)) {}

std::optional<nlohmann::json> MemoryBundleInfo::value(std::string_view key) const {
  const auto found = values_.find(std::string(key));
  if (found == values_.end()) return std::nullopt;
  return *found;
}

}  // namespace beaconry
