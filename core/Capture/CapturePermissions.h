// CapturePermissions: whether the screen and the cameras may be recorded, behind functions a test
// or another platform replaces.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>

namespace zoetra {

enum class CapturePermission { notDetermined, granted, denied };

// Every function runs on the main thread; the answers are read afresh on each call.
struct CapturePermissions {
  std::function<CapturePermission()> screen;
  std::function<CapturePermission()> camera;
  // Asks for screen access; true when it is granted now.
  std::function<bool()> requestScreen;
  std::function<QCoro::Task<bool>()> requestCamera;

  // X11 asks no one before a screen is read: the screen is granted and asking grants. A camera is
  // denied only when camera nodes exist and every one refuses us (EACCES or EPERM); a node that is
  // busy or missing says nothing about permission. Never undetermined; asking reads the nodes again.
  // `videoNodes` lists the nodes [/dev/video*]; `openNode` answers 0 when a node opens read-write
  // (closed at once), else the errno [open(2)].
  static CapturePermissions x11(std::function<QStringList()> videoNodes = {},
                                std::function<int(const QString& node)> openNode = {});

  // Functions left empty take the X11 ones.
  CapturePermissions orX11() const;
};

}  // namespace zoetra
