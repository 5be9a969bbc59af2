// ModelStore: folder rules, inventory and the slug and path rules.
#include "ModelCatalog/ModelStore.h"

#include <algorithm>

#include "Support/Text.h"

namespace beaconry {
namespace {

// Works out where the home, the models root and the engine folder lie, and reads the installed
// models from disk. Each override passes through overrideFolder, which tells absent from relative
// and normalises the rest; the defaults are built on the home, so that is settled first. Lookups
// by slug go through isValidSlug before a model folder is touched, while inventory starts from the
// folder names it finds. Locks and leases sit in dot folders inside the models root, which
// isReservedEntry keeps out of the inventory.
constexpr std::string_view homeVariable = "VIROVADIVIRUR_HOME";
constexpr std::string_view modelsVariable = "VIROVADIVIRUR_MODELS_DIR";
constexpr std::string_view engineVariable = "TESSEL_MLX_DATA_DIR";

// "." and ".." removed lexically and no trailing separator; links stay as they are.
std::filesystem::path standardised(const std::string& text) {
  auto path = std::filesystem::path(text).lexically_normal();
  // Normalising keeps a trailing separator: "/a/b/" has an empty file name, and its parent path is
  // "/a/b". The root itself is left alone, since "/" has no shorter form.
  if (!path.has_filename() && path != path.root_path()) path = path.parent_path();
  return path;
}

// The folder an override names: nothing for an absent or empty value, relativePath for a relative one.
std::optional<std::filesystem::path> overrideFolder(const std::optional<std::string>& value) {
  // An empty value has to be caught here, because front() on the next line needs at least one
  // character.
  if (!value || value->empty()) return std::nullopt;
  if (value->front() != '/') throw ModelStoreError(ModelStoreError::Kind::relativePath, *value);
  return standardised(*value);
}

std::optional<std::string> variable(const ModelStore::Environment& environment, std::string_view name) {
  const auto found = environment.find(name);
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

bool isSlugStart(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

ModelStoreError::ModelStoreError(Kind kind, std::string text)
    : std::runtime_error(kind == Kind::relativePath ? "folder override is not an absolute path: " + text
                                                    : "invalid model slug: " + text),
      kind_(kind),
      text_(std::move(text)) {}

ModelStore::ModelStore(const std::optional<std::string>& appOverride, const Environment& environment,
                       const std::filesystem::path& homeDirectory) {
  // The default is joined to homeDirectory as given; only overrides are checked and standardised.
  home_ = overrideFolder(variable(environment, homeVariable)).value_or(homeDirectory / ".virovadivirur");
  // The models variable is looked up only in the other branch, so a relative path in it cannot
  // throw when the application names its own root.
  if (auto root = overrideFolder(appOverride)) {
    modelsRoot_ = std::move(*root);
  } else {
    modelsRoot_ = overrideFolder(variable(environment, modelsVariable)).value_or(home_ / "models");
  }
  engineDataDirectory_ = overrideFolder(variable(environment, engineVariable)).value_or(home_ / "tessel-mlx");
}

// Members are initialised in the order the class declares them, home_ before modelsRoot_. The
// parent path is therefore taken before modelsRoot is moved from, and the engine folder can build
// on home_. Reordering the declarations would break both.
ModelStore::ModelStore(std::filesystem::path modelsRoot, std::optional<std::filesystem::path> home)
    : home_(home ? std::move(*home) : modelsRoot.parent_path()),
      modelsRoot_(std::move(modelsRoot)),
      engineDataDirectory_(home_ / "tessel-mlx") {}

std::filesystem::path ModelStore::appDataDirectory(std::string_view app,
                                                   const std::optional<std::string>& override) const {
  if (auto folder = overrideFolder(override)) return *folder;
  return home_ / lowercased(app);
}

std::vector<LocalModel> ModelStore::inventory() const {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(modelsRoot_, error);
  // A root that cannot be opened sets the error and skips the loop. An error while advancing ends
  // it, and the names gathered so far are still used.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    auto name = entries->path().filename().string();
    if (!isReservedEntry(name)) names.push_back(std::move(name));
  }
  // Directory iteration has no defined order, so sorting is what makes the result repeatable.
  std::sort(names.begin(), names.end());
  std::vector<LocalModel> models;
  for (const auto& name : names) {
    const auto directory = modelsRoot_ / name;
    std::error_code ignored;
    // Follows links, so a link to a folder counts as a model; plain files and entries that have
    // vanished since the listing are skipped. The slug rule is not applied here, so a folder can
    // be listed that `local` refuses.
    if (!std::filesystem::is_directory(directory, ignored)) continue;
    std::optional<ModelReceipt> receipt;
    try {
      receipt = ModelReceipt::read(directory);
    } catch (const std::exception&) {
      // A model without a readable receipt is still a model, one its owner put there by hand.
    }
    models.push_back(LocalModel{name, directory, std::move(receipt)});
  }
  return models;
}

std::optional<LocalModel> ModelStore::local(std::string_view slug) const {
  // Checked ahead of resolve, which would throw for the same slug where this method answers with
  // nothing.
  if (!isValidSlug(slug)) return std::nullopt;
  const auto directory = resolve(slug);
  std::error_code ignored;
  if (!std::filesystem::is_directory(directory, ignored)) return std::nullopt;
  std::optional<ModelReceipt> receipt;
  try {
    receipt = ModelReceipt::read(directory);
  } catch (const std::exception&) {
    // Listed without a receipt, as a model put there by hand.
  }
  return LocalModel{std::string(slug), directory, std::move(receipt)};
}

std::filesystem::path ModelStore::resolve(std::string_view slug) const {
  if (!isValidSlug(slug)) throw ModelStoreError(ModelStoreError::Kind::invalidSlug, std::string(slug));
  return modelsRoot_ / slug;
}

std::filesystem::path ModelStore::lockFile(std::string_view slug) const {
  return modelsRoot_ / ".locks" / (std::string(slug) + ".lock");
}

bool ModelStore::isInstalling(std::string_view slug) const { return FileLock::isHeld(lockFile(slug)); }

ModelLeases ModelStore::leases(std::string_view slug) const {
  return ModelLeases::scan(modelsRoot_ / ".leases" / slug);
}

bool ModelStore::isValidSlug(std::string_view slug) {
  // The size test comes first, so front() and begin() + 1 below are valid.
  if (slug.size() < 2 || slug.size() > 128 || !isSlugStart(slug.front())) return false;
  // Dots may repeat or end the slug: "a..b" and "a." both pass. A slash never does, so a slug
  // stays a single path component.
  return std::all_of(slug.begin() + 1, slug.end(),
                     [](char c) { return isSlugStart(c) || c == '-' || c == '.' || c == '_'; });
}

bool ModelStore::isValidManifestPath(std::string_view path) {
  if (path.empty() || path.size() > 1024 || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  // Compares the whole path, so only a file at the top of the model folder can clash with the
  // receipt; the same name in a subfolder passes.
  if (path == receiptName) return false;
  std::size_t start = 0;
  while (true) {
    // find gives npos, the largest value, when no slash is left, and min turns that into the end
    // of the path.
    const auto slash = std::min(path.find('/', start), path.size());
    const auto piece = path.substr(start, slash - start);
    // Doubled and trailing slashes show up as empty pieces: "a//b" fails at its second piece, "a/"
    // at the empty piece after the slash.
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == path.size()) return true;
    start = slash + 1;
  }
}

bool ModelStore::isReservedEntry(std::string_view name) { return name.starts_with('.') || name == "_dry"; }

}  // namespace beaconry
