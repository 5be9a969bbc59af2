// SplashWall: the rounded brick-wall panel under the wordmark: its colours, its size and growth, and
// the mortar pattern drawn once at the largest size.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace zoetra {

class SplashScene;
class ZoetraPalette;

// The joints of a running-bond brick pattern in `rect`, with a slight waver that is the same on
// every call: one row per `brickHeight` (the last one cut off at the bottom), bricks `aspect`
// times as wide as high, every second row shifted by half a brick. An empty path for no rows.
QPainterPath brickPath(const QRectF& rect, double brickHeight, double aspect, double jitter);

// Owns the wall's values in a scene: `body`, `clip` and `fade` sized `size` and centred on
// `centre`, the mortar of `largest` size. Main thread; the scene must outlive the wall.
class SplashWall {
 public:
  static constexpr double cornerRadius = 20;
  static constexpr double shadowOpacity = 0.3;
  static constexpr double shadowRadius = 28;
  // Downwards on screen.
  static constexpr double shadowOffsetY = 28.0 / 3;
  static constexpr double mortarBrickHeight = 30;
  static constexpr double mortarAspect = 2.2;
  static constexpr double mortarJitter = 2.5;
  static constexpr double mortarLineWidth = 1.25;

  // Coloured with the shared theme manager's palette.
  SplashWall(SplashScene& scene, QPointF centre, QSizeF size, QSizeF largest);
  SplashWall(SplashScene& scene, QPointF centre, QSizeF size, QSizeF largest, const ZoetraPalette& palette);

  void apply(const ZoetraPalette& palette);
  // To `size` about the centre. With a duration the bounds grow from the size shown at `sceneTime`
  // along the grow curve, starting then; without one at once.
  void resize(QSizeF size, std::optional<double> duration, double sceneTime);

  QSizeF size() const { return size_; }
  QSizeF largest() const { return largest_; }
  QPointF centre() const { return centre_; }

  QColor background() const { return background_; }
  QColor border() const { return border_; }
  QColor shadow() const { return shadow_; }
  QColor mortarColor() const { return mortarColor_; }

  // The mortar stroked in its colour into an image of `largest` at `dpr`: the strokes are laid
  // down once per device pixel ratio, and a new colour only tints them again.
  const QImage& mortar(qreal dpr) const;
  // How many times the strokes were laid down.
  int mortarStrokes() const { return strokes_; }

 private:
  SplashScene& scene_;
  QPointF centre_;
  QSizeF size_;
  QSizeF largest_;
  QColor background_, border_, shadow_, mortarColor_;
  mutable QImage coverage_;  // Alpha8 strokes at coverage_.devicePixelRatio()
  mutable QImage tinted_;
  mutable QColor tintedWith_;
  mutable int strokes_ = 0;
};

}  // namespace zoetra
