// The recording options: defaults, decoding with all-or-nothing fallback, and storing.
#include "Capture/CaptureSettings.h"

#include <limits>

#include "Base/DefaultsStore.h"
#include "Base/JsonInteger.h"
#include "Base/ZoetraDefaults.h"

namespace zoetra {

namespace {

// Converts the recording options to and from one JSON object kept under a single settings key.
// Loading looks up the stored value and decodes it field by field through two typed readers that
// answer nothing for a missing or mistyped entry. One such answer rejects the whole record, and
// load then returns the defaults, so stored and default values are never mixed. The overloads
// without a store pass on the shared one.
std::optional<int> integerAt(const nlohmann::json& json, const char* name) {
  const auto it = json.find(name);
  // A value that does not fit the field reads as a wrong type.
  int value = 0;
  if (it == json.end() || readJsonInteger(*it, value) != JsonIntegerProblem::none) return std::nullopt;
  return value;
}

std::optional<bool> booleanAt(const nlohmann::json& json, const char* name) {
  const auto it = json.find(name);
  // Only JSON true and false pass; 0, 1 or "true" count as a wrong type.
  if (it == json.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace

CaptureSettings CaptureSettings::load() { return load(*ZoetraDefaults::store()); }

CaptureSettings CaptureSettings::load(const DefaultsStore& store) {
  const auto stored = store.value(QString::fromLatin1(key));
  if (!stored) return {};
  return fromJson(*stored).value_or(CaptureSettings{});
}

void CaptureSettings::save() const { save(*ZoetraDefaults::store()); }

void CaptureSettings::save(DefaultsStore& store) const { store.setValue(QString::fromLatin1(key), toJson()); }

nlohmann::json CaptureSettings::toJson() const {
  nlohmann::json json = {{"fps", fps},
                         {"showsCursor", showsCursor},
                         {"highlightsClicks", highlightsClicks},
                         {"countdown", countdown},
                         {"maxDuration", maxDuration},
                         {"mirrorCamera", mirrorCamera}};
  if (cameraID) json["cameraID"] = cameraID->toStdString();
  return json;
}

std::optional<CaptureSettings> CaptureSettings::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto fps = integerAt(json, "fps");
  const auto showsCursor = booleanAt(json, "showsCursor");
  const auto highlightsClicks = booleanAt(json, "highlightsClicks");
  const auto countdown = booleanAt(json, "countdown");
  const auto maxDuration = integerAt(json, "maxDuration");
  const auto mirrorCamera = booleanAt(json, "mirrorCamera");
  // These test whether a value was read, not the value itself, so a stored false or 0 is accepted.
  if (!fps || !showsCursor || !highlightsClicks || !countdown || !maxDuration || !mirrorCamera)
    return std::nullopt;
  // The values are matched to fields by position, so this list must follow the declaration order;
  // swapping two of the bool fields there would still compile and exchange their settings.
  CaptureSettings settings{*fps, *showsCursor, *highlightsClicks, *countdown, *maxDuration, *mirrorCamera,
                           {}};
  if (const auto it = json.find("cameraID"); it != json.end() && !it->is_null()) {
    // A camera of the wrong type rejects the whole record too, although a missing one is allowed.
    if (!it->is_string()) return std::nullopt;
    settings.cameraID = QString::fromStdString(it->get<std::string>());
  }
  return settings;
}

}  // namespace zoetra
