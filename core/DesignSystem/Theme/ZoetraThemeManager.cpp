// The theme manager: resolving, activating, persisting and following the system.
#include "DesignSystem/Theme/ZoetraThemeManager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "Base/ZoetraDefaults.h"
#include "DesignSystem/Theme/SystemAppearance.h"
#include "Integration/ZoetraEventSink.h"

namespace zoetra {

// Keeps the theme state and turns each change into a new palette and restyled windows. The
// selectors and the observers of the system update their part of the state, then go through
// activate(), which resolves the id, rebuilds the palette, styles the application and announces
// the result. A transient theme overrides family and mode until the next selection clears it. The
// shared manager is created on first use and never deleted, so it stays usable while other static
// objects are destroyed.
ZoetraThemeManager& ZoetraThemeManager::shared() {
  static ZoetraThemeManager* const manager =
      new ZoetraThemeManager(ZoetraDefaults::store(), SystemAppearance::shared(), ZoetraEventSink::shared());
  return *manager;
}

// Holds `system` and `sink` by reference, so both must outlive the manager; the settings store is
// shared.
ZoetraThemeManager::ZoetraThemeManager(std::shared_ptr<DefaultsStore> defaults, SystemAppearance& system,
                                       ZoetraEventSink& sink, std::optional<bool> systemIsDark,
                                       QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), system_(system), sink_(sink) {
  systemIsDark_ = systemIsDark.value_or(system_.dark());
  if (const auto stored = defaults_->string(QLatin1String(familyKey))) {
    family_ = themeFamilyFromRaw(*stored).value_or(ZoetraThemeFamily::zoetra);
  }
  if (const auto stored = defaults_->string(QLatin1String(modeKey))) {
    mode_ = themeModeFromRaw(*stored).value_or(ZoetraThemeMode::system);
  }
  // Contrast starts as off here; the system's value is first read in
  // startObservingAccessibilityDisplay().
  palette_ = ZoetraPalette(ZoetraThemeDefinition::table(resolvedID()), false);
}

// With family gruvbox, mode dark and a transient nadirra light, this gives nadirra light; once the
// transient is cleared it gives gruvbox dark.
ZoetraThemeID ZoetraThemeManager::resolvedID() const {
  if (transient_) return *transient_;
  switch (mode_) {
    case ZoetraThemeMode::light:
      return {family_, false};
    case ZoetraThemeMode::dark:
      return {family_, true};
    case ZoetraThemeMode::system:
      break;
  }
  return {family_, systemIsDark_};
}

void ZoetraThemeManager::selectFamily(ZoetraThemeFamily family) {
  // Must be compared before setFamily(), after which the two are equal and no choice would be
  // noted. Choosing the current family again still clears a transient theme, stores and activates.
  if (family != family_) {
    // Under the system mode the event carries no dark value; under a fixed mode it carries true
    // for dark and false for light.
    const std::optional<bool> dark =
        mode_ == ZoetraThemeMode::system ? std::nullopt : std::optional(mode_ == ZoetraThemeMode::dark);
    sink_.note(ZoetraEvent::themeChosen(rawValue(family), dark, QStringLiteral("picker")));
  }
  // Emits familyChanged() before the transient is cleared and the palette rebuilt, so a directly
  // connected slot still sees the old palette.
  setFamily(family);
  transient_.reset();
  defaults_->setString(QLatin1String(familyKey), rawValue(family));
  activate();
}

void ZoetraThemeManager::selectMode(ZoetraThemeMode mode) {
  if (mode != mode_) {
    // Taken from the new `mode`, as mode_ still holds the previous one.
    const std::optional<bool> dark =
        mode == ZoetraThemeMode::system ? std::nullopt : std::optional(mode == ZoetraThemeMode::dark);
    sink_.note(ZoetraEvent::themeChosen(rawValue(family_), dark, QStringLiteral("mode")));
  }
  setMode(mode);
  transient_.reset();
  defaults_->setString(QLatin1String(modeKey), rawValue(mode));
  activate();
}

void ZoetraThemeManager::selectTransient(ZoetraThemeID id) {
  transient_ = id;
  activate();
}

void ZoetraThemeManager::systemAppearanceChanged(bool isDark) {
  // Kept even under a fixed mode, so a later switch to the system mode resolves with the latest
  // value.
  systemIsDark_ = isDark;
  activate();
}

void ZoetraThemeManager::setIncreasedContrast(bool on) {
  if (on == increasedContrast_) return;
  increasedContrast_ = on;
  emit increasedContrastChanged();
  activate();
}

bool ZoetraThemeManager::currentSystemIsDark() const { return system_.dark(); }

void ZoetraThemeManager::startObservingSystemAppearance() {
  if (observingAppearance_ || !QCoreApplication::instance()) return;
  // Set before connecting, so a second call cannot add a second connection and handle every change
  // twice.
  observingAppearance_ = true;
  systemIsDark_ = currentSystemIsDark();
  activate();
  // The signal may come from inside another component's update; the work runs on a turn of its
  // own and reads the value current then. The context object drops it if the manager is gone.
  connect(&system_, &SystemAppearance::darkChanged, this, [this] {
    QTimer::singleShot(0, this, [this] { systemAppearanceChanged(currentSystemIsDark()); });
  });
}

void ZoetraThemeManager::startObservingAccessibilityDisplay() {
  if (observingContrast_ || !QCoreApplication::instance()) return;
  observingContrast_ = true;
  readContrast();
  connect(&system_, &SystemAppearance::increasedContrastChanged, this,
          [this] { QTimer::singleShot(0, this, [this] { readContrast(); }); });
}

void ZoetraThemeManager::readContrast() { setIncreasedContrast(system_.increasedContrast()); }

void ZoetraThemeManager::setFamily(ZoetraThemeFamily family) {
  if (family == family_) return;
  family_ = family;
  emit familyChanged();
}

void ZoetraThemeManager::setMode(ZoetraThemeMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  emit modeChanged();
}

void ZoetraThemeManager::activate() {
  palette_ = ZoetraPalette(ZoetraThemeDefinition::table(resolvedID()), increasedContrast_);
  // Views may redraw now, but the windows are not restyled yet; code that needs both done should
  // wait for themeDidChange().
  emit paletteChanged();
  applyToWindows();
  emit themeDidChange();
}

void ZoetraThemeManager::applyToWindows() {
  // Without an application object there is nothing to style; the palette has already been rebuilt.
  if (!qGuiApp) return;
  // A transient theme needs its own application palette even while the mode is system, hence the
  // second condition.
  if (mode_ == ZoetraThemeMode::system && !transient_) {
    // A palette with nothing set hands every role back to the platform's theme.
    QPalette cleared;
    cleared.setResolveMask(0);
    QGuiApplication::setPalette(cleared);
  } else {
    QGuiApplication::setPalette(palette_.applicationPalette());
  }
  // Reached in both cases above: even when the platform supplies the application palette, windows
  // get the base colour of the resolved theme.
  if (!windowBackground_) return;
  const QColor base = palette_.basePlatformColor();
  for (QWindow* window : QGuiApplication::topLevelWindows()) windowBackground_(*window, base);
}

namespace ZoetraTheme {

// Refers to the manager's own palette, which activate() assigns in place: a kept reference shows
// the new colours after a change, a copy keeps the old ones.
const ZoetraPalette& colors() { return ZoetraThemeManager::shared().palette(); }

bool isDark() { return ZoetraThemeManager::shared().isDark(); }

}  // namespace ZoetraTheme

}  // namespace zoetra
