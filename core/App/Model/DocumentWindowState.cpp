// Raw values of the inspector tabs and crop aspects.
#include "App/Model/DocumentWindowState.h"

#include <QHash>

namespace zoetra {

// Maps inspector tabs and crop aspects to fixed strings, and strings back to tabs; the reverse
// lookup and the hash both go through the tab's string, so the two can't drift from this switch.
QString rawValue(InspectorTab tab) {
  switch (tab) {
    case InspectorTab::clip:
      return QStringLiteral("clip");
    case InspectorTab::overlays:
      return QStringLiteral("overlays");
    case InspectorTab::effects:
      return QStringLiteral("effects");
    case InspectorTab::animate:
      return QStringLiteral("animate");
    case InspectorTab::frames:
      return QStringLiteral("frames");
    case InspectorTab::settings:
      return QStringLiteral("settings");
  }
  return QStringLiteral("settings");
}

// The match is exact, including case, and an unknown string gives nothing rather than a default
// tab. A tab must be in allInspectorTabs to be found.
std::optional<InspectorTab> inspectorTabFromRaw(const QString& raw) {
  for (InspectorTab tab : allInspectorTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

std::size_t qHash(InspectorTab tab, std::size_t seed) { return ::qHash(rawValue(tab), seed); }

QString rawValue(CropAspect aspect) {
  switch (aspect) {
    case CropAspect::free:
      return QStringLiteral("free");
    case CropAspect::original:
      return QStringLiteral("original");
    case CropAspect::square:
      return QStringLiteral("square");
    case CropAspect::fourThree:
      return QStringLiteral("fourThree");
    case CropAspect::sixteenNine:
      return QStringLiteral("sixteenNine");
    case CropAspect::nineSixteen:
      return QStringLiteral("nineSixteen");
  }
  // Reached only by a value outside the cases above, since each of them returns.
  return QStringLiteral("free");
}

}  // namespace zoetra
