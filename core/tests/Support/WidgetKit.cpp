// Widget test helpers: still pictures, a stepping animation clock, theme switching, pixel probes.
#include "Support/WidgetKit.h"

#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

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

void quickSecondDrag(QWindow& window, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers, int steps) {
  // QTest's own presses keep a double-click interval apart; these are a millisecond apart.
  const auto send = [&](QPoint at, Qt::MouseButtons held, Qt::MouseButton button, QEvent::Type type) {
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(&window, at, window.mapToGlobal(at), held, button, type, modifiers,
                        QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  };
  send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  send(from, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  for (int step = 1; step <= steps; ++step)
    send(from + (to - from) * step / steps, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
  send(to, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  // The next press of a test starts a click of its own.
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
}

}  // namespace zoetra::testkit
