// KeychainIdentityStore and MigratingIdentityStore over a SecretItemStore.
#include "Identity/KeychainIdentityStore.h"

#include "Support/Errors.h"
#include "Support/JsonRecord.h"

namespace beaconry {

// Both stores turn item statuses into an identity, an empty result or an exception. The keychain
// store keeps only a service name and the shared item store, and goes to the item afresh on each
// call. The migrating store asks its primary first and the legacy store second, so its load can
// write and delete as well as read.
std::optional<InstallationIdentity> KeychainIdentityStore::load() {
  const SecretItemCopy found = items_->copy(service_, account);
  switch (found.status) {
    case SecretItemStatus::success:
      if (!found.data) raise(ClientError::storageUnavailable, "secret item without data");
      return InstallationIdentity::fromJson(parseJson(*found.data));
    case SecretItemStatus::itemNotFound:
      return std::nullopt;
    default:
      raise(ClientError::storageUnavailable, "secret item unreadable");
  }
}

void KeychainIdentityStore::save(const InstallationIdentity& identity) {
  const std::string data = dumpJson(identity.toJson());
  // The first save costs two calls, a rewrite one. An item that appears between update and add
  // makes add answer duplicateItem, which is raised, not retried.
  const SecretItemStatus updated = items_->update(service_, account, data);
  if (updated == SecretItemStatus::success) return;
  if (updated != SecretItemStatus::itemNotFound) raise(ClientError::storageUnavailable, "secret item update");
  if (items_->add(service_, account, data) != SecretItemStatus::success) {
    raise(ClientError::storageUnavailable, "secret item add");
  }
}

void KeychainIdentityStore::remove() {
  const SecretItemStatus removed = items_->remove(service_, account);
  if (removed != SecretItemStatus::success && removed != SecretItemStatus::itemNotFound) {
    raise(ClientError::storageUnavailable, "secret item delete");
  }
}

std::optional<InstallationIdentity> MigratingIdentityStore::load() {
  if (auto identity = primary_.load()) return identity;
  if (!needsMigration_) return std::nullopt;
  auto legacy = legacy_.load();
  if (!legacy) return std::nullopt;
  // Saved before the legacy item is deleted: a save that throws leaves that item in place for the
  // next load.
  primary_.save(*legacy);
  legacy_.remove();
  return legacy;
}

void MigratingIdentityStore::save(const InstallationIdentity& identity) { primary_.save(identity); }

void MigratingIdentityStore::remove() {
  primary_.remove();
  if (needsMigration_) legacy_.remove();
}

}  // namespace beaconry
