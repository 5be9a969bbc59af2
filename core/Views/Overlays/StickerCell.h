// StickerCell: one tile of the sticker picker: the sticker's thumbnail in a 72-point box, a hover
// border, a drag of the sticker file, and its tooltip and accessible text.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

#include "DesignSystem/Components/GAccessible.h"
#include "Media/StickerLibrary.h"

class QMimeData;

namespace zoetra {

class StickerThumbnails;

// A click, Space or Return runs the action; the tile knows nothing of the document. Its border
// lights while the pointer is over it or it has the keys. The grid may give a tile
// another sticker as it scrolls: a thumbnail that arrives for a sticker the tile no longer shows
// is dropped. Main thread only.
class StickerCell : public QAbstractButton, public GAccessibleControl {
  Q_OBJECT

 public:
  static constexpr int side = 72;
  static constexpr qreal cornerRadius = 6;
  static constexpr int imageInset = 4;

  using Sticker = StickerLibrary::Sticker;

  // Asks `thumbnails` (by default the shared cache) for the sticker's picture at once.
  StickerCell(const Sticker& sticker, std::function<void()> action, StickerThumbnails* thumbnails = nullptr,
              QWidget* parent = nullptr);

  const Sticker& sticker() const { return sticker_; }
  // Shows another sticker: its cached picture at once, else the box until its picture arrives.
  void setSticker(const Sticker& sticker);
  void setAction(std::function<void()> action) { action_ = std::move(action); }
  const std::optional<QImage>& image() const { return image_; }
  bool hovering() const { return hovering_; }
  // Where the picture is drawn: fitted with its aspect into the box less the inset.
  QRectF imageRect() const;

  // What a drag of the sticker carries: the file's URL and, when it reads, its bytes under its
  // MIME type.
  static std::unique_ptr<QMimeData> dragData(const Sticker& sticker);

  QSize sizeHint() const override { return {side, side}; }
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  QString accessibleName() const override { return sticker_.name + QStringLiteral(" sticker"); }
  QString accessibleHint() const override { return QStringLiteral("Adds it at the playhead"); }

 signals:
  // A requested picture arrived for the sticker shown.
  void imageChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void request();
  void setHovering(bool hovering);

  Sticker sticker_;
  std::function<void()> action_;
  StickerThumbnails& thumbnails_;
  std::optional<QImage> image_;
  bool hovering_ = false;
  std::optional<QPoint> pressedAt_;
};

}  // namespace zoetra
