// Values the model tests feed to records and rules: numbers no record may carry, and event
// properties by the dozen.
#pragma once

#include <limits>
#include <string>

#include "Models/BeaconryValue.h"

namespace beaconry::test {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

// `count` properties named k0, k1, ... with their index as the value.
inline PropertyMap numbered(int count) {
  PropertyMap properties;
  for (int i = 0; i < count; ++i) properties.emplace("k" + std::to_string(i), i);
  return properties;
}

}  // namespace beaconry::test
