// KeychainToFileStore: the one-time take-over of a legacy identity into the identity file.
#include "Identity/KeychainToFileStore.h"

#include <system_error>

namespace beaconry {

std::optional<InstallationIdentity> KeychainToFileStore::load() {
  if (auto identity = primary_.load()) return identity;
  std::error_code ignored;
  if (!std::filesystem::exists(marker_, ignored)) return std::nullopt;

  std::optional<InstallationIdentity> legacy;
  try {
    legacy = legacy_->load();
  } catch (const std::exception&) {
    // An unreadable old copy must not keep the installation from starting afresh.
    return std::nullopt;
  }
  if (!legacy) return std::nullopt;
  primary_.save(*legacy);
  try {
    legacy_->remove();
  } catch (const std::exception&) {
    // Left as it is: the file answers every load from now on, for as long as it exists.
  }
  return legacy;
}

void KeychainToFileStore::save(const InstallationIdentity& identity) { primary_.save(identity); }

void KeychainToFileStore::remove() { primary_.remove(); }

}  // namespace beaconry
