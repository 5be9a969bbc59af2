// Display titles and the grouped menu of the snapshot's blend modes.
#include "Engine/SnapshotBlend.h"

#include <QStringList>

namespace zoetra::snapshot {

// Gives blend modes their display names and menu sections. title works from the mode's token,
// while blendMenu is a list kept by hand, so a new mode must be added there separately.
QString title(Blend mode) {
  if (mode == Blend::linearDodge) return QStringLiteral("Linear Dodge (Add)");
  QString result;
  // "color_dodge" splits into "color" and "dodge" and is joined again as "Color Dodge".
  for (const QString& word : QString::fromLatin1(rawValue(mode)).split(u'_', Qt::SkipEmptyParts)) {
    if (!result.isEmpty()) result.append(u' ');
    result.append(word.left(1).toUpper()).append(word.mid(1).toLower());
  }
  return result;
}

const std::vector<BlendGroup>& blendMenu() {
  using enum Blend;
  // Built once, on the first call, even if threads race; later calls return the same vector.
  static const std::vector<BlendGroup> menu{
      {QStringLiteral("Normal"), {normal, dissolve}},
      {QStringLiteral("Darken"), {darken, multiply, colorBurn, linearBurn, darkerColor}},
      {QStringLiteral("Lighten"), {lighten, screen, colorDodge, linearDodge, lighterColor}},
      {QStringLiteral("Contrast"),
       {overlay, softLight, hardLight, vividLight, linearLight, pinLight, hardMix}},
      {QStringLiteral("Compare"), {difference, exclusion, subtract, divide}},
      {QStringLiteral("Color"), {hue, saturation, color, luminosity}},
  };
  return menu;
}

}  // namespace zoetra::snapshot
