// TiledWindowMinimum: a window's smallest size, kept as a request where a tiling compositor decides.
#pragma once

#include <QSize>

class QWidget;

namespace zoetra {

// Gives the top-level `window` its minimum size `minimum`. On X11 that is the window's own limit,
// which a window manager also reads. On a Wayland desktop `minimum` is only told to the compositor
// (each time the window shows): a tiling compositor gives windows their tile's size whatever they ask,
// and a window held at its own minimum would draw past the tile and be shown cut off at its edge, so
// there the window takes any size it is given. Main thread.
void setTiledWindowMinimum(QWidget& window, QSize minimum);

}  // namespace zoetra
