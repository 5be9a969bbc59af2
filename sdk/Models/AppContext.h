// AppContext: the running application as events, reports and enrolment describe it.
#pragma once

#include <filesystem>
#include <string>

#include "Models/BeaconryValue.h"
#include "Support/HostEnvironment.h"
#include "Support/JsonType.h"

namespace beaconry {

// A plain value; equal when all five fields are equal.
struct AppContext {
  std::string appVersion;
  std::string appBuild;
  std::string platform;
  std::string architecture;
  std::string osVersion;

  // `platform` is always "linux".
  AppContext(std::string appVersion, std::string appBuild, std::string architecture, std::string osVersion);

  friend bool operator==(const AppContext&, const AppContext&) = default;

  // An object with exactly the five keys, all strings.
  Json toJson() const;
  // Requires all five keys as strings (DecodingError otherwise); other keys are ignored.
  static AppContext fromJson(const Json& json);

  // The context properties every event carries: "$lib", "$lib_version", "$platform", "$app_version",
  // "$app_build", "$os_version", "$arch", and "$locale" and "$timezone" when the host gives usable ones
  // (read afresh on every call).
  PropertyMap eventProperties(const HostEnvironment& host = HostEnvironment::process()) const;

  // The machine's processor architecture as uname(2) names it ("x86_64", "aarch64").
  static std::string hostArchitecture();
  // The system's version as major.minor: the first two numbers of <root>/etc/debian_version, else of
  // VERSION_ID in <root>/etc/os-release, else "0.0". "12.5" gives "12.5", "15.3.1" gives "15.3", "12"
  // gives "12.0"; a text that does not begin with a number ("trixie/sid") is passed over.
  static std::string hostOsVersion(const std::filesystem::path& root = "/");
};

}  // namespace beaconry
