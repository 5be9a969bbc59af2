// BlendMenu: the one list of blend modes, in sections, that every blend menu of the inspector shows.
#pragma once

#include <QList>

#include "DesignSystem/Components/GSelect.h"

namespace zoetra {

class BlendMenu {
 public:
  // Made anew from the snapshot's grouped table on each call; each option's value is the mode's
  // token, the form a "blend" field of an edit takes, and carries its section's title. Main thread.
  static QList<GSelectOption> menuOptions();
};

}  // namespace zoetra
