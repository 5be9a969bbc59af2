// Keeping a window's _GTK_THEME_VARIANT in step with the theme.
#include "Views/WindowFrameTheme.h"

#include <qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string_view>

#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/DesktopAbilities.h"

namespace zoetra::WindowFrameTheme {

namespace {

constexpr char followedProperty[] = "zoetraFrameFollowsTheme";

xcb_atom_t internedAtom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void apply(QWidget& window) {
  // A window without its native window yet gets the variant when it is made.
  const QWindow* handle = window.windowHandle();
  if (!handle || !handle->handle()) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  const xcb_atom_t property = internedAtom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = internedAtom(connection, "UTF8_STRING");
  if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const std::string_view variant = ZoetraThemeManager::shared().isDark() ? "dark" : "light";
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(handle->winId()), property,
                      utf8, 8, static_cast<uint32_t>(variant.size()), variant.data());
  xcb_flush(connection);
}

// Lives as the window's child: sets the variant on each new native window and on theme changes.
class Follower final : public QObject {
 public:
  explicit Follower(QWidget& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
    connect(&ZoetraThemeManager::shared(), &ZoetraThemeManager::paletteChanged, this,
            [this] { apply(window_); });
    apply(window);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A window may get a new native window (its kind changed); each is set before it is mapped.
    if (watched == &window_ && (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
      apply(window_);
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

void follow(QWidget& window) {
  if (!DesktopAbilities::ofWindows().framesReadTheTheme() || !window.isWindow()) return;
  if (window.property(followedProperty).toBool()) return;
  window.setProperty(followedProperty, true);
  new Follower(window);
}

}  // namespace zoetra::WindowFrameTheme
