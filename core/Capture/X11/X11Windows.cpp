// Listing and describing top-level windows.
#include "Capture/X11/X11Windows.h"

#include <unistd.h>

#include <QStringList>

#include "Capture/X11/X11Connection.h"

namespace zoetra::X11Windows {

namespace {

struct Attributes {
  bool viewable = false;
  bool inputOutput = false;
};

// No reply means the window is gone, which is ordinary here: windows can close between any two
// requests. The helpers below report it the same way, as an empty result instead of an exception.
std::optional<Attributes> attributes(X11Connection& x, xcb_window_t window) {
  const XcbReply<xcb_get_window_attributes_reply_t> reply(
      xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
  if (!reply) return std::nullopt;
  return Attributes{reply->map_state == XCB_MAP_STATE_VIEWABLE,
                    reply->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT};
}

// The outer rectangle of a root child in root coordinates.
std::optional<QRect> outerGeometry(X11Connection& x, xcb_window_t window) {
  // X gives the position of the border's outer corner but a size without the border. A window at x
  // 10, 100 wide with a border of 2, covers 104 pixels from x 10. The position is relative to the
  // parent, so it is a root position only for children of the root.
  const XcbReply<xcb_get_geometry_reply_t> reply(
      xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr));
  if (!reply) return std::nullopt;
  const int border = reply->border_width;
  return QRect(reply->x, reply->y, reply->width + 2 * border, reply->height + 2 * border);
}

// The inside of any window in root coordinates.
std::optional<QRect> innerGeometry(X11Connection& x, xcb_window_t window) {
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr));
  if (!geometry) return std::nullopt;
  // The reported position is relative to the parent, which may be a frame. Translating the
  // window's own (0, 0) instead gives the root position of its inside at any depth of nesting.
  const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));
  if (!origin) return std::nullopt;
  return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QString stringProperty(X11Connection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  const auto reply = readProperty(x, window, property, type);
  // Only 8-bit data is text; a missing property or another format reads as an empty string, which
  // title() takes as its cue to fall back. The data need not end in a NUL, so its length is passed
  // along.
  if (!reply || reply->format != 8) return {};
  const int length = xcb_get_property_value_length(reply.get());
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

QString title(X11Connection& x, xcb_window_t window) {
  QString name = stringProperty(x, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"));
  if (name.isEmpty()) name = stringProperty(x, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
  return name;
}

QString className(X11Connection& x, xcb_window_t window) {
  // WM_CLASS holds the instance and the class, each ended by a NUL.
  const QString both = stringProperty(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  // "term", NUL, "Term", NUL splits into "term", "Term" and an empty last part, and the second is
  // the class. A property without any NUL has no class part and gives an empty name.
  const QStringList parts = both.split(QChar(0));
  return parts.size() >= 2 ? parts[1] : QString();
}

std::optional<uint32_t> pidOf(X11Connection& x, xcb_window_t window) {
  const auto reply = readProperty(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
  // The format and length are tested before the value is read as a 32-bit number: any client can
  // set this property, with any content.
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// The ids are copied out because the reply that holds them is freed on return. The server lists
// children bottom to top, an order stack() passes on to its callers.
std::vector<xcb_window_t> children(X11Connection& x, xcb_window_t window) {
  const XcbReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr));
  if (!tree) return {};
  const xcb_window_t* first = xcb_query_tree_children(tree.get());
  return {first, first + xcb_query_tree_children_length(tree.get())};
}

// The window at or below `window`, depth first, that carries WM_STATE (set by window managers on
// the clients they manage).
std::optional<xcb_window_t> findClient(X11Connection& x, xcb_window_t window, int depth) {
  // The window itself is tested before its children, so the outermost match wins. Each level costs
  // round trips to the server; `depth` bounds them, and 0 tests this window alone.
  if (readProperty(x, window, x.atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 1)) return window;
  if (depth == 0) return std::nullopt;
  for (xcb_window_t child : children(x, window))
    if (const auto client = findClient(x, child, depth - 1)) return client;
  return std::nullopt;
}

// The client inside a frame; the frame itself when nothing manages it.
xcb_window_t clientIn(X11Connection& x, xcb_window_t frame) {
  // Three levels below the frame are searched, enough for a client wrapped in a few nested
  // windows.
  return findClient(x, frame, 3).value_or(frame);
}

// Visibility and the outer rectangle come from the frame, while the inner rectangle, title, class
// and pid come from the client. Either geometry missing means the window vanished midway, and it
// is dropped whole rather than described in part.
std::optional<X11Window> describeFrameAndClient(X11Connection& x, xcb_window_t frame, xcb_window_t client) {
  const auto state = attributes(x, frame);
  if (!state || !state->viewable) return std::nullopt;
  const auto outer = outerGeometry(x, frame);
  const auto inner = innerGeometry(x, client);
  if (!outer || !inner) return std::nullopt;
  X11Window window{frame, client, *outer, *inner, title(x, client), className(x, client), pidOf(x, client),
                   false};
  window.ours = window.pid && *window.pid == static_cast<uint32_t>(::getpid());
  return window;
}

}  // namespace

xcb_window_t frameOf(X11Connection& x, xcb_window_t window) {
  xcb_window_t current = window;
  // Climbs one parent per round: a client in a wrapper in a frame takes three queries and returns
  // the frame. The root itself has no frame. The limit ends the climb even if windows are
  // reparented while it runs.
  for (int depth = 0; depth < 64; ++depth) {
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), current), nullptr));
    if (!tree) return XCB_WINDOW_NONE;
    if (tree->root == current) return XCB_WINDOW_NONE;
    if (tree->parent == tree->root) return current;
    current = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

std::optional<X11Window> describe(X11Connection& x, xcb_window_t window) {
  const xcb_window_t frame = frameOf(x, window);
  if (frame == XCB_WINDOW_NONE) return std::nullopt;
  // An id that is already a root child may be a frame, so the client is looked for inside it. Any
  // deeper id is taken as the client as it stands.
  const xcb_window_t client = frame == window ? clientIn(x, frame) : window;
  return describeFrameAndClient(x, frame, client);
}

std::vector<X11Window> list(X11Connection& x) {
  std::vector<X11Window> windows;
  const auto stacking = readProperty(x, x.root(), x.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
  // A list that exists is final even when it is empty; only a missing or malformed one leads to
  // the search through the root's children below.
  if (stacking && stacking->format == 32) {
    const auto* clients = static_cast<const xcb_window_t*>(xcb_get_property_value(stacking.get()));
    // The length is in bytes and each window id takes 4, so 12 bytes are three windows.
    const int count = xcb_get_property_value_length(stacking.get()) / 4;
    for (int i = 0; i < count; ++i)
      if (auto window = describe(x, clients[i])) windows.push_back(std::move(*window));
    return windows;
  }
  for (const Stacked& top : stack(x))
    if (auto window = describeFrameAndClient(x, top.window, clientIn(x, top.window)))
      windows.push_back(std::move(*window));
  return windows;
}

std::vector<Stacked> stack(X11Connection& x) {
  std::vector<Stacked> stacked;
  for (xcb_window_t child : children(x, x.root())) {
    const auto state = attributes(x, child);
    // Input-only windows take events but have no pixels, so they hide nothing on screen and are
    // left out.
    if (!state || !state->viewable || !state->inputOutput) continue;
    if (const auto geometry = outerGeometry(x, child)) stacked.push_back({child, *geometry});
  }
  return stacked;
}

}  // namespace zoetra::X11Windows
