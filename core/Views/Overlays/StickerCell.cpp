// A sticker tile: its painting, hover, thumbnail request and drag.
#include "Views/Overlays/StickerCell.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QFutureWatcher>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "Base/ContentType.h"
#include "DesignSystem/Components/GTooltip.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"
#include "Views/Overlays/StickerThumbnails.h"

namespace zoetra {

StickerCell::StickerCell(const Sticker& sticker, std::function<void()> action, StickerThumbnails* thumbnails,
                         QWidget* parent)
    : QAbstractButton(parent),
      sticker_(sticker),
      action_(std::move(action)),
      thumbnails_(thumbnails ? *thumbnails : StickerThumbnails::shared()) {
  setFixedSize(side, side);
  // Reached by Tab and the arrows, as the filter picker's tiles are; Space and Return add it.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  G::followTheme(*this);
  GTooltip::attach(*this, sticker_.name, true);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
  request();
}

void StickerCell::setSticker(const Sticker& sticker) {
  const bool renamed = sticker.name != sticker_.name;
  // The same URL may hold another file by now (a removed sticker's name taken again): a picture
  // the cache has let go of is asked for anew.
  const bool moved = sticker.url != sticker_.url || (image_ && !thumbnails_.cached(sticker.url));
  sticker_ = sticker;
  if (renamed) {
    delete GTooltip::of(*this);
    GTooltip::attach(*this, sticker_.name, true);
  }
  if (moved) {
    image_.reset();
    update();
    request();
  }
}

void StickerCell::request() {
  const QUrl url = sticker_.url;
  if (std::optional<QImage> hit = thumbnails_.cached(url)) {
    image_ = std::move(hit);
    update();
    emit imageChanged();
    return;
  }
  // Owned by the tile: a tile that goes away takes the watcher, and with it the result.
  auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, url] {
    watcher->deleteLater();
    if (url != sticker_.url || watcher->future().isCanceled()) return;
    std::optional<QImage> image = watcher->result();
    if (!image) return;
    image_ = std::move(image);
    update();
    emit imageChanged();
  });
  watcher->setFuture(thumbnails_.thumbnail(url));
}

QRectF StickerCell::imageRect() const {
  const QRectF area = QRectF(rect()).adjusted(imageInset, imageInset, -imageInset, -imageInset);
  if (!image_ || image_->isNull()) return area;
  QSizeF fitted = QSizeF(image_->size()).scaled(area.size(), Qt::KeepAspectRatio);
  return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

std::unique_ptr<QMimeData> StickerCell::dragData(const Sticker& sticker) {
  auto mime = std::make_unique<QMimeData>();
  mime->setUrls({sticker.url});
  const QString path = sticker.url.toLocalFile();
  const std::optional<ContentType> type = ContentType::fromPath(path);
  QFile file(path);
  if (type && file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (!bytes.isEmpty() && file.error() == QFileDevice::NoError) mime->setData(type->mimeName(), bytes);
  }
  return mime;
}

void StickerCell::paintEvent(QPaintEvent*) {
  const ZoetraPalette& palette = G::palette();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(rect());
  painter.fillPath(G::continuousRect(box, cornerRadius), palette.surface());
  const bool lit = hovering_ || hasFocus();
  G::strokeInside(painter, box, cornerRadius, lit ? palette.borderFocus() : palette.border());
  if (image_ && !image_->isNull()) painter.drawImage(imageRect(), *image_);
}

void StickerCell::setHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  update();
}

void StickerCell::enterEvent(QEnterEvent* event) {
  setHovering(true);
  QAbstractButton::enterEvent(event);
}

void StickerCell::leaveEvent(QEvent* event) {
  setHovering(false);
  QAbstractButton::leaveEvent(event);
}

void StickerCell::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
}

void StickerCell::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void StickerCell::mousePressEvent(QMouseEvent* event) {
  pressedAt_.reset();
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
  QAbstractButton::mousePressEvent(event);
}

void StickerCell::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_ || !(event->buttons() & Qt::LeftButton) ||
      (event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
    QAbstractButton::mouseMoveEvent(event);
    return;
  }
  pressedAt_.reset();
  // A drag is no click: the press ends here without running the action.
  setDown(false);
  auto* drag = new QDrag(this);
  drag->setMimeData(dragData(sticker_).release());
  if (image_) drag->setPixmap(QPixmap::fromImage(image_->scaled(64, 64, Qt::KeepAspectRatio)));
  drag->exec(Qt::CopyAction);
}

}  // namespace zoetra

#include "moc_StickerCell.cpp"
