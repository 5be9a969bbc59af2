// KeychainToFileStore: the identity file, taking over an identity from an older store once.
#pragma once

#include <filesystem>
#include <memory>

#include "Identity/FileIdentityStore.h"

namespace beaconry {

// Keeps the identity in `primary`. A load that finds no file while the installation marker exists
// looks in `legacy`, moves what it finds into the file and deletes it there; without the marker (a
// fresh installation) the legacy store is never consulted. A plain value; copies share `legacy`.
class KeychainToFileStore final : public InstallationIdentityStore {
 public:
  KeychainToFileStore(FileIdentityStore primary, std::shared_ptr<InstallationIdentityStore> legacy,
                      std::filesystem::path marker)
      : primary_(std::move(primary)), legacy_(std::move(legacy)), marker_(std::move(marker)) {}

  // Failures of the file are passed on; a failing legacy store counts as holding nothing, and a
  // legacy copy that cannot be deleted after the move is left where it is.
  std::optional<InstallationIdentity> load() override;
  // The file only.
  void save(const InstallationIdentity& identity) override;
  // The file only: the legacy store and the marker stay as they are.
  void remove() override;

 private:
  FileIdentityStore primary_;
  std::shared_ptr<InstallationIdentityStore> legacy_;
  std::filesystem::path marker_;
};

}  // namespace beaconry
