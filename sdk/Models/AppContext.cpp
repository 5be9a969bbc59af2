// AppContext: its JSON form and the host facts the session facade fills it with.
#include "Models/AppContext.h"

#include <sys/utsname.h>

#include <fstream>
#include <optional>
#include <string_view>

#include "Models/BeaconrySDK.h"
#include "Models/DeviceContext.h"

namespace beaconry {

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

// The first few KiB of a small system file; nothing when it cannot be read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// "major.minor" from the numbers at the start of `text`; a missing minor is 0.
std::optional<std::string> majorMinor(std::string_view text) {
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
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    minor = number(pos);
  }
  return std::string(*major) + "." + std::string(minor.value_or("0"));
}

// The value of VERSION_ID in os-release text, its quotes removed.
std::optional<std::string> versionId(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    constexpr std::string_view key = "VERSION_ID=";
    if (line.substr(0, key.size()) != key) continue;
    line.remove_prefix(key.size());
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::string AppContext::hostOsVersion(const std::filesystem::path& root) {
  if (const auto debian = readSmallFile(root / "etc/debian_version")) {
    if (const auto version = majorMinor(*debian)) return *version;
  }
  if (const auto osRelease = readSmallFile(root / "etc/os-release")) {
    if (const auto id = versionId(*osRelease)) {
      if (const auto version = majorMinor(*id)) return *version;
    }
  }
  return "0.0";
}

}  // namespace beaconry
