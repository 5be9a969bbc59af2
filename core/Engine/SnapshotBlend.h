// The snapshot's blend modes (Blend, in SnapshotBlendMode.h) with their display titles and grouped menu.
#pragma once

#include <QString>
#include <vector>

#include "Engine/SnapshotBlendMode.h"

namespace zoetra::snapshot {

// Display name: the token's words capitalised ("Color Dodge"); linearDodge is "Linear Dodge (Add)".
QString title(Blend mode);

// One section of the blend menus of the clip inspector and the light settings.
struct BlendGroup {
  QString group;
  std::vector<Blend> modes;
};

// Six groups, Normal, Darken, Lighten, Contrast, Compare, Color; every mode in exactly one.
const std::vector<BlendGroup>& blendMenu();

}  // namespace zoetra::snapshot
