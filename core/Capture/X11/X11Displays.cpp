// Listing monitors through RandR 1.5.
#include "Capture/X11/X11Displays.h"

#include <xcb/randr.h>

#include <QScreen>
#include <QStringList>

#include "Capture/X11/X11Connection.h"

namespace zoetra::X11Displays {

namespace {

// Asks RandR for the active monitors, labels each with its own name and those of its outputs, and
// falls back to a single entry covering the X screen when the server has no monitor support or
// lists none with outputs. find and the idFor overloads search such a list, the QScreen one over a
// short-lived connection of its own. A name that cannot be read becomes an empty string, whereas a
// refused monitor request throws.
QString atomName(X11Connection& x, xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return {};
  const XcbReply<xcb_get_atom_name_reply_t> reply(
      xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atom), nullptr));
  if (!reply) return {};
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

QString outputName(X11Connection& x, xcb_randr_output_t output) {
  const XcbReply<xcb_randr_get_output_info_reply_t> reply(xcb_randr_get_output_info_reply(
      x.get(), xcb_randr_get_output_info(x.get(), output, XCB_CURRENT_TIME), nullptr));
  if (!reply) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(reply.get())),
                           xcb_randr_get_output_info_name_length(reply.get()));
}

bool hasMonitors(X11Connection& x) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x.get(), &xcb_randr_id);
  if (!extension || !extension->present) return false;
  // RandR expects the client to announce its version before other requests, so this must precede
  // the monitor listing. A server answering 1.4 is turned down, while 1.5 passes.
  const XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(x.get(), xcb_randr_query_version(x.get(), 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

}  // namespace

std::vector<X11Display> list(X11Connection& x) {
  std::vector<X11Display> displays;
  if (hasMonitors(x)) {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), &error));
    X11Connection::throwIf(error, "listing monitors");
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* info = it.data;
      const int outputCount = xcb_randr_monitor_info_outputs_length(info);
      // A monitor made up without outputs shows nothing of its own.
      if (outputCount == 0) continue;
      const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(info);
      X11Display display{outputs[0],
                         atomName(x, info->name),
                         {},
                         QRect(info->x, info->y, info->width, info->height),
                         info->primary != 0};
      for (int i = 0; i < outputCount; ++i) display.outputNames << outputName(x, outputs[i]);
      displays.push_back(std::move(display));
    }
  }
  if (displays.empty()) displays.push_back({0, QStringLiteral("screen"), {}, x.screenRect(), true});
  return displays;
}

std::optional<X11Display> find(X11Connection& x, uint32_t id) {
  // The loop keeps the temporary list alive until it ends, so the match can be moved out rather
  // than copied.
  for (X11Display& display : list(x))
    if (display.id == id) return std::move(display);
  return std::nullopt;
}

std::optional<uint32_t> idFor(const std::vector<X11Display>& displays, const QString& screenName,
                              const QRect& nativeGeometry) {
  // Names are tried across all displays before any geometry, because mirrored monitors share one
  // rectangle and only a name tells them apart. With geometry alone, the first match in the list
  // wins.
  if (!screenName.isEmpty())
    for (const X11Display& display : displays)
      if (display.name == screenName || display.outputNames.contains(screenName)) return display.id;
  for (const X11Display& display : displays)
    if (display.geometry == nativeGeometry) return display.id;
  return std::nullopt;
}

std::optional<uint32_t> idFor(const QScreen* screen) {
  if (!screen) return std::nullopt;
  try {
    X11Connection x;
    const double ratio = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    // Qt reports logical units and the server reports pixels, so the size is scaled back first:
    // 1280 × 720 at ratio 1.5 becomes 1920 × 1080. The comparison is exact, so a difference of one
    // pixel matches nothing.
    const QRect native(qRound(logical.x() * ratio), qRound(logical.y() * ratio),
                       qRound(logical.width() * ratio), qRound(logical.height() * ratio));
    return idFor(list(x), screen->name(), native);
  } catch (const std::system_error& e) {
    // Connecting and listing can both throw; callers such as X11AreaSource::scaleOf then see a
    // screen without an id instead of an exception.
    qCWarning(lcCapture) << "no display for screen" << screen->name() << ":" << e.what();
    return std::nullopt;
  }
}

}  // namespace zoetra::X11Displays
