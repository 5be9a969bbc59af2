// UpdateConfiguration: the validated settings the appcast feed address is made from, and the channel a
// user follows.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "Host/BundleInfo.h"
#include "Support/HostEnvironment.h"
#include "Support/Uuid.h"

namespace beaconry {

// Every refusal of the configuration is this one case; it does not say which rule failed.
enum class ConfigurationError : int { invalid = 1 };
const std::error_category& configurationErrorCategory() noexcept;
std::error_code make_error_code(ConfigurationError e) noexcept;

// An immutable value, safe to share between threads.
class UpdateConfiguration {
 public:
  enum class Channel { stable, beta, pilot };
  static constexpr std::array<Channel, 3> allChannels{Channel::stable, Channel::beta, Channel::pilot};
  static std::string_view rawValue(Channel channel) noexcept;
  // Exact match of the raw value; anything else is not a channel.
  static std::optional<Channel> channel(std::string_view raw) noexcept;

  // Throws std::system_error with ConfigurationError::invalid. `allowLocalhost` admits unencrypted
  // origins on a loopback host (for development).
  UpdateConfiguration(std::string origin, Uuid projectId, Uuid environmentId, std::string architecture,
                      std::string osVersion, bool allowLocalhost);

  // The absolute address of the channel's appcast feed.
  std::string feed(Channel channel) const;

  // From the bundle's metadata, the running system's version and the processor; nothing when any of
  // them is missing or refused. With `allowDevelopmentOverrides` the environment's BEACONRY_* variables
  // win over the bundle and unencrypted loopback origins pass. System files are read below
  // `environment.root`.
  static std::optional<UpdateConfiguration> bundled(
      const BundleInfo& bundle, bool allowDevelopmentOverrides,
      const HostEnvironment& environment = HostEnvironment::process());

  const std::string& origin() const noexcept { return origin_; }
  const Uuid& projectId() const noexcept { return projectId_; }
  const Uuid& environmentId() const noexcept { return environmentId_; }
  const std::string& architecture() const noexcept { return architecture_; }
  const std::string& osVersion() const noexcept { return osVersion_; }

  friend bool operator==(const UpdateConfiguration&, const UpdateConfiguration&) = default;

 private:
  std::string origin_;
  Uuid projectId_;
  Uuid environmentId_;
  std::string architecture_;
  std::string osVersion_;
};

// The bundle entry holding the updater's public signing key: Base64 of 32 raw Ed25519 bytes.
inline constexpr std::string_view updatePublicKeyEntry = "BeaconryUpdatePublicKey";
// The key when `text` is standard Base64 of exactly 32 bytes.
std::optional<std::array<std::uint8_t, 32>> decodeUpdatePublicKey(std::string_view text);

namespace UpdatePlatform {
// The system version as three numbers: the leading numbers of etc/debian_version below `root`, else
// of VERSION_ID in etc/os-release, padded with ".0"; nothing when neither has a number.
std::optional<std::string> systemVersion(const std::filesystem::path& root);
// The feed's architecture token for a kernel machine name ("x86_64" → "x64", "aarch64" → "arm64").
std::optional<std::string> architectureToken(std::string_view machine);
}  // namespace UpdatePlatform

}  // namespace beaconry

namespace std {
template <>
struct is_error_code_enum<beaconry::ConfigurationError> : true_type {};
}  // namespace std
