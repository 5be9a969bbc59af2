// The user's recording options and their stored JSON form in the settings store.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace zoetra {

class DefaultsStore;

// A plain value record. Stored integers are used as they are: the frame rate is clamped where it
// is used (StreamShape), never when it is loaded or saved.
struct CaptureSettings {
  int fps = 30;
  bool showsCursor = true;
  bool highlightsClicks = true;
  bool countdown = true;
  int maxDuration = 60;  // seconds
  bool mirrorCamera = true;
  std::optional<QString> cameraID;

  // The settings key of the stored record.
  static constexpr char key[] = "captureSettings";

  // The record stored in `store` (ZoetraDefaults::store() without one); the defaults when nothing
  // is stored or the stored value is not a complete record.
  static CaptureSettings load();
  static CaptureSettings load(const DefaultsStore& store);
  // Replaces the stored record.
  void save() const;
  void save(DefaultsStore& store) const;

  // The stored form: six keys, and "cameraID" only when there is one.
  nlohmann::json toJson() const;
  // Nothing when a required key is missing or any known key holds a value of the wrong type;
  // unknown keys are ignored and a null "cameraID" reads as none.
  static std::optional<CaptureSettings> fromJson(const nlohmann::json& json);

  friend bool operator==(const CaptureSettings&, const CaptureSettings&) = default;
};

}  // namespace zoetra
