// ZoetraPalette: one theme turned into drawable colours, with the increased-contrast borders.
#pragma once

#include <QColor>
#include <QPalette>
#include <array>

#include "DesignSystem/Theme/ZoetraThemeDefinition.h"

namespace zoetra {

// A value built once per theme activation and never changed; cheap to copy. Views read its colours
// instead of parsing strings while drawing.
//
// Beside the 44 role colours it holds seven colours for what the platform draws (window
// backgrounds, text, selections): they come from the definition's own strings, never the contrast
// substitutes, and an unreadable string falls back to the platform's standard colour of that kind
// instead of magenta.
class ZoetraPalette {
 public:
  enum class PlatformRole { base, panel, textPrimary, textMuted, accent, selection, canvasBackdrop };
  static constexpr std::size_t kPlatformRoleCount = 7;

  // The zoetra light palette, so a default-made palette is always complete.
  ZoetraPalette();
  // `standard` supplies the fallbacks of the seven platform colours: Window for base and panel,
  // Text, PlaceholderText for the muted text, Highlight for accent and selection, Dark for the
  // canvas backdrop. Main thread when it defaults to the application's standard palette.
  ZoetraPalette(const ZoetraThemeDefinition& definition, bool increasedContrast);
  ZoetraPalette(const ZoetraThemeDefinition& definition, bool increasedContrast, const QPalette& standard);

  ZoetraThemeID id() const { return id_; }
  bool isDark() const { return id_.isDark; }
  bool increasedContrast() const { return increasedContrast_; }

  const QColor& color(ZoetraColorRole role) const { return colors_[static_cast<std::size_t>(role)]; }

#define ZT_PALETTE_ACCESSOR(name) \
  const QColor& name() const { return color(ZoetraColorRole::name); }
  ZOETRA_THEME_ROLES(ZT_PALETTE_ACCESSOR)
#undef ZT_PALETTE_ACCESSOR

  const QColor& platformColor(PlatformRole role) const { return platform_[static_cast<std::size_t>(role)]; }
  const QColor& basePlatformColor() const { return platformColor(PlatformRole::base); }
  const QColor& panelPlatformColor() const { return platformColor(PlatformRole::panel); }
  const QColor& textPrimaryPlatformColor() const { return platformColor(PlatformRole::textPrimary); }
  const QColor& textMutedPlatformColor() const { return platformColor(PlatformRole::textMuted); }
  const QColor& accentPlatformColor() const { return platformColor(PlatformRole::accent); }
  const QColor& selectionPlatformColor() const { return platformColor(PlatformRole::selection); }
  const QColor& canvasBackdropPlatformColor() const { return platformColor(PlatformRole::canvasBackdrop); }

  // The application palette a forced light or dark appearance installs, made from the seven
  // platform colours.
  QPalette applicationPalette() const;

  // The platform's own palette, before any palette of ours was installed: the application's
  // palette while none is set, else the last one seen unset. Qt's built-in palette without an
  // application. Main thread.
  static QPalette standardPalette();

  friend bool operator==(const ZoetraPalette&, const ZoetraPalette&) = default;

 private:
  ZoetraThemeID id_;
  bool increasedContrast_ = false;
  std::array<QColor, kThemeRoleCount> colors_;
  std::array<QColor, kPlatformRoleCount> platform_;
};

}  // namespace zoetra
