// UpdateConfiguration: validation, the feed address and the configuration read from the bundle.
#include "Updates/UpdateConfiguration.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <vector>

#include "Support/Encoding.h"
#include "Support/SystemFiles.h"
#include "Transport/CurlSupport.h"
#include "Updates/UpdateFetch.h"

namespace beaconry {
namespace {

// Gathers the parts of the update feed address, checks them and joins them into a URL. The bundled
// lookup takes the origin and the ids from the environment or the bundle and the version and
// architecture from the host, and gives nothing as soon as one is missing or malformed. The
// constructor is the gate: it throws unless origin, architecture and version pass, so the feed
// address is later joined without further checks. The public key is only tested here, not stored.
class ConfigurationCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "UpdateConfiguration.ConfigurationError"; }
  std::string message(int value) const override {
    return value == static_cast<int>(ConfigurationError::invalid)
               ? "invalid update configuration"
               : "configuration error " + std::to_string(value);
  }
};

bool isAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Three dot-separated groups of 1 to 3 ASCII digits and nothing else: no sign, no blank, no final
// line break.
bool isSystemVersion(std::string_view text) {
  int groups = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    if (isAsciiDigit(c)) {
      if (++digits > 3) return false;
    } else if (c == '.') {
      // A dot needs digits before it, and a third dot is refused. "12.5.0" ends with two dots
      // counted and one digit pending, so it passes; "12.5" has one dot and "12..0" an empty
      // group, so both fail.
      if (digits == 0 || ++groups > 2) return false;
      digits = 0;
    } else {
      return false;
    }
  }
  return groups == 2 && digits > 0;
}

bool isValidOrigin(const std::string& origin, bool allowLocalhost) {
  // The scheme as written: libcurl lower-cases the one it reports.
  const auto colon = origin.find(':');
  if (colon == std::string::npos) return false;
  const std::string_view scheme = std::string_view(origin).substr(0, colon);
  if (!urlPart(origin, CURLUPART_SCHEME)) return false;  // does not parse
  if (scheme != "https") {
    // Plain http passes only when localhost is allowed and the host is a loopback one.
    if (scheme != "http" || !allowLocalhost) return false;
    if (!isLoopbackHost(urlPart(origin, CURLUPART_HOST).value_or(""))) return false;
  }
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    if (urlPart(origin, part)) return false;
  }
  // A "?" or "#" with nothing after it is still a query or a fragment of the text given.
  if (origin.find_first_of("?#") != std::string::npos) return false;
  const auto path = urlPart(origin, CURLUPART_PATH).value_or("");
  return path.empty() || path == "/";
}

// The leading dot-separated numbers of `text` (at most three), padded with zeros to three.
std::optional<std::string> leadingVersion(std::string_view text) {
  std::vector<std::string> numbers;
  std::size_t at = 0;
  while (numbers.size() < 3) {
    std::size_t end = at;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
    // Also ends the loop after a trailing dot: "12." keeps "12" and is padded to "12.0.0".
    if (end == at) break;
    numbers.emplace_back(text.substr(at, end - at));
    if (end >= text.size() || text[end] != '.') break;
    at = end + 1;
  }
  if (numbers.empty()) return std::nullopt;
  while (numbers.size() < 3) numbers.emplace_back("0");
  return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

}  // namespace

const std::error_category& configurationErrorCategory() noexcept {
  // Error categories compare by address, so every code must refer to this one instance.
  static const ConfigurationCategory category;
  return category;
}

std::error_code make_error_code(ConfigurationError e) noexcept {
  return {static_cast<int>(e), configurationErrorCategory()};
}

std::string_view UpdateConfiguration::rawValue(Channel channel) noexcept {
  switch (channel) {
    case Channel::beta:
      return "beta";
    case Channel::pilot:
      return "pilot";
    case Channel::stable:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumeration.
      break;
  }
  return "stable";
}

std::optional<UpdateConfiguration::Channel> UpdateConfiguration::channel(std::string_view raw) noexcept {
  for (const Channel candidate : allChannels) {
    // Going through rawValue keeps both directions in step. The match is exact, so "Beta" finds
    // nothing.
    if (rawValue(candidate) == raw) return candidate;
  }
  return std::nullopt;
}

UpdateConfiguration::UpdateConfiguration(std::string origin, Uuid projectId, Uuid environmentId,
                                         std::string architecture, std::string osVersion, bool allowLocalhost)
    : origin_(std::move(origin)),
      projectId_(projectId),
      environmentId_(environmentId),
      architecture_(std::move(architecture)),
      osVersion_(std::move(osVersion)) {
  // The checks read the members, because the string parameters have already been moved from.
  const bool knownArchitecture =
      architecture_ == "arm64" || architecture_ == "x64" || architecture_ == "universal";
  if (!isValidOrigin(origin_, allowLocalhost) || !knownArchitecture || !isSystemVersion(osVersion_)) {
    throw std::system_error(make_error_code(ConfigurationError::invalid));
  }
}

std::string UpdateConfiguration::feed(Channel channel) const {
  std::string address = origin_;
  if (address.ends_with('/')) address.pop_back();
  address += "/api/v1/updates/";
  address += projectId_.lowercaseText() + "/" + environmentId_.lowercaseText() + "/";
  address += rawValue(channel);
  address += "/linux/" + architecture_ + "/" + osVersion_ + "/appcast.xml";
  return address;
}

std::optional<std::array<std::uint8_t, 32>> decodeUpdatePublicKey(std::string_view text) {
  const auto bytes = base64Decode(text);
  // Any length other than 32 bytes is refused, so the copy below fills the array exactly.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  std::array<std::uint8_t, 32> key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

std::optional<std::string> UpdatePlatform::systemVersion(const std::filesystem::path& root) {
  if (const auto debian = readSystemFile(root / "etc/debian_version")) {
    // A Debian version file without a leading number, such as "trixie/sid", falls through to
    // os-release, where a VERSION_ID of "22.04" gives "22.04.0".
    if (auto version = leadingVersion(*debian)) return version;
  }
  if (const auto release = readSystemFile(root / "etc/os-release")) {
    if (const auto id = osReleaseValue(*release, "VERSION_ID")) return leadingVersion(*id);
  }
  return std::nullopt;
}

std::optional<std::string> UpdatePlatform::architectureToken(std::string_view machine) {
  // Both tokens are among those the constructor accepts; any other machine name leaves updates
  // unconfigured.
  if (machine == "x86_64") return "x64";
  if (machine == "aarch64") return "arm64";
  return std::nullopt;
}

std::optional<UpdateConfiguration> UpdateConfiguration::bundled(const BundleInfo& bundle,
                                                                bool allowDevelopmentOverrides,
                                                                const HostEnvironment& environment) {
  // An override that is present wins even when empty; the empty text then fails its parse.
  const auto read = [&](const char* variable, std::string_view key) -> std::optional<std::string> {
    if (allowDevelopmentOverrides) {
      if (auto value = environment.variable(variable)) return value;
    }
    return bundle.string(key);
  };
  const auto origin = read("BEACONRY_UPDATE_ORIGIN", "BeaconryUpdateOrigin");
  // Only tests that the origin parses as a URL; the stricter rules apply in the constructor.
  if (!origin || !urlPart(*origin, CURLUPART_URL)) return std::nullopt;
  const auto projectText = read("BEACONRY_PROJECT_ID", "BeaconryProjectID");
  const auto projectId = projectText ? Uuid::parse(*projectText) : std::nullopt;
  if (!projectId) return std::nullopt;
  const auto environmentText = read("BEACONRY_ENVIRONMENT_ID", "BeaconryEnvironmentID");
  const auto environmentId = environmentText ? Uuid::parse(*environmentText) : std::nullopt;
  if (!environmentId) return std::nullopt;
  // Read from the bundle alone: no environment variable can replace the key, even with development
  // overrides on.
  const auto key = bundle.string(updatePublicKeyEntry);
  if (!key || !decodeUpdatePublicKey(*key)) return std::nullopt;
  const auto version = UpdatePlatform::systemVersion(environment.root);
  if (!version) return std::nullopt;
  utsname names{};
  if (uname(&names) != 0) return std::nullopt;
  const auto architecture = UpdatePlatform::architectureToken(names.machine);
  if (!architecture) return std::nullopt;
  try {
    // The override switch doubles as the localhost permission, so a plain http loopback origin is
    // accepted only with overrides allowed.
    return UpdateConfiguration(*origin, *projectId, *environmentId, *architecture, *version,
                               allowDevelopmentOverrides);
  } catch (const std::system_error&) {
    // A value the configuration refuses leaves updates unconfigured, as a missing one does.
    return std::nullopt;
  }
}

}  // namespace beaconry
