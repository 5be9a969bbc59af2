// BundleInfo: what the application's bundle declares about itself (identifier, versions, the SDK's
// configuration keys), as the session facade reads it.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace beaconry {

// The host implements it over its own metadata. Keys are the bundle's names ("CFBundleShortVersionString",
// "CFBundleVersion", "BeaconryURL" ...). Safe to call from any thread.
class BundleInfo {
 public:
  virtual ~BundleInfo() = default;

  virtual std::optional<std::string> identifier() const = 0;
  // The stored value of `key`, any JSON type; callers use only strings.
  virtual std::optional<nlohmann::json> value(std::string_view key) const = 0;

  // The value of `key` when it is a string.
  std::optional<std::string> string(std::string_view key) const;
};

// Values held in one JSON object: for tests and for hosts that carry their metadata as JSON.
class MemoryBundleInfo final : public BundleInfo {
 public:
  explicit MemoryBundleInfo(nlohmann::json values = nlohmann::json::object(),
                            std::optional<std::string> identifier = std::nullopt);

  std::optional<std::string> identifier() const override { return identifier_; }
  std::optional<nlohmann::json> value(std::string_view key) const override;

 private:
  nlohmann::json values_;
  std::optional<std::string> identifier_;
};

}  // namespace beaconry
