// Title-bar views: the wordmark mask and the background's rule.
#include "DesignSystem/Components/ZoetraTitlebar.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>
#include <cmath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {

namespace {

// Rendered at three times the drawn height, so it stays crisp on dense screens.
constexpr int artworkScale = 3;

QImage renderArtwork() {
  const std::optional<QString> brand = ZoetraResources::directory(QStringLiteral("Brand"));
  if (!brand) return {};
  QSvgRenderer renderer(*brand + QStringLiteral("/zoetra-wordmark-simplified.svg"));
  if (!renderer.isValid()) return {};
  const QSizeF natural = renderer.defaultSize();
  if (natural.isEmpty()) return {};
  const int height = ZoetraTitlebarWordmarkView::height * artworkScale;
  const int width = std::max(1, static_cast<int>(std::lround(height * natural.width() / natural.height())));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, width, height));
  painter.end();
  // Only the shape counts: the artwork's own colours are replaced by the theme's.
  return image.convertToFormat(QImage::Format_Alpha8);
}

}  // namespace

ZoetraTitlebarWordmarkView::ZoetraTitlebarWordmarkView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  G::followTheme(*this);
}

const QImage& ZoetraTitlebarWordmarkView::artwork() {
  static const QImage image = renderArtwork();
  return image;
}

QSize ZoetraTitlebarWordmarkView::sizeHint() const {
  const QImage& mask = artwork();
  if (mask.isNull()) return {0, height};
  return {static_cast<int>(std::ceil(static_cast<qreal>(mask.width()) / artworkScale)), height};
}

void ZoetraTitlebarWordmarkView::paintEvent(QPaintEvent*) {
  const QImage& mask = artwork();
  if (mask.isNull()) return;
  const QSize drawn = sizeHint();
  const QRectF target((width() - drawn.width()) / 2.0, (QWidget::height() - drawn.height()) / 2.0,
                      drawn.width(), drawn.height());
  QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
  tinted.fill(G::palette().textSecondary());
  {
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    tint.drawImage(0, 0, mask);
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, tinted);
}

ZoetraTitlebarBackgroundView::ZoetraTitlebarBackgroundView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  G::followTheme(*this);
}

qreal ZoetraTitlebarBackgroundView::ruleHeight(std::optional<qreal> windowRatio) {
  qreal scale = windowRatio ? *windowRatio : 2.0;
  if (!(scale >= 1)) scale = 1;
  return 1 / scale;
}

qreal ZoetraTitlebarBackgroundView::ruleHeight() const {
  const QWidget* top = window();
  const QWindow* handle = top ? top->windowHandle() : nullptr;
  return ruleHeight(handle ? std::optional<qreal>(handle->devicePixelRatio()) : std::nullopt);
}

void ZoetraTitlebarBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const ZoetraPalette& colours = G::palette();
  painter.fillRect(rect(), colours.panel());
  const qreal rule = ruleHeight();
  painter.fillRect(QRectF(0, height() - rule, width(), rule), colours.borderSubtle());
}

}  // namespace zoetra
