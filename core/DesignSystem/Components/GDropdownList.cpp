// A dropdown list's keys: moving the highlight, choosing, type-ahead.
#include "DesignSystem/Components/GDropdownList.h"

#include <QKeyEvent>
#include <QWidget>
#include <utility>

#include "DesignSystem/Components/GAccessible.h"
#include "DesignSystem/Components/GScrollView.h"

namespace zoetra {

// Turns key presses into one highlight over the rows and calls choose_ with the highlighted index
// when asked. Keys enter through handle, which sends arrows to move and letters to typeAhead; both
// end in setHighlighted, where the repaint, scrolling, announcement and signal happen together.
// Indices count the rows that cannot be chosen too, so rows must be set before a highlight, and
// replacing them clears it.
GDropdownList::GDropdownList(QWidget& list, std::function<void(int)> choose)
    : QObject(&list), choose_(std::move(choose)) {}

void GDropdownList::setRows(QList<Row> rows) {
  rows_ = std::move(rows);
  // An index kept from the old rows could point past the new ones. No signal or repaint
  // accompanies this reset.
  highlighted_.reset();
}

QList<int> GDropdownList::choosable() const {
  QList<int> indices;
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].choosable) indices.append(i);
  return indices;
}

void GDropdownList::setHighlighted(std::optional<int> index) {
  // An index outside the rows, such as 5 in a list of 5, clears the highlight instead.
  if (index && (*index < 0 || *index >= rows_.size())) index.reset();
  if (index == highlighted_) return;
  const std::optional<int> before = std::exchange(highlighted_, index);
  for (const std::optional<int>& at : {before, index})
    if (at && rows_[*at].widget) rows_[*at].widget->update();
  if (scroll_ && index && rows_[*index].widget) scroll_->ensureWidgetVisible(rows_[*index].widget, 0, 0);
  announce();
  emit highlightChanged();
}

void GDropdownList::move(int delta) {
  const QList<int> candidates = choosable();
  if (candidates.isEmpty()) return;
  const qsizetype at = highlighted_ ? candidates.indexOf(*highlighted_) : -1;
  // With no highlight, or one on a row that cannot be chosen, Down enters at the top and Up at the
  // bottom.
  if (at < 0) {
    setHighlighted(delta > 0 ? candidates.first() : candidates.last());
    return;
  }
  const qsizetype count = candidates.size();
  // The remainder can be negative in C++, so count is added: from position 0 of 4, a step of -1
  // gives -1, then 3, the last row.
  setHighlighted(candidates[((at + delta) % count + count) % count]);
}

void GDropdownList::typeAhead(const QString& text) {
  if (!sinceTyped_.isValid() || sinceTyped_.elapsed() > typeAheadPause) typed_.clear();
  sinceTyped_.start();
  typed_ += text;
  // The same letter again steps through the titles that begin with it; a longer beginning stays on
  // the row it is at while that row still matches.
  const bool repeated = typed_.size() > 1 && typed_.count(typed_.front()) == typed_.size();
  const QString wanted = repeated ? typed_.left(1) : typed_;
  const bool stepOn = typed_.size() == 1 || repeated;
  const QList<int> candidates = choosable();
  const qsizetype count = candidates.size();
  const qsizetype at = highlighted_ ? candidates.indexOf(*highlighted_) : -1;
  // Typing "v" looks past the current row, while going on to "vi" starts at that row and so stays
  // if it matches.
  const qsizetype from = at < 0 ? 0 : (stepOn ? at + 1 : at);
  for (qsizetype i = 0; i < count; ++i) {
    const int row = candidates[(from + i) % count];
    if (rows_[row].title.startsWith(wanted, Qt::CaseInsensitive)) {
      setHighlighted(row);
      return;
    }
  }
}

void GDropdownList::announce() const {
  // A list being built, not shown yet, has nothing to say: its panel announces once it has focus.
  if (highlighted_ && rows_[*highlighted_].widget && rows_[*highlighted_].widget->isVisible())
    G::announceHighlight(*rows_[*highlighted_].widget);
}

bool GDropdownList::handle(const QKeyEvent& key) {
  // Shift and keypad flags are ignored, so capitals and keypad arrows work; with Ctrl, Alt or Meta
  // the key passes on.
  const Qt::KeyboardModifiers held = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
  if (held != Qt::NoModifier) return false;
  switch (key.key()) {
    case Qt::Key_Up:
      move(-1);
      return true;
    case Qt::Key_Down:
      move(1);
      return true;
    case Qt::Key_Home:
    case Qt::Key_PageUp:
      if (const QList<int> candidates = choosable(); !candidates.isEmpty())
        setHighlighted(candidates.first());
      return true;
    case Qt::Key_End:
    case Qt::Key_PageDown:
      if (const QList<int> candidates = choosable(); !candidates.isEmpty()) setHighlighted(candidates.last());
      return true;
    case Qt::Key_Space:
      // A space inside a title being typed ("Video (MP4)") spells on; otherwise it chooses.
      if (!typed_.isEmpty() && sinceTyped_.isValid() && sinceTyped_.elapsed() <= typeAheadPause) {
        typeAhead(QStringLiteral(" "));
        return true;
      }
      [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // setHighlighted accepts any row in range, so whether it can be chosen is checked again
      // here.
      if (highlighted_ && rows_[*highlighted_].choosable && choose_) choose_(*highlighted_);
      return true;
    default:
      break;
  }
  const QString text = key.text();
  if (text.size() == 1 && text.front().isPrint() && !text.front().isSpace()) {
    typeAhead(text);
    return true;
  }
  return false;
}

}  // namespace zoetra
