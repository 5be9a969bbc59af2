// A round trip to the window system. On Wayland on a queue of its own: Qt reads the connection on
// a thread of its own, and the queue keeps this wait from dispatching Qt's events.
#include "Views/WindowSystemSync.h"

#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <QDeadlineTimer>
#include <QGuiApplication>

#include "Views/DesktopAbilities.h"

namespace zoetra {

namespace {

// Blocks until the window system has answered a round trip. syncWithWindowSystem leaves this to
// Qt's own sync, except under a compositor, where it passes Qt's wl_display to syncWithCompositor.
// That sends a sync request on a private queue and reads until the callback sets done, the
// connection fails or this bound runs out.
constexpr int boundMilliseconds = 2000;

void syncWithCompositor(wl_display* display) {
  wl_event_queue* queue = wl_display_create_queue(display);
  if (!queue) return;
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (!wrapped) {
    wl_event_queue_destroy(queue);
    return;
  }
  // Set on the wrapper before the request, so the callback is born on the private queue; moved
  // there afterwards, it could already have been dispatched on Qt's.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  bool done = false;
  wl_callback* callback = wl_display_sync(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  static const wl_callback_listener listener{
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  if (callback) wl_callback_add_listener(callback, &listener, &done);
  const QDeadlineTimer deadline(boundMilliseconds);
  while (callback && !done && !deadline.hasExpired()) {
    // Nonzero means events already wait on this queue and must be dispatched before a read can be
    // prepared.
    if (wl_display_prepare_read_queue(display, queue) != 0) {
      wl_display_dispatch_queue_pending(display, queue);
      continue;
    }
    wl_display_flush(display);
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&readable, 1, int(deadline.remainingTime())) <= 0) {
      // A prepared read must end in a read or a cancel, or other threads reading this display
      // would wait on it.
      wl_display_cancel_read(display);
      break;
    }
    wl_display_read_events(display);
    wl_display_dispatch_queue_pending(display, queue);
  }
  if (callback) wl_callback_destroy(callback);
  wl_event_queue_destroy(queue);
}

}  // namespace

void syncWithWindowSystem() {
  if (DesktopAbilities::ofWindows().compositorIsTheWindowSystem()) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (auto* display =
            native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr)
      syncWithCompositor(display);
    return;
  }
  QGuiApplication::sync();
}

}  // namespace zoetra
