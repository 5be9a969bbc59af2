// The area selector's overlay window and what its outcome starts.
#include "Views/Capture/AreaSelector.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <memory>

#include "Capture/CaptureCoordinator.h"
#include "Capture/X11/X11Displays.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Capture/AreaSelectorView.h"

namespace zoetra::AreaSelector {

namespace {

QPointer<AreaSelectorView>& shown() {
  static QPointer<AreaSelectorView> view;
  return view;
}

}  // namespace

AreaSelectorView* current() { return shown(); }

bool& preparingFlag() {
  static bool preparing = false;
  return preparing;
}

bool preparing() { return preparingFlag(); }

void show(CaptureCoordinator& coordinator, DisplayOf displayOf) {
  // Where the desktop shares the screen, the area is cut from its stream of the display: no X
  // display id is needed (a Wayland client has none).
  const bool shared = coordinator.sharesScreen();
  if (!displayOf)
    displayOf = [shared](const QScreen* screen) -> std::optional<uint32_t> {
      if (shared) return 0;
      return X11Displays::idFor(screen);
    };
  // A Wayland client cannot read the pointer's place outside its windows: the screen it last
  // reported, else the primary one.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const std::optional<uint32_t> display = displayOf(screen);
  if (!display) return;
  if (AreaSelectorView* older = shown()) {
    shown() = nullptr;
    older->close();
  }

  // A Wayland desktop composites every window, its X11 ones too, and shows X11 clients no still of
  // the screen.
  const bool translucent = shared || GTooltipPresenter::compositingAvailable();
  // Without a compositing manager the overlay cannot be see-through: it shows the screen as it was.
  // A window of ours that has just closed (the New Recording window) stays in the screen's picture
  // until what lay under it repaints, and ours repaint only once their exposures are handled: the
  // still is taken after that. Meanwhile no window of ours may show (the New Recording window was
  // the last one): preparing() says the selection goes on until the overlay shows.
  preparingFlag() = true;
  const std::unique_ptr<bool, void (*)(bool*)> prepared(&preparingFlag(), [](bool* flag) { *flag = false; });
  if (!translucent) {
    QGuiApplication::sync();
    QCoreApplication::sendPostedEvents();
    QGuiApplication::sync();
  }
  const QImage still = translucent ? QImage() : screen->grabWindow(0).toImage();
  QPointer<CaptureCoordinator> target(&coordinator);
  const uint32_t id = *display;
  const QString screenName = screen->name();
  const QSizeF screenSize(screen->geometry().size());
  auto* view = new AreaSelectorView(
      screen->geometry().size(), screen->devicePixelRatio(),
      [target, id, shared, screenName, screenSize](std::optional<QRectF> rect) {
        if (AreaSelectorView* overlay = shown()) {
          shown() = nullptr;
          overlay->close();
        }
        if (!target) return;
        if (rect && shared)
          target->recordSharedArea(screenName, screenSize, *rect);
        else if (rect)
          target->recordArea(id, *rect);
        else
          target->eventSink().note(
              ZoetraEvent::recordingCancelled(QStringLiteral("area"), QStringLiteral("select_area")));
      },
      still);
  view->setAttribute(Qt::WA_DeleteOnClose);
  if (translucent) view->setAttribute(Qt::WA_TranslucentBackground);
  shown() = view;
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    // A Wayland client cannot place a window; full screen on the output is the compositor's to give.
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setWindowTitle(QStringLiteral("Select Area"));
    view->createWinId();
    view->windowHandle()->setScreen(screen);
    view->showFullScreen();
  } else {
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowStaysOnTopHint);
    view->setGeometry(screen->geometry());
    view->show();
  }
  view->raise();
  view->activateWindow();
  view->setFocus();
  // Past the window manager the overlay gets no focus of its own: it takes the keyboard. A Wayland
  // compositor focuses the full-screen window itself.
  if (QGuiApplication::platformName() != QLatin1String("wayland")) view->grabKeyboard();
}

}  // namespace zoetra::AreaSelector
