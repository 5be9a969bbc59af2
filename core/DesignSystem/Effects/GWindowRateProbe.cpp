// GWindowRateProbe: watching the windows and the power state for the decorations' frame rate.
#include "DesignSystem/Effects/GWindowRateProbe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/SystemAppearance.h"

namespace zoetra {

GWindowRateProbe& GWindowRateProbe::shared() {
  static GWindowRateProbe* probe = new GWindowRateProbe;
  return *probe;
}

GWindowRateProbe::GWindowRateProbe() {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::focusWindowChanged, this, &GWindowRateProbe::scheduleRefresh);
    connect(app, &QGuiApplication::applicationStateChanged, this, &GWindowRateProbe::scheduleRefresh);
    // Qt has no application-wide signal for exposure or minimising; every window's events pass
    // the application's filters.
    app->installEventFilter(this);
  }
  connect(&SystemAppearance::shared(), &SystemAppearance::lowPowerChanged, this,
          &GWindowRateProbe::scheduleRefresh);
  refresh();
}

QWindow* GWindowRateProbe::keyWindow() {
  if (QWindow* focus = QGuiApplication::focusWindow()) return focus;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible()) return window;
  }
  return nullptr;
}

void GWindowRateProbe::refresh() {
  scheduled_ = false;
  rate_ = ZoetraMotion::continuousRate(keyWindow());
  emit rateChanged(rate_);
}

bool GWindowRateProbe::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      if (watched->isWindowType()) scheduleRefresh();
      break;
    default:
      break;
  }
  return false;
}

// Many events arrive together (a show brings an expose and a focus change); one refresh on the
// next turn sees them all.
void GWindowRateProbe::scheduleRefresh() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, &GWindowRateProbe::refresh);
}

}  // namespace zoetra
