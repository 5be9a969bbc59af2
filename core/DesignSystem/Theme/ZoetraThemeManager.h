// ZoetraThemeManager: the process's current theme: the user's choice, the system's appearance and
// contrast, the palette every view draws with, and the windows restyled on each change.
#pragma once

#include <QColor>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "Base/DefaultsStore.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeID.h"

class QWindow;

namespace zoetra {

class SystemAppearance;
class ZoetraEventSink;

// Main thread only. Every change of the theme state (family, mode, system appearance, contrast,
// transient theme) activates: the palette is rebuilt, the application palette and every top-level
// window are restyled, then themeDidChange() is emitted, also when the resolved theme stays the
// same. Family and mode persist in the settings store under "zoetra.themeFamily" and
// "zoetra.themeMode"; the rest is read or set anew in every run.
class ZoetraThemeManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(zoetra::ZoetraThemeFamily family READ family NOTIFY familyChanged)
  Q_PROPERTY(zoetra::ZoetraThemeMode mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY increasedContrastChanged)
  Q_PROPERTY(zoetra::ZoetraPalette palette READ palette NOTIFY paletteChanged)

 public:
  // Gives one top-level window the palette's base colour as its background. The widget layer
  // installs one, as a plain QWindow has no background of its own.
  using WindowBackground = std::function<void(QWindow& window, const QColor& base)>;

  static constexpr char familyKey[] = "zoetra.themeFamily";
  static constexpr char modeKey[] = "zoetra.themeMode";

  // Made on first use with ZoetraDefaults::store(), SystemAppearance::shared() and the shared
  // usage sink.
  static ZoetraThemeManager& shared();

  // Reads family and mode from `defaults` (an unknown family gives zoetra and a mode other than
  // exactly "light" or "dark" gives system; the stored text stays until the next choice). The
  // system appearance is `systemIsDark` when given, else `system`'s. Touches no window and emits
  // nothing: the first activation comes from startObservingSystemAppearance().
  ZoetraThemeManager(std::shared_ptr<DefaultsStore> defaults, SystemAppearance& system, ZoetraEventSink& sink,
                     std::optional<bool> systemIsDark = std::nullopt, QObject* parent = nullptr);

  ZoetraThemeFamily family() const { return family_; }
  ZoetraThemeMode mode() const { return mode_; }
  bool increasedContrast() const { return increasedContrast_; }
  const ZoetraPalette& palette() const { return palette_; }

  // The transient theme when one is set, else the family with dark from the mode.
  ZoetraThemeID resolvedID() const;
  bool isDark() const { return palette_.isDark(); }

  // The user's choice: notes "theme.chosen" when it changes, clears a transient theme, stores the
  // raw value and activates.
  void selectFamily(ZoetraThemeFamily family);
  void selectMode(ZoetraThemeMode mode);
  // A theme for this run only, until the next choice; never stored.
  void selectTransient(ZoetraThemeID id);

  void systemAppearanceChanged(bool isDark);
  // Activates only when the flag changes.
  void setIncreasedContrast(bool on);

  // Called once each at launch, in this order. Reading and activating happen at once; changes the
  // system reports later are handled one event-loop turn after they arrive. A second call, or a
  // call without an application object, does nothing.
  void startObservingSystemAppearance();
  void startObservingAccessibilityDisplay();

  bool currentSystemIsDark() const;

  void setWindowBackground(WindowBackground background) { windowBackground_ = std::move(background); }

 signals:
  void familyChanged();
  void modeChanged();
  void increasedContrastChanged();
  void paletteChanged();
  // After the palette is stored and the windows are restyled.
  void themeDidChange();

 private:
  void activate();
  void applyToWindows();
  void setFamily(ZoetraThemeFamily family);
  void setMode(ZoetraThemeMode mode);
  void readContrast();

  std::shared_ptr<DefaultsStore> defaults_;
  SystemAppearance& system_;
  ZoetraEventSink& sink_;
  ZoetraThemeFamily family_ = ZoetraThemeFamily::zoetra;
  ZoetraThemeMode mode_ = ZoetraThemeMode::system;
  bool increasedContrast_ = false;
  bool systemIsDark_ = false;
  std::optional<ZoetraThemeID> transient_;
  bool observingAppearance_ = false;
  bool observingContrast_ = false;
  ZoetraPalette palette_;
  WindowBackground windowBackground_;
};

// Shortcuts to the shared manager's palette.
namespace ZoetraTheme {
const ZoetraPalette& colors();
bool isDark();
}  // namespace ZoetraTheme

}  // namespace zoetra
