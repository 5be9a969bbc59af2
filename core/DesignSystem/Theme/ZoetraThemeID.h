// Theme vocabulary: the eight families, the three modes and the id of one of the sixteen themes.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace zoetra {

// Declaration order is the picker's order and the order of ZoetraThemeID::all().
enum class ZoetraThemeFamily { zoetra, tessel, quillfern, nadirra, gruvbox, dracula, catppuccin, greyscale };

inline constexpr std::array<ZoetraThemeFamily, 8> allThemeFamilies = {
    ZoetraThemeFamily::zoetra,     ZoetraThemeFamily::tessel,   ZoetraThemeFamily::quillfern,
    ZoetraThemeFamily::nadirra,    ZoetraThemeFamily::gruvbox,  ZoetraThemeFamily::dracula,
    ZoetraThemeFamily::catppuccin, ZoetraThemeFamily::greyscale};

struct ZoetraVariantNames {
  QString light;
  QString dark;
};

// "zoetra" ... "greyscale"; also the family's id.
QString rawValue(ZoetraThemeFamily family);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<ZoetraThemeFamily> themeFamilyFromRaw(const QString& raw);
QString displayName(ZoetraThemeFamily family);
ZoetraVariantNames variantNames(ZoetraThemeFamily family);

// How the light or dark variant is chosen: `system` follows the desktop's appearance.
enum class ZoetraThemeMode { system, light, dark };

inline constexpr std::array<ZoetraThemeMode, 3> allThemeModes = {
    ZoetraThemeMode::system, ZoetraThemeMode::light, ZoetraThemeMode::dark};

QString rawValue(ZoetraThemeMode mode);
std::optional<ZoetraThemeMode> themeModeFromRaw(const QString& raw);

// One of the sixteen built-in themes. A plain value.
struct ZoetraThemeID {
  ZoetraThemeFamily family = ZoetraThemeFamily::zoetra;
  bool isDark = false;

  friend bool operator==(const ZoetraThemeID&, const ZoetraThemeID&) = default;

  // "zoetra-dark", "catppuccin-light" ...
  QString rawValue() const;
  // The text split at every "-" with empty pieces dropped must be exactly a family raw value and
  // "dark" or "light"; so "nadirra--light" and "-nadirra-light" parse, "Nadirra-light" does not.
  static std::optional<ZoetraThemeID> fromRaw(const QString& raw);

  // Family by family in declaration order, light before dark.
  static const std::array<ZoetraThemeID, 16>& all();

  // The stored record {"family": raw value, "isDark": bool}.
  nlohmann::json toJSON() const;
  // Nothing when either key is missing, "family" is not one of the eight raw values or "isDark" is
  // not a boolean.
  static std::optional<ZoetraThemeID> fromJSON(const nlohmann::json& record);
};

}  // namespace zoetra

template <>
struct std::hash<zoetra::ZoetraThemeID> {
  std::size_t operator()(const zoetra::ZoetraThemeID& id) const noexcept;
};
