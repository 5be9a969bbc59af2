// SplashWall: the brick generator, the wall's colours and growth, the cached mortar strokes.
#include "Views/Splash/SplashWall.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdint>

#include "DesignSystem/Effects/ZoetraShadow.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Views/Splash/SplashScene.h"

namespace zoetra {

namespace {

// A 64-bit linear congruential generator from a fixed seed (the golden-ratio constant): cheap, and
// the same joints on every launch, which a time-seeded waver would not give.
class JointWaver {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 33) / 2147483647.0;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace

QPainterPath brickPath(const QRectF& rect, double brickHeight, double aspect, double jitter) {
  QPainterPath path;
  if (!(brickHeight > 0)) return path;
  const double quotient = rect.height() / brickHeight;
  if (!(quotient > 0) || !std::isfinite(quotient)) return path;
  const auto rows = static_cast<long long>(std::ceil(quotient));
  const double brick = brickHeight * aspect;
  if (!(brick > 0)) return path;
  const double half = brick / 2;
  JointWaver waver;
  const double minX = rect.left(), maxX = rect.right(), maxY = rect.bottom();
  for (long long i = 0; i < rows; ++i) {
    const double y0 = rect.top() + brickHeight * static_cast<double>(i);
    const double y1 = std::min(y0 + brickHeight, maxY);
    if (i > 0) {
      const double ya = y0 + jitter * (waver.next() - 1) * 0.3;
      path.moveTo(minX, ya);
      path.lineTo(maxX, ya + jitter * (waver.next() - 1) * 0.3);
    }
    for (double x = minX - brick + (i % 2 == 1 ? half : 0); x < maxX; x += brick) {
      const double xb = x + jitter * (waver.next() - 1);
      if (xb > minX) {
        path.moveTo(xb, y0);
        path.lineTo(xb + jitter * (waver.next() - 1) * 0.2, y1);
      }
    }
  }
  return path;
}

SplashWall::SplashWall(SplashScene& scene, QPointF centre, QSizeF size, QSizeF largest)
    : SplashWall(scene, centre, size, largest, ZoetraThemeManager::shared().palette()) {}

SplashWall::SplashWall(SplashScene& scene, QPointF centre, QSizeF size, QSizeF largest,
                       const ZoetraPalette& palette)
    : scene_(scene), centre_(centre), size_(size), largest_(largest) {
  for (SplashLayer layer : {SplashLayer::body, SplashLayer::clip, SplashLayer::fade}) {
    scene_.setModel(layer, SplashProperty::width, size.width());
    scene_.setModel(layer, SplashProperty::height, size.height());
  }
  for (SplashLayer layer : {SplashLayer::body, SplashLayer::clip}) {
    scene_.setModel(layer, SplashProperty::x, centre.x());
    scene_.setModel(layer, SplashProperty::y, centre.y());
  }
  scene_.setModel(SplashLayer::mortar, SplashProperty::width, largest.width());
  scene_.setModel(SplashLayer::mortar, SplashProperty::height, largest.height());
  apply(palette);
}

void SplashWall::apply(const ZoetraPalette& palette) {
  background_ = palette.basePlatformColor();
  border_ = palette.border();
  shadow_ = palette.shadow();
  mortarColor_ = palette.textMuted();
  mortarColor_.setAlphaF(0.22f);
  scene_.touch();
}

void SplashWall::resize(QSizeF size, std::optional<double> duration, double sceneTime) {
  const SplashScene::State shown = scene_.stateAt(sceneTime);
  const QSizeF from(shown(SplashLayer::body, SplashProperty::width),
                    shown(SplashLayer::body, SplashProperty::height));
  for (SplashLayer layer : {SplashLayer::body, SplashLayer::clip, SplashLayer::fade}) {
    scene_.setModel(layer, SplashProperty::width, size.width());
    scene_.setModel(layer, SplashProperty::height, size.height());
    if (!duration) continue;
    // The bounds row is two rows under one key; the body's shadow follows its bounds.
    scene_.add({layer, QStringLiteral("grow.bounds"), SplashProperty::width, from.width(), size.width(),
                sceneTime, *duration, SplashTiming::grow, SplashFill::none});
    scene_.add({layer, QStringLiteral("grow.bounds"), SplashProperty::height, from.height(), size.height(),
                sceneTime, *duration, SplashTiming::grow, SplashFill::none});
  }
  size_ = size;
}

const QImage& SplashWall::mortar(qreal dpr) const {
  if (!(dpr > 0)) dpr = 1;
  if (coverage_.isNull() || coverage_.devicePixelRatio() != dpr) {
    const int width = static_cast<int>(std::ceil(largest_.width() * dpr));
    const int height = static_cast<int>(std::ceil(largest_.height() * dpr));
    coverage_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_Alpha8);
    coverage_.fill(0);
    QPainter painter(&coverage_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(dpr, dpr);
    // The pattern is laid out from the bottom edge up, so a cut-off row sits at the top.
    painter.translate(0, largest_.height());
    painter.scale(1, -1);
    painter.setPen(QPen(Qt::black, mortarLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(
        brickPath(QRectF(QPointF(0, 0), largest_), mortarBrickHeight, mortarAspect, mortarJitter));
    painter.end();
    coverage_.setDevicePixelRatio(dpr);
    tinted_ = {};
    ++strokes_;
  }
  if (tinted_.isNull() || tintedWith_ != mortarColor_) {
    tinted_ = ZoetraShadow::tint(coverage_, mortarColor_);
    tintedWith_ = mortarColor_;
  }
  return tinted_;
}

}  // namespace zoetra
