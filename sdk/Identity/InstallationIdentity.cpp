// InstallationIdentity: making a new one, and its JSON form.
#include "Identity/InstallationIdentity.h"

#include "Models/RecordFields.h"
#include "Support/Encoding.h"
#include "Support/JsonRecord.h"

namespace beaconry {
namespace {

constexpr auto installationIdentityFields = [](auto& field, auto& record) {
  field("id", record.id);
  field("enrollmentSecret", record.enrollmentSecret);
  field("credential", record.credential);
  field("signingKey", record.signingKey);
  field("bound", record.bound);
};

}  // namespace

InstallationIdentity InstallationIdentity::make(RandomSource& random) {
  // The secret's bytes come first: a source that fails gives no identity at all.
  const auto secret = random.bytes(32);
  InstallationIdentity identity;
  identity.enrollmentSecret = hexEncode(secret);
  identity.id = Uuid::random(random);
  return identity;
}

Json InstallationIdentity::toJson() const { return writeFields(*this, installationIdentityFields); }

InstallationIdentity InstallationIdentity::fromJson(const Json& json) {
  return readRecord<InstallationIdentity>(json, "InstallationIdentity", installationIdentityFields);
}

}  // namespace beaconry
