// A connection of our own to the X server named by DISPLAY, independent of Qt's platform plugin,
// and the error category X failures are reported in.
#pragma once

#include <xcb/xcb.h>

#include <QLoggingCategory>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace zoetra {

Q_DECLARE_LOGGING_CATEGORY(lcCapture)

// X protocol errors keep their error codes (BadWindow 3, BadMatch 8, BadDrawable 9, BadAccess 10…);
// the codes below are ours and lie beyond the protocol's.
namespace X11Errc {
inline constexpr int badWindow = 3;
inline constexpr int badMatch = 8;
inline constexpr int badDrawable = 9;
inline constexpr int badAccess = 10;
inline constexpr int cannotConnect = 1000;     // no server, or the connection broke
inline constexpr int missingExtension = 1001;  // an extension the request needs is absent
inline constexpr int noSuchDisplay = 1002;     // no monitor with the asked-for id
}  // namespace X11Errc

// The "x11" category: PlatformError reports failures as domain "x11" with the code above.
const std::error_category& x11Category();

// True for the errors that mean a window or drawable went away while we used it.
bool isGone(const std::system_error& error);

// Frees an xcb reply or event.
struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Owns one xcb connection. xcb connections may be used from several threads, but each object that
// owns one of these (the grabber, the monitor) uses it from one thread only. X errors never end
// the process: requests whose outcome matters are checked and thrown as std::system_error, the
// others are logged.
class X11Connection {
 public:
  // Connects to `display` (DISPLAY when empty). Throws std::system_error (cannotConnect).
  explicit X11Connection(const QString& display = {});
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  xcb_connection_t* get() const { return connection_; }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }
  QRect screenRect() const { return {0, 0, screen_->width_in_pixels, screen_->height_in_pixels}; }

  // The interned atom of `name`, cached; XCB_ATOM_NONE when the server refuses.
  xcb_atom_t atom(const std::string& name);

  // Throws std::system_error when the checked request failed.
  void check(xcb_void_cookie_t cookie, const char* what);
  // Throws when `error` is set (and frees it); otherwise nothing.
  static void throwIf(xcb_generic_error_t* error, const char* what);
  // Throws cannotConnect when the connection has broken.
  void throwIfBroken() const;

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::mutex atomsMutex_;
  std::unordered_map<std::string, xcb_atom_t> atoms_;
};

// Reads a property's value; an empty reply when the window or property is missing.
XcbReply<xcb_get_property_reply_t> readProperty(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                                xcb_atom_t type, uint32_t longs = 1024);

}  // namespace zoetra
