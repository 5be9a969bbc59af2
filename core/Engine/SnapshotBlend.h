// The snapshot's blend modes (Blend) with their engine codes, display titles and grouped menu.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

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

// Display name: the token's words capitalised ("Color Dodge"); linearDodge is "Linear Dodge (Add)".
QString title(Blend mode);

// One section of the blend menus of the clip inspector and the light settings.
struct BlendGroup {
  QString group;
  std::vector<Blend> modes;
};

// Six groups, Normal, Darken, Lighten, Contrast, Compare, Color; every mode in exactly one.
const std::vector<BlendGroup>& blendMenu();

}  // namespace zoetra::snapshot
