// The exported file's tile on a checkerboard, dragged out to share the file.
#include "Views/ExportResultCard/ExportPreviewTile.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Export/ExportClipboard.h"
#include "Views/ExportResultCard/ExportPreviewImage.h"

namespace zoetra {

namespace {

constexpr qreal boxAspect = ExportPreviewTile::boxWidth / ExportPreviewTile::boxHeight;  // 1.375

void runDrag(QWidget& source, QMimeData* data) {
  auto* drag = new QDrag(&source);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

QString fileName(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

}  // namespace

QSizeF ExportPreviewTile::tileSize(double aspect) {
  if (aspect == boxAspect) return {boxWidth, boxHeight};
  if (aspect < boxAspect) return {boxHeight * aspect, boxHeight};
  return {boxWidth, boxWidth / aspect};
}

double ExportPreviewTile::aspectOf(std::int64_t width, std::int64_t height) {
  return static_cast<double>(std::max<std::int64_t>(width, 1)) /
         static_cast<double>(std::max<std::int64_t>(height, 1));
}

ExportPreviewTile::ExportPreviewTile(const QUrl& url, double aspect, QWidget* parent)
    : QWidget(parent),
      url_(url),
      aspect_(aspect),
      image_(new ExportPreviewImage(this)),
      hover_(new G::Transition(this)),
      starter_(runDrag) {
  setFixedSize(sizeHint());
  setCursor(Qt::OpenHandCursor);
  setAccessibleName(accessibleText());
  GTooltip::attach(*this, tooltipText(), true);
  G::followTheme(*this);
  connect(hover_, &G::Transition::changed, this, qOverload<>(&QWidget::update));
  // The tile draws the picture itself, clipped to its rounded corners; the view only loads it.
  image_->hide();
  connect(image_, &ExportPreviewImage::frameChanged, this, qOverload<>(&QWidget::update));
  image_->setUrl(url);
}

QString ExportPreviewTile::tooltipText() const {
  return QStringLiteral("Drag ") + fileName(url_) + QStringLiteral(" into any app");
}

QString ExportPreviewTile::accessibleText() const {
  return QStringLiteral("Preview of ") + fileName(url_) + QStringLiteral(". Drag to share.");
}

QRectF ExportPreviewTile::tileRect() const {
  const QSizeF size = tileSize(aspect_);
  return {(width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height()};
}

double ExportPreviewTile::badgeProgress() const { return std::clamp(hover_->value(), 0.0, 1.0); }

void ExportPreviewTile::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void ExportPreviewTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ZoetraPalette& palette = G::palette();
  const QRectF tile = tileRect();
  const QPainterPath shape = G::continuousRect(tile, cornerRadius);
  // The plain fill the tile falls back to without the effects library.
  painter.fillPath(shape, palette.checkerA());
  const QImage frame = image_->currentFrame();
  if (!frame.isNull()) {
    const QSizeF fitted = QSizeF(frame.size()).scaled(tile.size(), Qt::KeepAspectRatio);
    painter.save();
    painter.setClipPath(shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(tile.center().x() - fitted.width() / 2, tile.center().y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      frame);
    painter.restore();
  }
  G::strokeInside(painter, tile, cornerRadius, palette.borderSubtle());
  if (const double shown = badgeProgress(); shown > 0) paintBadge(painter, shown);
}

QRectF ExportPreviewTile::badgeRect() const {
  const QFontMetricsF metrics(badgeFont());
  const qreal width = 8 + 12 + 4 + metrics.horizontalAdvance(QStringLiteral("Drag")) + 8;
  const qreal height = std::max<qreal>(12, metrics.height()) + 4;
  const QRectF tile = tileRect();
  return {tile.center().x() - width / 2, tile.bottom() - 4 - height, width, height};
}

QFont ExportPreviewTile::badgeFont() { return G::font(11, G::FontWeight::medium); }

void ExportPreviewTile::paintBadge(QPainter& painter, double opacity) {
  const ZoetraPalette& palette = G::palette();
  const QRectF badge = badgeRect();
  painter.save();
  painter.setOpacity(opacity);
  painter.fillPath(G::capsule(badge), G::withAlpha(palette.surfaceElevated(), 0.92));
  const QRectF icon(badge.left() + 8, badge.center().y() - 6, 12, 12);
  G::paintIcon(painter, icon, QStringLiteral("hand.draw"), palette.textPrimary());
  painter.setFont(badgeFont());
  painter.setPen(palette.textPrimary());
  painter.drawText(
      QRectF(icon.right() + 4, badge.top(), badge.right() - 8 - icon.right() - 4, badge.height()),
      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Drag"));
  painter.restore();
}

void ExportPreviewTile::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hover_->setTarget(true, ZoetraMotion::item());
}

void ExportPreviewTile::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hover_->setTarget(false, ZoetraMotion::item());
}

void ExportPreviewTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  QWidget::mousePressEvent(event);
}

void ExportPreviewTile::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
  if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  pressedAt_.reset();
  if (onDrag_) onDrag_();
  if (starter_) starter_(*this, ExportClipboard::mimeData(url_));
}

}  // namespace zoetra

#include "moc_ExportPreviewTile.cpp"
