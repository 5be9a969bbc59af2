// TakenInputLog: the input the application's windows have handled, one line each in a file, so a
// test driving the executable from another process waits for its input instead of pausing after it.
#pragma once

#include <QString>

namespace zoetra::ZoetraEvidenceHarness {

// From now on appends to `path` one line for each input event a window of the application has
// handled, once its handling (a shortcut's command, a nested menu or drag loop included) has
// returned and the windows have settled as for a snapshot:
//   key-release <key>        the key's portable name ("O", "I", "Ctrl"); auto-repeats left out
//   button-press <button>    "left", "right" or "middle" (also button-release)
//   wheel
//   move <x> <y>             the pointer's global position, while dragging too
//   drop
//   ready <title>            a document's window, titled so, has become ready for input
//   focus <title>            the window titled so has taken the keyboard focus
// Each line is written whole, so a reader that sees a line ending in "\n" sees it all. A file that
// cannot be written leaves the lines out. Main thread; the log lives as long as the application.
void logTakenInput(const QString& path);

}  // namespace zoetra::ZoetraEvidenceHarness
