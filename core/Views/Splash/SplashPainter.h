// SplashPainter: draws one state of the splash scene (wall, mortar, wordmark, spray and glint) with
// QPainter, and SplashMark, the wordmark's shapes with their roles.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <vector>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "Views/Splash/SplashScene.h"

class QPainter;

namespace zoetra {

class SplashWall;

// The wordmark scaled to one width, its shapes in drawing order: "outline", "fill", "highlights"
// (each when present), then the others in wordmark order.
struct SplashMark {
  struct Shape {
    SplashLayer role;  // outline, fill or highlights; `mark` for a shape without a role
    ZoetraWordmark::Layer layer;
  };

  QSizeF size;
  std::vector<Shape> shapes;
  // Set by the animated build: the fill shows through the spray mask, the glint sweeps over it.
  bool sprayed = false;
  bool glint = false;

  static SplashMark make(const ZoetraWordmark& wordmark, double width);
  const Shape* shape(SplashLayer role) const;
};

// Draws scene states of one wall and mark. Main thread (the shadow cache is not locked).
class SplashPainter {
 public:
  // The wall's shadow: the blurred mask of a small panel cut into nine pieces, corners drawn as they
  // are and edges stretched, so a growing wall never blurs again. Panels too small to cut take the
  // whole mask of their own size. `color` is drawn as it is.
  static void paintShadow(QPainter& painter, const QRectF& shape, const QColor& color);

  // `mark` may be null (no wordmark drawn).
  void paint(QPainter& painter, const SplashScene::State& state, const SplashWall& wall,
             const SplashMark* mark) const;

 private:
  void paintBody(QPainter& painter, const SplashScene::State& state, const SplashWall& wall) const;
  void paintMortar(QPainter& painter, const SplashScene::State& state, const SplashWall& wall) const;
  static void paintMark(QPainter& painter, const SplashScene::State& state, const SplashMark& mark);

  mutable QImage scratch_;  // the mortar of one frame before its clip
};

}  // namespace zoetra
