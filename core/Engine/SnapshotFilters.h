// Snapshot records of a clip's filters and mask: Filter with FilterKind, Mask with MaskKind, Stroke.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>  // std::hash
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "Engine/SnapshotEnum.h"
#include "Engine/SnapshotHash.h"

namespace zoetra::snapshot {

using namespace std::string_view_literals;

// [x, y] as fractions of the layer from its top-left corner. Kept as a list because the snapshot
// takes whatever length the document holds; the engine always writes two numbers.
using Point = std::vector<double>;

enum class FilterKind : std::uint8_t {
  brightness,
  contrast,
  saturation,
  exposure,
  gamma,
  hue,
  vibrance,
  temperature,
  tint,
  sepia,
  mono,
  noir,
  chrome,
  fade,
  instant,
  process,
  tonal,
  transfer,
  blur,
  sharpen,
  vignette,
  pixelate,
  posterize,
  halftone,
  dotScreen,
  invert,
  falseColor,
  comic,
  chromaKey
};
template <>
struct EnumTable<FilterKind> {
  static constexpr std::string_view name = "FilterKind";
  static constexpr std::array tokens{
      "brightness"sv, "contrast"sv,    "saturation"sv,  "exposure"sv, "gamma"sv,     "hue"sv,
      "vibrance"sv,   "temperature"sv, "tint"sv,        "sepia"sv,    "mono"sv,      "noir"sv,
      "chrome"sv,     "fade"sv,        "instant"sv,     "process"sv,  "tonal"sv,     "transfer"sv,
      "blur"sv,       "sharpen"sv,     "vignette"sv,    "pixelate"sv, "posterize"sv, "halftone"sv,
      "dot_screen"sv, "invert"sv,      "false_color"sv, "comic"sv,    "chroma_key"sv};
};
// The renderer's filter number, equal to the engine's value of the kind (0 brightness ... 28 chromaKey).
constexpr std::uint32_t code(FilterKind kind) { return static_cast<std::uint32_t>(kind); }

enum class MaskKind : std::uint8_t { rect, ellipse, path, painted };
template <>
struct EnumTable<MaskKind> {
  static constexpr std::string_view name = "MaskKind";
  static constexpr std::array tokens{"rect"sv, "ellipse"sv, "path"sv, "painted"sv};
};

// One colour or image filter of a clip. Numbers hold the engine's float32 values widened to double.
struct Filter {
  QString id;
  FilterKind kind = FilterKind::brightness;
  double amount = 0;
  std::vector<double> params;  // meaning depends on the kind; the engine writes four
  QString color;               // "#RRGGBBAA"
  QString color2;
  bool enabled = false;  // a disabled filter keeps its place in the list

  // The filter as the payload of an edit: the seven JSON keys of the document.
  nlohmann::json json() const;
  bool operator==(const Filter&) const = default;
};

// One brush stroke of a painted mask.
struct Stroke {
  std::vector<Point> points;  // the centre line; one point paints a dot
  double radius = 0;          // half the brush width, as a fraction of the layer's width
  bool erase = false;         // removes coverage instead of adding it

  nlohmann::json json() const;
  bool operator==(const Stroke&) const = default;
};

// A clip's mask. A default-made Mask is the application's new mask (a centred ellipse); those
// values never stand in for keys missing from a document.
struct Mask {
  MaskKind kind = MaskKind::ellipse;
  std::vector<double> rect{0.3, 0.3, 0.4, 0.4};  // x, y, width, height for rect and ellipse
  std::vector<Point> points;                     // vertices of a path
  std::vector<Stroke> strokes;                   // brush strokes of a painted mask, in order
  double feather = 8.0;                          // edge softness in pixels
  bool invert = false;

  // Every shape field is written whatever the kind, so a rectangle still carries its points.
  nlohmann::json json() const;
  bool operator==(const Mask&) const = default;
};

// Hashes consistent with ==; the renderer keys its mask coverage cache by the mask.
std::size_t qHash(const Filter& filter, std::size_t seed = 0) noexcept;
std::size_t qHash(const Stroke& stroke, std::size_t seed = 0) noexcept;
std::size_t qHash(const Mask& mask, std::size_t seed = 0) noexcept;

}  // namespace zoetra::snapshot

template <>
struct std::hash<zoetra::snapshot::Filter> : zoetra::snapshot::RecordHash {};
template <>
struct std::hash<zoetra::snapshot::Stroke> : zoetra::snapshot::RecordHash {};
template <>
struct std::hash<zoetra::snapshot::Mask> : zoetra::snapshot::RecordHash {};
