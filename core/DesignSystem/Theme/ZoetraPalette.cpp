// Palette construction: role colours, the increased-contrast border substitutions and the platform
// colours with their standard fallbacks.
#include "DesignSystem/Theme/ZoetraPalette.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <optional>

#include "DesignSystem/Theme/ZoetraHex.h"

namespace zoetra {
namespace {

using Role = ZoetraColorRole;

// With increased contrast the borders take the next stronger string of the same theme, so they
// stand out without any new colour entering the table.
Role contrastSource(Role role) {
  switch (role) {
    case Role::border:
      return Role::textMuted;
    case Role::borderSubtle:
      return Role::border;
    case Role::borderFocus:
      return Role::textPrimary;
    default:
      return role;
  }
}

struct PlatformSource {
  Role role;
  QPalette::ColorRole fallback;
};

// In PlatformRole order.
constexpr PlatformSource kPlatformSources[] = {
    {Role::base, QPalette::Window},         {Role::panel, QPalette::Window},
    {Role::textPrimary, QPalette::Text},    {Role::textMuted, QPalette::PlaceholderText},
    {Role::accent, QPalette::Highlight},    {Role::selection, QPalette::Highlight},
    {Role::canvasBackdrop, QPalette::Dark},
};
static_assert(std::size(kPlatformSources) == ZoetraPalette::kPlatformRoleCount);

}  // namespace

ZoetraPalette::ZoetraPalette() : ZoetraPalette(ZoetraThemeDefinition::table({}), false, QPalette(Qt::gray)) {}

ZoetraPalette::ZoetraPalette(const ZoetraThemeDefinition& definition, bool increasedContrast)
    : ZoetraPalette(definition, increasedContrast, standardPalette()) {}

ZoetraPalette::ZoetraPalette(const ZoetraThemeDefinition& definition, bool increasedContrast,
                             const QPalette& standard)
    : id_(definition.id), increasedContrast_(increasedContrast) {
  for (std::size_t i = 0; i < kThemeRoleCount; ++i) {
    const Role role = static_cast<Role>(i);
    colors_[i] = ZoetraHex::color(definition.value(increasedContrast ? contrastSource(role) : role));
  }
  for (std::size_t i = 0; i < kPlatformRoleCount; ++i) {
    const PlatformSource& source = kPlatformSources[i];
    platform_[i] = ZoetraHex::read(definition.value(source.role))
                       .value_or(standard.color(QPalette::Active, source.fallback));
  }
}

QPalette ZoetraPalette::applicationPalette() const {
  QPalette palette;
  const auto set = [&palette](QPalette::ColorRole role, const QColor& color) {
    palette.setColor(QPalette::All, role, color);
  };
  set(QPalette::Window, basePlatformColor());
  set(QPalette::Base, panelPlatformColor());
  set(QPalette::AlternateBase, panelPlatformColor());
  set(QPalette::Button, panelPlatformColor());
  set(QPalette::WindowText, textPrimaryPlatformColor());
  set(QPalette::Text, textPrimaryPlatformColor());
  set(QPalette::ButtonText, textPrimaryPlatformColor());
  set(QPalette::HighlightedText, textPrimaryPlatformColor());
  set(QPalette::PlaceholderText, textMutedPlatformColor());
  set(QPalette::Highlight, selectionPlatformColor());
  set(QPalette::Link, accentPlatformColor());
  set(QPalette::Dark, canvasBackdropPlatformColor());
  return palette;
}

QPalette ZoetraPalette::standardPalette() {
  // Qt keeps the platform's palette private once an application palette is installed, so the last
  // one seen before that stands in for it.
  static std::optional<QPalette> lastUnset;
  if (!qGuiApp) return QPalette(Qt::gray);
  if (!QCoreApplication::testAttribute(Qt::AA_SetPalette)) {
    lastUnset = QGuiApplication::palette();
    return *lastUnset;
  }
  return lastUnset.value_or(QGuiApplication::palette());
}

}  // namespace zoetra
