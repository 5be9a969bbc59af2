// ZoetraTypography: faces by family and weight, the system fallback and the role table.
#include "DesignSystem/Typography/ZoetraTypography.h"

#include <QFontDatabase>
#include <array>

namespace zoetra {

namespace ZoetraFontFamilies {

// Turns a font family, weight and pixel size into a QFont, using the named face when the registry
// has it and a system font otherwise. The role functions each fix those three values and pass them
// to font(), which gets the PostScript name from faceName() and looks it up in the given registry.
// roles() lists the same functions under their qualified names, so callers can go through them as
// data. Bundled fonts should be registered before the first font is made, because the registry
// keeps its first answer for each name.
QString rawValue(ZoetraFontFamily family) {
  return family == ZoetraFontFamily::monaSans ? QStringLiteral("mona-sans")
                                              : QStringLiteral("jetbrains-mono");
}

// Exact, case-sensitive match of the texts rawValue() gives; anything else, the empty text
// included, gives nothing.
std::optional<ZoetraFontFamily> fromRawValue(const QString& rawValue) {
  if (rawValue == QLatin1String("mona-sans")) return ZoetraFontFamily::monaSans;
  if (rawValue == QLatin1String("jetbrains-mono")) return ZoetraFontFamily::jetBrainsMono;
  return std::nullopt;
}

}  // namespace ZoetraFontFamilies

namespace ZoetraTheme::Typography {

namespace {

// Serves the system fallback only. Bold stays bold here, whereas faceName() has no bold face and
// uses a lighter one.
QFont::Weight systemWeight(Weight weight) {
  switch (weight) {
    case Weight::regular:
      return QFont::Normal;
    case Weight::medium:
      return QFont::Medium;
    case Weight::semibold:
      return QFont::DemiBold;
    case Weight::bold:
      return QFont::Bold;
  }
  return QFont::Normal;
}

}  // namespace

// The enumerators' numeric values are the sizes themselves. The comparison is exact and they are
// whole numbers, so a fraction such as 13.5 gives nothing and is not rounded.
std::optional<Size> size(double rawValue) {
  for (Size s :
       {Size::hero, Size::title, Size::heading, Size::body, Size::small, Size::caption, Size::micro}) {
    if (double(int(s)) == rawValue) return s;
  }
  return std::nullopt;
}

// Several weights share a face: semibold and bold both give MonaSans-SemiBold, and for the
// monospaced family everything but regular gives JetBrainsMono-Medium. The names must match the
// PostScript names inside the font files, not the file names, or font() falls back.
QString faceName(ZoetraFontFamily family, Weight weight) {
  if (family == ZoetraFontFamily::monaSans) {
    switch (weight) {
      case Weight::regular:
        return QStringLiteral("MonaSans-Regular");
      case Weight::medium:
        return QStringLiteral("MonaSans-Medium");
      default:
        return QStringLiteral("MonaSans-SemiBold");
    }
  }
  return weight == Weight::regular ? QStringLiteral("JetBrainsMono-Regular")
                                   : QStringLiteral("JetBrainsMono-Medium");
}

QFont font(ZoetraFontFamily family, double size, Weight weight, FontRegistry& registry) {
  // Pixel sizes are whole numbers, so 12.5 becomes 13. A size below 0.5 would round to 0, which
  // QFont does not accept as a pixel size.
  const int pixels = qRound(size);
  if (const std::optional<FontRegistry::Face> face = registry.face(faceName(family, weight))) {
    // The face's own weight picks it within its family, so bold asks for the semibold file.
    QFont custom(face->family);
    // Both sides use the OpenType scale, so a face weight of 600 becomes DemiBold without
    // conversion.
    custom.setWeight(QFont::Weight(face->weight));
    custom.setPixelSize(pixels);
    return custom;
  }
  // The monospaced family falls back to the platform's fixed-width font, so text that relies on
  // equal character widths still lines up.
  QFont system = QFontDatabase::systemFont(
      family == ZoetraFontFamily::jetBrainsMono ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
  system.setPixelSize(pixels);
  // Uses the requested weight, as there is no registered face to take one from.
  system.setWeight(systemWeight(weight));
  return system;
}

namespace {
constexpr auto sans = ZoetraFontFamily::monaSans;
constexpr auto mono = ZoetraFontFamily::jetBrainsMono;
}  // namespace

// clang-format off
namespace UI {
// Asks for MonaSans-SemiBold at 17 pixels; when that face is unavailable, the general system font
// comes back at 17 pixels in DemiBold.
QFont title(FontRegistry& r) { return font(sans, 17, Weight::semibold, r); }
QFont heading(FontRegistry& r) { return font(sans, 14, Weight::semibold, r); }
QFont primaryLabel(FontRegistry& r) { return font(sans, 14, Weight::medium, r); }
QFont body(FontRegistry& r) { return font(sans, 13, Weight::regular, r); }
QFont buttonLabel(FontRegistry& r) { return font(sans, 13, Weight::medium, r); }
QFont label(FontRegistry& r) { return font(sans, 12, Weight::medium, r); }
QFont badge(FontRegistry& r) { return font(sans, 11, Weight::medium, r); }
QFont helper(FontRegistry& r) { return font(sans, 11, Weight::regular, r); }
QFont monoMeta(FontRegistry& r) { return font(mono, 11, Weight::regular, r); }
QFont kbd(FontRegistry& r) { return font(mono, 10, Weight::regular, r); }
}  // namespace UI
namespace Dialog {
// Has the same values as UI::title but is a role of its own, so changing one leaves the other as
// it is.
QFont title(FontRegistry& r) { return font(sans, 17, Weight::semibold, r); }
QFont body(FontRegistry& r) { return font(sans, 13, Weight::regular, r); }
}  // namespace Dialog
namespace Canvas {
QFont detail(FontRegistry& r) { return font(sans, 12, Weight::regular, r); }
QFont hint(FontRegistry& r) { return font(sans, 14, Weight::medium, r); }
}  // namespace Canvas
namespace Inspector {
QFont sectionTitle(FontRegistry& r) { return font(sans, 10, Weight::semibold, r); }
QFont label(FontRegistry& r) { return font(sans, 12, Weight::regular, r); }
QFont value(FontRegistry& r) { return font(mono, 12, Weight::regular, r); }
QFont note(FontRegistry& r) { return font(sans, 11, Weight::regular, r); }
}  // namespace Inspector
namespace Toolbar {
QFont label(FontRegistry& r) { return font(sans, 11, Weight::medium, r); }
}  // namespace Toolbar
namespace Transport {
// Equal digit widths keep the readout from shifting as its numbers change. Medium weight selects
// JetBrainsMono-Medium.
QFont clock(FontRegistry& r) { return font(mono, 12, Weight::medium, r); }
QFont label(FontRegistry& r) { return font(sans, 12, Weight::regular, r); }
}  // namespace Transport
namespace Timeline {
QFont trackName(FontRegistry& r) { return font(sans, 10, Weight::medium, r); }
QFont clipLabel(FontRegistry& r) { return font(sans, 11, Weight::medium, r); }
QFont ruler(FontRegistry& r) { return font(mono, 10, Weight::regular, r); }
}  // namespace Timeline
namespace Brand {
QFont wordmark(FontRegistry& r) { return font(sans, 28, Weight::semibold, r); }
}  // namespace Brand

// The table is static, so the returned span stays valid for the whole run. A new role function is
// not listed until it gets a row here, and the array size must be raised with it, as a 26th row
// does not compile against 25.
std::span<const Role> roles() {
  static constexpr std::array<Role, 25> table{{
      {"UI.title", &UI::title}, {"UI.heading", &UI::heading}, {"UI.primaryLabel", &UI::primaryLabel},
      {"UI.body", &UI::body}, {"UI.buttonLabel", &UI::buttonLabel}, {"UI.label", &UI::label},
      {"UI.badge", &UI::badge}, {"UI.helper", &UI::helper}, {"UI.monoMeta", &UI::monoMeta},
      {"UI.kbd", &UI::kbd}, {"Dialog.title", &Dialog::title}, {"Dialog.body", &Dialog::body},
      {"Canvas.detail", &Canvas::detail}, {"Canvas.hint", &Canvas::hint},
      {"Inspector.sectionTitle", &Inspector::sectionTitle}, {"Inspector.label", &Inspector::label},
      {"Inspector.value", &Inspector::value}, {"Inspector.note", &Inspector::note},
      {"Toolbar.label", &Toolbar::label}, {"Transport.clock", &Transport::clock},
      {"Transport.label", &Transport::label}, {"Timeline.trackName", &Timeline::trackName},
      {"Timeline.clipLabel", &Timeline::clipLabel}, {"Timeline.ruler", &Timeline::ruler},
      {"Brand.wordmark", &Brand::wordmark},
  }};
  return table;
}
// clang-format on

}  // namespace ZoetraTheme::Typography

}  // namespace zoetra
