// ProjectSnapshot, the application's read-only decoded copy of one saved project, with its
// project-level records (Canvas, Output, Asset, Track, FrameOverride, Transition) and their
// enumerations.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Base/PlatformError.h"
#include "Engine/SnapshotBlend.h"
#include "Engine/SnapshotClips.h"
#include "Engine/SnapshotEnum.h"
#include "Engine/SnapshotFilters.h"
#include "Engine/SnapshotKeyframes.h"
#include "zoetra_engine.h"

namespace zoetra {
namespace snapshot {

enum class LoopType : std::uint8_t { normal, reverse, bounce };
template <>
struct EnumTable<LoopType> {
  static constexpr std::string_view name = "LoopType";
  static constexpr std::array tokens{"normal"sv, "reverse"sv, "bounce"sv};
};

enum class Dither : std::uint8_t { none, ordered, blueNoise, floydSteinberg, sierraLite, atkinson };
template <>
struct EnumTable<Dither> {
  static constexpr std::string_view name = "Dither";
  static constexpr std::array tokens{"none"sv,        "ordered"sv, "blue_noise"sv, "floyd_steinberg"sv,
                                     "sierra_lite"sv, "atkinson"sv};
};

// `auto_` is the token "auto" (a C++ keyword): the encoder chooses.
enum class PaletteMode : std::uint8_t { global, perFrame, auto_ };
template <>
struct EnumTable<PaletteMode> {
  static constexpr std::string_view name = "PaletteMode";
  static constexpr std::array tokens{"global"sv, "per_frame"sv, "auto"sv};
};

enum class Quantizer : std::uint8_t { medianCut, wu };
template <>
struct EnumTable<Quantizer> {
  static constexpr std::string_view name = "Quantizer";
  static constexpr std::array tokens{"median_cut"sv, "wu"sv};
};

enum class AssetKind : std::uint8_t { video, image, gif };
template <>
struct EnumTable<AssetKind> {
  static constexpr std::string_view name = "AssetKind";
  static constexpr std::array tokens{"video"sv, "image"sv, "gif"sv};
};

enum class TransitionKind : std::uint8_t {
  crossfade,
  dip,
  wipeLeft,
  wipeRight,
  wipeUp,
  wipeDown,
  slideLeft,
  slideRight,
  pushLeft,
  pushRight,
  zoom
};
template <>
struct EnumTable<TransitionKind> {
  static constexpr std::string_view name = "TransitionKind";
  static constexpr std::array tokens{"crossfade"sv, "dip"sv,        "wipe_left"sv,  "wipe_right"sv,
                                     "wipe_up"sv,   "wipe_down"sv,  "slide_left"sv, "slide_right"sv,
                                     "push_left"sv, "push_right"sv, "zoom"sv};
};
// The transition's name in the media bin, on the timeline and in undo names ("Dip to Color").
QString title(TransitionKind kind);
// The symbol-set name of the transition's icon ("circle.lefthalf.filled").
QString systemImage(TransitionKind kind);

struct Canvas {
  std::int64_t width = 0;  // pixels
  std::int64_t height = 0;
  QString background;  // "#RRGGBBAA"
  QString matte;       // partly transparent pixels are flattened against it when encoding

  // The background has nine characters ending in an alpha of "00".
  bool isTransparent() const;
  bool operator==(const Canvas&) const = default;
};

struct Output {
  std::int64_t fpsNum = 0;  // frames per second = fpsNum / fpsDen
  std::int64_t fpsDen = 0;
  bool calculate = false;       // the frame list comes from the frame rate
  std::int64_t frameCount = 0;  // frames when the list is not calculated
  std::int64_t frameDelayCs = 0;
  std::int64_t speedPct = 0;
  LoopType loopType = LoopType::normal;
  std::int64_t loopCount = 0;  // 0 = forever
  std::int64_t loopDelayCs = 0;
  std::int64_t colors = 0;
  Dither dither = Dither::none;
  std::int64_t ditherStrength = 0;  // percent
  PaletteMode paletteMode = PaletteMode::global;
  Quantizer quantizer = Quantizer::wu;
  bool enhanced = false;
  bool optimize = false;
  std::int64_t lossy = 0;
  std::int64_t temporal = 0;
  std::int64_t rangeStart = 0;  // flicks
  std::int64_t rangeEnd = 0;
  bool operator==(const Output&) const = default;
};

struct Asset {
  QString id;
  AssetKind kind = AssetKind::video;
  QString name;
  QString path;
  QString bookmark;     // base64 of a file bookmark, resolved by the document model
  QString fingerprint;  // made by the media layer
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t duration = 0;  // flicks
  std::int64_t fpsNum = 0;
  std::int64_t fpsDen = 0;
  bool hasAlpha = false;
  bool operator==(const Asset&) const = default;
};

struct Track {
  QString id;
  QString name;
  bool hidden = false;  // left out of the picture
  bool locked = false;  // refuses edits
  std::vector<Clip> clips;
  bool operator==(const Track&) const = default;
};

// One edited output frame.
struct FrameOverride {
  std::int64_t time = 0;  // flicks
  bool drop = false;
  std::optional<std::int64_t> delayCs;  // absent: the frame keeps its delay
  std::int64_t holdCs = 0;
  bool operator==(const FrameOverride&) const = default;
};

// A transition at the cut where `left` ends and `right` starts on `track`.
struct Transition {
  QString id;
  QString track;
  QString left;
  QString right;
  TransitionKind kind = TransitionKind::crossfade;
  std::int64_t duration = 0;  // flicks
  QString color;              // colour of a dip
  bool operator==(const Transition&) const = default;
};

}  // namespace snapshot

// Why a document did not decode. Nothing of a failed document is kept.
class SnapshotDecodeError : public std::runtime_error, public ReportableError {
 public:
  enum class Kind { syntax, missingKey, nullValue, typeMismatch, unknownToken };

  // `path` is the key path of the faulty value ("tracks[0].clips[2].crop"), empty for the root.
  SnapshotDecodeError(Kind kind, std::string path, const std::string& detail);

  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  QString userText() const override { return QString::fromUtf8(what()); }
  PlatformError platformError() const override {
    return {QStringLiteral("snapshot"), static_cast<int>(kind_)};
  }

 private:
  Kind kind_;
  std::string path_;
};

// An immutable value: copies share nothing with the engine, and any thread may read one.
struct ProjectSnapshot {
  using Canvas = snapshot::Canvas;
  using Output = snapshot::Output;
  using Asset = snapshot::Asset;
  using Track = snapshot::Track;
  using FrameOverride = snapshot::FrameOverride;
  using Transition = snapshot::Transition;
  using Clip = snapshot::Clip;
  using Crop = snapshot::Crop;
  using Transform = snapshot::Transform;
  using Text = snapshot::Text;
  using TextStroke = snapshot::TextStroke;
  using TextShadow = snapshot::TextShadow;
  using TextBox = snapshot::TextBox;
  using Filter = snapshot::Filter;
  using Mask = snapshot::Mask;
  using Stroke = snapshot::Stroke;
  using Point = snapshot::Point;
  using Keyframe = snapshot::Keyframe;
  using Animation = snapshot::Animation;
  using LoopType = snapshot::LoopType;
  using Dither = snapshot::Dither;
  using PaletteMode = snapshot::PaletteMode;
  using Quantizer = snapshot::Quantizer;
  using AssetKind = snapshot::AssetKind;
  using TransitionKind = snapshot::TransitionKind;
  using Fit = snapshot::Fit;
  using Blend = snapshot::Blend;
  using TextAlignment = snapshot::TextAlignment;
  using TextPreset = snapshot::TextPreset;
  using RevealStyle = snapshot::RevealStyle;
  using FilterKind = snapshot::FilterKind;
  using MaskKind = snapshot::MaskKind;
  using KeyProperty = snapshot::KeyProperty;
  using Interp = snapshot::Interp;
  using AnimationKind = snapshot::AnimationKind;
  using AnimationPhase = snapshot::AnimationPhase;
  using Direction = snapshot::Direction;
  using Ease = snapshot::Ease;

  std::int64_t schemaVersion = 0;
  Canvas canvas;
  Output output;
  std::vector<Asset> assets;
  std::vector<Track> tracks;  // index 0 first
  std::vector<FrameOverride> frameOverrides;
  std::vector<Transition> transitions;

  // Decodes the bytes of a saved project document. Every key is required except a clip's text,
  // mask and freeze and a frame override's delay_cs; keys no record knows are ignored. Throws
  // SnapshotDecodeError on the first fault.
  static ProjectSnapshot decode(std::string_view json);
  static ProjectSnapshot decode(const QByteArray& json);

  // The largest end of any clip (hidden tracks included), 0 without clips. Flicks.
  std::int64_t duration() const;
  // The clip a layer was drawn from, or null when its indexes are out of range. The pointer lives
  // as long as this snapshot.
  const Clip* clip(const ZtLayer& layer) const;

  bool operator==(const ProjectSnapshot&) const = default;
};

}  // namespace zoetra
