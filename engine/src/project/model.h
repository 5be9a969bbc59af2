// The project model: every record, enumeration and default a project handle holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/arena.h"
#include "base/err.h"
#include "base/views.h"
#include "zoetra_engine.h"

namespace zt::project {

using Time = int64_t;  // flicks
inline constexpr Time kFlicksPerSecond = ZT_FLICKS_PER_SECOND;

inline constexpr uint32_t kSchemaVersion = 10;

// Strings and lists of a model live in the arena of the handle that holds it.
using base::List;
using base::Str;

using Vec2 = std::array<float, 2>;
using Vec4 = std::array<float, 4>;

// ---- Enumerations: stored as their value; the document writes the token. ----

enum class LoopType : uint8_t { Normal, Reverse, Bounce };
enum class Dither : uint8_t { None, Ordered, BlueNoise, FloydSteinberg, SierraLite, Atkinson };
enum class PaletteMode : uint8_t { Global, PerFrame, Auto };
enum class Quantizer : uint8_t { MedianCut, Wu };
enum class AssetKind : uint8_t { Video, Image, Gif };
enum class Fit : uint8_t { Fit, Fill, Stretch };
enum class TextAlignment : uint8_t { Left, Center, Right };
enum class TextPreset : uint8_t { None, Title, Bottom };
enum class RevealStyle : uint8_t { Typing, Drop, Rise, Pop, Fade };
enum class KeyProperty : uint8_t { X, Y, Scale, Rotation, Opacity, Reveal };
enum class Interp : uint8_t { Linear, Hold, EaseIn, EaseOut, EaseInOut, Bezier };
enum class MaskKind : uint8_t { Rect, Ellipse, Path, Painted };
enum class AnimationPhase : uint8_t { Enter, Loop, Exit };
enum class Direction : uint8_t { Left, Right, Up, Down };
enum class Ease : uint8_t { Linear, EaseIn, EaseOut, EaseInOut, Back, Bounce, Elastic };
enum class TransitionKind : uint8_t {
  Crossfade,
  Dip,
  WipeLeft,
  WipeRight,
  WipeUp,
  WipeDown,
  SlideLeft,
  SlideRight,
  PushLeft,
  PushRight,
  Zoom
};
enum class Blend : uint8_t {
  Normal,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Dissolve,
  LinearBurn,
  DarkerColor,
  LinearDodge,
  LighterColor,
  VividLight,
  LinearLight,
  PinLight,
  HardMix,
  Subtract,
  Divide
};
enum class FilterKind : uint8_t {
  Brightness,
  Contrast,
  Saturation,
  Exposure,
  Gamma,
  Hue,
  Vibrance,
  Temperature,
  Tint,
  Sepia,
  Mono,
  Noir,
  Chrome,
  Fade,
  Instant,
  Process,
  Tonal,
  Transfer,
  Blur,
  Sharpen,
  Vignette,
  Pixelate,
  Posterize,
  Halftone,
  DotScreen,
  Invert,
  FalseColor,
  Comic,
  ChromaKey
};
enum class AnimationKind : uint8_t {
  Fade,
  Slide,
  Pop,
  Zoom,
  Drop,
  Spin,
  Swing,
  Shake,
  Float,
  KenBurns,
  Shimmer,
  Glint,
  Sheen,
  Twin,
  Holo,
  Spotlight,
  Glow,
  Sparkle,
  Flicker,
  Stripes
};

// The lights are the animation kinds from shimmer on.
constexpr bool isLight(AnimationKind kind) { return kind >= AnimationKind::Shimmer; }

// Token table and value width of an enumeration. Values run 0 .. count-1 in token order, so a
// value is its token's position. kBits bounds the numbers the reader tries as values.
template <typename E>
struct EnumInfo;

#define ZT_ENUM_INFO(E, bits, count)                          \
  template <>                                                 \
  struct EnumInfo<E> {                                        \
    static constexpr unsigned kBits = bits;                   \
    static constexpr size_t kCount = count;                   \
    static std::span<const std::string_view, count> tokens(); \
  }
ZT_ENUM_INFO(LoopType, 2, 3);
ZT_ENUM_INFO(Dither, 3, 6);
ZT_ENUM_INFO(PaletteMode, 2, 3);
ZT_ENUM_INFO(Quantizer, 1, 2);
ZT_ENUM_INFO(AssetKind, 2, 3);
ZT_ENUM_INFO(Fit, 2, 3);
ZT_ENUM_INFO(TextAlignment, 2, 3);
ZT_ENUM_INFO(TextPreset, 2, 3);
ZT_ENUM_INFO(RevealStyle, 3, 5);
ZT_ENUM_INFO(KeyProperty, 3, 6);
ZT_ENUM_INFO(Interp, 3, 6);
ZT_ENUM_INFO(MaskKind, 2, 4);
ZT_ENUM_INFO(AnimationPhase, 2, 3);
ZT_ENUM_INFO(Direction, 2, 4);
ZT_ENUM_INFO(Ease, 3, 7);
ZT_ENUM_INFO(TransitionKind, 4, 11);
ZT_ENUM_INFO(Blend, 5, 27);
ZT_ENUM_INFO(FilterKind, 5, 29);
ZT_ENUM_INFO(AnimationKind, 5, 20);
#undef ZT_ENUM_INFO

template <typename E>
std::string_view token(E value) {
  return EnumInfo<E>::tokens()[static_cast<size_t>(value)];
}

// The value whose token equals text exactly (case-sensitive), or nothing.
template <typename E>
std::optional<E> fromToken(std::string_view text) {
  auto tokens = EnumInfo<E>::tokens();
  for (size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// ---- Records, fields in declaration order (the order the document writes them). ----

// Colours of the default model: constants of the engine, never arena storage.
inline constexpr std::string_view kBlackOpaque = "#000000FF";
inline constexpr std::string_view kWhiteOpaque = "#FFFFFFFF";

struct Canvas {
  uint32_t width = 480;
  uint32_t height = 270;
  Str background{kBlackOpaque};
  Str matte{kWhiteOpaque};
  friend bool operator==(const Canvas&, const Canvas&) = default;
};

struct Output {
  uint32_t fps_num = 12;
  uint32_t fps_den = 1;
  bool calculate = true;
  uint32_t frame_count = 20;
  uint16_t frame_delay_cs = 8;
  uint32_t speed_pct = 100;
  LoopType loop_type = LoopType::Normal;
  uint16_t loop_count = 0;
  uint16_t loop_delay_cs = 0;
  uint16_t colors = 48;
  Dither dither = Dither::None;
  uint8_t dither_strength = 100;
  PaletteMode palette_mode = PaletteMode::Global;
  Quantizer quantizer = Quantizer::Wu;
  bool enhanced = false;
  bool optimize = true;
  uint8_t lossy = 0;
  uint8_t temporal = 5;
  Time range_start = 0;
  Time range_end = 0;
  friend bool operator==(const Output&, const Output&) = default;
};

struct Asset {
  Str id;
  AssetKind kind = AssetKind::Video;
  Str name;
  Str path;
  Str bookmark;
  Str fingerprint;
  uint32_t width = 0;   // required in a document
  uint32_t height = 0;  // required in a document
  Time duration = 0;
  uint32_t fps_num = 0;
  uint32_t fps_den = 1;
  bool has_alpha = false;
  friend bool operator==(const Asset&, const Asset&) = default;
};

struct Crop {
  float x = 0;
  float y = 0;
  float w = 1;
  float h = 1;
  friend bool operator==(const Crop&, const Crop&) = default;
};

struct Transform {
  float x = 0.5f;
  float y = 0.5f;
  float scale = 1;
  float rotation = 0;
  friend bool operator==(const Transform&, const Transform&) = default;
};

struct TextStroke {
  Str color{"#000000FF"};
  float width = 0;
  friend bool operator==(const TextStroke&, const TextStroke&) = default;
};

struct TextShadow {
  Str color{"#00000099"};
  float radius = 0;
  float offset_x = 0;
  float offset_y = 0;
  friend bool operator==(const TextShadow&, const TextShadow&) = default;
};

struct TextBox {
  Str color{"#00000000"};
  float padding = 0;
  float radius = 0;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

struct Text {
  Str string;
  Str font{"Impact"};
  float size = 48;
  Str color{"#FFFFFFFF"};
  TextStroke stroke;
  TextShadow shadow;
  TextBox box;
  TextAlignment alignment = TextAlignment::Center;
  float line_spacing = 1;
  float letter_spacing = 0;
  bool all_caps = false;
  TextPreset preset = TextPreset::None;
  bool reveal_by_words = false;
  RevealStyle reveal_style = RevealStyle::Typing;
  uint16_t weight = 400;
  bool italic = false;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Text&, const Text&) = default;
};

struct Keyframe {
  KeyProperty property = KeyProperty::X;  // required in a document
  Time t = 0;                             // required in a document
  float value = 0;                        // required in a document
  Interp interp = Interp::Linear;
  Vec4 bezier{0.25f, 0.1f, 0.25f, 1.0f};
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

struct Filter {
  Str id;
  FilterKind kind = FilterKind::Brightness;  // required in a document
  float amount = 0;
  Vec4 params{0, 0, 0, 0};
  Str color{"#00FF00FF"};
  Str color2{"#FFFFFFFF"};
  bool enabled = true;
  friend bool operator==(const Filter&, const Filter&) = default;
};

struct Stroke {
  List<Vec2> points;
  float radius = 0.04f;
  bool erase = false;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct Mask {
  MaskKind kind = MaskKind::Ellipse;
  Vec4 rect{0.3f, 0.3f, 0.4f, 0.4f};
  List<Vec2> points;
  List<Stroke> strokes;
  float feather = 8;
  bool invert = false;
  friend bool operator==(const Mask&, const Mask&) = default;
};

struct Animation {
  Str id;
  AnimationKind kind = AnimationKind::Fade;  // required in a document
  AnimationPhase phase = AnimationPhase::Enter;
  Time duration = kFlicksPerSecond / 2;
  Time delay = 0;
  Time gap = 0;
  bool seamless = true;
  float amount = 1;
  Direction direction = Direction::Left;
  Ease ease = Ease::EaseOut;
  Str color{"#FFFFFFFF"};
  Blend blend = Blend::Screen;
  float angle = 25;
  float width = 0.3f;
  float softness = 0.7f;
  bool enabled = true;
  friend bool operator==(const Animation&, const Animation&) = default;
};

struct Clip {
  Str id;
  Str asset;
  Time source_in = 0;
  Time source_out = 0;  // required in a document
  Time start = 0;
  Crop crop;
  Fit fit = Fit::Fit;
  uint32_t speed_pct = 100;
  bool reverse = false;
  uint32_t opacity_pct = 100;
  Transform transform;
  Blend blend = Blend::Normal;
  Time fade_in = 0;
  Time fade_out = 0;
  bool animate = true;
  std::optional<Text> text;
  List<Keyframe> keyframes;
  List<Filter> filters;
  std::optional<Mask> mask;
  std::optional<Time> freeze;
  bool adjust = false;
  List<Animation> animations;
  friend bool operator==(const Clip&, const Clip&) = default;
};

struct Track {
  Str id;
  Str name;
  bool hidden = false;
  bool locked = false;
  List<Clip> clips;
  friend bool operator==(const Track&, const Track&) = default;
};

// "Track " + number in decimal, copied into arena: the name an unnamed track is given, when a
// schema 1 document is upgraded and when track.add has no name. Error: OutOfMemory.
base::Status numberedTrackName(base::Arena& arena, size_t number, Str& out);

struct FrameOverride {
  Time time = 0;  // required in a document
  bool drop = false;
  std::optional<uint16_t> delay_cs;
  uint16_t hold_cs = 0;
  friend bool operator==(const FrameOverride&, const FrameOverride&) = default;
};

struct Transition {
  Str id;
  Str track;
  Str left;
  Str right;
  TransitionKind kind = TransitionKind::Crossfade;
  Time duration = 0;  // required in a document
  Str color{"#000000FF"};
  friend bool operator==(const Transition&, const Transition&) = default;
};

// Position of a clip: its track's index and its index in that track.
struct ClipPos {
  size_t track = 0;
  size_t clip = 0;
  friend bool operator==(const ClipPos&, const ClipPos&) = default;
};

// The document's top level. Default-constructed, it is the default model of a new project (with a
// 480 by 270 canvas) and what the reader makes of "{}".
struct Model {
  uint32_t schema_version = kSchemaVersion;
  Canvas canvas;
  Output output;
  List<Asset> assets;
  List<Track> tracks;
  List<FrameOverride> frame_overrides;
  List<Transition> transitions;
  friend bool operator==(const Model&, const Model&) = default;

  // Linear searches comparing ids byte for byte; the first match wins.
  static std::optional<size_t> findAsset(const List<Asset>& assets, std::string_view id);
  static std::optional<size_t> findTrack(const List<Track>& tracks, std::string_view id);
  static std::optional<ClipPos> findClip(const List<Track>& tracks, std::string_view id);
};

}  // namespace zt::project
