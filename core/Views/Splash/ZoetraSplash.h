// ZoetraSplash: the launch splash: its geometry, building its window and animated scene.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>

class QScreen;

namespace zoetra {

struct SplashMark;
class SplashView;
class SplashWindow;
class ZoetraWordmark;

namespace ZoetraSplash {

// Sizes in device-independent pixels for a screen's available area and a wordmark's view box.
struct Geometry {
  double markWidth = 0;  // min(45 % of the width, 600)
  double aspect = 0;     // view-box height over width; 0 for a width that is not positive
  QSizeF splash;         // the wall while the splash shows: the mark with a 72-point margin
  QSizeF startLimit;     // the start window's size on this screen
  QSizeF largest;        // what the wall may grow to
  QSizeF window;         // `largest` with a 40-point margin for the shadow

  static Geometry make(QSizeF visible, const QRectF& viewBox);
};

// The window for a wall of `holding` on a screen with this available area: room for the start
// window too, and the shadow's margin.
QSizeF windowSize(QSizeF visible, QSizeF holding);

// A frameless window of windowSize(), centred on the screen's available area, on top of others,
// out of the taskbar and never taking focus; translucent when a compositing manager runs (or the
// platform composites), else cut to the wall. Not deleted on close; the caller owns it.
SplashWindow* makeWindow(QScreen& screen, QSizeF holding);
// The same on a given available area (tests).
SplashWindow* makeWindow(const QRect& available, QSizeF holding, bool translucent);

// Puts the wordmark, `markWidth` wide, in the middle of `root` above its wall, starts the scene's
// clock (or stops it at `freezeAt` seconds) and installs the animations: the full timeline, or only
// three short fades when motion is reduced and nothing is frozen. Returns the mark now held by
// `root`.
SplashMark& build(const ZoetraWordmark& wordmark, SplashView& root, double markWidth,
                  std::optional<double> freezeAt);

}  // namespace ZoetraSplash
}  // namespace zoetra
