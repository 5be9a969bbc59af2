// Widget test helpers: still pictures, a stepping animation clock, theme switching, pixel probes.
#include "Support/WidgetKit.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <string>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra::testkit {

// Gives widget tests a fixed starting state, then draws, measures and drives widgets. FullMotion
// and ThemeScope change the motion or theme set here and, on leaving, put back this starting state
// rather than the value they found, so an inner scope does not restore an outer one. A picture
// from grab and a rectangle from areaIn go to inkIn, writtenIn or showsColour, which compare
// pixels through sameColour. In contrast, drawnWhole checks geometry and needs no picture.
void prepareWidgetTests() {
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

FullMotion::FullMotion() { ZoetraMotion::setOverrideReduceMotion(false); }
FullMotion::~FullMotion() { ZoetraMotion::setOverrideReduceMotion(true); }

// While this object lives it drives the thread's Qt animations; the destructor hands them back to
// Qt's default driver.
SteppingAnimationDriver::SteppingAnimationDriver() { install(); }
SteppingAnimationDriver::~SteppingAnimationDriver() { uninstall(); }

// Posted starts are handled before the clock moves, so an animation started just before the call
// is running when the step comes.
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
  // With a pixel ratio of 1, a widget coordinate is also the pixel coordinate in the picture,
  // which lets areaIn results index it directly.
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(1);
  image.fill(Qt::transparent);
  // Leaving out DrawWindowBackground keeps whatever the widgets do not paint transparent.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QString artefactPath(const QString& fileName) { return QDir(ZT_TEST_ARTEFACTS_DIR).filePath(fileName); }

::testing::AssertionResult sameColour(QColor actual, QColor expected) {
  // Colour channels of faint pixels come back from premultiplied storage with coarse steps.
  const int slack = 3 + static_cast<int>(2 / std::max(expected.alphaF(), 0.01f));
  // The slack widens as the expected colour fades: 5 for an opaque one, 13 at alpha 51 of 255.
  const auto off = [](int a, int b, int limit) { return std::abs(a - b) > limit; };
  // Alpha has a fixed limit of 3. The other channels are skipped when full transparency is
  // expected, as they carry no visible colour then.
  if (off(actual.alpha(), expected.alpha(), 3) ||
      (expected.alpha() > 0 &&
       (off(actual.red(), expected.red(), slack) || off(actual.green(), expected.green(), slack) ||
        off(actual.blue(), expected.blue(), slack))))
    return ::testing::AssertionFailure() << "got " << actual.name(QColor::HexArgb).toStdString()
                                         << ", expected " << expected.name(QColor::HexArgb).toStdString();
  return ::testing::AssertionSuccess();
}

namespace {

std::string describe(QRect area) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(area.x())
      .arg(area.y())
      .arg(area.width())
      .arg(area.height())
      .toStdString();
}

// The accessible name stands in for a missing object name; with neither, the class name is given
// alone.
std::string nameOf(const QWidget& widget) {
  const QString name = widget.objectName().isEmpty() ? widget.accessibleName() : widget.objectName();
  return std::string(widget.metaObject()->className()) +
         (name.isEmpty() ? "" : " \"" + name.toStdString() + "\"");
}

}  // namespace

::testing::AssertionResult inkIn(const QImage& picture, QRect area, QColor background) {
  // Outside the picture pixelColor gives an invalid colour, which could pass for ink.
  if (!picture.rect().contains(area) || area.isEmpty())
    return ::testing::AssertionFailure() << "the area " << describe(area) << " is not in the picture";
  // QRect's right and bottom are its last pixels, hence the <=. One pixel off the background is
  // enough.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!sameColour(picture.pixelColor(x, y), background)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "nothing drawn in " << describe(area) << " but "
                                       << background.name(QColor::HexArgb).toStdString();
}

::testing::AssertionResult writtenIn(const QImage& picture, QRect area) {
  // Three pixels on each side are left out, so a thin border does not count as writing. An area 6
  // pixels wide or high leaves nothing and fails.
  const QRect inside = area.adjusted(3, 3, -3, -3);
  if (!picture.rect().contains(area) || inside.isEmpty())
    return ::testing::AssertionFailure() << "the area " << describe(area) << " is not in the picture";
  // The ground is not passed in: the most frequent exact colour is taken for it, and on a tie the
  // lowest QRgb value wins.
  std::map<QRgb, int> counts;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[picture.pixelColor(x, y).rgba()];
  const QColor ground =
      QColor::fromRgba(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                         return a.second < b.second;
                       })->first);
  int off = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (!sameColour(picture.pixelColor(x, y), ground)) ++off;
  const int pixels = inside.width() * inside.height();
  // More than 3 percent must differ, and exactly 3 fails. A 40x20 area leaves 34x14, or 476
  // pixels, so 15 are needed.
  if (off * 100 > pixels * 3) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "only " << off << " of " << pixels << " pixels in " << describe(inside) << " are off its ground "
         << ground.name(QColor::HexArgb).toStdString();
}

::testing::AssertionResult showsColour(const QImage& picture, QRect area, QColor colour) {
  if (!picture.rect().contains(area) || area.isEmpty())
    return ::testing::AssertionFailure() << "the area " << describe(area) << " is not in the picture";
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (sameColour(picture.pixelColor(x, y), colour)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no " << colour.name(QColor::HexArgb).toStdString() << " in " << describe(area);
}

::testing::AssertionResult drawnWhole(const QWidget& root) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // Messages are gathered on a success result, so this flag carries the verdict. The loop goes on
  // after a find and reports each cut widget.
  bool whole = true;
  for (const QWidget* widget : root.findChildren<QWidget*>()) {
    const QWidget* parent = widget->parentWidget();
    // Windows are not clipped by their parent. isVisibleTo asks about visibility once root is
    // shown, so root itself may still be hidden.
    if (widget->isWindow() || !widget->isVisibleTo(&root) || !parent) continue;
    // A scroll area shows a part of its content by design, but only along the directions it scrolls.
    const auto* scroll =
        parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    QRect room = parent->rect();
    if (scroll && scroll->viewport() == parent) {
      const QRect content = widget->geometry();
      // Taking over the content's own extent makes the check below pass in this direction. In a
      // 200x100 viewport a height of 500 is then fine, while a width of 220 is reported if the
      // horizontal bar is always off.
      if (scroll->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        room.setTop(content.top());
        room.setBottom(content.bottom());
      }
      if (scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        room.setLeft(content.left());
        room.setRight(content.right());
      }
    }
    if (!room.contains(widget->geometry())) {
      whole = false;
      result << "\n"
             << nameOf(*widget) << " at " << describe(widget->geometry()) << " runs out of "
             << nameOf(*parent) << " " << describe(parent->rect());
    }
  }
  if (whole) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cut off under " << nameOf(root) << ":" << result.message();
}

QRect areaIn(const QWidget& widget, const QWidget& shown) {
  // mapTo needs an ancestor. The failure does not stop the test, and the empty rectangle returned
  // makes the pixel probes fail as well.
  if (&widget != &shown && !shown.isAncestorOf(&widget)) {
    ADD_FAILURE() << nameOf(widget) << " is not drawn in " << nameOf(shown);
    return {};
  }
  return QRect(widget.mapTo(&shown, QPoint(0, 0)), widget.size());
}

// The event goes straight to this widget, handled before the call returns, and the real cursor
// stays where it is.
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
    // Advancing QTest's own counter keeps these events and QTest's later ones in one rising order
    // of time.
    QTest::lastMouseTimestamp += 1;
    qt_handleMouseEvent(&window, at, window.mapToGlobal(at), held, button, type, modifiers,
                        QTest::lastMouseTimestamp);
    QCoreApplication::processEvents();
  };
  send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  send(from, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  // Close in time and at the same point as the first press, this one counts as a double click, and
  // the drag begins from it.
  send(from, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  // Multiplying before dividing lands the last move exactly on the target: 0 to 100 in 4 steps
  // gives 25, 50, 75, 100.
  for (int step = 1; step <= steps; ++step)
    send(from + (to - from) * step / steps, Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
  send(to, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  // The next press of a test starts a click of its own.
  QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
}

}  // namespace zoetra::testkit
