// Global input on the X server for the main thread: the recording stop key and raw pointer clicks.
#pragma once

#include <xcb/xcb.h>

#include <QObject>
#include <QPoint>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace zoetra {

class X11Connection;

// Owns a connection of its own, read through a socket notifier on the thread it lives in (the main
// thread). An X error on it is logged, never fatal.
class X11Monitor : public QObject {
  Q_OBJECT
 public:
  // Connects to `display` (DISPLAY when empty); throws std::system_error without a server.
  explicit X11Monitor(const QString& display = {}, QObject* parent = nullptr);
  ~X11Monitor() override;

  // A passive grab of Ctrl+Shift+2 on the root, whatever the state of Caps Lock and Num Lock. False
  // (and logged) when another client holds the combination. Grabbing twice grabs once.
  bool grabStopKey();
  void releaseStopKey();
  bool stopKeyGrabbed() const { return grabbed_; }

  // Raw button presses anywhere (XInput 2.2). False when the server lacks XInput 2.2.
  bool watchClicks(bool on);

  // Handles everything the server has sent up to now: a round trip, then the queued events.
  void sync();

 signals:
  void stopKeyPressed();
  // `button` as X numbers them (1 left, 2 middle, 3 right…); `position` in root pixels; `window`
  // the root child under the pointer, or none.
  void buttonPressed(int button, QPoint position, quint32 window);

 private:
  void drain();
  void handle(xcb_generic_event_t* event);
  std::vector<uint16_t> lockVariants();

  std::unique_ptr<X11Connection> x_;
  QSocketNotifier* notifier_ = nullptr;
  xcb_keycode_t stopKeycode_ = 0;
  bool grabbed_ = false;
  bool clicks_ = false;
  uint8_t inputOpcode_ = 0;
};

}  // namespace zoetra
