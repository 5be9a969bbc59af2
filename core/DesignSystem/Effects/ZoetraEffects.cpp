// ZoetraEffects: checkerboard, scan, spray and glow looks, and the burst clock.
#include "DesignSystem/Effects/ZoetraEffects.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace zoetra::ZoetraEffects {

namespace {

// Ease-out cubic on 0...1.
double easeOut(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 3); }

// A fixed pseudo-random in 0...1 per spark and channel, so every frame of a burst agrees.
double hash(int spark, int channel) {
  std::uint32_t x =
      static_cast<std::uint32_t>(spark) * 747796405u + static_cast<std::uint32_t>(channel) * 2891336453u;
  x ^= x >> 17;
  x *= 0xed5ad4d3u;
  x ^= x >> 15;
  return static_cast<double>(x & 0xffffff) / static_cast<double>(0xffffff);
}

}  // namespace

void paintCheckerboard(QPainter& painter, const QPainterPath& shape, qreal cell, const QColor& a,
                       const QColor& b) {
  if (!(cell > 0) || shape.isEmpty()) return;
  // One tile of four cells as a brush: the pattern costs one fill whatever the area.
  const int side = std::max(1, static_cast<int>(std::lround(cell)));
  QPixmap tile(2 * side, 2 * side);
  tile.fill(a);
  {
    QPainter tilePainter(&tile);
    tilePainter.fillRect(side, 0, side, side, b);
    tilePainter.fillRect(0, side, side, side, b);
  }
  QBrush brush(tile);
  const QRectF box = shape.boundingRect();
  brush.setTransform(QTransform::fromTranslate(box.left(), box.top()));
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawPath(shape);
  painter.restore();
}

QImage checkerboardImage(QSize size, int cell, const QColor& a, const QColor& b) {
  if (size.isEmpty()) return {};
  const bool opaque = a.alpha() == 255 && b.alpha() == 255;
  QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return {};
  cell = std::max(cell, 1);
  // The fill's second cells are `b` drawn over `a`; one pixel drawn the same way gives their value.
  QImage cells(2, 1, QImage::Format_ARGB32_Premultiplied);
  cells.fill(a);
  {
    QPainter painter(&cells);
    painter.fillRect(1, 0, 1, 1, b);
  }
  const QRgb first = cells.pixel(0, 0);
  const QRgb second = cells.pixel(1, 0);
  // Two rows, one starting with each colour; every row of the image is a copy of one of them.
  std::vector<QRgb> rows(2 * size_t(size.width()));
  for (int x = 0; x < size.width(); ++x) {
    const bool even = (x / cell) % 2 == 0;
    rows[size_t(x)] = even ? first : second;
    rows[size_t(size.width() + x)] = even ? second : first;
  }
  const size_t bytes = size_t(size.width()) * sizeof(QRgb);
  for (int y = 0; y < size.height(); ++y)
    std::memcpy(image.scanLine(y), rows.data() + ((y / cell) % 2) * size_t(size.width()), bytes);
  return image;
}

void paintScan(QPainter& painter, const QRectF& bounds, double progress, const QColor& tint, double time) {
  if (bounds.isEmpty()) return;
  const double done = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
  const QRectF area(bounds.left(), bounds.top(), bounds.width() * done, bounds.height());
  if (area.width() <= 0) return;
  const double phase = std::fmod(std::max(time, 0.0), 2.0) / 2.0;
  const qreal band = std::max<qreal>(24, area.width() * 0.25);
  const qreal centre = area.left() - band + (area.width() + 2 * band) * phase;
  QLinearGradient gradient(centre - band, 0, centre + band, 0);
  QColor clear = tint;
  clear.setAlphaF(0);
  QColor bright = tint;
  bright.setAlphaF(tint.alphaF() * 0.35f);
  gradient.setColorAt(0, clear);
  gradient.setColorAt(0.5, bright);
  gradient.setColorAt(1, clear);
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  painter.fillRect(area, gradient);
  painter.restore();
}

void paintSpray(QPainter& painter, const QRectF& bounds, double elapsed, const QColor& tint,
                const QColor& tint2) {
  if (bounds.isEmpty() || !(elapsed >= 0) || elapsed >= sprayDuration) return;
  constexpr int sparks = 36;
  const double t = elapsed / sprayDuration;
  const QPointF centre = bounds.center();
  const qreal reach = std::min(bounds.width(), bounds.height()) / 2;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < sparks; ++i) {
    const double angle = 2 * std::numbers::pi * (i + hash(i, 0) * 0.8) / sparks;
    const double speed = 0.45 + 0.55 * hash(i, 1);
    const double distance = reach * speed * easeOut(t * (1.1 + 0.3 * hash(i, 2)));
    const QPointF at(centre.x() + std::cos(angle) * distance, centre.y() + std::sin(angle) * distance);
    const qreal radius = (1.5 + 3.0 * hash(i, 3)) * (1 - 0.6 * t) * reach / 160;
    QColor colour = hash(i, 4) < 0.5 ? tint : tint2;
    colour.setAlphaF(static_cast<float>(colour.alphaF() * (1 - t) * (1 - t)));
    painter.setBrush(colour);
    painter.drawEllipse(at, radius, radius);
  }
  painter.restore();
}

void paintDropGlow(QPainter& painter, const QRectF& bounds, double time, const QColor& tint) {
  if (bounds.isEmpty()) return;
  // One breath every 1.6 s between 55 % and 100 % strength.
  const double breath = 0.55 + 0.45 * (0.5 + 0.5 * std::sin(time * 2 * std::numbers::pi / 1.6));
  const qreal depth = std::min<qreal>(16, std::min(bounds.width(), bounds.height()) / 2);
  painter.save();
  const auto edge = [&](QPointF from, QPointF to, const QRectF& strip) {
    QLinearGradient gradient(from, to);
    QColor strong = tint;
    strong.setAlphaF(static_cast<float>(tint.alphaF() * 0.6 * breath));
    QColor clear = tint;
    clear.setAlphaF(0);
    gradient.setColorAt(0, strong);
    gradient.setColorAt(1, clear);
    painter.fillRect(strip, gradient);
  };
  const qreal l = bounds.left(), t = bounds.top(), r = bounds.right(), b = bounds.bottom();
  edge({l, t}, {l, t + depth}, QRectF(l, t, bounds.width(), depth));
  edge({l, b}, {l, b - depth}, QRectF(l, b - depth, bounds.width(), depth));
  edge({l, t}, {l + depth, t}, QRectF(l, t, depth, bounds.height()));
  edge({r, t}, {r - depth, t}, QRectF(r - depth, t, depth, bounds.height()));
  painter.restore();
  paintGlowFallback(painter, bounds, [&] {
    QColor line = tint;
    line.setAlphaF(static_cast<float>(tint.alphaF() * breath));
    return line;
  }());
}

void paintGlowFallback(QPainter& painter, const QRectF& bounds, const QColor& tint) {
  if (bounds.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(tint, glowFallbackWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  const qreal inset = glowFallbackWidth / 2;
  painter.drawRect(bounds.adjusted(inset, inset, -inset, -inset));
  painter.restore();
}

void SprayBurst::trigger(int value, double now) {
  const bool first = !trigger_.has_value();
  const bool changed = !first && *trigger_ != value;
  trigger_ = value;
  if (changed) started_ = now;
}

std::optional<double> SprayBurst::frame(double now) {
  if (!started_) return std::nullopt;
  const double elapsed = now - *started_;
  if (elapsed >= sprayDuration) {
    started_.reset();
    return std::nullopt;
  }
  return std::max(0.0, elapsed);
}

}  // namespace zoetra::ZoetraEffects
