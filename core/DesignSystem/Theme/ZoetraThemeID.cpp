// Theme vocabulary: raw values, display names, id parsing and the id's stored record.
#include "DesignSystem/Theme/ZoetraThemeID.h"

#include <QHash>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace zoetra {
namespace {

// Converts theme families, modes and ids to and from their raw texts and JSON records. The texts
// of a family come from one table indexed by its enum value, and the reverse lookup compares
// against that same table, so both directions stay in step. Id parsing and the JSON record build
// on these family functions. The parsers return nothing for unknown input and leave the choice of
// a default to the caller.
struct FamilyTexts {
  const char* raw;
  const char* display;
  const char* light;
  const char* dark;
};

// Rows must follow the declaration order of ZoetraThemeFamily, as texts() indexes by enum value.
// The assertion below checks only the number of rows: two swapped rows still compile and exchange
// the texts of their families.
constexpr FamilyTexts kFamilyTexts[] = {
    {"zoetra", "Zoetra", "Gallery", "Blackbook"},
    {"tessel", "Tessel", "Tessel Light", "Tessel Dark"},
    {"quillfern", "Quillfern", "Quillfern Light", "Quillfern Dark"},
    {"nadirra", "Nadirra", "Nadirra Light", "Nadirra Dark"},
    {"gruvbox", "Gruvbox", "Gruvbox Light", "Gruvbox Dark"},
    {"dracula", "Dracula", "Alucard", "Dracula"},
    {"catppuccin", "Catppuccin", "Latte", "Mocha"},
    {"greyscale", "Greyscale", "Greyscale Light", "Greyscale Dark"},
};
static_assert(std::size(kFamilyTexts) == allThemeFamilies.size());

const FamilyTexts& texts(ZoetraThemeFamily family) { return kFamilyTexts[static_cast<int>(family)]; }

}  // namespace

QString rawValue(ZoetraThemeFamily family) { return QString::fromLatin1(texts(family).raw); }

std::optional<ZoetraThemeFamily> themeFamilyFromRaw(const QString& raw) {
  for (ZoetraThemeFamily family : allThemeFamilies) {
    if (raw == QLatin1String(texts(family).raw)) return family;
  }
  return std::nullopt;
}

QString displayName(ZoetraThemeFamily family) { return QString::fromUtf8(texts(family).display); }

ZoetraVariantNames variantNames(ZoetraThemeFamily family) {
  return {QString::fromUtf8(texts(family).light), QString::fromUtf8(texts(family).dark)};
}

QString rawValue(ZoetraThemeMode mode) {
  switch (mode) {
    case ZoetraThemeMode::light:
      return QStringLiteral("light");
    case ZoetraThemeMode::dark:
      return QStringLiteral("dark");
    case ZoetraThemeMode::system:
      break;
  }
  return QStringLiteral("system");
}

std::optional<ZoetraThemeMode> themeModeFromRaw(const QString& raw) {
  // Compares with rawValue(mode), so the spelling of each mode lives in one place, and "system"
  // parses like the other two.
  for (ZoetraThemeMode mode : allThemeModes) {
    if (raw == rawValue(mode)) return mode;
  }
  return std::nullopt;
}

QString ZoetraThemeID::rawValue() const {
  return zoetra::rawValue(family) + (isDark ? QStringLiteral("-dark") : QStringLiteral("-light"));
}

std::optional<ZoetraThemeID> ZoetraThemeID::fromRaw(const QString& raw) {
  // Relies on no family raw value containing "-": "gruvbox-dark" gives {"gruvbox", "dark"}, while
  // a hyphenated family would give three pieces and be refused.
  const QStringList pieces = raw.split(QLatin1Char('-'), Qt::SkipEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  const auto family = themeFamilyFromRaw(pieces[0]);
  if (!family) return std::nullopt;
  if (pieces[1] == QLatin1String("dark")) return ZoetraThemeID{*family, true};
  if (pieces[1] == QLatin1String("light")) return ZoetraThemeID{*family, false};
  return std::nullopt;
}

const std::array<ZoetraThemeID, 16>& ZoetraThemeID::all() {
  // Built once, on the first call. Each family takes two neighbouring slots, so gruvbox, at
  // position 4, has light at 8 and dark at 9. The size must stay twice the number of families, or
  // the loop writes past the end.
  static const std::array<ZoetraThemeID, 16> ids = [] {
    std::array<ZoetraThemeID, 16> out{};
    std::size_t next = 0;
    for (ZoetraThemeFamily family : allThemeFamilies) {
      out[next++] = {family, false};
      out[next++] = {family, true};
    }
    return out;
  }();
  return ids;
}

nlohmann::json ZoetraThemeID::toJSON() const {
  return {{"family", zoetra::rawValue(family).toStdString()}, {"isDark", isDark}};
}

std::optional<ZoetraThemeID> ZoetraThemeID::fromJSON(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto family = record.find("family");
  const auto dark = record.find("isDark");
  // The end checks come first in each pair, so a missing key is never dereferenced.
  if (family == record.end() || !family->is_string() || dark == record.end() || !dark->is_boolean()) {
    return std::nullopt;
  }
  const auto parsed = themeFamilyFromRaw(QString::fromStdString(family->get<std::string>()));
  if (!parsed) return std::nullopt;
  return ZoetraThemeID{*parsed, dark->get<bool>()};
}

}  // namespace zoetra

std::size_t std::hash<zoetra::ZoetraThemeID>::operator()(const zoetra::ZoetraThemeID& id) const noexcept {
  // The variant goes in as the seed, so the light and dark ids of a family hash differently in
  // general, and equal ids hash alike.
  return qHash(zoetra::rawValue(id.family), id.isDark ? 1u : 0u);
}
