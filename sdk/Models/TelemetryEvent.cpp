// TelemetryEvent: building with the caller rules, merging the context, and the JSON form.
#include "Models/TelemetryEvent.h"

#include "Models/EventRules.h"
#include "Support/Errors.h"
#include "Support/Iso8601.h"
#include "Support/JsonRecord.h"

namespace beaconry {

namespace {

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
  for (auto& [key, value] : over) base.insert_or_assign(key, std::move(value));
}

}  // namespace

TelemetryEvent::TelemetryEvent(std::string_view event, PropertyMap properties, EventCategory category,
                               const AppContext& context, std::optional<Uuid> sessionId,
                               std::optional<std::string> distinctId, PropertyMap structured, Date at,
                               const EventSources& sources) {
  if (!EventRules::legalEventName(event)) raise(ClientError::invalidReport, "event name");
  if (!callerPropertiesAcceptable(properties)) raise(ClientError::invalidReport, "event properties");
  if (distinctId && !EventRules::legalDistinctId(*distinctId))
    raise(ClientError::invalidReport, "distinct id");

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

TelemetryEvent::TelemetryEvent(const NativeEvent& native, const AppContext& context, Uuid sessionId, Date at,
                               const EventSources& sources)
    : TelemetryEvent([&] {
        auto mapping = native.legacyMapping();
        return TelemetryEvent(mapping.name, std::move(mapping.properties), mapping.category, context,
                              sessionId, std::nullopt, {}, at, sources);
      }()) {}

Json TelemetryEvent::toJson() const {
  Json json = Json::object();
  json["uuid"] = uuid.text();
  json["event"] = event;
  json["timestamp"] = timestamp;
  setOptional(json, "distinctId", distinctId);
  if (sessionId) json["sessionId"] = sessionId->text();
  json["category"] = rawValue(category);
  json["properties"] = propertiesToJson(properties);
  if (set) json["$set"] = propertiesToJson(*set);
  if (setOnce) json["$set_once"] = propertiesToJson(*setOnce);
  setOptional(json, "$unset", unset);
  return json;
}

TelemetryEvent TelemetryEvent::fromJson(const Json& json) {
  const RecordReader reader(json, "TelemetryEvent");
  TelemetryEvent out;
  out.uuid = reader.uuid("uuid");
  out.event = reader.string("event");
  out.timestamp = reader.string("timestamp");
  out.distinctId = reader.optionalString("distinctId");
  out.sessionId = reader.optionalUuid("sessionId");
  out.category = rawValueFromJson<EventCategory>(reader.value("category"));
  out.properties = propertiesFromJson(reader.object("properties"));
  if (const Json* set = reader.optionalObject("$set")) out.set = propertiesFromJson(*set);
  if (const Json* setOnce = reader.optionalObject("$set_once")) out.setOnce = propertiesFromJson(*setOnce);
  if (const Json* unset = reader.optionalArray("$unset")) {
    std::vector<std::string> keys;
    for (const auto& key : *unset) {
      if (!key.is_string()) reader.fail(DecodingError::typeMismatch, "$unset", "expected strings");
      keys.push_back(key.get<std::string>());
    }
    out.unset = std::move(keys);
  }
  return out;
}

std::string TelemetryEvent::encode() const { return dumpJson(toJson()); }

TelemetryEvent TelemetryEvent::decode(std::string_view text) { return fromJson(parseJson(text)); }

}  // namespace beaconry
