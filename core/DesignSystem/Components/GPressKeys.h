// The keys that press a focused control: Space for every button, and Return and keypad Enter
// too for push buttons, as the desktop's own buttons answer them.
#pragma once

#include <Qt>

class QWidget;

namespace zoetra::G {

// Whether `focus`, the keyboard's focus widget, answers `key` with `modifiers` itself: window
// shortcuts and the document's keys leave such a key to it.
bool focusPressesOn(const QWidget* focus, int key, Qt::KeyboardModifiers modifiers);

// Marks `area` as a place whose Return is its default action wherever the keys are inside it (a
// window that starts what it is for on Return, as New Recording does): its push buttons then keep
// Space only.
void keepReturnForDefault(QWidget& area);

// Once per process, with a QApplication: Return and keypad Enter press the focused push button
// (a select opens its list), ahead of any shortcut of the window on those keys. Later calls do
// nothing.
void installPressKeys();

}  // namespace zoetra::G
