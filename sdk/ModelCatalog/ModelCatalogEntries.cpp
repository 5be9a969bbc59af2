// ModelCatalog: how the entries are merged from the manifest, the disk and the catalogue's own
// operations.
#include <algorithm>
#include <map>
#include <set>

#include "ModelCatalog/ModelCatalog.h"
#include "Support/Text.h"

namespace fs = std::filesystem;

namespace beaconry {

namespace {

// Merges manifest records, models found on disk and the operation states in activity_ into the
// published entries. rebuildLocked takes one inventory, then lists the manifest's models through
// entryFor, and after them defaults and this app's other installed models through fallbackEntry.
// Each of the two picks a state by its own order of precedence. The caller holds mutex_
// throughout, disk reads included, and entries_ is replaced only once the new list is complete.
std::optional<ModelCatalogMerge::Local> localPart(const std::optional<LocalModel>& local) {
  if (!local) return std::nullopt;
  if (!local->receipt) return ModelCatalogMerge::Local{};
  return ModelCatalogMerge::Local{local->receipt->source, local->receipt->version};
}

// 30 of 120 gives 0.25 and 150 of 100 is capped at 1.0; a whole below 1 gives 0.0 instead of
// dividing by zero.
double fraction(std::int64_t part, std::int64_t whole) {
  if (whole < 1) return 0.0;
  return std::min(1.0, static_cast<double>(part) / static_cast<double>(whole));
}

}  // namespace

// An empty set of families means no restriction, and a model whose family is blank is accepted
// too.
bool ModelCatalog::supports(std::string_view family) const {
  if (families_.empty()) return true;
  if (family.find_first_not_of(" \t") == std::string_view::npos) return true;
  return families_.contains(std::string(family));
}

std::int64_t ModelCatalog::stagedBytes(const ModelManifest::Model& model) const {
  const fs::path staging = downloader_.stagingFolder(model);
  std::int64_t total = 0;
  // Each file counts up to its manifest size, so an overlong one cannot make up for a missing one:
  // with two files of 100 bytes, 120 and 0 staged count as 100.
  for (const auto& file : model.files)
    total += std::min(ModelDownloader::size(staging / file.path), file.size);
  return total;
}

fs::path ModelCatalog::locationOf(const std::string& slug) const {
  try {
    return store_.resolve(slug);
  } catch (const ModelStoreError&) {
    // A slug the store cannot resolve still gets a path, so one such model does not abort the
    // whole rebuild.
    return store_.modelsRoot() / slug;
  }
}

bool ModelCatalog::inUse(const std::string& slug, const std::optional<LocalModel>& local) const {
  return local && store_.leases(slug).inUse();
}

ModelEntry ModelCatalog::entryFor(const ModelManifest::Model& model,
                                  const std::optional<LocalModel>& local) const {
  const bool lockHeld = store_.isInstalling(model.slug);
  const ModelState base =
      ModelCatalogMerge::state(localPart(local), lockHeld, model.version.version, model.minVersion);

  ModelEntry entry;
  entry.slug = model.slug;
  entry.name = model.name;
  entry.description = model.description;
  entry.category = model.category;
  entry.family = model.family;
  if (!model.role.empty()) entry.role = model.role;
  entry.recommended = model.recommended;
  entry.deprecated = model.deprecated;
  entry.installsAtInstall = model.installsAtInstall();
  entry.tags = model.tags.value_or(std::vector<std::string>{});
  entry.variantGroup = model.variantGroup;
  entry.quantization = model.version.quantization;
  entry.format = model.version.format;
  entry.requiresMemoryMb = model.version.requiresMemoryMb;
  entry.version = model.version.version;
  entry.minVersion = model.minVersion;
  entry.sizeBytes = model.totalBytes();
  if (local && local->receipt) entry.installedVersion = local->receipt->version;
  entry.location = locationOf(model.slug);
  entry.isOffered = true;
  entry.inUse = inUse(model.slug, local);

  // Staged bytes mean a paused download only while nobody holds the install lock and there is
  // something left to fetch.
  const bool resumable = !lockHeld && (base.kind() == ModelState::Kind::available ||
                                       base.kind() == ModelState::Kind::updateAvailable);
  // Staged sizes are read only for a model that could be paused, and only once.
  const std::int64_t staged = resumable ? stagedBytes(model) : 0;
  // The order is the precedence: an unsupported family hides even a running operation, and an
  // operation hides staged bytes. With neither, 30 of 120 bytes staged shows as paused at 0.25.
  if (!supports(model.family)) {
    entry.state = ModelState::unsupported();
  } else if (const auto found = activity_.find(model.slug); found != activity_.end()) {
    entry.state = found->second;
  } else if (staged >= 1) {
    entry.state = ModelState::paused(fraction(staged, model.totalBytes()));
  } else {
    entry.state = base;
  }
  return entry;
}

ModelEntry ModelCatalog::fallbackEntry(const std::string& slug,
                                       const std::optional<LocalModel>& local) const {
  ModelEntry entry;
  entry.slug = slug;
  entry.name = slug;
  // Several roles may name this slug; the first in ascending order is taken.
  for (const auto& [role, wanted] : defaults_) {
    if (wanted == slug) {
      entry.role = role;
      break;
    }
  }
  if (local && local->receipt) entry.installedVersion = local->receipt->version;
  entry.location = locationOf(slug);
  entry.inUse = inUse(slug, local);

  // Unlike in entryFor, a held lock comes before activity_ here, and no fraction is given.
  if (store_.isInstalling(slug)) {
    entry.state = ModelState::downloading(std::nullopt);
  } else if (const auto found = activity_.find(slug); found != activity_.end()) {
    entry.state = found->second;
  } else if (!local) {
    entry.state = ModelState::available();
  } else if (local->receipt && local->receipt->source == ModelReceipt::Source::beaconry &&
             local->receipt->version) {
    entry.state = ModelState::installed();
  } else {
    entry.state = ModelState::installedUnverified();
  }
  return entry;
}

void ModelCatalog::rebuildLocked() {
  std::map<std::string, LocalModel, std::less<>> installed;
  for (auto& model : store_.inventory()) installed.emplace(model.slug, std::move(model));
  const auto localOf = [&installed](const std::string& slug) -> std::optional<LocalModel> {
    const auto found = installed.find(slug);
    if (found == installed.end()) return std::nullopt;
    return found->second;
  };

  std::vector<ModelEntry> entries;
  std::set<std::string, std::less<>> listed;
  if (manifest_) {
    for (const auto& model : manifest_->models) {
      entries.push_back(entryFor(model, localOf(model.slug)));
      listed.insert(model.slug);
    }
  }
  // Defaults are a std::map, so they come in ascending role order.
  for (const auto& [role, slug] : defaults_) {
    if (!ModelStore::isValidSlug(slug)) continue;
    // Once a manifest is held, a default it does not list appears only if it is installed.
    if (manifest_ && !installed.contains(slug)) continue;
    // Skips slugs the manifest already listed and keeps two roles with the same slug from adding
    // it twice.
    if (!listed.insert(slug).second) continue;
    entries.push_back(fallbackEntry(slug, localOf(slug)));
  }
  // The slash ends the name, so "demo" does not claim a receipt by "demo2/1.0".
  const std::string ours = lowercased(appName_) + "/";
  for (const auto& [slug, model] : installed) {
    if (!model.receipt || !model.receipt->installedBy.starts_with(ours) || listed.contains(slug)) continue;
    listed.insert(slug);
    entries.push_back(fallbackEntry(slug, model));
  }
  entries_ = std::move(entries);
}

}  // namespace beaconry
