// The focused text and the clipboard commands on it.
#include "Views/TextEditTarget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "Views/CommandWindow.h"

namespace zoetra {

namespace {

// Finds the text widget that clipboard commands should act on, and runs them there. followFocus
// remembers the last focused widget that is not a menu, so that a command picked from a menu still
// reaches the text; keyWidget chooses between that one and the present focus. focused() then sorts
// the widget into a line, a plain or a rich editor, and can() and perform() go by whichever
// pointer is set.
bool clipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText();
}

bool isMenu(const QWidget* widget) {
  return qobject_cast<const QMenu*>(widget) || qobject_cast<const QMenuBar*>(widget);
}

// The last widget other than a menu that had the focus.
QPointer<QWidget>& beforeMenus() {
  // A QPointer turns null when its widget is deleted, so a closed field is never returned.
  static QPointer<QWidget> widget;
  return widget;
}

QWidget* keyWidget() {
  QWidget* focus = QApplication::focusWidget();
  // An open menu may hold the focus, or take the window's activation with it.
  if (!focus || isMenu(focus)) focus = beforeMenus();
  if (!focus || !focus->isVisible()) return nullptr;
  // While a closing menu leaves no window active, the widget before it still counts.
  const QWidget* active = commandWindow();
  // A remembered widget in another window than the active one is refused, so a command does not
  // change text in the background.
  return !active || focus->window() == active ? focus : nullptr;
}

// The same questions of a plain and a rich editor.
template <class Editor>
bool editorCan(const Editor& editor, TextEditTarget::Command command) {
  const bool selected = editor.textCursor().hasSelection();
  switch (command) {
    case TextEditTarget::Command::cut:
    case TextEditTarget::Command::erase:
      return selected && !editor.isReadOnly();
    case TextEditTarget::Command::copy:
      return selected;
    case TextEditTarget::Command::paste:
      // canPaste asks the editor itself, which knows the formats it takes.
      return !editor.isReadOnly() && editor.canPaste();
    case TextEditTarget::Command::selectAll:
      return !editor.document()->isEmpty();
  }
  return false;
}

// Without a selection del() removes the character after the cursor, so lineCan must have confirmed
// a selection first. Overload resolution prefers this one to the template for lines.
void eraseSelection(QLineEdit& line) { line.del(); }
template <class Editor>
void eraseSelection(Editor& editor) {
  // textCursor() returns a copy, but removing through it edits the shared document.
  editor.textCursor().removeSelectedText();
}

// Lines and editors share the names of their clipboard commands.
template <class Text>
void performOn(Text& text, TextEditTarget::Command command) {
  switch (command) {
    case TextEditTarget::Command::cut:
      text.cut();
      break;
    case TextEditTarget::Command::copy:
      text.copy();
      break;
    case TextEditTarget::Command::paste:
      text.paste();
      break;
    case TextEditTarget::Command::erase:
      eraseSelection(text);
      break;
    case TextEditTarget::Command::selectAll:
      text.selectAll();
      break;
  }
}

bool lineCan(const QLineEdit& line, TextEditTarget::Command command) {
  const bool selected = line.hasSelectedText();
  // Text that is masked, as in a password field, can be erased but not cut or copied.
  const bool shown = line.echoMode() == QLineEdit::Normal;
  switch (command) {
    case TextEditTarget::Command::cut:
      return selected && shown && !line.isReadOnly();
    case TextEditTarget::Command::erase:
      return selected && !line.isReadOnly();
    case TextEditTarget::Command::copy:
      return selected && shown;
    case TextEditTarget::Command::paste:
      return !line.isReadOnly() && clipboardHasText();
    case TextEditTarget::Command::selectAll:
      return !line.text().isEmpty();
  }
  return false;
}

}  // namespace

void TextEditTarget::followFocus() {
  static bool following = false;
  if (following) return;
  following = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
    // `now` is null when the focus leaves the application; the last widget is then kept.
    if (now && !isMenu(now)) beforeMenus() = now;
  });
  // Focus given before the connection sent no signal here, so it is read once.
  if (QWidget* now = QApplication::focusWidget(); now && !isMenu(now)) beforeMenus() = now;
}

std::optional<TextEditTarget> TextEditTarget::focused() {
  QWidget* focus = keyWidget();
  if (!focus) return std::nullopt;
  TextEditTarget target;
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) {
    // A spin box holds the focus itself while its text is in a child line edit.
    target.line_ = spin->findChild<QLineEdit*>();
  } else {
    target.line_ = qobject_cast<QLineEdit*>(focus);
  }
  target.plain_ = qobject_cast<QPlainTextEdit*>(focus);
  target.rich_ = qobject_cast<QTextEdit*>(focus);
  if (!target.line_ && !target.plain_ && !target.rich_) return std::nullopt;
  return target;
}

bool TextEditTarget::can(Command command) const {
  if (line_) return lineCan(*line_, command);
  if (plain_) return editorCan(*plain_, command);
  if (rich_) return editorCan(*rich_, command);
  return false;
}

void TextEditTarget::perform(Command command) const {
  // Asked again here, as selection or clipboard may have changed since the caller's own check.
  if (!can(command)) return;
  if (line_) {
    performOn(*line_, command);
  } else if (plain_) {
    performOn(*plain_, command);
  } else if (rich_) {
    performOn(*rich_, command);
  }
}

}  // namespace zoetra
