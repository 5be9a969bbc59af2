// Helpers of the widget tests: still pictures without motion, a stepping animation clock, theme
// switching and pixel probes.
#pragma once

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "DesignSystem/Theme/ZoetraThemeID.h"

class QWidget;
class QWindow;

namespace zoetra::testkit {

// Called once by the test main: reduce motion on, so every change shows at once, and the widget
// layer installed.
void prepareWidgetTests();

// Turns reduce motion off for its lifetime.
class FullMotion {
 public:
  FullMotion();
  ~FullMotion();
};

// Replaces the animation clock while it lives: animations advance only through step().
class SteppingAnimationDriver : public QAnimationDriver {
 public:
  SteppingAnimationDriver();
  ~SteppingAnimationDriver() override;
  void step(int milliseconds);
  qint64 elapsed() const override { return elapsed_; }

 private:
  qint64 elapsed_ = 0;
};

// Shows one theme for this run (a transient theme) and restores the light zoetra theme after.
class ThemeScope {
 public:
  explicit ThemeScope(ZoetraThemeID id);
  ~ThemeScope();
};

// The widget as drawn now, at device pixel ratio 1.
QImage grab(QWidget& widget);
// Where the pictures of a test run go.
QString artefactPath(const QString& fileName);

// Colours near enough for antialiasing and premultiplication; a wrong role is far off.
::testing::AssertionResult sameColour(QColor actual, QColor expected);

// --- What a picture must show ---

// Something is drawn in `area` of the picture: a pixel there is far from `background` (text, an
// icon, a line). An area left blank by a label or mark that went missing fails.
::testing::AssertionResult inkIn(const QImage& picture, QRect area, QColor background);
// Words or marks are written on the ground of `area`, the colour most of it shows: more than a few
// pixels inside its edge (3 pixels in, clear of an outline or rounded corners) are off that colour.
// A field, badge or note drawn without its text fails.
::testing::AssertionResult writtenIn(const QImage& picture, QRect area);
// Some pixel in `area` of the picture is `colour`: a line or mark of that colour is drawn there.
::testing::AssertionResult showsColour(const QImage& picture, QRect area, QColor colour);
// Nothing under `root` is cut off: each shown widget lies wholly within its parent, which clips
// it (the content of a scroll area may run past its viewport).
::testing::AssertionResult drawnWhole(const QWidget& root);
// Where `widget` is drawn in a picture of `shown`, one of its ancestors.
QRect areaIn(const QWidget& widget, const QWidget& shown);

// Enter and Leave as the pointer would send them.
void enter(QWidget& widget);
void leave(QWidget& widget);

// A click and, within the double-click interval, a second press at `from` that drags to `to` in
// `steps` moves and lets go there, with `modifiers` held: sent to `window` the way the platform
// sends them, so the second press reaches the widget as a double click.
void quickSecondDrag(QWindow& window, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {},
                     int steps = 3);

}  // namespace zoetra::testkit
