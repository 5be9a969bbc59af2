// Reads pixels from the X server: a rectangle of the root, or one window's own content, into BGRA
// memory the caller owns, optionally with the pointer drawn in.
#pragma once

#include <xcb/xcb.h>

#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Capture/BgraView.h"
#include "Capture/X11/X11Connection.h"

namespace zoetra {

// Owns a connection of its own and one shared-memory segment, reused from frame to frame and
// grown when a larger picture is asked for (plain GetImage where MIT-SHM is missing). While it
// lives, the root's children are redirected automatically (Composite), so every window keeps a
// picture of its own even where others cover it; a compositor that already redirects them is fine.
// Use from one thread at a time. Failures are std::system_error in x11Category(); isGone() tells
// a window or display that went away.
class X11Grabber {
 public:
  // Connects to `display` (DISPLAY when empty). Throws when there is no server, or no Composite or
  // XFixes extension.
  explicit X11Grabber(const QString& display = {});
  ~X11Grabber();
  X11Grabber(const X11Grabber&) = delete;
  X11Grabber& operator=(const X11Grabber&) = delete;

  X11Connection& connection() { return *x_; }

  // `rect` of the root (pixels) into `out` (at least rect's size). Each window of `excluded`
  // (clients or frames) is painted over with what the screen shows beneath it: the other windows'
  // own pictures over the root background (_XROOTPMAP_ID, else black).
  void grabArea(const QRect& rect, const BgraView& out, bool cursor,
                std::span<const xcb_window_t> excluded = {});

  // The inside of `window` (a client or its frame) at its present size, from its own picture, so
  // covering windows do not show; what does not fit `out` is cut, what `out` has beyond it is black.
  void grabWindow(xcb_window_t window, const BgraView& out, bool cursor);

  // The inside size of `window`; throws (gone) when it no longer exists or is not shown.
  QSize windowSize(xcb_window_t window);

 private:
  struct Shm;
  // Copies `source` (in `drawable`'s coordinates) to `out` at `to`.
  void copy(xcb_drawable_t drawable, const QRect& source, const BgraView& out, QPoint to);
  void paintBackground(const QRect& region, const QRect& area, const BgraView& out);
  void drawCursor(QPoint origin, const BgraView& out);

  std::unique_ptr<X11Connection> x_;
  std::unique_ptr<Shm> shm_;
  bool redirected_ = false;
};

}  // namespace zoetra
