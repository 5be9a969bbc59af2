// Snapshot records of clip motion: Keyframe with KeyProperty and Interp, Animation with its kinds.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>  // std::hash
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "Engine/SnapshotBlend.h"
#include "Engine/SnapshotEnum.h"
#include "Engine/SnapshotHash.h"

namespace zoetra::snapshot {

using namespace std::string_view_literals;

// The clip property a keyframe sets. The value is the property code of zt_project_clip_value.
enum class KeyProperty : std::uint8_t { x, y, scale, rotation, opacity, reveal };
template <>
struct EnumTable<KeyProperty> {
  static constexpr std::string_view name = "KeyProperty";
  static constexpr std::array tokens{"x"sv, "y"sv, "scale"sv, "rotation"sv, "opacity"sv, "reveal"sv};
};

// How the value travels from one keyframe to the next keyframe of the same property.
enum class Interp : std::uint8_t { linear, hold, easeIn, easeOut, easeInOut, bezier };
template <>
struct EnumTable<Interp> {
  static constexpr std::string_view name = "Interp";
  static constexpr std::array tokens{"linear"sv,   "hold"sv,        "ease_in"sv,
                                     "ease_out"sv, "ease_in_out"sv, "bezier"sv};
};
// "Linear", "Hold", "Ease In", "Ease Out", "Ease In & Out", "Custom Curve".
QString title(Interp interp);

// Motions (fade ... kenBurns) and, from shimmer on, lights. `float_` is the token "float" (a C++
// keyword).
enum class AnimationKind : std::uint8_t {
  fade,
  slide,
  pop,
  zoom,
  drop,
  spin,
  swing,
  shake,
  float_,
  kenBurns,
  shimmer,
  glint,
  sheen,
  twin,
  holo,
  spotlight,
  glow,
  sparkle,
  flicker,
  stripes
};
template <>
struct EnumTable<AnimationKind> {
  static constexpr std::string_view name = "AnimationKind";
  static constexpr std::array tokens{"fade"sv,      "slide"sv, "pop"sv,     "zoom"sv,    "drop"sv,
                                     "spin"sv,      "swing"sv, "shake"sv,   "float"sv,   "ken_burns"sv,
                                     "shimmer"sv,   "glint"sv, "sheen"sv,   "twin"sv,    "holo"sv,
                                     "spotlight"sv, "glow"sv,  "sparkle"sv, "flicker"sv, "stripes"sv};
};
// The renderer's light pass tells kinds apart by this number (0 fade ... 19 stripes).
constexpr std::uint32_t code(AnimationKind kind) { return static_cast<std::uint32_t>(kind); }
constexpr bool isLight(AnimationKind kind) { return code(kind) >= code(AnimationKind::shimmer); }

enum class AnimationPhase : std::uint8_t { enter, loop, exit };
template <>
struct EnumTable<AnimationPhase> {
  static constexpr std::string_view name = "AnimationPhase";
  static constexpr std::array tokens{"enter"sv, "loop"sv, "exit"sv};
};

enum class Direction : std::uint8_t { left, right, up, down };
template <>
struct EnumTable<Direction> {
  static constexpr std::string_view name = "Direction";
  static constexpr std::array tokens{"left"sv, "right"sv, "up"sv, "down"sv};
};

enum class Ease : std::uint8_t { linear, easeIn, easeOut, easeInOut, back, bounce, elastic };
template <>
struct EnumTable<Ease> {
  static constexpr std::string_view name = "Ease";
  static constexpr std::array tokens{"linear"sv, "ease_in"sv, "ease_out"sv, "ease_in_out"sv,
                                     "back"sv,   "bounce"sv,  "elastic"sv};
};

// One keyframe. `t` counts flicks from the clip's start; `value` is in the property's unit.
// Keyframe{property, t, value} has a linear segment and the default curve.
struct Keyframe {
  KeyProperty property = KeyProperty::x;
  std::int64_t t = 0;
  double value = 0;
  Interp interp = Interp::linear;
  std::vector<double> bezier{0.25, 0.1, 0.25, 1.0};  // x1, y1, x2, y2; kept whatever interp is

  // Five entries; the curve is written whatever the interpolation.
  nlohmann::json json() const;
  bool operator==(const Keyframe&) const = default;
};

// An animation or light of a clip, identified by `id` within its clip. The member initialisers are
// the values of a new animation, so Animation{.id = ..., .kind = ..., .phase = ...} is one; they
// never stand in for keys missing from a document.
struct Animation {
  QString id;
  AnimationKind kind = AnimationKind::fade;
  AnimationPhase phase = AnimationPhase::enter;
  std::int64_t duration = 352'800'000;  // one pass, flicks (half a second)
  std::int64_t delay = 0;
  std::int64_t gap = 0;
  bool seamless = true;
  double amount = 1.0;
  Direction direction = Direction::left;
  Ease ease = Ease::easeOut;
  QString color = QStringLiteral("#FFFFFFFF");  // light fields, present on every kind
  Blend blend = Blend::screen;
  double angle = 25.0;
  double width = 0.3;
  double softness = 0.7;
  bool enabled = true;

  // Sixteen entries with the document's keys.
  nlohmann::json json() const;
  bool operator==(const Animation&) const = default;
};

std::size_t qHash(const Keyframe& keyframe, std::size_t seed = 0) noexcept;
std::size_t qHash(const Animation& animation, std::size_t seed = 0) noexcept;

}  // namespace zoetra::snapshot

template <>
struct std::hash<zoetra::snapshot::Keyframe> : zoetra::snapshot::RecordHash {};
template <>
struct std::hash<zoetra::snapshot::Animation> : zoetra::snapshot::RecordHash {};
