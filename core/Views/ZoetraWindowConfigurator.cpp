// The one-time window set-up.
#include "Views/ZoetraWindowConfigurator.h"

#include <QScreen>
#include <QWidget>

#include "DesignSystem/Components/GScrollerSetup.h"
#include "DesignSystem/Components/ZoetraHeaderStrip.h"
#include "DesignSystem/Components/ZoetraTitlebar.h"
#include "Views/WindowFrameTheme.h"

namespace zoetra::ZoetraWindowConfigurator {

namespace {

// A property of the window itself, so a new window at a freed one's address is not taken for it.
constexpr char configuredProperty[] = "zoetraWindowConfigured";
constexpr int narrowestDocument = 960;
constexpr QSize documentSize{1280, 800};

bool isTitled(const QWidget& window) {
  if (!window.isWindow() || window.windowFlags().testFlag(Qt::FramelessWindowHint)) return false;
  switch (window.windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Popup:
    case Qt::Tool:
    case Qt::ToolTip:
    case Qt::SplashScreen:
      return false;
    default:
      return true;
  }
}

template <class View>
bool hasDirectChild(const QWidget& parent) {
  return parent.findChild<View*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

bool isConfigured(const QWidget& window) { return window.property(configuredProperty).toBool(); }

void configure(QWidget& window, Kind kind) {
  auto* strip = window.findChild<ZoetraHeaderStrip*>(QString(), Qt::FindDirectChildrenOnly);
  if (!isTitled(window) || !strip || isConfigured(window)) return;
  window.setProperty(configuredProperty, true);
  WindowFrameTheme::follow(window);
  if (!hasDirectChild<ZoetraTitlebarWordmarkView>(*strip)) new ZoetraTitlebarWordmarkView(strip);
  if (kind == Kind::settings) {
    if (!hasDirectChild<ZoetraTitlebarBackgroundView>(*strip)) new ZoetraTitlebarBackgroundView(strip);
    return;
  }
  if (window.frameGeometry().width() < narrowestDocument) {
    window.resize(documentSize);
    if (const QScreen* screen = window.screen()) {
      QRect frame = window.frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      window.move(frame.topLeft());
    }
  }
}

void install() { GScrollerSetup::configure(); }

}  // namespace zoetra::ZoetraWindowConfigurator
