// ZoetraShadow: the design system's drop shadow of floating surfaces, in the palette's shadow colour.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <list>

#include "DesignSystem/Theme/ZoetraDesign.h"

class QPainter;

namespace zoetra::ZoetraShadow {

using ZoetraDesign::ShadowStyle;

// The colour's opacity the style draws with: three times its own, at most 1, at least 0.
double effectiveOpacity(const ShadowStyle& style);
// How far the blur reaches beyond the shape, in pixels: three standard deviations of radius ÷ 2.
int reach(qreal radius);

// An Alpha8 mask as `color` scaled by the mask's coverage, premultiplied, at the mask's device
// pixel ratio.
QImage tint(const QImage& mask, const QColor& color);

// Blurred masks of rounded rectangles, kept by (size, blur radius, corner radius, device pixel
// ratio) and tinted when asked, so a theme change recolours without blurring again. Holds the most
// recent `capacity` masks. Main thread (not locked).
class MaskCache {
 public:
  static constexpr int capacity = 48;

  // The tinted shadow image of a rounded rectangle of `size` (without the offset), extended by
  // reach(radius) on every side, at `dpr`. A null image for an empty size.
  QImage shadow(QSizeF size, qreal cornerRadius, qreal radius, qreal dpr, const QColor& color);

  int blurs() const { return blurs_; }
  void clear();

 private:
  struct Entry {
    QSizeF size;
    qreal cornerRadius, radius, dpr;
    QImage mask;    // Alpha8
    QColor tinted;  // colour of `image`
    QImage image;   // ARGB32 premultiplied
  };
  std::list<Entry> entries_;
  int blurs_ = 0;
};

MaskCache& sharedCache();

// Draws the shadow of the rounded rectangle `shape` (painter coordinates) with `style` in `color`
// at the style's effective opacity, under whatever the caller paints next. Style opacity 0 or an
// empty shape draws nothing.
void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const ShadowStyle& style,
           const QColor& color);
// The same in the shared palette's `shadow` colour. Main thread.
void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const ShadowStyle& style);

}  // namespace zoetra::ZoetraShadow
