// CompositorFocus: on a Wayland desktop the keyboard focus moves between windows as the compositor
// decides; the application asks for it only where it means to bring a window forward.
#pragma once

class QGuiApplication;

namespace zoetra {

// Qt's Wayland client (6.4) asks the compositor to activate the focused window each time the focus
// moves inside the application, also when the compositor itself has just moved it there. Its answer
// comes a moment later: when a newer window of ours has been focused meanwhile (the recording panel
// as a recording starts, a movie's window as it opens), the compositor marks the older window as
// asking for attention. This leaves those requests out; a window brought forward on purpose still
// asks for itself. Nothing changes on other platforms. Call once, after the application is made.
void leaveFocusToTheCompositor(QGuiApplication& application);

}  // namespace zoetra
