// The area selector's overlay window and what its outcome starts.
#include "Views/Capture/AreaSelector.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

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

void show(CaptureCoordinator& coordinator, DisplayOf displayOf) {
  if (!displayOf) displayOf = [](const QScreen* screen) { return X11Displays::idFor(screen); };
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const std::optional<uint32_t> display = displayOf(screen);
  if (!display) return;
  if (AreaSelectorView* older = shown()) {
    shown() = nullptr;
    older->close();
  }

  const bool translucent = GTooltipPresenter::compositingAvailable();
  // Without a compositing manager the overlay cannot be see-through: it shows the screen as it was.
  const QImage still = translucent ? QImage() : screen->grabWindow(0).toImage();
  QPointer<CaptureCoordinator> target(&coordinator);
  const uint32_t id = *display;
  auto* view = new AreaSelectorView(
      screen->geometry().size(), screen->devicePixelRatio(),
      [target, id](std::optional<QRectF> rect) {
        if (AreaSelectorView* overlay = shown()) {
          shown() = nullptr;
          overlay->close();
        }
        if (!target) return;
        if (rect)
          target->recordArea(id, *rect);
        else
          target->eventSink().note(
              ZoetraEvent::recordingCancelled(QStringLiteral("area"), QStringLiteral("select_area")));
      },
      still);
  view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                       Qt::WindowStaysOnTopHint);
  view->setAttribute(Qt::WA_DeleteOnClose);
  if (translucent) view->setAttribute(Qt::WA_TranslucentBackground);
  view->setGeometry(screen->geometry());
  shown() = view;
  view->show();
  view->raise();
  view->activateWindow();
  view->setFocus();
  // Past the window manager the overlay gets no focus of its own: it takes the keyboard.
  view->grabKeyboard();
}

}  // namespace zoetra::AreaSelector
