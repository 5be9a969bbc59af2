// CrashReport: one crash of an earlier run, ready to become an event, and the exception object a
// crash or hang is described by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Models/BeaconryValue.h"
#include "Support/Clock.h"
#include "Support/JsonType.h"
#include "Support/Uuid.h"

namespace beaconry {

// A plain value; equal when every field is equal.
struct CrashReport {
  // Exception objects; reports of the crash reporter carry exactly one.
  BeaconryValue::Array exceptions;
  std::optional<Uuid> sessionId;
  std::string appVersion;
  std::string appBuild;
  Date occurredAt;
  // "signal", "nsexception" or "metrickit".
  std::string mechanism;

  friend bool operator==(const CrashReport&, const CrashReport&) = default;

  // "occurredAt" as seconds since 2001-01-01; "sessionId" left out when absent.
  Json toJson() const;
  // Every key but "sessionId" required (DecodingError otherwise).
  static CrashReport fromJson(const Json& json);
};

// One exception object: "type" cut to 255 characters, "mechanism" {type, handled}, "value" cut to 1,024
// characters when given, and a raw "stacktrace" only when there are frames.
BeaconryValue crashException(std::string_view type, std::string_view mechanism, bool handled,
                             const std::optional<std::string>& value, BeaconryValue::Array frames);

}  // namespace beaconry
