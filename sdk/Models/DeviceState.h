// DeviceState: the computer's live facts (thermal pressure, low-power profile, battery), read anew on
// each call.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "Models/BeaconryValue.h"
#include "Models/RawValue.h"

namespace beaconry {

// A plain value, not encoded; equal when all fields are equal.
struct DeviceState {
  enum class Thermal { nominal, fair, serious, critical };

  Thermal thermal = Thermal::nominal;
  bool lowPower = false;
  // Whether the computer draws power from its battery; nothing when unknown.
  std::optional<bool> onBattery;

  friend bool operator==(const DeviceState&, const DeviceState&) = default;

  // The state now, from the files below `root` (/sys). Never fails: nominal, false and unknown when
  // nothing can be read.
  static DeviceState current(const std::filesystem::path& root = "/");

  // "$device_thermal" and "$device_low_power" always; "$device_on_battery" when known.
  PropertyMap properties() const;
};

template <>
struct RawValues<DeviceState::Thermal> {
  static constexpr std::pair<DeviceState::Thermal, std::string_view> table[] = {
      {DeviceState::Thermal::nominal, "nominal"},
      {DeviceState::Thermal::fair, "fair"},
      {DeviceState::Thermal::serious, "serious"},
      {DeviceState::Thermal::critical, "critical"},
  };
};

}  // namespace beaconry
