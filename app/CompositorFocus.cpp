// The Wayland client's activation on every focus change, left out.
#include "CompositorFocus.h"

#include <QGuiApplication>

#include "Views/DesktopAbilities.h"

namespace zoetra {

void leaveFocusToTheCompositor(QGuiApplication& application) {
  if (!DesktopAbilities::ofWindows().compositorMovesFocus()) return;
  // The platform plugin's handler is the only one that the application object itself receives.
  QObject::disconnect(&application, &QGuiApplication::focusObjectChanged, &application, nullptr);
}

}  // namespace zoetra
