// ExportPreviewTile: the exported file's preview on a checkerboard, dragged out to share the file.
#pragma once

#include <QMimeData>
#include <QSizeF>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace zoetra {

class ExportPreviewImage;
namespace G {
class Transition;
}

// A 132 × 96 frame holding the tile, sized by the export's aspect and centred. Hovering shows the
// "Drag" badge (on the item spring, at once under reduce motion) and the open hand; dragging offers
// the file as the clipboard would hold it. Main thread only.
class ExportPreviewTile : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal boxWidth = 132;
  static constexpr qreal boxHeight = 96;
  static constexpr qreal cornerRadius = 8;

  // Starts a drag of the data (the real one runs a QDrag); tests replace it.
  using DragStarter = std::function<void(QWidget& source, QMimeData* data)>;

  // `aspect`: the export's width over its height, each taken as at least 1.
  ExportPreviewTile(const QUrl& url, double aspect, QWidget* parent = nullptr);

  // The tile's size in the box for an aspect.
  static QSizeF tileSize(double aspect);
  // The aspect of a width and height, each at least 1.
  static double aspectOf(std::int64_t width, std::int64_t height);

  QRectF tileRect() const;
  // Where the badge sits: centred, 4 above the tile's bottom edge.
  QRectF badgeRect() const;
  ExportPreviewImage& image() const { return *image_; }
  // The badge's opacity as drawn now, 0 ... 1.
  double badgeProgress() const;
  QString tooltipText() const;
  QString accessibleText() const;

  // Runs when a drag starts, before the drag itself (the card notes "drag").
  void setOnDrag(std::function<void()> onDrag) { onDrag_ = std::move(onDrag); }
  void setDragStarter(DragStarter starter) { starter_ = std::move(starter); }

  QSize sizeHint() const override { return {static_cast<int>(boxWidth), static_cast<int>(boxHeight)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  static QFont badgeFont();
  void paintBadge(QPainter& painter, double opacity);

  QUrl url_;
  double aspect_;
  ExportPreviewImage* image_;
  G::Transition* hover_;
  std::optional<QPoint> pressedAt_;
  std::function<void()> onDrag_;
  DragStarter starter_;
};

}  // namespace zoetra
