// CommandWindow: the window the menu commands act on while a menu or other popup is open.
#pragma once

class QWidget;

namespace zoetra {

// The active window; an open menu or other popup takes the activation and the focus, and leaves
// this the window it opened from. Nothing while only a popup without such a window is active.
// Main thread.
QWidget* commandWindow();

}  // namespace zoetra
