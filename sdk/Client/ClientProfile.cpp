// TelemetryClient: the person profile, its super properties and the ids handed out to link data.
#include <algorithm>
#include <system_error>

#include "Client/ClientFiles.h"
#include "Client/TelemetryClient.h"
#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/JsonRecord.h"
#include "Support/PrivateFile.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

// Keeps the identified id and the super properties together in one small JSON file, with no copy
// held in memory. Operations take mutex_ first, and those that change part of the profile load it,
// edit it and write it back whole, so two changes cannot overwrite each other. The ids handed out
// for linking pass the sharing check first, and come from the profile or from the installation
// marker.
constexpr std::int64_t profileFileBytes = 65'536;
constexpr std::size_t maximumPersonProperties = 100;

bool legalEntries(const PropertyMap& properties) {
  return std::ranges::all_of(properties, [](const auto& entry) {
    return EventRules::legalKey(entry.first) && EventRules::isFlat(entry.second);
  });
}

}  // namespace

TelemetryClient::Profile TelemetryClient::loadProfile() {
  const auto size = fileSize(profileFile_);
  if (!size) return {};
  // Raising here, instead of answering with an empty profile, keeps a later saveProfile from
  // replacing a file that was never read. A file of exactly 65,536 bytes still passes.
  if (*size > profileFileBytes) raise(ClientError::damagedQueue, "profile file");
  bool missing = false;
  const auto content = readExistingUpTo(profileFile_, profileFileBytes, missing);
  // The file went away after its size was taken, which counts the same as never having had a
  // profile.
  if (missing) return {};
  // It grew past the limit between the two looks.
  if (!content) raise(ClientError::damagedQueue, "profile file");

  const Json json = parseJson(*content);
  const RecordReader reader(json, "Profile");
  Profile profile;
  profile.identifiedId = reader.optionalString("identifiedId");
  const Json& supers = reader.object("superProperties");
  for (const auto& [key, value] : supers.items())
    profile.superProperties.emplace(key, BeaconryValue::fromJson(value));
  return profile;
}

void TelemetryClient::saveProfile(const Profile& profile) {
  Json json = Json::object();
  setOptional(json, "identifiedId", profile.identifiedId);
  Json supers = Json::object();
  for (const auto& [key, value] : profile.superProperties) supers[key] = value.toJson();
  json["superProperties"] = std::move(supers);
  privateWrite(dumpJson(json), profileFile_);
}

// Either kind of sharing is enough. The deletion check comes last, so it runs only when the
// conditions in memory already hold, and what it throws reaches the caller.
bool TelemetryClient::sharesIds() const {
  return preferences_.hasChosen && (preferences_.usage || preferences_.diagnostics) && !privacyBusy_ &&
         !deletionOwed();
}

std::optional<std::string> TelemetryClient::markedInstallation() const {
  const auto text = readMarker();
  if (!text) return std::nullopt;
  // Parsing drops surrounding white space and rejects text that is not a UUID. The lowercase form
  // matches the installation id that delivery puts into events, so both link to the same
  // installation.
  const auto uuid = Uuid::parse(trimWhiteSpace(*text));
  if (!uuid) return std::nullopt;
  return uuid->lowercaseText();
}

std::optional<std::string> TelemetryClient::identifiedId() {
  const std::lock_guard lock(mutex_);
  return loadProfile().identifiedId;
}

std::optional<std::string> TelemetryClient::feedbackDistinctId() {
  const std::lock_guard lock(mutex_);
  if (!sharesIds()) return std::nullopt;
  // A person's own id wins over the installation's, in line with delivery, which fills in the
  // installation id only for events without a distinct id.
  if (auto identified = loadProfile().identifiedId) return identified;
  return markedInstallation();
}

std::optional<std::string> TelemetryClient::installationIdentifier() {
  const std::lock_guard lock(mutex_);
  try {
    if (!sharesIds()) return std::nullopt;
  } catch (const std::system_error&) {
    // Preferences that cannot be read share nothing.
    return std::nullopt;
  }
  return markedInstallation();
}

bool TelemetryClient::identify(const std::string& distinctId, const PropertyMap& set,
                               const PropertyMap& setOnce, const AppContext& context,
                               std::optional<Uuid> sessionId) {
  const std::lock_guard lock(mutex_);
  if (!preferences_.hasChosen || !preferences_.usage) return false;
  if (!EventRules::legalDistinctId(distinctId) || set.size() > maximumPersonProperties ||
      !legalEntries(set) || setOnce.size() > maximumPersonProperties || !legalEntries(setOnce))
    raise(ClientError::invalidReport, "identify");

  Profile profile = loadProfile();
  PropertyMap own;
  if (profile.identifiedId) {
    // Naming the same person again is allowed and records another event without the anonymous
    // link. A different id is refused until resetUser has emptied the profile.
    if (*profile.identifiedId != distinctId)
      raise(ClientError::conflictingRequest, "identify another person");
  } else {
    // The null is a placeholder that nextBatch replaces with the installation id, since that
    // identity may not have been made yet. Only the first identification carries it.
    own.emplace("$anon_distinct_id", BeaconryValue());
  }

  TelemetryEvent event("$identify", {}, EventCategory::usage, context, sessionId, distinctId, std::move(own),
                       environment_.clock->now(), {environment_.random, environment_.host});
  if (!set.empty()) event.set = set;
  if (!setOnce.empty()) event.setOnce = setOnce;
  // The event comes before the profile: if it is not kept, the profile stays as it was and a later
  // try still carries the anonymous link.
  if (!recordLocked(std::move(event))) return false;

  profile.identifiedId = distinctId;
  saveProfile(profile);
  return true;
}

void TelemetryClient::resetUser() {
  const std::lock_guard lock(mutex_);
  // Nothing is loaded first, so this also replaces a profile that loadProfile would refuse. The
  // super properties go along with the id.
  saveProfile({});
}

void TelemetryClient::registerProperties(const PropertyMap& properties, bool once) {
  const std::lock_guard lock(mutex_);
  Profile profile = loadProfile();
  for (const auto& [key, value] : properties) {
    if (once)
      profile.superProperties.emplace(key, value);
    else
      profile.superProperties.insert_or_assign(key, value);
  }
  // The merged result is checked, not just the new entries. With 95 stored, ten given of which
  // five are already stored make 100 and pass; one more new key makes 101 and raises, leaving the
  // file unchanged.
  if (profile.superProperties.size() > maximumPersonProperties || !legalEntries(profile.superProperties))
    raise(ClientError::invalidReport, "super properties");
  saveProfile(profile);
}

void TelemetryClient::unregister(const std::string& key) {
  const std::lock_guard lock(mutex_);
  Profile profile = loadProfile();
  profile.superProperties.erase(key);
  saveProfile(profile);
}

}  // namespace beaconry
