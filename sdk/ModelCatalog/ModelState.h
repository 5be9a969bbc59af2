// ModelState: the state of a catalogue entry; ModelCatalogMerge: version order and the install-state
// rule.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ModelCatalog/ModelInstallError.h"
#include "ModelCatalog/ModelReceipt.h"

namespace beaconry {

// Equal when kind and payload are equal. Made through the named constructors, so a payload is set only
// on the kinds that carry one.
class ModelState {
 public:
  enum class Kind {
    downloading,
    paused,
    resuming,
    failed,
    insufficientSpace,
    available,
    verifying,
    installed,
    installedUnverified,
    updateAvailable,
    unsupported,
  };

  // No progress when another holder keeps the install lock.
  static ModelState downloading(std::optional<double> progress) {
    return ModelState(Kind::downloading, progress);
  }
  static ModelState paused(double progress) { return ModelState(Kind::paused, progress); }
  static ModelState resuming(double progress) { return ModelState(Kind::resuming, progress); }
  static ModelState failed(ModelInstallError error);
  static ModelState insufficientSpace(std::int64_t bytesNeeded);
  static ModelState available() { return ModelState(Kind::available); }
  static ModelState verifying() { return ModelState(Kind::verifying); }
  static ModelState installed() { return ModelState(Kind::installed); }
  static ModelState installedUnverified() { return ModelState(Kind::installedUnverified); }
  static ModelState updateAvailable() { return ModelState(Kind::updateAvailable); }
  static ModelState unsupported() { return ModelState(Kind::unsupported); }

  Kind kind() const noexcept { return kind_; }
  // The fraction 0 ... 1 of downloading, paused and resuming.
  const std::optional<double>& progress() const noexcept { return progress_; }
  const std::optional<ModelInstallError>& error() const noexcept { return error_; }
  std::int64_t bytesNeeded() const noexcept { return bytesNeeded_; }

  // "downloading", "paused", "resuming", "failed", "insufficient_space", "available", "verifying",
  // "installed", "installed_unverified", "update_available", "unsupported".
  std::string_view token() const noexcept;
  // Installed in any form: installed, installedUnverified, updateAvailable.
  bool isInstalled() const noexcept;

  friend bool operator==(const ModelState&, const ModelState&) = default;

 private:
  explicit ModelState(Kind kind, std::optional<double> progress = std::nullopt)
      : kind_(kind), progress_(progress) {}

  Kind kind_;
  std::optional<double> progress_;
  std::optional<ModelInstallError> error_;
  std::int64_t bytesNeeded_ = 0;
};

namespace ModelCatalogMerge {

// What is on disk under a slug: absent when nothing is installed; both members absent for a model
// folder without a receipt.
struct Local {
  std::optional<ModelReceipt::Source> source;
  std::optional<std::string> version;
};

// Orders two version texts component by component (split at every ".", empty components included,
// missing ones "0"): components that both read as signed 64-bit decimals by value, others as text in
// canonical composition (NFC) by code point. less: `lhs` is older.
std::strong_ordering compareVersions(std::string_view lhs, std::string_view rhs);

// The state of an entry: downloading without progress while another holder keeps the install lock,
// available with nothing installed, installedUnverified without a receipt of this SDK with a version,
// else updateAvailable when the version is older than `minVersion` (when given) or `manifestVersion`,
// else installed.
ModelState state(const std::optional<Local>& local, bool lockHeld, std::string_view manifestVersion,
                 const std::optional<std::string>& minVersion);

}  // namespace ModelCatalogMerge

}  // namespace beaconry
