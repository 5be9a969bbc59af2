// The stop key, grabbed through the X11 monitor only while a recording runs.
#include "Capture/CaptureStopKey.h"

#include <QCoreApplication>
#include <QPointer>
#include <memory>

#include "Capture/CaptureCoordinator.h"
#include "Capture/X11/X11Monitor.h"

namespace zoetra::CaptureStopKey {

namespace {

struct Key {
  std::unique_ptr<X11Monitor> monitor;
  bool tried = false;
  QPointer<CaptureCoordinator> target;
};

Key& key() {
  static Key value;
  return value;
}

}  // namespace

X11Monitor* monitor() {
  Key& k = key();
  if (!k.tried) {
    k.tried = true;
    try {
      k.monitor = std::make_unique<X11Monitor>();
    } catch (const std::exception&) {
      return nullptr;  // no X display: the HUD and the menus still stop a recording
    }
    // One handler for the process: a press is answered after the event that carried it.
    QObject::connect(k.monitor.get(), &X11Monitor::stopKeyPressed, k.monitor.get(), [] {
      QMetaObject::invokeMethod(
          qApp,
          [] {
            if (CaptureCoordinator* target = key().target) target->stop(QStringLiteral("hotkey"));
          },
          Qt::QueuedConnection);
    });
  }
  return k.monitor.get();
}

bool install(CaptureCoordinator& coordinator) {
  key().target = &coordinator;
  X11Monitor* m = monitor();
  return m && m->grabStopKey();
}

void remove() {
  if (X11Monitor* m = key().monitor.get()) m->releaseStopKey();
}

}  // namespace zoetra::CaptureStopKey
