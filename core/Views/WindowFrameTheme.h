// WindowFrameTheme: the window manager's frame of a window of ours in the application's light or
// dark theme.
#pragma once

class QWidget;

namespace zoetra::WindowFrameTheme {

// On X11, sets `window`'s _GTK_THEME_VARIANT ("dark" or "light", the property window managers read
// to draw a client's frame dark or light) from the current theme as its native window is made, and
// again on every theme change, for as long as the window lives. Elsewhere nothing: a Wayland
// compositor's decorations are Qt's to ask for. Main thread.
void follow(QWidget& window);

}  // namespace zoetra::WindowFrameTheme
