// The crash report's stored form and the crash exception object.
#include "Crash/CrashReport.h"

#include "Models/RecordFields.h"
#include "Support/Text.h"

namespace beaconry {
namespace {

constexpr auto crashReportFields = [](auto& field, auto& record) {
  field("exceptions", record.exceptions);
  field("sessionId", record.sessionId);
  field("appVersion", record.appVersion);
  field("appBuild", record.appBuild);
  field("occurredAt", record.occurredAt);
  field("mechanism", record.mechanism);
};

}  // namespace

Json CrashReport::toJson() const { return writeFields(*this, crashReportFields); }

CrashReport CrashReport::fromJson(const Json& json) {
  return readRecord<CrashReport>(json, "CrashReport", crashReportFields);
}

BeaconryValue crashException(std::string_view type, std::string_view mechanism, bool handled,
                             const std::optional<std::string>& value, BeaconryValue::Array frames) {
  BeaconryValue::Object exception;
  exception["type"] = std::string(graphemePrefix(type, 255));
  exception["mechanism"] = BeaconryValue::Object{{"type", std::string(mechanism)}, {"handled", handled}};
  if (value) exception["value"] = std::string(graphemePrefix(*value, 1'024));
  if (!frames.empty()) {
    exception["stacktrace"] = BeaconryValue::Object{{"type", "raw"}, {"frames", std::move(frames)}};
  }
  return exception;
}

}  // namespace beaconry
