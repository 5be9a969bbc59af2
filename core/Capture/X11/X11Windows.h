// The windows on screen, bottom to top, and the frame that holds a client window.
#pragma once

#include <xcb/xcb.h>

#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoetra {

class X11Connection;

// One top-level window. Under a window manager the frame is the root child that holds the client;
// without one they are the same window.
struct X11Window {
  xcb_window_t frame = XCB_WINDOW_NONE;
  xcb_window_t client = XCB_WINDOW_NONE;
  QRect frameGeometry;   // root coordinates, border included
  QRect clientGeometry;  // root coordinates, inside the client's border
  QString title;         // _NET_WM_NAME, else WM_NAME
  QString className;     // the class part of WM_CLASS
  std::optional<uint32_t> pid;
  bool ours = false;  // its _NET_WM_PID is this process
};

namespace X11Windows {

// The application windows, bottom to top: _NET_CLIENT_LIST_STACKING when a window manager keeps
// it, else the viewable children of the root. Windows that vanish while being listed are left out.
std::vector<X11Window> list(X11Connection& x);

// The root child that holds `window` (itself when it is one); XCB_WINDOW_NONE when it is gone.
xcb_window_t frameOf(X11Connection& x, xcb_window_t window);

// The window a client id or frame id names, described as list() would; nothing when it is gone or
// not viewable.
std::optional<X11Window> describe(X11Connection& x, xcb_window_t window);

// The viewable input-output children of the root, bottom to top, with their geometry (border
// included): what the screen shows, override-redirect windows included.
struct Stacked {
  xcb_window_t window;
  QRect geometry;
};
std::vector<Stacked> stack(X11Connection& x);

}  // namespace X11Windows

}  // namespace zoetra
