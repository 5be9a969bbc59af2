// Widget test helpers: still pictures, a stepping animation clock, theme switching, pixel probes.
#include "Support/WidgetKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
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

::testing::AssertionResult sameColour(QColor actual, QColor expected) {
  // Colour channels of faint pixels come back from premultiplied storage with coarse steps.
  const int slack = 3 + static_cast<int>(2 / std::max(expected.alphaF(), 0.01f));
  const auto off = [](int a, int b, int limit) { return std::abs(a - b) > limit; };
  if (off(actual.alpha(), expected.alpha(), 3) ||
      (expected.alpha() > 0 &&
       (off(actual.red(), expected.red(), slack) || off(actual.green(), expected.green(), slack) ||
        off(actual.blue(), expected.blue(), slack))))
    return ::testing::AssertionFailure() << "got " << actual.name(QColor::HexArgb).toStdString()
                                         << ", expected " << expected.name(QColor::HexArgb).toStdString();
  return ::testing::AssertionSuccess();
}

void enter(QWidget& widget) {
  QEnterEvent event(QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)), widget.mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(&widget, &event);
}

void leave(QWidget& widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace zoetra::testkit
