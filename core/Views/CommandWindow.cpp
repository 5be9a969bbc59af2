// The window under the open menus.
#include "Views/CommandWindow.h"

#include <QApplication>
#include <QWidget>

namespace zoetra {

QWidget* commandWindow() {
  // An open menu takes the focus and may become the active window; its items read the window
  // it opened from.
  QWidget* active = QApplication::activeWindow();
  if (QWidget* popup = QApplication::activePopupWidget()) active = popup;
  while (active && active->windowType() == Qt::Popup && active->parentWidget())
    active = active->parentWidget()->window();
  return active && active->windowType() == Qt::Popup ? nullptr : active;
}

}  // namespace zoetra
