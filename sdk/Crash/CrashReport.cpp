// The crash report's stored form and the crash exception object.
#include "Crash/CrashReport.h"

#include "Support/JsonRecord.h"
#include "Support/Text.h"

namespace beaconry {

// Turns a crash report into its stored JSON and back, and builds the exception object a report
// carries. toJson and fromJson must agree key for key, or reports already on disk stop decoding.
// fromJson reads each exception as a generic value, so the shape crashException gives it is not
// checked again on the way in.
Json CrashReport::toJson() const {
  Json json = Json::object();
  Json list = Json::array();
  for (const auto& exception : exceptions) list.push_back(exception.toJson());
  json["exceptions"] = std::move(list);
  if (sessionId) json["sessionId"] = sessionId->text();
  json["appVersion"] = appVersion;
  json["appBuild"] = appBuild;
  json["occurredAt"] = referenceSeconds(occurredAt);
  json["mechanism"] = mechanism;
  return json;
}

CrashReport CrashReport::fromJson(const Json& json) {
  const RecordReader reader(json, "CrashReport");
  CrashReport report;
  for (const auto& exception : reader.array("exceptions"))
    report.exceptions.push_back(BeaconryValue::fromJson(exception));
  report.sessionId = reader.optionalUuid("sessionId");
  report.appVersion = reader.string("appVersion");
  report.appBuild = reader.string("appBuild");
  const auto at = dateFromReferenceSeconds(reader.number("occurredAt"));
  // A number outside the representable range gives no date; failing here keeps the dereference
  // below from reading an empty optional.
  if (!at) reader.fail(DecodingError::dataCorrupted, "occurredAt", "a date in range");
  report.occurredAt = *at;
  report.mechanism = reader.string("mechanism");
  return report;
}

BeaconryValue crashException(std::string_view type, std::string_view mechanism, bool handled,
                             const std::optional<std::string>& value, BeaconryValue::Array frames) {
  BeaconryValue::Object exception;
  exception["type"] = std::string(graphemePrefix(type, 255));
  exception["mechanism"] = BeaconryValue::Object{{"type", std::string(mechanism)}, {"handled", handled}};
  if (value) exception["value"] = std::string(graphemePrefix(*value, 1'024));
  // An empty list leaves the key out altogether, so a reader meets either a stack with frames or
  // no stack.
  if (!frames.empty()) {
    exception["stacktrace"] = BeaconryValue::Object{{"type", "raw"}, {"frames", std::move(frames)}};
  }
  return exception;
}

}  // namespace beaconry
