// ModelStore: where the maker's shared home, the models root and per-application data folders lie,
// the installed models, and the rules for slugs and file paths inside a model.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ModelCatalog/FileLock.h"
#include "ModelCatalog/ModelLeases.h"
#include "ModelCatalog/ModelReceipt.h"

namespace beaconry {

// A folder override that is not absolute, or a slug the slug rule refuses. Equal when kind and text are
// equal.
class ModelStoreError : public std::runtime_error {
 public:
  enum class Kind { relativePath, invalidSlug };

  ModelStoreError(Kind kind, std::string text);

  Kind kind() const noexcept { return kind_; }
  // The offending path or slug, unchanged.
  const std::string& text() const noexcept { return text_; }

  friend bool operator==(const ModelStoreError& a, const ModelStoreError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_;
  }

 private:
  Kind kind_;
  std::string text_;
};

// One installed model as found on disk. Equal when all fields are equal.
struct LocalModel {
  std::string slug;
  std::filesystem::path directory;
  // Absent when the receipt is missing, too large or unreadable.
  std::optional<ModelReceipt> receipt;

  // The receipt's source; `manual` without a receipt.
  ModelReceipt::Source source() const { return receipt ? receipt->source : ModelReceipt::Source::manual; }

  friend bool operator==(const LocalModel&, const LocalModel&) = default;
};

// An immutable value; equal when the three folders are equal. Folders are written without a trailing
// "/"; "standardised" means lexically normal ("." and ".." removed, links left unresolved). Nothing here
// creates, changes or removes anything on disk.
class ModelStore {
 public:
  using Environment = std::map<std::string, std::string, std::less<>>;

  // The store the SDK uses: the home from VIROVADIVIRUR_HOME, else `homeDirectory`/.virovadivirur; the
  // models root from `appOverride` (VIROVADIVIRUR_MODELS_DIR is then not read at all), else from
  // VIROVADIVIRUR_MODELS_DIR, else home/models; the engine folder from TESSEL_MLX_DATA_DIR, else
  // home/tessel-mlx. An empty value counts as absent. Throws ModelStoreError relativePath for a value
  // that does not begin with "/".
  ModelStore(const std::optional<std::string>& appOverride, const Environment& environment,
             const std::filesystem::path& homeDirectory);
  // A store on explicit folders, without checks: the home defaults to the models root's parent.
  ModelStore(std::filesystem::path modelsRoot, std::optional<std::filesystem::path> home);

  const std::filesystem::path& home() const noexcept { return home_; }
  const std::filesystem::path& modelsRoot() const noexcept { return modelsRoot_; }
  const std::filesystem::path& engineDataDirectory() const noexcept { return engineDataDirectory_; }

  // An application's data folder: the absolute `override` standardised when given and not empty, else
  // home/<app in lower case>. Throws ModelStoreError relativePath for a relative override.
  std::filesystem::path appDataDirectory(std::string_view app,
                                         const std::optional<std::string>& override) const;

  // The models in the models root, sorted by folder name: every folder but the reserved names, each
  // with its receipt when that reads. Never fails; an unlistable root gives none.
  std::vector<LocalModel> inventory() const;
  // The model of `slug`: nothing when the slug is refused or no folder is there.
  std::optional<LocalModel> local(std::string_view slug) const;
  // The model folder of `slug`, looked up nowhere; throws ModelStoreError invalidSlug for a refused slug.
  std::filesystem::path resolve(std::string_view slug) const;
  // Whether another holder keeps the install lock of `slug` (the slug is not checked).
  bool isInstalling(std::string_view slug) const;
  // The leases of `slug` (the slug is not checked).
  ModelLeases leases(std::string_view slug) const;
  // The install lock file of `slug`: .locks/<slug>.lock in the models root.
  std::filesystem::path lockFile(std::string_view slug) const;

  // 2 to 128 bytes; a lower-case ASCII letter or digit first, then lower-case letters, digits, "-", "."
  // or "_".
  static bool isValidSlug(std::string_view slug);
  // A relative "/"-separated path of 1 to 1,024 bytes without backslash, NUL, empty, "." or ".."
  // pieces, and not the receipt's own name.
  static bool isValidManifestPath(std::string_view path);
  // Names beginning with "." and "_dry" are never models.
  static bool isReservedEntry(std::string_view name);

  static constexpr std::string_view receiptName = ModelReceipt::fileName;

  friend bool operator==(const ModelStore&, const ModelStore&) = default;

 private:
  std::filesystem::path home_;
  std::filesystem::path modelsRoot_;
  std::filesystem::path engineDataDirectory_;
};

}  // namespace beaconry
