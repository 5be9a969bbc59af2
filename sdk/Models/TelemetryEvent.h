// TelemetryEvent: one usage or diagnostics event, its validating constructors and its JSON form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Models/AppContext.h"
#include "Models/BeaconryValue.h"
#include "Models/EventEnumerations.h"
#include "Models/NativeEvent.h"
#include "Support/Clock.h"
#include "Support/HostEnvironment.h"
#include "Support/RandomSource.h"
#include "Support/Uuid.h"

namespace beaconry {

// What building an event reads besides its arguments: random bytes for its identifier and the host
// facts behind the context properties.
struct EventSources {
  RandomSource* random = &RandomSource::system();
  const HostEnvironment* host = &HostEnvironment::process();
};

// A plain value record. `uuid`, `event`, `timestamp`, `sessionId` and `category` are fixed once built
// (only the spool reader replaces uuid and timestamp); the telemetry client fills `distinctId` and
// merges person and device properties afterwards. No equality: the journal tells events apart by uuid.
struct TelemetryEvent {
  Uuid uuid;
  std::string event;
  // ISO 8601 in UTC with three fraction digits and "Z".
  std::string timestamp;
  std::optional<std::string> distinctId;
  std::optional<Uuid> sessionId;
  EventCategory category = EventCategory::usage;
  PropertyMap properties;
  std::optional<PropertyMap> set;
  std::optional<PropertyMap> setOnce;
  std::optional<std::vector<std::string>> unset;

  // A caller's event. Throws ClientError::invalidReport, without saying why, unless the name is legal,
  // `properties` holds at most 100 entries with legal keys and flat values, and `distinctId` (when
  // given) is legal. `structured` (the SDK's own properties, never checked) is merged over
  // `properties`, and the context properties over both. The merged map is checked only when the
  // client records the event.
  TelemetryEvent(std::string_view event, PropertyMap properties, EventCategory category,
                 const AppContext& context, std::optional<Uuid> sessionId = std::nullopt,
                 std::optional<std::string> distinctId = std::nullopt, PropertyMap structured = {},
                 Date at = Clock::system().now(), const EventSources& sources = {});

  // A built-in event through its legacy mapping: anonymous, nothing structured. Never fails on account
  // of the event's own values.
  TelemetryEvent(const NativeEvent& native, const AppContext& context, Uuid sessionId,
                 Date at = Clock::system().now(), const EventSources& sources = {});

  // Fields in declaration order; absent optionals left out; UUIDs upper case. Throws
  // EncodingError::invalidValue for a non-finite number among the property values.
  Json toJson() const;
  // Needs "uuid", "event", "timestamp", "category" and "properties"; validates nothing else.
  // Throws DecodingError for a missing key, a wrong type, a malformed UUID or an unknown category.
  static TelemetryEvent fromJson(const Json& json);

  // The compact JSON text, one line without a line feed: what the journal stores and measures.
  std::string encode() const;
  static TelemetryEvent decode(std::string_view text);

 private:
  TelemetryEvent() = default;
};

}  // namespace beaconry
