// PanelMotion: the animation under which a control changes which panels a document window shows,
// so the window can move its regions with it.
#pragma once

#include <functional>
#include <optional>

#include "DesignSystem/Motion/ZoetraMotion.h"

namespace zoetra::PanelMotion {

// Runs `change` with `animation` as the current one (none: the change shows at once), restoring
// the previous value afterwards, also when runs nest. Main thread.
void run(std::optional<ZoetraMotion::Animation> animation, const std::function<void()>& change);
// The animation of the change running now; none outside run() or for a change without one.
std::optional<ZoetraMotion::Animation> current();

}  // namespace zoetra::PanelMotion
