// Click rings over the screen during screen recordings.
#include "Views/Capture/ClickHighlighter.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <memory>

#include "Capture/CaptureStopKey.h"
#include "Capture/X11/X11Connection.h"
#include "Capture/X11/X11Monitor.h"
#include "Capture/X11/X11Windows.h"
#include "DesignSystem/Components/GTooltip.h"

namespace zoetra {

namespace {

// The root child under the pointer is ours when it is, or frames, one of our top-level windows.
bool ourWindow(quint32 rootChild) {
  if (rootChild == 0) return false;
  static std::unique_ptr<X11Connection> x = []() -> std::unique_ptr<X11Connection> {
    try {
      return std::make_unique<X11Connection>();
    } catch (const std::system_error&) {
      // No X connection: only the windows themselves are recognised, not their frames.
      return nullptr;
    }
  }();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created)) continue;
    const auto id = static_cast<quint32>(window->winId());
    if (id == rootChild) return true;
    if (x && X11Windows::frameOf(*x, id) == rootChild) return true;
  }
  return false;
}

}  // namespace

ClickRing::ClickRing(QPoint centre, bool translucent)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus),
      translucent_(translucent) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_DeleteOnClose);
  if (translucent) {
    setAttribute(Qt::WA_TranslucentBackground);
  } else {
    // Without compositing only the stroke can show: the window is cut to it.
    QPainterPath outer, inner;
    outer.addEllipse(circle().adjusted(-strokeWidth / 2, -strokeWidth / 2, strokeWidth / 2, strokeWidth / 2));
    inner.addEllipse(circle().adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2));
    setMask(QRegion(outer.subtracted(inner).toFillPolygon().toPolygon()));
  }
  setFixedSize(side, side);
  move(centre - QPoint(side / 2, side / 2));
}

void ClickRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!translucent_) painter.fillRect(rect(), color());
  QColor fill = color();
  fill.setAlphaF(fillAlpha);
  painter.setBrush(translucent_ ? fill : color());
  painter.setPen(QPen(color(), strokeWidth));
  painter.drawEllipse(circle());
}

ClickHighlighter::ClickHighlighter(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {
  if (!seams_.monitor) seams_.monitor = [] { return CaptureStopKey::monitor(); };
  if (!seams_.isOurs) seams_.isOurs = ourWindow;
  if (!seams_.compositing) seams_.compositing = [] { return GTooltipPresenter::compositingAvailable(); };
}

ClickHighlighter::~ClickHighlighter() { stop(); }

void ClickHighlighter::start() {
  if (watching_) return;
  X11Monitor* monitor = seams_.monitor();
  if (!monitor || !monitor->watchClicks(true)) return;  // no X server, or no XInput 2.2: no rings
  connection_ = connect(monitor, &X11Monitor::buttonPressed, this, &ClickHighlighter::pressed);
  watching_ = true;
}

void ClickHighlighter::stop() {
  if (watching_) {
    disconnect(connection_);
    if (X11Monitor* monitor = seams_.monitor()) monitor->watchClicks(false);
    watching_ = false;
  }
  const bool had = !rings_.empty();
  for (const QPointer<ClickRing>& ring : rings_)
    if (ring) ring->close();
  rings_.clear();
  if (had) emit ringsChanged();
}

std::vector<ClickRing*> ClickHighlighter::rings() const {
  std::vector<ClickRing*> shown;
  for (const QPointer<ClickRing>& ring : rings_)
    if (ring) shown.push_back(ring);
  return shown;
}

void ClickHighlighter::pressed(int button, QPoint position, quint32 window) {
  // Left and right presses; the middle button and the wheel's steps (4 to 7) show nothing.
  if (button != 1 && button != 3) return;
  if (seams_.isOurs(window)) return;
  flash(position);
}

void ClickHighlighter::flash(QPoint rootPixel) {
  const QScreen* screen = QGuiApplication::screenAt(rootPixel);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
  const QPoint centre =
      screen ? screen->geometry().topLeft() + ((rootPixel - screen->geometry().topLeft()) / ratio)
             : rootPixel;
  const bool translucent = seams_.compositing();
  auto* ring = new ClickRing(centre, translucent);
  rings_.emplace_back(ring);
  ring->show();
  QPointer<ClickHighlighter> self(this);
  QPointer<ClickRing> guard(ring);
  const auto gone = [self, guard] {
    if (guard) guard->close();
    if (!self) return;
    auto& rings = self->rings_;
    const auto before = rings.size();
    std::erase_if(rings, [&](const QPointer<ClickRing>& r) { return !r || r == guard; });
    if (rings.size() != before) emit self->ringsChanged();
  };
  if (translucent) {
    auto* fade = new QPropertyAnimation(ring, "windowOpacity", ring);
    fade->setDuration(ClickRing::fadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, gone);
    fade->start();
  } else {
    QTimer::singleShot(ClickRing::fadeMs, this, gone);
  }
  emit ringsChanged();
}

}  // namespace zoetra

#include "moc_ClickHighlighter.cpp"
