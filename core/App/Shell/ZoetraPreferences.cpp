// Reading the preferences once, writing each change at once, and the caches folder's size.
#include "App/Shell/ZoetraPreferences.h"

#include <limits>

#include "Base/Environment.h"
#include "Base/FolderOps.h"
#include "Base/ZoetraDefaults.h"
#include "Base/ZoetraPaths.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {
namespace {

const QString kFPSKey = QStringLiteral("newProjectFPS");
const QString kColorsKey = QStringLiteral("newProjectColors");
const QString kDitherKey = QStringLiteral("newProjectDither");
const QString kExportsFolderKey = QStringLiteral("exportsFolder");
const QString kPresetKey = QStringLiteral("defaultPresetID");
const QString kSplashKey = QStringLiteral("showSplash");
const QString kOnboardingKey = QStringLiteral("zoetra.onboarding.completed");

// A stored integer outside the range of int is as unusable as a text: it reads as the default.
int storedInt(const DefaultsStore& store, const QString& key, int fallback) {
  const auto value = store.integer(key);
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    return fallback;
  }
  return static_cast<int>(*value);
}

QString ditherText(ZoetraPreferences::Dither dither) {
  const std::string_view raw = snapshot::rawValue(dither);
  return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
}

void storeOptional(DefaultsStore& store, const QString& key, const std::optional<QString>& value) {
  if (value) {
    store.setString(key, *value);
  } else {
    store.remove(key);
  }
}

}  // namespace

ZoetraPreferences::ZoetraPreferences(std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
  newProjectFPS_ = storedInt(*store_, kFPSKey, 12);
  newProjectColors_ = storedInt(*store_, kColorsKey, 48);
  const QByteArray dither = store_->string(kDitherKey).value_or(QString()).toUtf8();
  newProjectDither_ =
      snapshot::fromRawValue<Dither>(std::string_view(dither.constData(), size_t(dither.size())))
          .value_or(Dither::none);
  exportsFolder_ = store_->string(kExportsFolderKey);
  defaultPresetID_ = store_->string(kPresetKey);
  showSplash_ = store_->boolean(kSplashKey).value_or(true);
}

ZoetraPreferences& ZoetraPreferences::shared() {
  static ZoetraPreferences* const instance = [] {
    auto* preferences = new ZoetraPreferences(ZoetraDefaults::store());
    preferences->noteChanges(ZoetraEventSink::shared());
    return preferences;
  }();
  return *instance;
}

void ZoetraPreferences::noteChanges(ZoetraEventSink& sink) {
  connect(this, &ZoetraPreferences::settingChanged, this,
          [&sink](const QString& setting, const QString& value) {
            sink.note(ZoetraEvent::settingChanged(setting, value, QStringLiteral("preferences")));
          });
}

void ZoetraPreferences::setNewProjectFPS(int fps) {
  newProjectFPS_ = fps;
  store_->setInteger(kFPSKey, fps);
  emit newProjectFPSChanged();
  emit settingChanged(QStringLiteral("new_project_fps"), QString::number(fps));
}

void ZoetraPreferences::setNewProjectColors(int colors) {
  newProjectColors_ = colors;
  store_->setInteger(kColorsKey, colors);
  emit newProjectColorsChanged();
  emit settingChanged(QStringLiteral("new_project_colors"), QString::number(colors));
}

void ZoetraPreferences::setNewProjectDither(Dither dither) {
  newProjectDither_ = dither;
  store_->setString(kDitherKey, ditherText(dither));
  emit newProjectDitherChanged();
  emit settingChanged(QStringLiteral("new_project_dither"), ditherText(dither));
}

void ZoetraPreferences::setExportsFolder(const std::optional<QString>& folder) {
  exportsFolder_ = folder;
  storeOptional(*store_, kExportsFolderKey, folder);
  emit exportsFolderChanged();
  emit settingChanged(QStringLiteral("exports_folder"),
                      folder ? QStringLiteral("chosen") : QStringLiteral("ask"));
}

void ZoetraPreferences::setDefaultPresetID(const std::optional<QString>& id) {
  defaultPresetID_ = id;
  storeOptional(*store_, kPresetKey, id);
  emit defaultPresetIDChanged();
  emit settingChanged(QStringLiteral("default_preset"), presetLabel(id));
}

void ZoetraPreferences::setShowSplash(bool show) {
  showSplash_ = show;
  store_->setBoolean(kSplashKey, show);
  emit showSplashChanged();
  emit settingChanged(QStringLiteral("show_splash"), show ? QStringLiteral("on") : QStringLiteral("off"));
}

bool ZoetraPreferences::onboardingCompleted() const {
  const QString override = processValue(QStringLiteral("ZOETRA_ONBOARDING"));
  if (override == u"off") return true;
  if (override == u"reset") return false;
  return store_->boolean(kOnboardingKey).value_or(false);
}

void ZoetraPreferences::setOnboardingCompleted(bool completed) {
  store_->setBoolean(kOnboardingKey, completed);
}

QString ZoetraPreferences::presetLabel(const std::optional<QString>& id) {
  if (!id) return QStringLiteral("none");
  for (const std::string_view builtIn : builtInPresetIDs) {
    if (*id == QLatin1String(builtIn.data(), qsizetype(builtIn.size()))) return *id;
  }
  return QStringLiteral("custom");
}

std::int64_t ZoetraPreferences::cacheBytes() { return cacheBytes(ZoetraPaths::caches()); }

void ZoetraPreferences::clearCaches() { clearCaches(ZoetraPaths::caches()); }

std::int64_t ZoetraPreferences::cacheBytes(const QString& folder) {
  return folders::allocatedBytesBelow(folder);
}

void ZoetraPreferences::clearCaches(const QString& folder) {
  for (const QString& name : folders::allEntries(folder)) folders::removeTree(folders::joined(folder, name));
}

}  // namespace zoetra
