#include "Support/WidgetKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra::testkit {

void prepareWidgetTests() {
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

FullMotion::FullMotion() { ZoetraMotion::setOverrideReduceMotion(false); }
FullMotion::~FullMotion() { ZoetraMotion::setOverrideReduceMotion(true); }

SteppingAnimationDriver::SteppingAnimationDriver() { install(); }
SteppingAnimationDriver::~SteppingAnimationDriver() { uninstall(); }

void SteppingAnimationDriver::step(int milliseconds) {
  // Starting takes two posted hops: the animation's timer, then the shared timer.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  elapsed_ += milliseconds;
  advance();
}

ThemeScope::ThemeScope(ZoetraThemeID id) { ZoetraThemeManager::shared().selectTransient(id); }
ThemeScope::~ThemeScope() {
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

QImage grab(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QString artefactPath(const QString& fileName) { return QDir(ZT_TEST_ARTEFACTS_DIR).filePath(fileName); }

}  // namespace zoetra::testkit
