// KeychainIdentityStore and MigratingIdentityStore: the identity as one secret item, and taking it
// over from an item under an older service name.
#pragma once

#include <memory>
#include <string>

#include "Identity/InstallationIdentityStore.h"
#include "Identity/SecretItemStore.h"

namespace beaconry {

// The identity's JSON as the item of account "installation-v1" under `service`. A plain value; copies
// share the item store.
class KeychainIdentityStore final : public InstallationIdentityStore {
 public:
  static constexpr std::string_view account = "installation-v1";

  KeychainIdentityStore(std::shared_ptr<SecretItemStore> items, std::string service)
      : items_(std::move(items)), service_(std::move(service)) {}

  // Nothing when there is no item. An item that is not an identity throws the DecodingError; any
  // status but success and itemNotFound, or success without data, is ClientError::storageUnavailable.
  std::optional<InstallationIdentity> load() override;
  // Updates the item, or adds it when there is none; any other outcome is
  // ClientError::storageUnavailable. An identity that cannot be written as JSON throws EncodingError.
  void save(const InstallationIdentity& identity) override;
  // Success and itemNotFound both succeed; any other status is ClientError::storageUnavailable.
  void remove() override;

  const std::string& service() const { return service_; }

 private:
  std::shared_ptr<SecretItemStore> items_;
  std::string service_;
};

// Keeps the identity in `primary`. When `needsMigration` is set and `primary` has none, an identity
// under `legacy` is moved into `primary` on load; without it the legacy item is never read.
class MigratingIdentityStore final : public InstallationIdentityStore {
 public:
  MigratingIdentityStore(KeychainIdentityStore primary, KeychainIdentityStore legacy, bool needsMigration)
      : primary_(std::move(primary)), legacy_(std::move(legacy)), needsMigration_(needsMigration) {}

  // Failures of either store are passed on. A legacy identity that could be saved under the primary
  // name but whose legacy item cannot be deleted gives ClientError::storageUnavailable; the next load
  // finds it under the primary name.
  std::optional<InstallationIdentity> load() override;
  void save(const InstallationIdentity& identity) override;
  // The primary item, then (with needsMigration) the legacy one; a primary failure leaves the legacy
  // item alone.
  void remove() override;

 private:
  KeychainIdentityStore primary_;
  KeychainIdentityStore legacy_;
  bool needsMigration_;
};

}  // namespace beaconry
