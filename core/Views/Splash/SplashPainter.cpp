// SplashPainter: the wall with its nine-piece shadow, the mortar through its clip and radial fade,
// and the wordmark with its spray mask and glint.
#include "Views/Splash/SplashPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Effects/ZoetraShadow.h"
#include "Views/Splash/SplashWall.h"

namespace zoetra {

namespace {

using P = SplashProperty;

constexpr double kShadowPad = 3 * SplashWall::shadowRadius / 2;
// A column this far into the mask (or further from its far side) no longer sees a corner: the
// blur reaches one pad past the shape, which starts one pad in and turns straight after the
// radius. Four more points cover the box blur's rounding.
constexpr double kCornerPiece = 2 * kShadowPad + SplashWall::cornerRadius + 4;
// The panel whose mask is cut: corners on both sides and a few constant columns between.
constexpr double kCutPanel = 2 * (kCornerPiece - kShadowPad) + 8;

QRectF centred(double width, double height) { return {-width / 2, -height / 2, width, height}; }

// Paints with the painter moved to a layer's centre and scaled and faded as the layer is.
template <typename Paint>
void inLayer(QPainter& painter, const SplashScene::State& state, SplashLayer layer, Paint paint) {
  const double opacity = state(layer, P::opacity);
  if (!(opacity > 0)) return;
  painter.save();
  painter.translate(state(layer, P::x), state(layer, P::y));
  if (const double rotation = state(layer, P::rotation); rotation != 0)
    painter.rotate(rotation * 180 / std::numbers::pi);
  painter.scale(state(layer, P::scale), state(layer, P::scale));
  painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
  paint();
  painter.restore();
}

}  // namespace

SplashMark SplashMark::make(const ZoetraWordmark& wordmark, double width) {
  ZoetraWordmark::LayerTree tree = wordmark.makeLayer(width);
  SplashMark mark;
  mark.size = tree.bounds;
  const SplashLayer roles[] = {SplashLayer::outline, SplashLayer::fill, SplashLayer::highlights};
  const QString ids[] = {QStringLiteral("outline"), QStringLiteral("fill"), QStringLiteral("highlights")};
  std::size_t taken[] = {tree.layers.size(), tree.layers.size(), tree.layers.size()};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t i = 0; i < tree.layers.size() && taken[r] == tree.layers.size(); ++i) {
      if (tree.layers[i].id == ids[r]) taken[r] = i;
    }
    if (taken[r] < tree.layers.size()) mark.shapes.push_back({roles[r], tree.layers[taken[r]]});
  }
  for (std::size_t i = 0; i < tree.layers.size(); ++i) {
    if (std::find(std::begin(taken), std::end(taken), i) == std::end(taken))
      mark.shapes.push_back({SplashLayer::mark, tree.layers[i]});
  }
  return mark;
}

const SplashMark::Shape* SplashMark::shape(SplashLayer role) const {
  for (const Shape& shape : shapes) {
    if (shape.role == role) return &shape;
  }
  return nullptr;
}

void SplashPainter::paintShadow(QPainter& painter, const QRectF& shape, const QColor& color) {
  if (shape.isEmpty()) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  auto& cache = ZoetraShadow::sharedCache();
  const double pad = ZoetraShadow::reach(SplashWall::shadowRadius);
  const QRectF area = shape.adjusted(-pad, -pad, pad, pad);
  if (shape.width() < kCutPanel || shape.height() < kCutPanel) {
    painter.drawImage(area.topLeft(), cache.shadow(shape.size(), SplashWall::cornerRadius,
                                                   SplashWall::shadowRadius, dpr, color));
    return;
  }
  const QImage mask = cache.shadow(QSizeF(kCutPanel, kCutPanel), SplashWall::cornerRadius,
                                   SplashWall::shadowRadius, dpr, color);
  if (mask.isNull()) return;
  const double k = kCornerPiece;
  const double kd = k * dpr;
  const double source[4] = {0, kd, mask.width() - kd, static_cast<double>(mask.width())};
  const double sourceY[4] = {0, kd, mask.height() - kd, static_cast<double>(mask.height())};
  const double target[4] = {area.left(), area.left() + k, area.right() - k, area.right()};
  const double targetY[4] = {area.top(), area.top() + k, area.bottom() - k, area.bottom()};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      painter.drawImage(
          QRectF(QPointF(target[column], targetY[row]), QPointF(target[column + 1], targetY[row + 1])), mask,
          QRectF(QPointF(source[column], sourceY[row]), QPointF(source[column + 1], sourceY[row + 1])));
    }
  }
}

void SplashPainter::paint(QPainter& painter, const SplashScene::State& state, const SplashWall& wall,
                          const SplashMark* mark) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  paintBody(painter, state, wall);
  paintMortar(painter, state, wall);
  if (mark) paintMark(painter, state, *mark);
  painter.restore();
}

void SplashPainter::paintBody(QPainter& painter, const SplashScene::State& state,
                              const SplashWall& wall) const {
  inLayer(painter, state, SplashLayer::body, [&] {
    const QRectF rect = centred(state(SplashLayer::body, P::width), state(SplashLayer::body, P::height));
    if (rect.isEmpty()) return;
    QColor shadow = wall.shadow();
    shadow.setAlphaF(static_cast<float>(shadow.alphaF() * SplashWall::shadowOpacity));
    paintShadow(painter, rect.translated(0, SplashWall::shadowOffsetY), shadow);
    painter.fillPath(G::continuousRect(rect, SplashWall::cornerRadius), wall.background());
    G::strokeInside(painter, rect, SplashWall::cornerRadius, wall.border());
  });
}

void SplashPainter::paintMortar(QPainter& painter, const SplashScene::State& state,
                                const SplashWall& wall) const {
  inLayer(painter, state, SplashLayer::clip, [&] {
    const double w = state(SplashLayer::clip, P::width), h = state(SplashLayer::clip, P::height);
    if (!(w > 0) || !(h > 0)) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& mortar = wall.mortar(dpr);
    const QSize pixels(static_cast<int>(std::ceil(w * dpr)), static_cast<int>(std::ceil(h * dpr)));
    if (scratch_.size() != pixels) scratch_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    scratch_.fill(Qt::transparent);
    {
      QPainter layer(&scratch_);
      layer.setCompositionMode(QPainter::CompositionMode_Source);
      // The mortar is centred in the clip, whatever size the clip has now.
      const QSizeF largest = wall.largest();
      // In device pixels on both sides, so the cached image is drawn without a copy.
      const QPointF at(std::round((w - largest.width()) / 2 * dpr),
                       std::round((h - largest.height()) / 2 * dpr));
      layer.drawImage(QRectF(at, QSizeF(mortar.size())), mortar, QRectF(mortar.rect()));
      // The fade: an ellipse about the centre reaching 0.55 of the width and 0.75 of the height,
      // opaque in the middle and a fifth at the rim and beyond.
      QRadialGradient gradient(QPointF(0, 0), 1);
      gradient.setColorAt(0, QColor(0, 0, 0, 255));
      gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.2f));
      QBrush brush(gradient);
      brush.setTransform(QTransform::fromScale(0.55 * w * dpr, 0.75 * h * dpr) *
                         QTransform::fromTranslate(w / 2 * dpr, h / 2 * dpr));
      layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      layer.fillRect(QRect(QPoint(0, 0), pixels), brush);
    }
    const QRectF rect = centred(w, h);
    painter.setClipPath(G::continuousRect(rect, SplashWall::cornerRadius), Qt::IntersectClip);
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(pixels.width() / dpr, pixels.height() / dpr)), scratch_);
  });
}

void SplashPainter::paintMark(QPainter& painter, const SplashScene::State& state, const SplashMark& mark) {
  inLayer(painter, state, SplashLayer::mark, [&] {
    const double W = mark.size.width(), H = mark.size.height();
    painter.translate(-W / 2, -H / 2);
    painter.setPen(Qt::NoPen);
    const double base = painter.opacity();
    for (const SplashMark::Shape& shape : mark.shapes) {
      const double opacity = shape.role == SplashLayer::mark ? 1.0 : state(shape.role, P::opacity);
      if (opacity > 0) {
        painter.setOpacity(base * std::min(opacity, 1.0));
        if (shape.role == SplashLayer::fill && mark.sprayed) {
          // The spray mask: opaque over its left W, a soft edge of 0.08 W, clear over its right W,
          // its axis sloping slightly downwards.
          const QRectF g = QRectF(0, 0, 2.08 * W, 1.6 * H)
                               .translated(state(SplashLayer::sprayMask, P::x) - 1.04 * W,
                                           state(SplashLayer::sprayMask, P::y) - 0.8 * H);
          QLinearGradient gradient(g.left(), g.top() + 0.42 * g.height(), g.right(),
                                   g.top() + 0.58 * g.height());
          QColor clear = shape.layer.fill;
          clear.setAlpha(0);
          gradient.setColorAt(0, shape.layer.fill);
          gradient.setColorAt(1 / 2.08, shape.layer.fill);
          gradient.setColorAt(1.08 / 2.08, clear);
          gradient.setColorAt(1, clear);
          painter.save();
          painter.setClipRect(g, Qt::IntersectClip);
          painter.fillPath(shape.layer.path, gradient);
          painter.restore();
        } else {
          painter.fillPath(shape.layer.path, shape.layer.fill);
        }
      }
      if (shape.role == SplashLayer::fill && mark.glint) {
        const double glint = state(SplashLayer::glint, P::opacity);
        if (!(glint > 0)) continue;
        const SplashMark::Shape* highlights = mark.shape(SplashLayer::highlights);
        const QColor hc = highlights ? highlights->layer.fill : QColor(Qt::white);
        const QRectF i = QRectF(0, 0, 0.22 * W, 1.6 * H)
                             .translated(state(SplashLayer::glint, P::x) - 0.11 * W,
                                         state(SplashLayer::glint, P::y) - 0.8 * H);
        QLinearGradient gradient(i.left(), i.top() + 0.4 * i.height(), i.right(), i.top() + 0.6 * i.height());
        QColor edge = hc, middle = hc;
        edge.setAlphaF(0);
        middle.setAlphaF(0.55f);
        gradient.setColorAt(0, edge);
        gradient.setColorAt(0.5, middle);
        gradient.setColorAt(1, edge);
        painter.save();
        painter.setOpacity(base * std::min(glint, 1.0));
        painter.setClipPath(shape.layer.path, Qt::IntersectClip);
        painter.fillRect(i, gradient);
        painter.restore();
      }
    }
  });
}

}  // namespace zoetra
