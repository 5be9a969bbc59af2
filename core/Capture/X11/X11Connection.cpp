// The X connection, its atom cache and the x11 error category.
#include "Capture/X11/X11Connection.h"

#include <QByteArray>

namespace zoetra {

// Opens and owns one xcb connection, caches the atoms interned over it, and turns X failures into
// std::system_error values of a single category. Protocol errors go through throwIf with the
// server's own code, while a failed connect or a broken connection gets a code beyond the
// protocol's. isGone then picks out the codes that mean a vanished window, drawable or display.
// readProperty stands apart, since it answers a failed request with an empty reply instead of
// throwing.
Q_LOGGING_CATEGORY(lcCapture, "com.virovadivirur.zoetra.capture")

namespace {

class X11Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "x11"; }
  std::string message(int code) const override {
    switch (code) {
      case X11Errc::badWindow:
        return "The window no longer exists.";
      case X11Errc::badMatch:
        return "The window cannot be captured in its present state.";
      case X11Errc::badDrawable:
        return "The window's picture is no longer available.";
      case X11Errc::badAccess:
        return "Another application holds what was asked for.";
      case X11Errc::cannotConnect:
        return "The display server cannot be reached.";
      case X11Errc::missingExtension:
        return "The display server lacks a feature screen recording needs.";
      case X11Errc::noSuchDisplay:
        return "That display is no longer available.";
      default:
        return "The display server refused a request (error " + std::to_string(code) + ").";
    }
  }
};

}  // namespace

const std::error_category& x11Category() {
  // Error categories compare by address, so isGone recognises these codes only because every
  // caller gets this one object.
  static const X11Category category;
  return category;
}

bool isGone(const std::system_error& error) {
  if (error.code().category() != x11Category()) return false;
  const int code = error.code().value();
  return code == X11Errc::badWindow || code == X11Errc::badDrawable || code == X11Errc::badMatch ||
         code == X11Errc::noSuchDisplay;
}

X11Connection::X11Connection(const QString& display) {
  const QByteArray name = display.toLocal8Bit();
  int screenNumber = 0;
  connection_ = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
  // xcb_connect returns an object even when it fails, and that object must still be disconnected.
  // The destructor does not run for a constructor that throws, so it is done here.
  if (const int error = xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw std::system_error(X11Errc::cannotConnect, x11Category(),
                            "connecting to the X server (xcb error " + std::to_string(error) + ")");
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  screen_ = it.data;
}

X11Connection::~X11Connection() {
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t X11Connection::atom(const std::string& name) {
  {
    // The lock is not held during the round trip below. Two threads may then ask for the same
    // name, but the server gives both the same atom and emplace keeps the first entry. A refusal
    // is cached as well.
    std::lock_guard lock(atomsMutex_);
    if (const auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  }
  const auto cookie = xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.data());
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::lock_guard lock(atomsMutex_);
  atoms_.emplace(name, atom);
  return atom;
}

void X11Connection::throwIf(xcb_generic_error_t* error, const char* what) {
  if (!error) return;
  const int code = error->error_code;
  std::free(error);
  throw std::system_error(code, x11Category(), what);
}

void X11Connection::check(xcb_void_cookie_t cookie, const char* what) {
  throwIf(xcb_request_check(connection_, cookie), what);
}

void X11Connection::throwIfBroken() const {
  if (xcb_connection_has_error(connection_))
    throw std::system_error(X11Errc::cannotConnect, x11Category(), "the X connection broke");
}

XcbReply<xcb_get_property_reply_t> readProperty(X11Connection& x, xcb_window_t window, xcb_atom_t property,
                                                xcb_atom_t type, uint32_t longs) {
  if (property == XCB_ATOM_NONE) return nullptr;
  const auto cookie = xcb_get_property(x.get(), 0, window, property, type, 0, longs);
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(x.get(), cookie, nullptr));
  // A missing property arrives as a successful reply of type none. One of another type than asked
  // for arrives with its real type and no value, so callers still check format and length.
  if (reply && reply->type == XCB_ATOM_NONE) return nullptr;
  return reply;
}

}  // namespace zoetra
