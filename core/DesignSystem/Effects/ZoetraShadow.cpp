// ZoetraShadow: blurred masks of rounded rectangles, cached, tinted with the shadow colour.
#include "DesignSystem/Effects/ZoetraShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Render/GaussianBlur.h"

namespace zoetra::ZoetraShadow {

namespace {

// Works in device pixels: a size of 100 by 40 with radius 8 and dpr 2 gets a pad of 12 and a mask
// of 248 by 128. shadow() has already turned away empty sizes and replaced a dpr that is not above
// 0.
QImage blurredMask(QSizeF size, qreal cornerRadius, qreal radius, qreal dpr) {
  const int pad = reach(radius);
  const int width = static_cast<int>(std::ceil((size.width() + 2 * pad) * dpr));
  const int height = static_cast<int>(std::ceil((size.height() + 2 * pad) * dpr));
  QImage shape(width, height, QImage::Format_Alpha8);
  shape.fill(0);
  {
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::Antialiasing);
    // The image still has a device pixel ratio of 1 here, so the painter scales by hand. Setting
    // the ratio before painting as well would scale the shape twice.
    painter.scale(dpr, dpr);
    QPainterPath path;
    path.addRoundedRect(QRectF(pad, pad, size.width(), size.height()), cornerRadius, cornerRadius);
    painter.fillPath(path, Qt::black);
  }
  std::vector<float> plane(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uchar* row = shape.constScanLine(y);
    for (int x = 0; x < width; ++x) plane[static_cast<std::size_t>(y) * width + x] = row[x] / 255.0f;
  }
  // The standard deviation, radius ÷ 2, is converted to device pixels to match the plane; reach()
  // pads by three of them.
  gaussianBlurPlane(plane.data(), width, height, radius / 2 * dpr, BlurEdge::zero, nullptr);
  for (int y = 0; y < height; ++y) {
    uchar* row = shape.scanLine(y);
    for (int x = 0; x < width; ++x) {
      const float value = plane[static_cast<std::size_t>(y) * width + x];
      // Clamped before the cast, because a value just outside 0...1 would wrap around in 8 bits.
      row[x] = static_cast<uchar>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
  }
  shape.setDevicePixelRatio(dpr);
  return shape;
}

}  // namespace

QImage tint(const QImage& mask, const QColor& color) {
  QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  // Drawn from a copy at ratio 1 so that mask and image pixels line up one to one. At ratio 2 the
  // mask would cover only a quarter of the image and leave the rest in solid colour.
  QImage unscaled = mask;
  unscaled.setDevicePixelRatio(1);
  painter.drawImage(0, 0, unscaled);
  painter.end();
  image.setDevicePixelRatio(mask.devicePixelRatio());
  return image;
}

// An opacity of 0.12 gives 0.36 and 0.5 gives 1. The negated test also sends NaN to 0.
double effectiveOpacity(const ShadowStyle& style) {
  if (!(style.opacity > 0)) return 0;
  return std::min(style.opacity * 3, 1.0);
}

// Radius 5 gives 8. blurredMask() pads by this and paint() shifts by it, so both must use the same
// value or the shadow moves off its shape.
int reach(qreal radius) {
  if (!(radius > 0)) return 0;
  return static_cast<int>(std::ceil(3 * radius / 2));
}

QImage MaskCache::shadow(QSizeF size, qreal cornerRadius, qreal radius, qreal dpr, const QColor& color) {
  if (!(size.width() > 0) || !(size.height() > 0)) return {};
  // Normalised before the lookup, so an invalid ratio shares its entry with ratio 1.
  if (!(dpr > 0)) dpr = 1;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->size == size && it->cornerRadius == cornerRadius && it->radius == radius && it->dpr == dpr) {
      // A hit moves to the front without copying the entry, which keeps the list ordered from most
      // to least recently used.
      entries_.splice(entries_.begin(), entries_, it);
      Entry& entry = entries_.front();
      // Each entry keeps one tinted image, so two colours taking turns on the same geometry tint
      // again at every call but never blur again.
      if (entry.tinted != color || entry.image.isNull()) {
        entry.image = tint(entry.mask, color);
        entry.tinted = color;
      }
      return entry.image;
    }
  }
  ++blurs_;
  Entry entry{size, cornerRadius, radius, dpr, blurredMask(size, cornerRadius, radius, dpr), color, {}};
  entry.image = tint(entry.mask, color);
  entries_.push_front(std::move(entry));
  // The back is the entry unused for longest; the new one at the front stays.
  if (entries_.size() > static_cast<std::size_t>(capacity)) entries_.pop_back();
  return entries_.front().image;
}

void MaskCache::clear() {
  entries_.clear();
  blurs_ = 0;
}

MaskCache& sharedCache() {
  static MaskCache cache;
  return cache;
}

void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const ShadowStyle& style,
           const QColor& color) {
  const double opacity = effectiveOpacity(style);
  if (opacity <= 0 || shape.isEmpty()) return;
  QColor shaded = color;
  // The opacity goes into the tint: a colour alpha of 0.5 at effective opacity 0.36 draws at 0.18.
  // It is not part of the mask's key, so changing it needs no new blur.
  shaded.setAlphaF(static_cast<float>(color.alphaF() * opacity));
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QImage image = sharedCache().shadow(shape.size(), cornerRadius, style.radius, dpr, shaded);
  if (image.isNull()) return;
  const int pad = reach(style.radius);
  // The pad is taken off to bring the shape inside the image back over `shape`. At (20, 30) with
  // radius 8 and y 4 the image goes to (8, 22). The offset is applied only here, so styles
  // differing in y share a mask.
  painter.drawImage(QPointF(shape.left() - pad, shape.top() - pad + style.y), image);
}

void paint(QPainter& painter, const QRectF& shape, qreal cornerRadius, const ShadowStyle& style) {
  paint(painter, shape, cornerRadius, style, ZoetraThemeManager::shared().palette().shadow());
}

}  // namespace zoetra::ZoetraShadow
