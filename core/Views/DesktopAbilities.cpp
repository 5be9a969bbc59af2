// The platform Qt runs on, read from its name, and the sharing from the recording coordinator.
#include "Views/DesktopAbilities.h"

#include <QGuiApplication>

#include "Capture/CaptureCoordinator.h"

namespace zoetra {

DesktopAbilities DesktopAbilities::of(const CaptureCoordinator& coordinator) {
  return {ofWindows().client_, coordinator.sharesScreen()};
}

DesktopAbilities DesktopAbilities::ofWindows() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("wayland")) return {Client::wayland, false};
  if (platform == QLatin1String("xcb")) return {Client::x11, false};
  return {Client::other, false};
}

}  // namespace zoetra
