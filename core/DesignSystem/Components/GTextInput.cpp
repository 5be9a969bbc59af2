// Text field, search field, editor and command field.
#include "DesignSystem/Components/GTextInput.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "Base/LongestJsonString.h"
#include "DesignSystem/Components/GButton.h"
#include "DesignSystem/Components/GFieldBox.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

namespace {

QFont fieldFont() { return G::font(12, G::FontWeight::regular, true); }

// The box fills the widget; one box per text control.
GFieldBox* boxInto(QWidget& owner, QMargins insets, int spacing) {
  // Neither object is given to anyone by hand: the layout belongs to the owner, and adding the box
  // makes it the owner's child.
  auto* box = new GFieldBox(insets, spacing);
  auto* outer = new QHBoxLayout(&owner);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box);
  return box;
}

// Qt reports the keypad's Enter under its own key code, so both are asked for.
bool isReturn(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// A painted 14-px magnifying glass.
class SearchIcon : public QWidget {
 public:
  SearchIcon() { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    G::paintIcon(painter, QRectF(rect()), QStringLiteral("magnifyingglass"), G::palette().textMuted());
  }
};

}  // namespace

// Text field --------------------------------------------------------------------------------------

GTextField::GTextField(const QString& label, const QString& value, const QString& prompt, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), entry_(new QLineEdit) {
  GFieldBox* box = boxInto(*this, QMargins(8, 4, 8, 4), 0);
  entry_->setFont(fieldFont());
  entry_->setPlaceholderText(prompt);
  entry_->setAccessibleName(label);
  G::stylePlainText(*entry_);
  entry_->setText(value_);
  // QLineEdit has no signal for every loss of focus, so the filter watches the entry for it.
  // Return comes through returnPressed.
  entry_->installEventFilter(this);
  box->row().addWidget(entry_);
  box->setFocusSource(entry_);
  setFocusProxy(entry_);
  connect(entry_, &QLineEdit::returnPressed, this, &GTextField::commit);
}

// While the entry has focus only value_ moves. The typed text stays, and the next commit()
// compares it with this newer value.
void GTextField::setValue(const QString& value) {
  value_ = value;
  if (!entry_->hasFocus()) entry_->setText(value);
}

// Return and the focus loss after it both come here. Because value_ is updated before the signal,
// the second call finds no difference and writes nothing.
void GTextField::commit() {
  if (entry_->text() == value_) return;
  value_ = entry_->text();
  emit valueWritten(value_);
}

bool GTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == entry_ && event->type() == QEvent::FocusOut) commit();
  return QWidget::eventFilter(watched, event);
}

// Search field ------------------------------------------------------------------------------------

GSearchField::GSearchField(const QString& prompt, const QString& text, QWidget* parent)
    : QWidget(parent), prompt_(prompt), entry_(new QLineEdit) {
  GFieldBox* box = boxInto(*this, QMargins(8, 4, 8, 4), 4);
  box->row().addWidget(new SearchIcon, 0, Qt::AlignVCenter);
  entry_->setFont(fieldFont());
  entry_->setPlaceholderText(prompt);
  entry_->setAccessibleName(prompt);
  G::stylePlainText(*entry_);
  entry_->setText(text);
  box->row().addWidget(entry_, 1);
  clear_ = new GIconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Clear search"),
                           GButtonRole::ghost, GButtonSize::small, false, [this] {
                             // A text set by the program does not raise textEdited, so the button
                             // has to report the empty text itself.
                             setText({});
                             emit textWritten({});
                           });
  // A click on the button leaves the focus in the entry, and typing can go on at once.
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setVisible(!text.isEmpty());
  box->row().addWidget(clear_, 0, Qt::AlignVCenter);
  box->setFocusSource(entry_);
  setFocusProxy(entry_);
  // textEdited comes from the user's edits only, so setText() is not echoed back as a write.
  connect(entry_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    clear_->setVisible(!typed.isEmpty());
    emit textWritten(typed);
  });
}

void GSearchField::setText(const QString& text) {
  // Setting a line edit's text moves its cursor to the end. A listener that hands the typed text
  // straight back must not disturb an edit in the middle, so equal text is left alone.
  if (entry_->text() != text) entry_->setText(text);
  clear_->setVisible(!text.isEmpty());
}

// Editor ------------------------------------------------------------------------------------------

GTextEditor::GTextEditor(const QString& label, const QString& value, int minHeight, bool autofocus,
                         bool returnCommits, OnEnd onEnd, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      autofocus_(autofocus),
      returnCommits_(returnCommits),
      onEnd_(std::move(onEnd)),
      editor_(new QPlainTextEdit) {
  GFieldBox* box = boxInto(*this, QMargins(2, 2, 2, 2), 0);
  editor_->setFont(fieldFont());
  editor_->setAccessibleName(label);
  G::stylePlainText(*editor_);
  editor_->setPlainText(value_);
  // A caption has no use for a tab character (it draws as a box); Tab moves on as in any form.
  editor_->setTabChangesFocus(true);
  editor_->installEventFilter(this);
  box->row().addWidget(editor_);
  box->setFocusSource(editor_);
  setFocusProxy(editor_);
  setMinimumHeight(minHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  editor_->setMinimumHeight(0);
}

// The last commit has to run here, while the editor child still exists; QWidget's destructor
// deletes it afterwards. The filter is taken off so that the child's own teardown does not call
// into a partly destroyed object.
GTextEditor::~GTextEditor() {
  removed();
  editor_->removeEventFilter(this);
}

QSize GTextEditor::sizeHint() const { return {240, minimumHeight()}; }

// During an edit only value_ changes, so a cancel restores the newest outside value and not the
// one the edit began with.
void GTextEditor::setValue(const QString& value) {
  value_ = value;
  if (!editor_->hasFocus()) editor_->setPlainText(value);
}

// Unchanged text writes nothing but still ends as committed, since finish() runs either way. When
// there is a write, valueWritten goes out before onEnd, so the callback finds value_ up to date.
void GTextEditor::end(bool commit) {
  if (commit && editor_->toPlainText() != value_) {
    // A longer text could not be opened again (a project holding one is refused as made by
    // something else): what goes past the end is cut off, as a text field does.
    QString text = editor_->toPlainText();
    qsizetype characters = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
      // The second half of a surrogate pair belongs to the character already counted, so a pair
      // counts once and is never split. With a limit of 3, the text a, pair, b, c reaches a count
      // of 4 at index 4 and is cut there, keeping a, the pair and b.
      if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate()) continue;
      if (++characters > longestText) {
        text.truncate(at);
        // The editor must show what was stored; otherwise the next end would find a difference and
        // write again.
        editor_->setPlainText(text);
        break;
      }
    }
    value_ = std::move(text);
    emit valueWritten(value_);
  }
  finish(commit);
}

// The text is put back first, because giving up focus in finish() comes back through the event
// filter as a commit. That commit then finds nothing changed.
void GTextEditor::cancel() {
  editor_->setPlainText(value_);
  finish(false);
}

// Without onEnd, every end just leaves the editor; with it, the first end reports and the editor
// never reports again.
void GTextEditor::finish(bool committed) {
  if (!onEnd_) {
    editor_->clearFocus();
    return;
  }
  if (ended_) return;
  // Set before clearFocus(), which delivers FocusOut at once. With the flag still down, the filter
  // would start a second end and report a cancel as a commit.
  ended_ = true;
  editor_->clearFocus();
  onEnd_(committed);
}

// Removal commits at most once, while the text is still there to read.
void GTextEditor::removed() {
  if (removed_) return;
  // Set before end() for the same reason: the filter checks this flag when the focus goes.
  removed_ = true;
  if (!ended_) end(true);
}

bool GTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (isReturn(*key)) {
      const Qt::KeyboardModifiers mods = key->modifiers();
      // Ctrl is tested first, so Ctrl+Shift+Return ends the edit as well. The keypad modifier is
      // not looked at, which makes keypad Enter behave like Return. A Return that matches neither
      // test below goes on to the editor and breaks the line.
      if (mods.testFlag(Qt::ControlModifier) ||
          (returnCommits_ && !mods.testFlag(Qt::ShiftModifier) && !mods.testFlag(Qt::AltModifier))) {
        end(true);
        return true;
      }
      // The text control leaves Alt+Return to shortcuts; here it breaks the line like Shift+Return.
      if (mods.testFlag(Qt::AltModifier)) {
        editor_->textCursor().insertText(QStringLiteral("\n"));
        return true;
      }
    } else if (key->key() == Qt::Key_Escape) {
      cancel();
      return true;
    }
  } else if (event->type() == QEvent::ShortcutOverride) {
    // A window's own shortcuts must not take Escape or Ctrl+Return from the editor.
    auto* key = static_cast<QKeyEvent*>(event);
    // Accepting only claims the key. The work is done by the KeyPress that Qt then sends, so one
    // press ends the edit once.
    if (key->key() == Qt::Key_Escape || isReturn(*key)) key->accept();
  } else if (event->type() == QEvent::FocusOut) {
    // A menu opened over the editor (Edit > Paste) lends the keys for a moment and gives them
    // back: the edit goes on.
    const QWindow* taking = QGuiApplication::focusWindow();
    // Any one of the three signs is enough: the reason given with the event, an open popup widget,
    // or a popup window that now holds the focus.
    const bool lent = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason ||
                      QApplication::activePopupWidget() != nullptr || (taking && taking->type() == Qt::Popup);
    if (!ended_ && !removed_ && !lent) end(true);
  }
  return QWidget::eventFilter(watched, event);
}

void GTextEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A later show must not take the focus or select the text again.
  if (shownOnce_) return;
  shownOnce_ = true;
  if (!autofocus_) return;
  // The zero timer asks for focus once the show has been dealt with. With the editor as its
  // context, the call is dropped if the editor is deleted first.
  QTimer::singleShot(0, editor_, [editor = editor_] {
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
  });
}

void GTextEditor::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A spontaneous hide comes from the window system, for example when the window is minimised, and
  // the edit stays open.
  if (!event->spontaneous()) removed();
}

// Command field -----------------------------------------------------------------------------------

GCommandField::GCommandField(const QString& prompt, std::function<void()> submit,
                             std::function<void(int)> move, std::function<void()> cancel, QWidget* parent)
    : QLineEdit(parent), submit_(std::move(submit)), move_(std::move(move)), cancel_(std::move(cancel)) {
  setPlaceholderText(prompt);
  setAccessibleName(prompt);
  setFont(G::font(14, G::FontWeight::semibold));
  G::stylePlainText(*this);
}

// Both event types pass through here. The override claims the key ahead of any shortcut, and only
// the KeyPress runs a callback, so a press acts once. Modifiers are not tested: Shift+Return
// submits too.
bool GCommandField::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    const bool ours = code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_Escape || isReturn(*key);
    if (ours) {
      key->accept();
      if (type == QEvent::ShortcutOverride) return true;
      if (code == Qt::Key_Up) {
        if (move_) move_(-1);
      } else if (code == Qt::Key_Down) {
        if (move_) move_(1);
      } else if (code == Qt::Key_Escape) {
        if (cancel_) cancel_();
      } else if (submit_) {
        submit_();
      }
      // The key is used up even when its callback is empty, so Up and Down never reach the line
      // edit.
      return true;
    }
  }
  return QLineEdit::event(event);
}

void GCommandField::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  setFocus(Qt::OtherFocusReason);
}

}  // namespace zoetra
