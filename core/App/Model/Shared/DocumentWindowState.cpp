// Raw values of the inspector tabs and crop aspects.
#include "App/Model/Shared/DocumentWindowState.h"

#include <QHash>

namespace zoetra {

// Maps inspector tabs to their case names and back. The reverse lookup and the hash both go
// through this switch, so a name is spelled here alone and a changed spelling changes all three
// together.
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
  // Reached for a value outside the enumerators, such as one cast from an integer.
  return QStringLiteral("settings");
}

std::optional<InspectorTab> inspectorTabFromRaw(const QString& raw) {
  for (InspectorTab tab : allInspectorTabs) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

std::size_t qHash(InspectorTab tab, std::size_t seed) { return ::qHash(rawValue(tab), seed); }

}  // namespace zoetra
