// Windows and holders as a reader meets them.
#include "DesignSystem/Components/GAccessibleContainer.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include "DesignSystem/Components/GAccessible.h"

namespace zoetra::G {

namespace {

// Settles what a screen reader meets at and under the plain holder widgets: which children stay,
// and what role, name and focus a holder reports. The ShownChildren template asks covered once per
// listing and then meetsChild for each child. The container's overrides treat top-level windows
// and dialogs as frames and leave the rest to QAccessibleWidget; popups and tool windows have
// other window types, so they are no frames.
bool isFrame(const QWidget& widget) {
  if (!widget.isWindow()) return false;
  const Qt::WindowType type = widget.windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

}  // namespace

// A widget that never had the property yields an invalid QVariant, which reads as 0, so it counts
// as uncovered.
bool covered(const QWidget* widget) { return widget && widget->property("zoetraCoverCount").toInt() > 0; }

bool meetsChild(const QObject& child, bool underDialog) {
  if (const auto* control = dynamic_cast<const GAccessibleControl*>(&child);
      control && !control->isAccessibleElement())
    return false;
  if (!underDialog) return true;
  return child.inherits("zoetra::GDialogLayer") || child.inherits("zoetra::GDialogHost");
}

GAccessibleContainer::GAccessibleContainer(QWidget* widget) : ShownChildren<QAccessibleWidget>(widget) {}

QAccessible::Role GAccessibleContainer::role() const {
  return isFrame(*widget()) ? QAccessible::Window : QAccessibleWidget::role();
}

QString GAccessibleContainer::text(QAccessible::Text kind) const {
  if (kind != QAccessible::Name || !isFrame(*widget()) || !widget()->accessibleName().isEmpty())
    return QAccessibleWidget::text(kind);
  // The title a window shows may be set on its window alone, past the widget's own.
  if (const QWindow* window = widget()->windowHandle(); window && !window->title().isEmpty())
    return window->title();
  return widget()->windowTitle();
}

QAccessible::State GAccessibleContainer::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // QWidget::hasFocus follows the focus proxy, so Qt's state can call a holder focused while the
  // focus widget is a control inside it.
  if (state.focused && QApplication::focusWidget() != widget()) state.focused = false;
  return state;
}

}  // namespace zoetra::G
