// ModelEntry: one model as the catalogue lists it; ModelInstallFilter: which models to ensure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ModelCatalog/ModelState.h"

namespace beaconry {

// A plain value, compared field by field; identified by its slug.
struct ModelEntry {
  std::string slug;
  std::string name;
  std::optional<std::string> description;
  std::string category;
  std::string family;
  std::optional<std::string> role;
  bool recommended = false;
  bool deprecated = false;
  bool installsAtInstall = false;
  std::vector<std::string> tags;
  std::optional<std::string> variantGroup;
  std::optional<std::string> quantization;
  std::optional<std::string> format;
  std::optional<std::int64_t> requiresMemoryMb;
  std::optional<std::string> version;
  std::optional<std::string> minVersion;
  std::optional<std::int64_t> sizeBytes;
  std::optional<std::string> installedVersion;
  std::filesystem::path location;
  // Listed by the manifest (a fallback entry is not).
  bool isOffered = false;
  // A live lease of some process holds the installed model.
  bool inUse = false;
  ModelState state = ModelState::available();

  const std::string& id() const noexcept { return slug; }

  friend bool operator==(const ModelEntry&, const ModelEntry&) = default;
};

struct ModelInstallFilter {
  enum class Kind { slugs, atInstall };

  Kind kind = Kind::atInstall;
  std::vector<std::string> slugList;

  static ModelInstallFilter slugs(std::vector<std::string> list) { return {Kind::slugs, std::move(list)}; }
  // Every offered entry that installs at install time.
  static ModelInstallFilter atInstall() { return {Kind::atInstall, {}}; }
};

}  // namespace beaconry
