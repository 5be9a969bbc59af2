// InstallationIdentity: the installation's identifier, enrolment secret, credential, key and binding.
#pragma once

#include <optional>
#include <string>

#include "Identity/DeviceKey.h"
#include "Support/JsonType.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"

namespace beaconry {

// A plain value record, stored whole as one JSON object.
struct InstallationIdentity {
  Uuid id;
  // 64 lower-case hexadecimal digits; sent only when enrolling.
  std::string enrollmentSecret;
  // Bearer credential the service issued at enrolment.
  std::optional<std::string> credential;
  std::optional<DeviceKey> signingKey;
  // Only true counts: false and absent both mean the key is not bound yet.
  std::optional<bool> bound;

  friend bool operator==(const InstallationIdentity&, const InstallationIdentity&) = default;

  // A new identity: 32 bytes of `random` as the secret, then a random identifier from the same
  // source; no credential, key or binding. Throws ClientError::storageUnavailable when the source
  // has no bytes. The secret doubles as the SDK's fresh 64-digit random token.
  static InstallationIdentity make(RandomSource& random = RandomSource::system());

  bool isBound() const noexcept { return bound.value_or(false); }

  // The five fields under their own names, the absent optionals left out, the identifier in upper case.
  Json toJson() const;
  // Requires "id" (a canonical UUID in either case) and "enrollmentSecret"; the other keys may be
  // missing, unknown keys are ignored. Throws DecodingError otherwise.
  static InstallationIdentity fromJson(const Json& json);
};

}  // namespace beaconry
