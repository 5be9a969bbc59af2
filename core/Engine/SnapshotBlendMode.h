// The snapshot's blend modes (Blend) and their engine codes, without the Qt side: the vector kernels
// include only this.
#pragma once

#include <cstdint>

#include "Engine/SnapshotEnum.h"

namespace zoetra::snapshot {

using namespace std::string_view_literals;

// How a clip or a light is composited over what lies below it.
enum class Blend : std::uint8_t {
  normal,
  multiply,
  screen,
  overlay,
  darken,
  lighten,
  colorDodge,
  colorBurn,
  softLight,
  hardLight,
  difference,
  exclusion,
  hue,
  saturation,
  color,
  luminosity,
  dissolve,
  linearBurn,
  darkerColor,
  linearDodge,
  lighterColor,
  vividLight,
  linearLight,
  pinLight,
  hardMix,
  subtract,
  divide
};
template <>
struct EnumTable<Blend> {
  static constexpr std::string_view name = "Blend";
  static constexpr std::array tokens{"normal"sv,        "multiply"sv,    "screen"sv,       "overlay"sv,
                                     "darken"sv,        "lighten"sv,     "color_dodge"sv,  "color_burn"sv,
                                     "soft_light"sv,    "hard_light"sv,  "difference"sv,   "exclusion"sv,
                                     "hue"sv,           "saturation"sv,  "color"sv,        "luminosity"sv,
                                     "dissolve"sv,      "linear_burn"sv, "darker_color"sv, "linear_dodge"sv,
                                     "lighter_color"sv, "vivid_light"sv, "linear_light"sv, "pin_light"sv,
                                     "hard_mix"sv,      "subtract"sv,    "divide"sv};
};

// The number the engine's layer records carry for the mode (0 normal ... 26 divide).
constexpr std::uint32_t code(Blend mode) { return static_cast<std::uint32_t>(mode); }

}  // namespace zoetra::snapshot
