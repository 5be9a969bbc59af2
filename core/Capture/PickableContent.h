// PickableContent: what a screen recording can be pointed at: the displays, then the windows of
// other processes.
#pragma once

#include <QString>
#include <exception>
#include <vector>

#include "Capture/ScreenRecorder.h"

namespace zoetra {

class X11Connection;

struct PickableContent {
  ScreenRecorder::Target target;
  QString title;   // a display's name, a window's title
  QString detail;  // a display's pixel size ("1920 × 1200"), a window's class

  // The display's or window's entries, displays first in the server's order, then windows from the
  // top of the stack down. Our own windows, and windows with neither a title nor a class, are left out; a
  // window without a title goes by its class.
  static std::vector<PickableContent> list(X11Connection& x);
  // The same on a connection of its own; without an X server throws noDisplay().
  static std::vector<PickableContent> list();

  // A std::system_error of std::errc::no_such_device whose what() reads "Screen recording needs an
  // X11 display."
  static std::exception_ptr noDisplay();
};

}  // namespace zoetra
