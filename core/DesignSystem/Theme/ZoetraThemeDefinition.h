// The 44 colour roles every theme fills and the built-in table of the sixteen themes.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <string_view>

#include "DesignSystem/Theme/ZoetraThemeID.h"

// The roles in their fixed order: the order of a definition's values, of roleNames and of the
// palette's colours. X(name) once per role.
#define ZOETRA_THEME_ROLES(X) \
  X(base)                     \
  X(panel)                    \
  X(surface)                  \
  X(surfaceElevated)          \
  X(input)                    \
  X(inputFocused)             \
  X(border)                   \
  X(borderSubtle)             \
  X(borderFocus)              \
  X(textPrimary)              \
  X(textSecondary)            \
  X(textMuted)                \
  X(textInverse)              \
  X(accent)                   \
  X(accentHover)              \
  X(accentSubtle)             \
  X(selection)                \
  X(selectionInactive)        \
  X(success)                  \
  X(warning)                  \
  X(error)                    \
  X(info)                     \
  X(shadow)                   \
  X(match)                    \
  X(canvasBackdrop)           \
  X(checkerA)                 \
  X(checkerB)                 \
  X(safeArea)                 \
  X(markerIn)                 \
  X(markerOut)                \
  X(playhead)                 \
  X(rangeFill)                \
  X(trackVideo)               \
  X(trackImage)               \
  X(trackText)                \
  X(trackOverlay)             \
  X(trackAdjust)              \
  X(clipSelected)             \
  X(clipLabel)                \
  X(keyframe)                 \
  X(snapGuide)                \
  X(transition)               \
  X(dropTarget)               \
  X(recording)

namespace zoetra {

enum class ZoetraColorRole {
#define ZT_ROLE_ENUM(name) name,
  ZOETRA_THEME_ROLES(ZT_ROLE_ENUM)
#undef ZT_ROLE_ENUM
};

inline constexpr std::size_t kThemeRoleCount = 44;
static_assert(static_cast<std::size_t>(ZoetraColorRole::recording) + 1 == kThemeRoleCount);

// One theme as data: its id and one colour string per role ("#RRGGBB" or "#RRGGBBAA"; the built-in
// table holds upper-case hexadecimal only). Aggregate: {id, {44 strings in role order}}.
struct ZoetraThemeDefinition {
  ZoetraThemeID id;
  std::array<QString, kThemeRoleCount> values;

  static constexpr std::array<std::string_view, kThemeRoleCount> roleNames = {
#define ZT_ROLE_NAME(name) #name,
      ZOETRA_THEME_ROLES(ZT_ROLE_NAME)
#undef ZT_ROLE_NAME
  };

  const QString& value(ZoetraColorRole role) const { return values[static_cast<std::size_t>(role)]; }

#define ZT_ROLE_ACCESSOR(name) \
  const QString& name() const { return value(ZoetraColorRole::name); }
  ZOETRA_THEME_ROLES(ZT_ROLE_ACCESSOR)
#undef ZT_ROLE_ACCESSOR

  // The built-in definition of `id`; every id has one.
  static ZoetraThemeDefinition table(ZoetraThemeID id);
  static ZoetraThemeDefinition definition(ZoetraThemeID id) { return table(id); }
};

}  // namespace zoetra
