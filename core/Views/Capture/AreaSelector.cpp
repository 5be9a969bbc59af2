// The area selector's overlay window and what its outcome starts.
#include "Views/Capture/AreaSelector.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <memory>

#include "Capture/CaptureCoordinator.h"
#include "Capture/CaptureError.h"
#include "Capture/X11/X11Displays.h"
#include "DesignSystem/Components/GTooltip.h"
#include "Integration/ZoetraEvent.h"
#include "Integration/ZoetraEventSink.h"
#include "Views/Capture/AreaSelectorView.h"
#include "Views/DesktopAbilities.h"
#include "Views/WindowSystemSync.h"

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

namespace {

// The screen as the desktop's screen sharing places it: natively, and through Xwayland, whose
// outputs stand where the compositor's do, Qt's geometry is the compositor's.
SharedDisplay sharedDisplayOf(const QScreen& screen) { return {screen.name(), QRectF(screen.geometry())}; }

// Covers `screen` with the overlay, which paints `still` under its veil when it is given and is
// see-through otherwise.
void present(CaptureCoordinator& coordinator, QScreen& screen, uint32_t id, const QImage& still) {
  if (AreaSelectorView* older = shown()) {
    shown() = nullptr;
    older->close();
  }
  const DesktopAbilities desktop = DesktopAbilities::of(coordinator);
  const bool shared = desktop.sharesScreen();
  QPointer<CaptureCoordinator> target(&coordinator);
  const SharedDisplay display = sharedDisplayOf(screen);
  auto* view = new AreaSelectorView(
      screen.geometry().size(), screen.devicePixelRatio(),
      [target, id, shared, display](std::optional<QRectF> rect) {
        if (AreaSelectorView* overlay = shown()) {
          shown() = nullptr;
          overlay->close();
        }
        if (!target) return;
        if (rect && shared) {
          // The still's sharing is recorded from its first picture without the overlay, once the
          // window system has taken it away: from the event loop, since the round trip may handle
          // the overlay's deletion, which would take this function's captures with it.
          QTimer::singleShot(0, target.data(), [target, display, area = *rect] {
            syncWithWindowSystem();
            if (target) target->recordSharedArea(display, area);
          });
        } else if (rect) {
          target->recordArea(id, *rect);
        } else {
          target->releaseSharedStill();
          target->eventSink().note(
              ZoetraEvent::recordingCancelled(QStringLiteral("area"), QStringLiteral("select_area")));
        }
      },
      still);
  view->setAttribute(Qt::WA_DeleteOnClose);
  if (still.isNull()) view->setAttribute(Qt::WA_TranslucentBackground);
  shown() = view;
  if (!desktop.windowsPlaceThemselves()) {
    // Full screen on the output is the compositor's to give.
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    view->setWindowTitle(QStringLiteral("Select Area"));
    view->createWinId();
    view->windowHandle()->setScreen(&screen);
    view->showFullScreen();
  } else {
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowStaysOnTopHint);
    view->setGeometry(screen.geometry());
    view->show();
  }
  view->raise();
  view->activateWindow();
  view->setFocus();
  // Past the window manager the overlay gets no focus of its own: it takes the keyboard. A compositor
  // that gives full screen focuses the window itself.
  if (desktop.windowsPlaceThemselves()) view->grabKeyboard();
}

// A Wayland compositor may show nothing but a full-screen window (sway does): the overlay shows a
// picture of the display through the desktop's screen sharing instead of what lies under it. A
// refused chooser cancels the selection; a picture that cannot be had leaves the overlay clear.
QCoro::Task<> presentWithSharedStill(QPointer<CaptureCoordinator> coordinator, QPointer<QScreen> screen,
                                     uint32_t id) {
  QImage still;
  bool refused = false;
  try {
    QCoro::Task<QImage> taking = coordinator->stillOfSharedScreen(sharedDisplayOf(*screen));
    still = co_await std::move(taking);
  } catch (const CaptureError& e) {
    refused = e.kind() == CaptureError::Kind::notShared;
  } catch (...) {
    // Selecting goes on without the picture.
  }
  preparingFlag() = false;
  if (!coordinator || !screen) co_return;
  if (refused) {
    coordinator->eventSink().note(
        ZoetraEvent::recordingCancelled(QStringLiteral("area"), QStringLiteral("select_area")));
    co_return;
  }
  present(*coordinator, *screen, id, still);
}

}  // namespace

void show(CaptureCoordinator& coordinator, DisplayOf displayOf) {
  // Where the desktop shares the screen, the area is cut from its stream of the display: no X
  // display id is needed (a Wayland client has none).
  const DesktopAbilities desktop = DesktopAbilities::of(coordinator);
  const bool shared = desktop.sharesScreen();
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
  if (desktop.selectorNeedsAStill()) {
    // The selection goes on while the picture is taken, though no window of ours shows meanwhile.
    preparingFlag() = true;
    presentWithSharedStill(&coordinator, screen, *display);
    return;
  }

  // A Wayland desktop composites every window, its X11 ones too, and shows X11 clients no still of
  // the screen.
  const bool translucent = shared || GTooltipPresenter::compositingAvailable();
  // Without a compositing manager the overlay cannot be see-through: it shows the screen as it was.
  // A window of ours that has just closed (the New Recording window) stays in the screen's picture
  // until what lies under it repaints, and ours repaint only once their exposures are handled: the
  // still is taken after that. Meanwhile no window of ours may show (the New Recording window was
  // the last one): preparing() says the selection goes on until the overlay shows.
  QImage still;
  if (!translucent) {
    preparingFlag() = true;
    QGuiApplication::sync();
    QCoreApplication::sendPostedEvents();
    QGuiApplication::sync();
    still = screen->grabWindow(0).toImage();
    preparingFlag() = false;
  }
  present(coordinator, *screen, *display, still);
}

}  // namespace zoetra::AreaSelector
