// EditFields: typed records of the fields one edit writes to a clip, a track, a transition, the
// output, the listed frames or the canvas; the engine's field names live here and nowhere in the views.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "Engine/ProjectSnapshot.h"

namespace zoetra {

// Each record writes only the fields that are set. Choices (fit, blend, kind, dither …) are the
// snapshot's enumerations; their tokens are written here, at the engine's edge, and nowhere else.

// A choice as a menu or a select carries it, and back; nothing for a value that names no case.
template <class E>
QVariant choiceValue(E value) {
  const std::string_view token = snapshot::rawValue(value);
  return QString::fromLatin1(token.data(), static_cast<qsizetype>(token.size()));
}
template <class E>
std::optional<E> chosenCase(const QVariant& value) {
  return snapshot::fromRawValue<E>(value.toString().toStdString());
}

struct ClipFields {
  std::optional<std::int64_t> sourceOut = {};  // flicks
  std::optional<bool> animate = {};
  std::optional<std::int64_t> speedPct = {};
  std::optional<bool> reverse = {};
  std::optional<snapshot::Blend> blend = {};
  std::optional<std::int64_t> fadeIn = {};  // flicks
  std::optional<std::int64_t> fadeOut = {};
  std::optional<snapshot::Fit> fit = {};
  std::optional<ProjectSnapshot::Crop> crop = {};  // fractions of the source

  nlohmann::json json() const;
};

struct TrackFields {
  std::optional<bool> hidden = {};
  std::optional<bool> locked = {};

  nlohmann::json json() const;
};

struct TransitionFields {
  std::optional<snapshot::TransitionKind> kind = {};
  std::optional<std::int64_t> duration = {};  // flicks
  std::optional<QString> color = {};          // #RRGGBBAA

  nlohmann::json json() const;
};

struct OutputFields {
  std::optional<std::int64_t> fpsNum = {};
  std::optional<std::int64_t> fpsDen = {};
  std::optional<bool> calculate = {};
  std::optional<std::int64_t> frameCount = {};
  std::optional<std::int64_t> frameDelayCs = {};
  std::optional<std::int64_t> speedPct = {};
  std::optional<snapshot::LoopType> loopType = {};
  std::optional<std::int64_t> loopCount = {};
  std::optional<std::int64_t> loopDelayCs = {};
  std::optional<std::int64_t> colors = {};
  std::optional<snapshot::Dither> dither = {};
  std::optional<std::int64_t> ditherStrength = {};
  std::optional<snapshot::PaletteMode> paletteMode = {};
  std::optional<snapshot::Quantizer> quantizer = {};
  std::optional<bool> enhanced = {};
  std::optional<bool> optimize = {};
  std::optional<std::int64_t> lossy = {};
  std::optional<std::int64_t> temporal = {};

  nlohmann::json json() const;
};

struct FrameFields {
  std::optional<bool> drop = {};
  // Set to nothing: the frame takes the output's delay again.
  std::optional<std::optional<std::int64_t>> delayCs = {};
  std::optional<std::int64_t> holdCs = {};

  nlohmann::json json() const;
};

struct CanvasFields {
  std::optional<QString> background = {};  // #RRGGBBAA
  std::optional<QString> matte = {};
  std::optional<std::int64_t> width = {};
  std::optional<std::int64_t> height = {};

  nlohmann::json json() const;
};

}  // namespace zoetra
