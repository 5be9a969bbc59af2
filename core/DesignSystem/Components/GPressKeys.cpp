// Return and Enter on a focused push button: the button's own, never the window's default.
#include "DesignSystem/Components/GPressKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include "DesignSystem/Components/GControls.h"

namespace zoetra::G {

namespace {

bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Check boxes and switches keep Return for the window's default action, as the desktop's do.
const QAbstractButton* pushButton(const QWidget* widget) {
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  if (!button || qobject_cast<const GToggleBase*>(button)) return nullptr;
  return button;
}

class PressKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget != QApplication::focusWidget() || !isReturn(key->key()) ||
        !focusPressesOn(widget, key->key(), key->modifiers()))
      return false;
    // Claimed in the override, so a shortcut on Return (a sheet's default button) stays quiet.
    key->accept();
    if (type == QEvent::KeyPress && !key->isAutoRepeat())
      const_cast<QAbstractButton*>(pushButton(widget))->click();
    return true;
  }
};

}  // namespace

bool focusPressesOn(const QWidget* focus, int key, Qt::KeyboardModifiers modifiers) {
  if (!focus || !focus->isEnabled() || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  if (key == Qt::Key_Space) return qobject_cast<const QAbstractButton*>(focus) != nullptr;
  return isReturn(key) && pushButton(focus);
}

void installPressKeys() {
  static PressKeys* filter = nullptr;
  if (filter || !qApp) return;
  filter = new PressKeys(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace zoetra::G
