// The one sectioned list of blend modes every blend menu shows.
#include "Views/Inspector/BlendMenu.h"

#include "Engine/SnapshotBlend.h"

namespace zoetra {

QList<GSelectOption> BlendMenu::menuOptions() {
  QList<GSelectOption> options;
  for (const snapshot::BlendGroup& group : snapshot::blendMenu()) {
    for (const snapshot::Blend mode : group.modes) {
      options.push_back(GSelectOption{QString::fromLatin1(snapshot::rawValue(mode)), snapshot::title(mode),
                                      std::nullopt, group.group, std::nullopt});
    }
  }
  return options;
}

}  // namespace zoetra
