// The minimum size of a Wayland window told to its compositor only.
#include "Views/TiledWindowMinimum.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "Views/DesktopAbilities.h"

namespace zoetra {

namespace {

// The xdg_toplevel request that sets the minimum size; request numbers are fixed by the protocol.
constexpr uint32_t xdgToplevelSetMinSize = 8;

// The toplevel behind `window` once it exists; none on other platforms or before it is shown.
wl_proxy* toplevelOf(QWindow& window) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  return native ? static_cast<wl_proxy*>(native->nativeResourceForWindow("xdg_toplevel", &window)) : nullptr;
}

// Tells the compositor the minimum of each toplevel the window gets (every showing makes a new
// one), once it exists: its first exposure. Qt's own request, for its minimum of none, went out as
// the toplevel was made; this one takes effect with the surface's next commit.
class MinimumTeller : public QObject {
 public:
  MinimumTeller(QWidget& window, QSize minimum) : QObject(&window), minimum_(minimum) {
    window.installEventFilter(this);
    if (QWindow* handle = window.windowHandle()) follow(*handle);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (auto* widget = qobject_cast<QWidget*>(watched))
          if (QWindow* handle = widget->windowHandle()) follow(*handle);
        break;
      case QEvent::Expose:
        if (auto* handle = qobject_cast<QWindow*>(watched)) tell(*handle);
        break;
      case QEvent::Hide:
        told_ = nullptr;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void follow(QWindow& handle) {
    if (followed_ == &handle) return;
    followed_ = &handle;
    handle.installEventFilter(this);
  }

  void tell(QWindow& handle) {
    wl_proxy* toplevel = toplevelOf(handle);
    if (!toplevel || toplevel == told_) return;
    told_ = toplevel;
    wl_proxy_marshal_flags(toplevel, xdgToplevelSetMinSize, nullptr, wl_proxy_get_version(toplevel), 0,
                           minimum_.width(), minimum_.height());
  }

  QSize minimum_;
  QPointer<QWindow> followed_;
  wl_proxy* told_ = nullptr;
};

}  // namespace

void setTiledWindowMinimum(QWidget& window, QSize minimum) {
  if (!DesktopAbilities::ofWindows().minimumIsARequest()) {
    window.setMinimumSize(minimum);
    return;
  }
  window.setMinimumSize(0, 0);
  new MinimumTeller(window, minimum);
}

}  // namespace zoetra
