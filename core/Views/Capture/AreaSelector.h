// AreaSelector: the one overlay of the area selection, over the screen under the pointer; its
// outcome starts an area recording or notes the cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class QScreen;

namespace zoetra {

class AreaSelectorView;
class CaptureCoordinator;

// Main thread only.
namespace AreaSelector {

// The display a screen shows, as the recorder names it; none when the screen has no RandR output.
using DisplayOf = std::function<std::optional<uint32_t>(const QScreen*)>;

// Covers the screen under the pointer (else the primary one) and returns at once. A screen without
// a display id shows and notes nothing. An overlay still shown is closed first, silently.
// `displayOf` defaults to the X server's RandR monitors.
void show(CaptureCoordinator& coordinator, DisplayOf displayOf = {});
// The overlay shown now, or none.
AreaSelectorView* current();
// Whether an overlay is being made and not shown yet: its still of the screen is taken once our
// windows have repainted, so for a moment no window of ours shows though the selection goes on.
bool preparing();

}  // namespace AreaSelector
}  // namespace zoetra
