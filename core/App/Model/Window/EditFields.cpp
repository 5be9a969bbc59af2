// The engine's field names of the typed edit records.
#include "App/Model/Window/EditFields.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

namespace zoetra {

namespace {

// Writes `key` only when the record sets it, so an edit never touches a field it does not name.
template <class T>
void put(nlohmann::json& fields, const char* key, const std::optional<T>& value) {
  if (value) fields[key] = *value;
}

void put(nlohmann::json& fields, const char* key, const std::optional<QString>& value) {
  if (value) fields[key] = value->toStdString();
}

// A choice goes as its token.
template <class E>
requires std::is_enum_v<E>
void put(nlohmann::json& fields, const char* key, const std::optional<E>& value) {
  if (value) fields[key] = std::string(snapshot::rawValue(*value));
}

// A whole edge (0 or 1, the full picture) goes as an integer, the way the inspector has always
// written "Remove Crop"; any other fraction as a double.
nlohmann::json fraction(double value) {
  const double whole = std::round(value);
  if (whole == value && std::fabs(whole) <= 1) return static_cast<std::int64_t>(whole);
  return value;
}

}  // namespace

nlohmann::json ClipFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "source_out", sourceOut);
  put(fields, "animate", animate);
  put(fields, "speed_pct", speedPct);
  put(fields, "reverse", reverse);
  put(fields, "blend", blend);
  put(fields, "fade_in", fadeIn);
  put(fields, "fade_out", fadeOut);
  put(fields, "fit", fit);
  if (crop)
    fields["crop"] = {{"x", fraction(crop->x)},
                      {"y", fraction(crop->y)},
                      {"w", fraction(crop->w)},
                      {"h", fraction(crop->h)}};
  return fields;
}

nlohmann::json TrackFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "hidden", hidden);
  put(fields, "locked", locked);
  return fields;
}

nlohmann::json TransitionFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "kind", kind);
  put(fields, "duration", duration);
  put(fields, "color", color);
  return fields;
}

nlohmann::json OutputFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "fps_num", fpsNum);
  put(fields, "fps_den", fpsDen);
  put(fields, "calculate", calculate);
  put(fields, "frame_count", frameCount);
  put(fields, "frame_delay_cs", frameDelayCs);
  put(fields, "speed_pct", speedPct);
  put(fields, "loop_type", loopType);
  put(fields, "loop_count", loopCount);
  put(fields, "loop_delay_cs", loopDelayCs);
  put(fields, "colors", colors);
  put(fields, "dither", dither);
  put(fields, "dither_strength", ditherStrength);
  put(fields, "palette_mode", paletteMode);
  put(fields, "quantizer", quantizer);
  put(fields, "enhanced", enhanced);
  put(fields, "optimize", optimize);
  put(fields, "lossy", lossy);
  put(fields, "temporal", temporal);
  return fields;
}

nlohmann::json FrameFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "drop", drop);
  if (delayCs) fields["delay_cs"] = *delayCs ? nlohmann::json(**delayCs) : nlohmann::json(nullptr);
  put(fields, "hold_cs", holdCs);
  return fields;
}

nlohmann::json CanvasFields::json() const {
  nlohmann::json fields = nlohmann::json::object();
  put(fields, "background", background);
  put(fields, "matte", matte);
  put(fields, "width", width);
  put(fields, "height", height);
  return fields;
}

}  // namespace zoetra
