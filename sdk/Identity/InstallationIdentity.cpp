// InstallationIdentity: making a new one, and its JSON form.
#include "Identity/InstallationIdentity.h"

#include "Support/Encoding.h"
#include "Support/JsonRecord.h"

namespace beaconry {

InstallationIdentity InstallationIdentity::make(RandomSource& random) {
  // The secret's bytes come first: a source that fails gives no identity at all.
  const auto secret = random.bytes(32);
  InstallationIdentity identity;
  identity.enrollmentSecret = hexEncode(secret);
  identity.id = Uuid::random(random);
  return identity;
}

Json InstallationIdentity::toJson() const {
  Json json = Json::object();
  json["id"] = id.text();
  json["enrollmentSecret"] = enrollmentSecret;
  setOptional(json, "credential", credential);
  if (signingKey) json["signingKey"] = signingKey->toJson();
  setOptional(json, "bound", bound);
  return json;
}

InstallationIdentity InstallationIdentity::fromJson(const Json& json) {
  const RecordReader reader(json, "InstallationIdentity");
  InstallationIdentity identity;
  identity.id = reader.uuid("id");
  identity.enrollmentSecret = reader.string("enrollmentSecret");
  identity.credential = reader.optionalString("credential");
  if (const Json* key = reader.optionalObject("signingKey")) identity.signingKey = DeviceKey::fromJson(*key);
  identity.bound = reader.optionalBoolean("bound");
  return identity;
}

}  // namespace beaconry
