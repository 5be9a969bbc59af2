// Snapshot records of a clip: Clip, Crop, Fit, Transform and the caption records Text, TextStroke,
// TextShadow and TextBox with TextAlignment, TextPreset and RevealStyle.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>  // std::hash
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "Engine/SnapshotBlend.h"
#include "Engine/SnapshotEnum.h"
#include "Engine/SnapshotFilters.h"
#include "Engine/SnapshotHash.h"
#include "Engine/SnapshotKeyframes.h"

namespace zoetra::snapshot {

using namespace std::string_view_literals;

// How the cropped source is placed in the canvas.
enum class Fit : std::uint8_t { fit, fill, stretch };
template <>
struct EnumTable<Fit> {
  static constexpr std::string_view name = "Fit";
  static constexpr std::array tokens{"fit"sv, "fill"sv, "stretch"sv};
};

enum class TextAlignment : std::uint8_t { left, center, right };
template <>
struct EnumTable<TextAlignment> {
  static constexpr std::string_view name = "TextAlignment";
  static constexpr std::array tokens{"left"sv, "center"sv, "right"sv};
};

// title: pinned to the top of the canvas; bottom: pinned to the bottom; none: placed freely.
enum class TextPreset : std::uint8_t { none, title, bottom };
template <>
struct EnumTable<TextPreset> {
  static constexpr std::string_view name = "TextPreset";
  static constexpr std::array tokens{"none"sv, "title"sv, "bottom"sv};
};

// The look of the reveal that a caption's `reveal` keyframes drive.
enum class RevealStyle : std::uint8_t { typing, drop, rise, pop, fade };
template <>
struct EnumTable<RevealStyle> {
  static constexpr std::string_view name = "RevealStyle";
  static constexpr std::array tokens{"typing"sv, "drop"sv, "rise"sv, "pop"sv, "fade"sv};
};

// The used part of each source frame, as fractions of the frame.
struct Crop {
  double x = 0;
  double y = 0;
  double w = 1;
  double h = 1;

  static constexpr Crop full() { return Crop{}; }
  bool operator==(const Crop&) const = default;
};

// Placement on the canvas. Transform{} is the identity: centred, unscaled, unrotated.
struct Transform {
  double x = 0.5;         // centre, as a fraction of the canvas width from the left
  double y = 0.5;         // centre, as a fraction of the canvas height from the top
  double scale = 1.0;     // on top of the fitted size
  double rotation = 0.0;  // degrees

  static constexpr Transform identity() { return Transform{}; }
  // Four number entries: "x", "y", "scale", "rotation".
  nlohmann::json json() const;
  bool operator==(const Transform&) const = default;
};

// Caption parts; sizes in pixels. The initialisers are the values of a new caption.
struct TextStroke {
  QString color = QStringLiteral("#000000FF");
  double width = 0.0;
  bool operator==(const TextStroke&) const = default;
};

struct TextShadow {
  QString color = QStringLiteral("#00000099");
  double radius = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  bool operator==(const TextShadow&) const = default;
};

struct TextBox {
  QString color = QStringLiteral("#00000000");
  double padding = 0.0;
  double radius = 0.0;
  bool operator==(const TextBox&) const = default;
};

// A caption. Text{} is the application's new caption; its values never stand in for keys missing
// from a document.
struct Text {
  QString string;
  QString font = QStringLiteral("Impact");
  double size = 48.0;
  QString color = QStringLiteral("#FFFFFFFF");
  TextStroke stroke;
  TextShadow shadow;
  TextBox box;
  TextAlignment alignment = TextAlignment::center;
  double lineSpacing = 1.0;
  double letterSpacing = 0.0;  // em
  bool allCaps = false;
  TextPreset preset = TextPreset::none;
  bool revealByWords = false;
  RevealStyle revealStyle = RevealStyle::typing;
  std::int64_t weight = 400;
  bool italic = false;
  std::int64_t width = 0;  // laid-out size in pixels, measured by the caption layout; 0 = not yet
  std::int64_t height = 0;

  // The caption's look without its placement: preset none, width and height 0. Captions that
  // differ only there share a style key (the caption texture cache keys by it).
  Text styleKey() const;
  // Eighteen entries; stroke, shadow and box as nested dictionaries of their own keys.
  nlohmann::json json() const;
  bool operator==(const Text&) const = default;
};

// One piece of the timeline: media, a caption or an adjustment clip. It covers
// [start, start + (sourceOut - sourceIn) * 100 / max(speedPct, 1)) on its track.
struct Clip {
  QString id;
  QString asset;  // the Asset shown; captions and adjustment clips show no media
  std::int64_t sourceIn = 0;
  std::int64_t sourceOut = 0;
  std::int64_t start = 0;
  Crop crop;
  Fit fit = Fit::fit;
  std::int64_t speedPct = 100;
  bool reverse = false;
  std::int64_t opacityPct = 100;
  Transform transform;
  Blend blend = Blend::normal;
  std::int64_t fadeIn = 0;
  std::int64_t fadeOut = 0;
  bool animate = true;       // an animated source plays; off, it shows one frame
  std::optional<Text> text;  // present exactly on caption clips
  std::vector<Keyframe> keyframes;
  std::vector<Filter> filters;  // in the order they apply
  std::optional<Mask> mask;
  std::optional<std::int64_t> freeze;  // source time of a held frame; absent when the clip plays
  bool adjust = false;  // no picture of its own: its filters and lights change the tracks below
  std::vector<Animation> animations;

  bool isText() const { return text.has_value(); }
  bool operator==(const Clip&) const = default;
};

std::size_t qHash(const TextStroke& stroke, std::size_t seed = 0) noexcept;
std::size_t qHash(const TextShadow& shadow, std::size_t seed = 0) noexcept;
std::size_t qHash(const TextBox& box, std::size_t seed = 0) noexcept;
std::size_t qHash(const Text& text, std::size_t seed = 0) noexcept;

}  // namespace zoetra::snapshot

template <>
struct std::hash<zoetra::snapshot::Text> : zoetra::snapshot::RecordHash {};
