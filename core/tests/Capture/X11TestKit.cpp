// The capture tests' second X client.
#include "X11TestKit.h"

#include <unistd.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstring>
#include <stdexcept>

namespace zoetra::testing {

// Builds the windows and input events the capture tests observe, over an X connection of its own.
// Requests to X are only queued, so each public action ends in a round trip, and a caller may look
// at the result through another connection at once. A new window also waits for its map event
// before it is returned. Failures that would leave a test waiting or pressing nothing, such as a
// broken connection or a missing key, are thrown.
X11TestClient::X11TestClient() {
  std::free(xcb_test_get_version_reply(x_.get(), xcb_test_get_version(x_.get(), 2, 1), nullptr));
}

X11TestClient::~X11TestClient() = default;

xcb_window_t X11TestClient::window(const QRect& geometry, uint32_t rgb, const char* title) {
  xcb_connection_t* c = x_.get();
  const xcb_window_t window = xcb_generate_id(c);
  // Colours on the 24-bit TrueColor screens the tests run on are their pixel values.
  const uint32_t values[] = {rgb, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x_.root(), static_cast<int16_t>(geometry.x()),
                    static_cast<int16_t>(geometry.y()), static_cast<uint16_t>(geometry.width()),
                    static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x_.screen()->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                      &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_NAME"), x_.atom("UTF8_STRING"), 8,
                      static_cast<uint32_t>(std::strlen(title)), title);
  // WM_CLASS holds two strings, instance then class, each ended by a null. sizeof counts both
  // nulls, 12 + 1 + 11 + 1 = 25 bytes, where strlen would stop after the first string.
  const char wmClass[] = "capture-test\0CaptureTest";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                      wmClass);
  xcb_map_window(c, window);
  xcb_flush(c);
  waitForMap(window);
  sync();
  return window;
}

void X11TestClient::waitForMap(xcb_window_t window) {
  // A null event means the connection has failed, which ends the loop and leads to the throw.
  // Other events are read and dropped.
  while (xcb_generic_event_t* event = xcb_wait_for_event(x_.get())) {
    // The mask strips the top bit, which marks events sent by another client.
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                        reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window;
    std::free(event);
    if (mapped) return;
  }
  throw std::runtime_error("the X connection broke while waiting for a window");
}

void X11TestClient::destroy(xcb_window_t window) {
  xcb_destroy_window(x_.get(), window);
  sync();
}

void X11TestClient::raise(xcb_window_t window) {
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(x_.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  sync();
}

void X11TestClient::sync() {
  // The server handles one connection's requests in order, so this reply comes after all earlier
  // ones are done. Its content does not matter.
  std::free(xcb_get_input_focus_reply(x_.get(), xcb_get_input_focus(x_.get()), nullptr));
}

void X11TestClient::key(uint32_t keysym, bool down) {
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x_.get());
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
  // The list ends with 0, which is no real keycode, so both a null list and an empty one give 0.
  const xcb_keycode_t code = codes ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  if (code == 0) throw std::runtime_error("no key for a keysym the test needs");
  xcb_test_fake_input(x_.get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                      XCB_WINDOW_NONE, 0, 0, 0);
  sync();
}

void X11TestClient::movePointer(QPoint to) {
  xcb_test_fake_input(x_.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x_.root(),
                      static_cast<int16_t>(to.x()), static_cast<int16_t>(to.y()), 0);
  sync();
}

void X11TestClient::button(int button, bool down) {
  xcb_test_fake_input(x_.get(), down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                      XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
  sync();
}

}  // namespace zoetra::testing
