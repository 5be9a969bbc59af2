// CaptureStopKey: Ctrl+Shift+2 as a stop control, grabbed only while a recording runs.
#pragma once

namespace zoetra {

class CaptureCoordinator;
class X11Monitor;

namespace CaptureStopKey {

// Grabs the key for `coordinator`, whose stop("hotkey") a press queues; false without an X display
// or when another client holds the combination (the other stop controls still work).
bool install(CaptureCoordinator& coordinator);
// Lets the key go; presses outside a recording reach other applications again.
void remove();
// The process's one monitor, made on first install; null without an X display.
X11Monitor* monitor();

}  // namespace CaptureStopKey
}  // namespace zoetra
