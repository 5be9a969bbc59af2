// The application preferences behind the settings window: new-project defaults, the export folder
// and preset, the splash switch, the welcome tour flag and the caches folder's size.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "Base/DefaultsStore.h"
#include "Engine/ProjectSnapshot.h"

namespace zoetra {

class ZoetraEventSink;

// Main thread only. Each property is read from the store once, when the object is made; every
// assignment, also of an unchanged value, writes the key at once and emits the property's signal
// and settingChanged.
class ZoetraPreferences : public QObject {
  Q_OBJECT

 public:
  using Dither = ProjectSnapshot::Dither;

  // The ids of the built-in export presets: a default preset outside them is a user's own and is
  // reported only as "custom".
  static constexpr std::array<std::string_view, 6> builtInPresetIDs = {"slack",  "discord", "imessage",
                                                                       "github", "x",       "video"};

  explicit ZoetraPreferences(std::shared_ptr<DefaultsStore> store, QObject* parent = nullptr);

  // Made on first use from ZoetraDefaults::store(), noting its changes on ZoetraEventSink::shared().
  static ZoetraPreferences& shared();

  // From now on each assignment, also of an unchanged value, notes "setting.changed" {setting,
  // value, from "preferences"} on `sink` after the key is written. The sink must outlive this object.
  void noteChanges(ZoetraEventSink& sink);

  const std::shared_ptr<DefaultsStore>& store() const { return store_; }

  int newProjectFPS() const { return newProjectFPS_; }
  void setNewProjectFPS(int fps);
  int newProjectColors() const { return newProjectColors_; }
  void setNewProjectColors(int colors);
  Dither newProjectDither() const { return newProjectDither_; }
  void setNewProjectDither(Dither dither);
  // The folder the export save panel opens in; nothing when the user chose none.
  const std::optional<QString>& exportsFolder() const { return exportsFolder_; }
  void setExportsFolder(const std::optional<QString>& folder);
  const std::optional<QString>& defaultPresetID() const { return defaultPresetID_; }
  void setDefaultPresetID(const std::optional<QString>& id);
  bool showSplash() const { return showSplash_; }
  void setShowSplash(bool show);

  // ZOETRA_ONBOARDING "off" reads true and "reset" false, without touching the stored flag; read
  // from the environment on every call.
  bool onboardingCompleted() const;
  void setOnboardingCompleted(bool completed);

  // How a default preset id is reported: "none", a built-in id itself, or "custom".
  static QString presetLabel(const std::optional<QString>& id);

  // The bytes allocated on disk below the caches folder (made if missing); 0 when it cannot be read.
  static std::int64_t cacheBytes();
  // Removes every item of the caches folder, skipping what cannot be removed; the folder stays.
  static void clearCaches();
  // The same for a given folder.
  static std::int64_t cacheBytes(const QString& folder);
  static void clearCaches(const QString& folder);

 signals:
  void newProjectFPSChanged();
  void newProjectColorsChanged();
  void newProjectDitherChanged();
  void exportsFolderChanged();
  void defaultPresetIDChanged();
  void showSplashChanged();
  // After the key is written, with the setting's event name and value ("new_project_fps", "15").
  void settingChanged(const QString& setting, const QString& value);

 private:
  std::shared_ptr<DefaultsStore> store_;
  int newProjectFPS_;
  int newProjectColors_;
  Dither newProjectDither_;
  std::optional<QString> exportsFolder_;
  std::optional<QString> defaultPresetID_;
  bool showSplash_;
};

}  // namespace zoetra
