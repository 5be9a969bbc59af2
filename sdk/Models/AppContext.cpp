// AppContext: its JSON form and the host facts the session facade fills it with.
#include "Models/AppContext.h"

#include <sys/utsname.h>

#include <optional>
#include <string_view>

#include "Models/BeaconrySDK.h"
#include "Models/DeviceContext.h"
#include "Support/JsonRecord.h"
#include "Support/SystemFiles.h"

namespace beaconry {

// Holds five texts about the running application and turns them into a JSON record or into event
// properties. The constructor fixes the platform itself, and fromJson overwrites it afterwards
// with the decoded one. eventProperties joins the stored texts with the SDK's constants and with
// the locale and time zone of the given host. The two static host functions use no instance: they
// yield texts that suit the architecture and osVersion arguments, and each falls back to a fixed
// text when the system gives no answer.
AppContext::AppContext(std::string appVersion, std::string appBuild, std::string architecture,
                       std::string osVersion)
    : appVersion(std::move(appVersion)),
      appBuild(std::move(appBuild)),
      platform("linux"),
      architecture(std::move(architecture)),
      osVersion(std::move(osVersion)) {}

Json AppContext::toJson() const {
  Json json = Json::object();
  json["appVersion"] = appVersion;
  json["appBuild"] = appBuild;
  json["platform"] = platform;
  json["architecture"] = architecture;
  json["osVersion"] = osVersion;
  return json;
}

AppContext AppContext::fromJson(const Json& json) {
  const RecordReader reader(json, "AppContext");
  AppContext context(reader.string("appVersion"), reader.string("appBuild"), reader.string("architecture"),
                     reader.string("osVersion"));
  // The constructor has already put "linux" here; replacing it lets a record come back from toJson
  // with the platform it was written with.
  context.platform = reader.string("platform");
  return context;
}

PropertyMap AppContext::eventProperties(const HostEnvironment& host) const {
  PropertyMap properties{
      {"$lib", BeaconrySDK::familyToken},
      {"$lib_version", BeaconrySDK::version},
      {"$platform", platform},
      {"$app_version", appVersion},
      {"$app_build", appBuild},
      {"$os_version", osVersion},
      {"$arch", architecture},
  };
  // Without a usable locale or zone the key is left out, not sent as null or as an empty text.
  if (auto locale = DeviceContext::currentLocale(host)) properties.emplace("$locale", std::move(*locale));
  if (auto zone = DeviceContext::currentTimeZone(host)) properties.emplace("$timezone", std::move(*zone));
  return properties;
}

std::string AppContext::hostArchitecture() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return names.machine;
}

namespace {

// "major.minor" from the numbers at the start of `text`; a missing minor is 0.
std::optional<std::string> majorMinor(std::string_view text) {
  // Takes at most nine digits from `pos` and moves `pos` past them; nothing comes back when no
  // digit stands there.
  const auto number = [&](std::size_t& pos) -> std::optional<std::string_view> {
    const std::size_t start = pos;
    while (pos < text.size() && pos - start < 9 && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
    return text.substr(start, pos - start);
  };
  std::size_t pos = 0;
  const auto major = number(pos);
  if (!major) return std::nullopt;
  std::optional<std::string_view> minor;
  // For "15.3.1" this skips the dot, reads "3" and leaves ".1" unread. Both "12" and "12." end
  // without a minor and give "12.0".
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    minor = number(pos);
  }
  return std::string(*major) + "." + std::string(minor.value_or("0"));
}

}  // namespace

std::string AppContext::hostOsVersion(const std::filesystem::path& root) {
  if (const auto debian = readSystemFile(root / "etc/debian_version")) {
    // An unreadable file and a text without a leading number end alike: the next source is tried.
    if (const auto version = majorMinor(*debian)) return *version;
  }
  if (const auto osRelease = readSystemFile(root / "etc/os-release")) {
    if (const auto id = osReleaseValue(*osRelease, "VERSION_ID")) {
      if (const auto version = majorMinor(*id)) return *version;
    }
  }
  return "0.0";
}

}  // namespace beaconry
