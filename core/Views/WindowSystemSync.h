// WindowSystemSync: waiting until the window system has taken what this process asked of it.
#pragma once

namespace zoetra {

// Returns once the window system has handled every request this process made before the call (a
// window hidden is then gone from what it draws next), or after two seconds without an answer.
// On X11 a round trip to the server, on Wayland one to the compositor. Main thread.
void syncWithWindowSystem();

}  // namespace zoetra
