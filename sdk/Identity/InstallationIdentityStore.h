// InstallationIdentityStore: where the installation identity is kept between launches.
#pragma once

#include <optional>

#include "Identity/InstallationIdentity.h"

namespace beaconry {

// Every call blocks until the storage answers and may throw std::system_error (a ClientError, a
// DecodingError or the file system's own errno in the generic category, as each store documents).
// Stores hold no locks: callers that may call at once keep their effects apart themselves.
class InstallationIdentityStore {
 public:
  virtual ~InstallationIdentityStore() = default;

  // The stored identity, nothing when none is stored.
  virtual std::optional<InstallationIdentity> load() = 0;
  // Stores `identity`, replacing any stored one.
  virtual void save(const InstallationIdentity& identity) = 0;
  // Deletes the stored identity; deleting nothing succeeds.
  virtual void remove() = 0;
};

}  // namespace beaconry
