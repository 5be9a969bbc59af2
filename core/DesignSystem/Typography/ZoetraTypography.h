// ZoetraTypography: the interface's two font families, their faces, sizes and the text roles.
#pragma once

#include <QFont>
#include <QString>
#include <optional>
#include <span>

#include "DesignSystem/Typography/ZoetraFontRegistry.h"

namespace zoetra {

enum class ZoetraFontFamily { monaSans, jetBrainsMono };

namespace ZoetraFontFamilies {
// "mona-sans" and "jetbrains-mono".
QString rawValue(ZoetraFontFamily family);
std::optional<ZoetraFontFamily> fromRawValue(const QString& rawValue);
}  // namespace ZoetraFontFamilies

namespace ZoetraTheme::Typography {

enum class Weight { regular, medium, semibold, bold };

// Sizes in points, which are logical pixels here.
enum class Size { hero = 22, title = 17, heading = 14, body = 13, small = 12, caption = 11, micro = 10 };
// Exactly the seven sizes; any other number gives none.
std::optional<Size> size(double rawValue);

// Letter spacing, as a fraction of the size.
namespace Tracking {
inline constexpr double normal = 0;
inline constexpr double sectionHeader = 0.08;
}  // namespace Tracking

// The PostScript name of the shipped face for a family and weight (bold uses the semibold face).
QString faceName(ZoetraFontFamily family, Weight weight);

// The family's face at `size` pixels when the registry can make it; otherwise the system's
// general (or, for the mono family, fixed) face at that size and weight. Never fails. Painted
// widgets use the same font, so there is no separate widget-toolkit variant.
QFont font(ZoetraFontFamily family, double size, Weight weight,
           FontRegistry& registry = ZoetraFontRegistry::shared());

using RoleFont = QFont (*)(FontRegistry&);
struct Role {
  const char* name;  // "UI.title" ...
  RoleFont font;
};
// The 25 text roles in the order below, for sheets and pickers.
std::span<const Role> roles();

// Each role is read anew at every call.
namespace UI {
QFont title(FontRegistry& r = ZoetraFontRegistry::shared());
QFont heading(FontRegistry& r = ZoetraFontRegistry::shared());
QFont primaryLabel(FontRegistry& r = ZoetraFontRegistry::shared());
QFont body(FontRegistry& r = ZoetraFontRegistry::shared());
QFont buttonLabel(FontRegistry& r = ZoetraFontRegistry::shared());
QFont label(FontRegistry& r = ZoetraFontRegistry::shared());
QFont badge(FontRegistry& r = ZoetraFontRegistry::shared());
QFont helper(FontRegistry& r = ZoetraFontRegistry::shared());
QFont monoMeta(FontRegistry& r = ZoetraFontRegistry::shared());
QFont kbd(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace UI
namespace Dialog {
QFont title(FontRegistry& r = ZoetraFontRegistry::shared());
QFont body(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Dialog
namespace Canvas {
QFont detail(FontRegistry& r = ZoetraFontRegistry::shared());
QFont hint(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Canvas
namespace Inspector {
QFont sectionTitle(FontRegistry& r = ZoetraFontRegistry::shared());
QFont label(FontRegistry& r = ZoetraFontRegistry::shared());
QFont value(FontRegistry& r = ZoetraFontRegistry::shared());
QFont note(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Inspector
namespace Toolbar {
QFont label(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Toolbar
namespace Transport {
QFont clock(FontRegistry& r = ZoetraFontRegistry::shared());
QFont label(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Transport
namespace Timeline {
QFont trackName(FontRegistry& r = ZoetraFontRegistry::shared());
QFont clipLabel(FontRegistry& r = ZoetraFontRegistry::shared());
QFont ruler(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Timeline
namespace Brand {
QFont wordmark(FontRegistry& r = ZoetraFontRegistry::shared());
}  // namespace Brand

}  // namespace ZoetraTheme::Typography

}  // namespace zoetra
