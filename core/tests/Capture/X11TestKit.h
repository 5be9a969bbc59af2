// A second X client for the capture tests: plain windows of a solid colour and fake input (XTest).
#pragma once

#include <xcb/xcb.h>

#include <QRect>
#include <cstdint>
#include <optional>

#include "Capture/X11/X11Connection.h"

namespace zoetra::testing {

// Skips the calling test when no X server is named.
#define ZT_REQUIRE_X()                                                        \
  do {                                                                        \
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no DISPLAY"; \
  } while (0)

class X11TestClient {
 public:
  X11TestClient();
  ~X11TestClient();

  X11Connection& connection() { return x_; }

  // A mapped top-level window filled by the server with `rgb`, carrying this process's
  // _NET_WM_PID and `title`; returns once the server has shown it.
  xcb_window_t window(const QRect& geometry, uint32_t rgb, const char* title = "zoetra capture test");
  void destroy(xcb_window_t window);
  void raise(xcb_window_t window);

  // A round trip: everything sent before has been processed by the server.
  void sync();

  // Fake input. Keys by keysym; `down` false releases.
  void key(uint32_t keysym, bool down);
  void movePointer(QPoint to);
  void button(int button, bool down);

 private:
  void waitForMap(xcb_window_t window);

  X11Connection x_;
};

// The keysyms of the default stop key (Control+Shift+2) and of Num Lock.
namespace keysyms {
constexpr uint32_t control = 0xffe3, shift = 0xffe1, two = 0x32, numLock = 0xff7f;
}  // namespace keysyms

// The colour at a pixel of a BGRA buffer as 0xRRGGBB.
inline uint32_t rgbAt(const uint8_t* data, std::ptrdiff_t stride, int x, int y) {
  const uint8_t* pixel = data + y * stride + x * 4;
  return (uint32_t{pixel[2]} << 16) | (uint32_t{pixel[1]} << 8) | pixel[0];
}

}  // namespace zoetra::testing
