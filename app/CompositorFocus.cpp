// The Wayland client's activation on every focus change, left out.
#include "CompositorFocus.h"

#include <QGuiApplication>

namespace zoetra {

void leaveFocusToTheCompositor(QGuiApplication& application) {
  if (QGuiApplication::platformName() != QLatin1String("wayland")) return;
  // The platform plugin's handler is the only one that the application object itself receives.
  QObject::disconnect(&application, &QGuiApplication::focusObjectChanged, &application, nullptr);
}

}  // namespace zoetra
