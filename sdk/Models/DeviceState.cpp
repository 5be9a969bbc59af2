// DeviceState: the live reading and its event properties.
#include "Models/DeviceState.h"

#include "Support/HostFacts.h"

namespace beaconry {

DeviceState DeviceState::current(const std::filesystem::path& root) {
  DeviceState state;
  // Levels 1 to 3 each have their own case; 0 and every other number fall to the default, so an
  // unexpected level reads as nominal.
  switch (HostFacts::thermalLevel(root)) {
    case 1:
      state.thermal = Thermal::fair;
      break;
    case 2:
      state.thermal = Thermal::serious;
      break;
    case 3:
      state.thermal = Thermal::critical;
      break;
    default:
      state.thermal = Thermal::nominal;
      break;
  }
  state.lowPower = HostFacts::lowPowerProfile(root);
  state.onBattery = HostFacts::onBattery(root);
  return state;
}

PropertyMap DeviceState::properties() const {
  PropertyMap out{
      {"$device_thermal", rawValue(thermal)},
      {"$device_low_power", lowPower},
  };
  // The key is left out when the power source is unknown, so a reader can tell unknown from a
  // plain false.
  if (onBattery) out.emplace("$device_on_battery", *onBattery);
  return out;
}

}  // namespace beaconry
