// The keys that press a focused control: Space for every button, and Return and keypad Enter
// too for push buttons, as the desktop's own buttons answer them.
#pragma once

#include <Qt>

class QWidget;

namespace zoetra::G {

// Whether `focus`, the keyboard's focus widget, answers `key` with `modifiers` itself: window
// shortcuts and the document's keys leave such a key to it.
bool focusPressesOn(const QWidget* focus, int key, Qt::KeyboardModifiers modifiers);

// Once per process, with a QApplication: Return and keypad Enter press the focused push button
// (a select opens its list), ahead of any shortcut of the window on those keys. Later calls do
// nothing.
void installPressKeys();

}  // namespace zoetra::G
