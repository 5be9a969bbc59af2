// Where the keys go while a layer or card is up: its own controls, round and round.
#include "DesignSystem/Components/GKeyScope.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QWidget>

#include "DesignSystem/Components/GDialog.h"
#include "DesignSystem/Components/GDropdown.h"

namespace zoetra::GKeyScope {

namespace {

// As Qt's own Tab chooses: a control that takes Tab, is shown and enabled, and hands the focus to
// no proxy (the proxy stands in the chain itself).
bool takesTab(const QWidget& widget) {
  return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && widget.isVisible() &&
         !widget.focusProxy();
}

QList<QKeySequence>& passing() {
  static QList<QKeySequence> keys;
  return keys;
}

bool sameKeys(const QKeySequence& keys, const QKeyEvent& press) {
  return keys.count() == 1 && keys[0] == press.keyCombination();
}

// Whether a shortcut of the holder's own (a dialog's Return, a sheet's Escape) takes the key.
bool heldShortcutTakes(const QWidget& holder, const QKeyEvent& press) {
  for (const QShortcut* shortcut : holder.findChildren<QShortcut*>()) {
    if (!shortcut->isEnabled()) continue;
    for (const QKeySequence& keys : shortcut->keys())
      if (sameKeys(keys, press)) return true;
  }
  return false;
}

class KeyKeeper : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride || watched != QApplication::focusWidget()) return false;
    const QWidget* held = holder(QApplication::focusWidget());
    if (!held) return false;
    auto* press = static_cast<QKeyEvent*>(event);
    if (heldShortcutTakes(*held, *press)) return false;
    for (const QKeySequence& keys : passing())
      if (sameKeys(keys, *press)) return false;
    // The control sees it as a plain key; whatever it leaves, the holder keeps from the window.
    press->accept();
    return true;
  }
};

}  // namespace

void install() {
  static KeyKeeper* keeper = nullptr;
  if (keeper || !qApp) return;
  keeper = new KeyKeeper;
  keeper->setParent(qApp);
  qApp->installEventFilter(keeper);
}

void letThrough(const QKeySequence& keys) {
  if (!passing().contains(keys)) passing().append(keys);
}

QWidget* holder(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->parentWidget()) {
    if (qobject_cast<const GDropdownCard*>(at) || qobject_cast<const GDialogLayer*>(at))
      return const_cast<QWidget*>(at);
    if (at->isWindow()) break;
  }
  return nullptr;
}

QWidget* firstControl(const QWidget& scope) {
  for (QWidget* at = scope.nextInFocusChain(); at && at != &scope; at = at->nextInFocusChain()) {
    if (scope.isAncestorOf(at) && takesTab(*at)) return at;
  }
  return nullptr;
}

bool moveFocus(QWidget& scope, bool next) {
  QWidget* from = QApplication::focusWidget();
  if (!from || !scope.isAncestorOf(from)) from = &scope;
  for (QWidget* at = from;;) {
    at = next ? at->nextInFocusChain() : at->previousInFocusChain();
    if (!at || at == from) return false;
    if (scope.isAncestorOf(at) && takesTab(*at)) {
      at->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

void takeFocus(QWidget& scope) {
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == &scope || scope.isAncestorOf(focus))) return;
  QWidget* first = firstControl(scope);
  (first ? first : &scope)->setFocus(Qt::OtherFocusReason);
}

}  // namespace zoetra::GKeyScope
