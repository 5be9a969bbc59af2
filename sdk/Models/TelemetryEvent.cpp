// TelemetryEvent: building with the caller rules, merging the context, and the JSON form.
#include "Models/TelemetryEvent.h"

#include "Models/EventRules.h"
#include "Models/RecordFields.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

namespace beaconry {

namespace {

// Serves both toJson and fromJson, so a field added here is written and read at once. A new field
// that is not a std::optional makes events stored without it fail to decode.
constexpr auto telemetryEventFields = [](auto& field, auto& record) {
  field("uuid", record.uuid);
  field("event", record.event);
  field("timestamp", record.timestamp);
  field("distinctId", record.distinctId);
  field("sessionId", record.sessionId);
  field("category", record.category);
  field("properties", record.properties);
  field("$set", record.set);
  field("$set_once", record.setOnce);
  field("$unset", record.unset);
};

// Looks at the caller's own entries only: 100 pass and 101 fail, however many the later merges
// add.
bool callerPropertiesAcceptable(const PropertyMap& properties) {
  // Not the 90 of validate: the context properties are not in yet.
  if (properties.size() > EventRules::maximumProperties) return false;
  for (const auto& [key, value] : properties) {
    if (!EventRules::legalKey(key) || !EventRules::isFlat(value)) return false;
  }
  return true;
}

// Newer entries win: `over` replaces what `base` holds under the same key.
void mergeOver(PropertyMap& base, PropertyMap over) {
  // The map's keys are const and so are copied, while the values can be moved because `over` is
  // this function's own copy.
  for (auto& [key, value] : over) base.insert_or_assign(key, std::move(value));
}

}  // namespace

// Checks all caller input before setting any field, then merges in rising priority: a key present
// in `properties`, `structured` and the context ends up with the context's value.
TelemetryEvent::TelemetryEvent(std::string_view event, PropertyMap properties, EventCategory category,
                               const AppContext& context, std::optional<Uuid> sessionId,
                               std::optional<std::string> distinctId, PropertyMap structured, Date at,
                               const EventSources& sources) {
  if (!EventRules::legalEventName(event)) raise(ClientError::invalidReport, "event name");
  if (!callerPropertiesAcceptable(properties)) raise(ClientError::invalidReport, "event properties");
  if (distinctId && !EventRules::legalDistinctId(*distinctId))
    raise(ClientError::invalidReport, "distinct id");

  // Drawn only after the checks, so a refused event uses up no random bytes.
  this->uuid = Uuid::random(*sources.random);
  this->event = std::string(event);
  this->timestamp = formatIso8601(at);
  this->sessionId = sessionId;
  this->category = category;
  this->distinctId = std::move(distinctId);
  this->properties = std::move(properties);
  mergeOver(this->properties, std::move(structured));
  mergeOver(this->properties, context.eventProperties(*sources.host));
}

// Delegates to the caller's constructor, so built-in events pass the same checks. The lambda keeps
// one mapping alive for the whole call, which matters because the name is passed as a view and
// copied inside.
TelemetryEvent::TelemetryEvent(const NativeEvent& native, const AppContext& context, Uuid sessionId, Date at,
                               const EventSources& sources)
    : TelemetryEvent([&] {
        auto mapping = native.legacyMapping();
        return TelemetryEvent(mapping.name, std::move(mapping.properties), mapping.category, context,
                              sessionId, std::nullopt, {}, at, sources);
      }()) {}

Json TelemetryEvent::toJson() const { return writeFields(*this, telemetryEventFields); }

// Starts from the private default constructor, which readRecord could not reach, and runs none of
// the caller rules, so a stored event with an illegal name still loads.
TelemetryEvent TelemetryEvent::fromJson(const Json& json) {
  TelemetryEvent out;
  readFields(json, "TelemetryEvent", telemetryEventFields, out);
  return out;
}

std::string TelemetryEvent::encode() const { return dumpJson(toJson()); }

TelemetryEvent TelemetryEvent::decode(std::string_view text) { return fromJson(parseJson(text)); }

}  // namespace beaconry
