// TextEditTarget: the text that has the keys, as the Edit menu's Cut, Copy, Paste, Delete and Select
// All reach it.
#pragma once

#include <QPointer>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

namespace zoetra {

// A line (a spin box's own line included), a plain or a rich text editor. The menus work out the
// target when they open and again when an item runs, since the focus may have moved between.
// Main thread.
class TextEditTarget {
 public:
  enum class Command { cut, copy, paste, erase, selectAll };

  // The text widget of the application's focus; a menu bar or menu that took the focus leaves it
  // to the widget that had it before.
  static std::optional<TextEditTarget> focused();
  // Starts following the application's focus for that; later calls do nothing. Never stopped.
  static void followFocus();

  // Whether the command would do anything now: a selection to cut, copy or delete (read-only text
  // and hidden passwords give none away), text on the clipboard to paste, text to select.
  bool can(Command command) const;
  // Runs the command when it can.
  void perform(Command command) const;

 private:
  QPointer<QLineEdit> line_;
  QPointer<QPlainTextEdit> plain_;
  QPointer<QTextEdit> rich_;
};

}  // namespace zoetra
