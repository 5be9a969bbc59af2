// GKeyScope: the keyboard held by what is up over a window's content (a dialog layer, a dropdown or
// popover card) for as long as it is up.
#pragma once

class QKeySequence;
class QWidget;

namespace zoetra::GKeyScope {

// The layer or card round `widget` that holds the keys, or none. Main thread.
QWidget* holder(const QWidget* widget);

// The first control of `scope` that Tab would reach (in the window's tab chain), or none.
QWidget* firstControl(const QWidget& scope);

// Tab (`next`) or Shift+Tab kept inside `scope`: the next or previous control of the window's tab
// chain that lies in it, round from the last to the first. Whether one took the focus.
bool moveFocus(QWidget& scope, bool next);

// Puts the focus on the scope's first control (the scope itself when it has none), unless the
// focus is inside it already.
void takeFocus(QWidget& scope);

// Starts keeping the window's shortcuts and menu keys from firing while a holder has the focus:
// such a key goes to the focused control as a plain key, unless a shortcut inside the holder or
// one let through takes it. Later calls do nothing; never removed.
void install();
// A key of the application rather than of a window (Quit, New, Open): it works whatever holds the
// keys.
void letThrough(const QKeySequence& keys);

}  // namespace zoetra::GKeyScope
