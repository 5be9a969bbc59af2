// The built-in theme table: the sixteen themes' colour strings, with accent references resolved.
#include "DesignSystem/Theme/ZoetraThemeDefinition.h"

#include <string_view>

namespace zoetra {
namespace {

// Table entries may name the same variant's accent: "accent" is its "#RRGGBB", "accent+XX" the
// accent with the alpha digits XX. Keeping the references instead of spelled-out strings keeps each
// derived role tied to its accent when an accent is retuned.
constexpr std::string_view kAccent = "accent";
// The plus sign keeps the two forms apart: the bare "accent" does not start with "accent+", so the
// checks in resolved() never both match. The length of this prefix also marks where the alpha
// digits begin.
constexpr std::string_view kAccentWithAlpha = "accent+";

// One role across the eight families, columns in declaration order.
using FamilyRow = std::string_view[8];

// Roles 0 to 26 differ by family.
constexpr FamilyRow kLightRows[] = {
    {"#E9E9EB", "#E9E9E9", "#E8EAE7", "#E9E9E7", "#EBE0CD", "#EFEAD5", "#E6E9EF", "#E9E9E9"},  // base
    {"#E1E1E4", "#E1E1E1", "#DFE2DD", "#E1E1DE", "#E4D8C3", "#E6E2CC", "#DEE1E7", "#E1E1E1"},  // panel
    {"#D9D9DB", "#D9D9D9", "#D7DBD4", "#D9D9D7", "#DCD0BB", "#DEDAC6", "#D5D9E1", "#D9D9D9"},  // surface
    {"#F2F2F4", "#F2F2F2", "#F1F3F0", "#F2F2F0", "#F0E9DF", "#F4F2E9", "#F1F2F4",
     "#F2F2F2"},  // surfaceElevated
    {"#F5F5F7", "#F5F5F5", "#F4F6F3", "#F5F5F3", "#F3ECE2", "#FBF6E0", "#F4F5F7", "#F5F5F5"},  // input
    {"#F5F5F7", "#F5F5F5", "#F4F6F3", "#F5F5F3", "#F3ECE2", "#FBF6E0", "#F4F5F7", "#F5F5F5"},  // inputFocused
    {"#BABABE", "#BABABA", "#B6BCB3", "#BABAB6", "#BCB09F", "#C0BBA8", "#B4B8C6", "#BABABA"},  // border
    {"#C9C9CD", "#C9C9C9", "#C6CBC4", "#C9C9C6", "#CAC0AC", "#CAC6B1", "#C2C6D3", "#C5C5C5"},  // borderSubtle
    {"#D1206F", "accent", "accent", "accent", "accent", "accent", "accent", "accent"},         // borderFocus
    {"#1B1B1F", "#18181B", "#141A12", "#1B1B1B", "#3C3836", "#1F1F1F", "#43465D", "#1E1E1E"},  // textPrimary
    {"#4A4A52", "#5B5B5F", "#46503F", "#4C4C4A", "#504945", "#3E3B30", "#5C5F77",
     "#474747"},  // textSecondary
    {"#6B6B74", "#737378", "#6E7868", "#75756F", "#7C6F64", "#6C664B", "#7C7F93", "#6B6B6B"},  // textMuted
    {"#FFFFFF", "#FAFAFA", "#FFFFFF", "#FAFAF8", "#F4EAD8", "#FFFBEB", "#EFF1F5", "#F2F2F2"},  // textInverse
    {"#C81D69", "#7C3AED", "#168A00", "#2E6E7E", "#AF3A03", "#644AC9", "#8839EF", "#5A626C"},  // accent
    {"#AE175B", "#6D28D9", "#117000", "#245D6B", "#9E3A0B", "#5A44B0", "#7F3CDB", "#515860"},  // accentHover
    {"accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A",
     "accent+1A"},  // accentSubtle
    {"accent+33", "accent+33", "accent+33", "accent+38", "accent+38", "accent+38", "accent+38",
     "accent+38"},  // selection
    {"accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A", "accent+1A",
     "accent+1A"},  // selectionInactive
    {"#1F8A43", "#149644", "accent", "#2F7A47", "#79740E", "#14710A", "#3B9427", "#3E7350"},   // success
    {"#B25E09", "#B45309", "#C2410C", "#A65A12", "#B57614", "#A34D14", "#DF8E1D", "#8C6424"},  // warning
    {"#C8312F", "#DC2626", "#B42318", "#B42318", "#9D0006", "#CB3A2A", "#D20F39", "#A33A32"},  // error
    {"#2463C6", "#2563EB", "#0077CC", "#2F6BB0", "#076678", "#036A96", "#04A5E5", "#4F6680"},  // info
    {"#00000024", "#00000026", "#00000026", "#0000001A", "#00000026", "#00000026", "#00000026",
     "#00000026"},  // shadow
    {"#E3B20059", "#CA8A0459", "#E0B00059", "#E8B83073", "#B5761459", "#A34D1459", "#DF8E1D59",
     "#8C642459"},  // match
    {"#DCDCE0", "#DBDBDB", "#DADCD9", "#DBDBD9", "#DDD3C1", "#E1DCC8", "#D8DBE1",
     "#DBDBDB"},  // canvasBackdrop
    {"#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#F2F2F2"},  // checkerA
    {"#D9D9DE", "#D9D9DE", "#D9D9DE", "#D9D9DE", "#D9D9DE", "#D9D9DE", "#D9D9DE", "#D4D4D4"},  // checkerB
};
// Rows and columns must keep the order of kLightRows, because table() uses the same indexes for
// either array. The assertions below compare row counts only, so two swapped rows would still
// compile and exchange their colours. The second column spells out borderFocus, accentSubtle,
// selection and selectionInactive instead of referring to its accent, so those four do not follow
// when that accent is changed.
constexpr FamilyRow kDarkRows[] = {
    {"#18181A", "#1A1A1A", "#1A1A1A", "#202328", "#1D2021", "#21222C", "#181825", "#262626"},  // base
    {"#1D1D20", "#202020", "#202020", "#25292F", "#272524", "#272832", "#1E1E2B", "#2C2C2C"},  // panel
    {"#232327", "#252525", "#252525", "#2B2F36", "#2E2A28", "#2B2E3C", "#222334", "#323232"},  // surface
    {"#2A2A2F", "#2D2D2D", "#2D2D2D", "#32373F", "#38312E", "#333547", "#292B3D",
     "#3A3A3A"},  // surfaceElevated
    {"#1B1B1F", "#1E1E1E", "#1E1E1E", "#24272D", "#212425", "#252630", "#1C1C27", "#2A2A2A"},  // input
    {"#1B1B20", "#1E1E1E", "#1E1E1E", "#23272E", "#212425", "#252630", "#1C1C27", "#2A2A2A"},  // inputFocused
    {"#4B4B51", "#4E4E4E", "#4F4F4F", "#4D535B", "#595047", "#4F5163", "#474A5E", "#555555"},  // border
    {"#3A3A3F", "#3B3B3B", "#373737", "#3A3F47", "#433F3A", "#3D404D", "#37384A", "#424242"},  // borderSubtle
    {"accent", "#7C3AED", "accent", "accent", "accent", "accent", "accent", "accent"},         // borderFocus
    {"#EDEDF0", "#E4E4E7", "#F5F5F5", "#E6E8EB", "#EBDBB2", "#F8F8F2", "#CDD6F4", "#E6E6E6"},  // textPrimary
    {"#B4B4BC", "#B4B4BC", "#A3A3A3", "#B3B8C0", "#D5C4A1", "#D6D6D0", "#BAC2DE",
     "#BABABA"},  // textSecondary
    {"#8A8A94", "#85858F", "#858585", "#858C96", "#A89984", "#8E97C7", "#9399B2", "#8E8E8E"},  // textMuted
    {"#151517", "#FFFFFF", "#0B1A08", "#1A1D21", "#282828", "#282A36", "#1E1E2E", "#262626"},  // textInverse
    {"#FF4F9A", "#8B5CF6", "#1FCC00", "#6FC3D3", "#FE8019", "#BD93F9", "#CBA6F7", "#A8AFB8"},  // accent
    {"#FF6FAE", "#A078F8", "#27EE00", "#86D2E0", "#FB8E30", "#C6A2F8", "#CBADF7", "#B1B7BF"},  // accentHover
    {"accent+24", "#2D2142", "accent+1F", "accent+24", "accent+24", "accent+24", "accent+24",
     "accent+24"},  // accentSubtle
    {"accent+40", "#49316D", "accent+3D", "accent+47", "accent+47", "accent+47", "accent+47",
     "accent+47"},  // selection
    {"accent+1F", "#2D2142", "accent+1F", "accent+24", "accent+24", "accent+24", "accent+24",
     "accent+24"},  // selectionInactive
    {"#4CC76D", "#4ADE80", "#27EE00", "#6DBE7E", "#B8BB26", "#50FA7B", "#A6E3A1", "#8FBA98"},  // success
    {"#F0A43A", "#FBBF24", "#FF5722", "#F0A64A", "#FABD2F", "#FFB86C", "#F9E2AF", "#D2AE72"},  // warning
    {"#F2635F", "#F87171", "#E0482A", "#F26A5C", "#FB4934", "#FF5555", "#F38BA8", "#E08A80"},  // error
    {"#62A8F5", "#60A5FA", "#00A3FF", "#6FAEE8", "#83A598", "#8BE9FD", "#89DCEB", "#9DB2CC"},  // info
    {"#00000080", "#00000080", "#00000080", "#00000073", "#00000080", "#00000080", "#00000080",
     "#00000080"},  // shadow
    {"#F5C84259", "#FACC1559", "#FFD60059", "#F0C85052", "#FABD2F59", "#FFB86C59", "#F9E2AF59",
     "#D2AE7259"},  // match
    {"#101012", "#141414", "#141414", "#181A1E", "#161819", "#191A21", "#12121C",
     "#262626"},  // canvasBackdrop
    {"#3A3A40", "#3A3A40", "#3A3A40", "#3A3A40", "#3A3A40", "#3A3A40", "#3A3A40", "#3A3A3A"},  // checkerA
    {"#2C2C31", "#2C2C31", "#2C2C31", "#2C2C31", "#2C2C31", "#2C2C31", "#2C2C31", "#2C2C2C"},  // checkerB
};
// These roles have one string for all eight families, yet entries that name the accent still
// differ by theme: with the accent #C81D69, safeArea becomes #C81D6980. Position matters, as the
// first entry belongs to the role right after checkerB and the others follow in role order.
constexpr std::string_view kLightShared[] = {
    "accent+80",  // safeArea
    "#17803A",    // markerIn
    "#D6342F",    // markerOut
    "accent",     // playhead
    "accent+26",  // rangeFill
    "#2F66C8",    // trackVideo
    "#11867A",    // trackImage
    "#A8680A",    // trackText
    "#B8307A",    // trackOverlay
    "#6A4CC2",    // trackAdjust
    "accent",     // clipSelected
    "#FFFFFF",    // clipLabel
    "#B98A00",    // keyframe
    "#0891B2",    // snapGuide
    "#7A52D1",    // transition
    "accent+1F",  // dropTarget
    "#D92D20",    // recording
};
// This list must match kLightShared entry for entry, since the same offset reads either one. A
// role added to one list needs its counterpart at the same position in the other.
constexpr std::string_view kDarkShared[] = {
    "accent+80",  // safeArea
    "#3FCF6A",    // markerIn
    "#FF6A63",    // markerOut
    "accent",     // playhead
    "accent+33",  // rangeFill
    "#4F86E8",    // trackVideo
    "#1F9A8A",    // trackImage
    "#B8791A",    // trackText
    "#E860A6",    // trackOverlay
    "#9A7BF0",    // trackAdjust
    "accent",     // clipSelected
    "#FFFFFF",    // clipLabel
    "#F5C542",    // keyframe
    "#3FD0F0",    // snapGuide
    "#B08CF7",    // transition
    "accent+1F",  // dropTarget
    "#FF4D4D",    // recording
};

// The 27 rows set the split: role indexes 0 to 26 read the family rows and 27 onwards read the
// shared lists.
constexpr std::size_t kFamilyRoleCount = std::size(kLightRows);
static_assert(std::size(kDarkRows) == kFamilyRoleCount);
// 27 family rows and 17 shared entries must cover the 44 roles exactly. With a shorter shared list
// the second loop of table() would read past its end, and with a longer one the last entries would
// never be used.
static_assert(kFamilyRoleCount + std::size(kLightShared) == kThemeRoleCount);
static_assert(kFamilyRoleCount + std::size(kDarkShared) == kThemeRoleCount);
// Ties the split to the enum: checkerB has to be the last role that differs by family, at index
// 26. A role inserted before it without a new row in both tables stops the build here. Only this
// boundary is checked, not the order of the rows before it.
static_assert(static_cast<std::size_t>(ZoetraColorRole::checkerB) + 1 == kFamilyRoleCount);

// Turns a table entry into a plain colour string. References go one level deep, because the accent
// is pasted in as it stands, so the accent row itself must hold spelled-out colours and not
// references.
QString resolved(std::string_view entry, std::string_view accent) {
  if (entry == kAccent) return QString::fromLatin1(accent.data(), qsizetype(accent.size()));
  if (entry.starts_with(kAccentWithAlpha)) {
    // The rest of the entry is taken unchecked. "accent+1A" with the accent #C81D69 gives
    // #C81D691A, the eight-digit form with alpha last that ZoetraHex::read accepts. The accent
    // must therefore have six digits: one that already carried alpha would give ten digits, which
    // do not read as a colour.
    const std::string_view alpha = entry.substr(kAccentWithAlpha.size());
    return QString::fromLatin1(accent.data(), qsizetype(accent.size())) +
           QString::fromLatin1(alpha.data(), qsizetype(alpha.size()));
  }
  // Anything that is not a reference passes through unchanged, so a mistyped entry is not caught
  // here and only shows up when the string is read as a colour. The length is passed along because
  // a string_view does not promise a terminating null.
  return QString::fromLatin1(entry.data(), qsizetype(entry.size()));
}

}  // namespace

// Chooses the arrays and the column from the id, then fills the values in two passes that together
// visit each role index once. Every call builds a new definition from the constant tables, so
// changing the returned one does not affect later calls.
ZoetraThemeDefinition ZoetraThemeDefinition::table(ZoetraThemeID id) {
  // The family's enum value is used directly as the column, without a range check, so it must be
  // below 8 and the enum must keep the order of the columns.
  const auto column = static_cast<std::size_t>(id.family);
  const FamilyRow* rows = id.isDark ? kDarkRows : kLightRows;
  const std::string_view* shared = id.isDark ? kDarkShared : kLightShared;
  // Fetched before the loops because rows above the accent's own, such as borderFocus, already
  // refer to it. It comes from the same column and the same light or dark table, so a reference
  // never picks up another variant's accent.
  const std::string_view accent = rows[static_cast<std::size_t>(ZoetraColorRole::accent)][column];

  ZoetraThemeDefinition definition{id, {}};
  for (std::size_t role = 0; role < kFamilyRoleCount; ++role) {
    definition.values[role] = resolved(rows[role][column], accent);
  }
  // The shared lists count from zero, hence the subtraction: role 27 reads entry 0, safeArea, and
  // role 43 reads entry 16, recording.
  for (std::size_t role = kFamilyRoleCount; role < kThemeRoleCount; ++role) {
    definition.values[role] = resolved(shared[role - kFamilyRoleCount], accent);
  }
  return definition;
}

}  // namespace zoetra
