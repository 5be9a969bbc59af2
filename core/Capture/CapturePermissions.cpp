// The X11 answers to whether the screen and the cameras may be recorded.
#include "Capture/CapturePermissions.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

namespace zoetra {

namespace {

// Nothing to wait for: the nodes are read again.
QCoro::Task<bool> ask(std::function<CapturePermission()> camera) {
  // The function is taken by value, so the coroutine holds its own copy. Only granted gives true.
  co_return camera() == CapturePermission::granted;
}

}  // namespace

CapturePermissions CapturePermissions::x11(std::function<QStringList()> videoNodes,
                                           std::function<int(const QString& node)> openNode) {
  if (!videoNodes)
    videoNodes = [] {
      QStringList nodes;
      // QDir::System is what makes the listing include device nodes, which are not regular files.
      for (const QString& name :
           QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System))
        nodes.push_back(QStringLiteral("/dev/") + name);
      return nodes;
    };
  if (!openNode)
    openNode = [](const QString& node) {
      // O_NONBLOCK keeps the probe from waiting on a device, and O_CLOEXEC keeps the descriptor
      // out of programs started meanwhile.
      const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return errno;
      ::close(fd);
      return 0;
    };
  CapturePermissions permissions;
  permissions.screen = [] { return CapturePermission::granted; };
  permissions.camera = [videoNodes, openNode] {
    const QStringList nodes = videoNodes();
    // Without this test an empty list would skip the loop and read as denied.
    if (nodes.isEmpty()) return CapturePermission::granted;
    for (const QString& node : nodes) {
      const int error = openNode(node);
      // One node that does not refuse settles the answer, and later nodes are not opened: EACCES
      // followed by EBUSY gives granted.
      if (error != EACCES && error != EPERM) return CapturePermission::granted;
    }
    return CapturePermission::denied;
  };
  permissions.requestScreen = [] { return true; };
  // Copies the camera function as it is now, so camera must be assigned first, and replacing it
  // later does not change what this asks.
  permissions.requestCamera = [camera = permissions.camera] { return ask(camera); };
  return permissions;
}

CapturePermissions CapturePermissions::orX11() const {
  if (screen && camera && requestScreen && requestCamera) return *this;
  const CapturePermissions fallback = x11();
  CapturePermissions filled = *this;
  // Each function is filled on its own: a caller that sets camera but not requestCamera gets a
  // request that reads the X11 nodes, not its own camera function.
  if (!filled.screen) filled.screen = fallback.screen;
  if (!filled.camera) filled.camera = fallback.camera;
  if (!filled.requestScreen) filled.requestScreen = fallback.requestScreen;
  if (!filled.requestCamera) filled.requestCamera = fallback.requestCamera;
  return filled;
}

}  // namespace zoetra
