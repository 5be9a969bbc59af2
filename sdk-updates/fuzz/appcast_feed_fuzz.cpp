// Fuzz target: bytes as the update feed. Parsing never throws; every item it keeps has a plain build
// name, an address, and a choice among them is one of them and newer than the running build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ModelCatalog/ModelState.h"
#include "Updates/AppcastFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = beaconry::parseAppcast(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto* items = std::get_if<std::vector<beaconry::AppcastItem>>(&parsed);
  if (!items) return 0;
  for (const auto& item : *items) {
    if (item.versionString.empty() || item.versionString.find('/') != std::string::npos ||
        item.versionString.front() == '.' || item.url.empty() || item.signature.empty()) {
      std::abort();
    }
  }
  if (const auto chosen = beaconry::chooseUpdate(*items, "1.0", "12.4.0")) {
    if (beaconry::ModelCatalogMerge::compareVersions(chosen->versionString, "1.0") <= 0) std::abort();
  }
  return 0;
}
