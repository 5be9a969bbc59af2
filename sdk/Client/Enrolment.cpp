// TelemetryClient: the installation identity it acts as, made, enrolled with the service and bound to
// the device key, and the marker naming the current one.
#include <algorithm>
#include <array>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Client/ServiceReplies.h"
#include "Client/TelemetryClient.h"
#include "Client/Unlocked.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// A marker holds one UUID and maybe a line end; anything much longer is not one.
constexpr std::size_t markerFileBytes = 256;

// Binding refusals after which this identity can never be bound: only a new one helps.
constexpr std::array<std::string_view, 3> finalBindCodes = {"invalid_credential", "already_bound",
                                                            "identity_unavailable"};

bool keyUsable(const DeviceKey& key) {
  try {
    key.publicSigningKey();
    return true;
  } catch (const std::system_error&) {
    // A key that cannot give its public half is unusable: a new one is made.
    return false;
  }
}

}  // namespace

std::optional<std::string> TelemetryClient::readMarker() const {
  std::optional<std::string> text;
  try {
    text = readFileUpTo(identityMarker_, markerFileBytes);
  } catch (const std::system_error&) {
    // An unreadable marker counts as none: the identity it would name is not sent, and a new one is made.
    return std::nullopt;
  }
  if (!text || !isValidUtf8(*text)) return std::nullopt;
  return text;
}

void TelemetryClient::checkGeneration(std::int64_t generation, const std::stop_token& stop) const {
  if (stop.stop_requested()) raise(CancellationError::cancelled, "stopped");
  if (epoch_ != generation) raise(CancellationError::cancelled, "sharing or identity changed");
}

std::optional<InstallationIdentity> TelemetryClient::loadIdentity(Lock& lock) {
  return unlocked(lock, [&] { return identities_->load(); });
}

void TelemetryClient::saveIdentity(Lock& lock, const InstallationIdentity& identity) {
  unlocked(lock, [&] { identities_->save(identity); });
}

void TelemetryClient::removeIdentity(Lock& lock) {
  unlocked(lock, [&] { identities_->remove(); });
}

InstallationIdentity TelemetryClient::identity(Lock& lock, const AppContext& context, std::int64_t generation,
                                               std::stop_token stop) {
  const std::optional<std::string> marker = readMarker();
  std::optional<InstallationIdentity> stored = loadIdentity(lock);
  checkGeneration(generation, stop);

  // The marker is written only after the identity it names was saved: an identity without its
  // marker may belong to an installation copied from elsewhere, and is never sent.
  const bool usable = stored && marker && *marker == stored->id.text() &&
                      (!stored->signingKey || keyUsable(*stored->signingKey));
  InstallationIdentity current;
  if (!usable) {
    current = InstallationIdentity::make(*environment_.random);
    current.signingKey = DeviceKey::generate(true);
    saveIdentity(lock, current);
    checkGeneration(generation, stop);
    privateWrite(current.id.text(), identityMarker_);
  } else {
    current = std::move(*stored);
    if (!current.signingKey) {
      current.signingKey = DeviceKey::generate(true);
      saveIdentity(lock, current);
    }
  }

  if (current.credential) {
    if (current.isBound()) return current;
    return bind(lock, std::move(current), generation, std::move(stop));
  }

  Json body = Json::object();
  body["schemaVersion"] = 1;
  body["installationId"] = current.id.text();
  body["enrollmentSecret"] = current.enrollmentSecret;
  body["signingKey"] = SigningKeyBody::of(*current.signingKey).toJson();
  body["context"] = context.toJson();
  const TransportResponse response = send(lock, "api/v1/installations", body, &current, stop);
  if (response.status != 200)
    raise(ClientError::storageUnavailable, "enrolment answered " + std::to_string(response.status));
  checkGeneration(generation, stop);

  Enrolled reply = decodeEnrolled(response.body);
  if (reply.installationId != current.id || !reply.credential.starts_with(credentialPrefix) ||
      reply.deviceBound != true)
    raise(ClientError::invalidReport, "enrolment reply");

  current.credential = std::move(reply.credential);
  current.bound = true;
  saveIdentity(lock, current);
  checkGeneration(generation, stop);
  return current;
}

InstallationIdentity TelemetryClient::bind(Lock& lock, InstallationIdentity identity, std::int64_t generation,
                                           std::stop_token stop) {
  Json body = Json::object();
  body["schemaVersion"] = 1;
  body["installationId"] = identity.id.text();
  body["signingKey"] = SigningKeyBody::of(*identity.signingKey).toJson();
  const TransportResponse response = send(lock, "api/v1/installations/bind", body, &identity, stop);
  checkGeneration(generation, stop);

  if (response.status == 200) {
    identity.bound = true;
    saveIdentity(lock, identity);
    return identity;
  }
  const auto code = errorCode(response);
  if (code && std::ranges::find(finalBindCodes, *code) != finalBindCodes.end()) {
    removeIdentity(lock);
    removeFile(identityMarker_);
    raise(ClientError::storageUnavailable, "binding refused for good: " + *code);
  }
  raise(ClientError::storageUnavailable, "binding answered " + std::to_string(response.status));
}

}  // namespace beaconry
