// Layout, drawing and accessible texts of one frames-grid tile.
#include "Views/Inspector/FrameCell.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {

// Draws one tile with its caption and supplies the size and texts that go with it. paint() takes
// the tile's box from tile() and layers surface, picture, dropped veil, border and caption in that
// order, so the veil dims the picture and the border stays on top. height() adds up the same parts
// that paint() lays out, so a change to one has to be made in both. Nothing is kept between calls
// but the caption height.
QFont FrameCell::captionFont() { return G::font(10, G::FontWeight::regular, true); }

// Measured on the first call and kept, because each cell's geometry asks for it.
qreal FrameCell::captionHeight() {
  static const qreal height = QFontMetricsF(captionFont()).height();
  return height;
}

// At a width of 160 the tile takes 160 / 1.6 = 100, then come the gap of 2 and the caption.
qreal FrameCell::height(qreal width) { return width / aspect + spacing + captionHeight(); }

QRectF FrameCell::tile(const QRectF& cell) {
  return {cell.x(), cell.y(), cell.width(), cell.width() / aspect};
}

// Delays are stored in hundredths of a second, so a delayCs of 7 reads "70 ms".
QString FrameCell::detail(const OutputFrameSummary& frame) {
  return frame.dropped ? QStringLiteral("dropped")
                       : QString::number(frame.delayCs * 10) + QStringLiteral(" ms");
}

QString FrameCell::accessibleValue(const OutputFrameSummary& frame) {
  if (frame.dropped) return QStringLiteral("Dropped");
  QString value = QString::number(frame.delayCs * 10) + QStringLiteral(" milliseconds");
  if (frame.edited) value += QStringLiteral(", edited");
  return value;
}

void FrameCell::paint(QPainter& painter, const QRectF& cell, const OutputFrameSummary& frame, int index,
                      const QImage* image, bool selected, const ZoetraPalette& palette) {
  const QRectF box = tile(cell);
  const QPainterPath shape = G::continuousRect(box, cornerRadius);
  painter.fillPath(shape, palette.surface());
  if (image && !image->isNull()) {
    // Fitted within the tile with the picture's own proportions, clipped to the rounded tile.
    QSizeF fitted = QSizeF(image->size()).scaled(box.size(), Qt::KeepAspectRatio);
    // Centres the fitted picture: a square one in a 160 by 100 tile becomes 100 by 100 and starts
    // 30 from the left.
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                        fitted.width(), fitted.height());
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image);
    painter.restore();
  }
  if (frame.dropped) {
    painter.fillPath(shape, G::withAlpha(palette.base(), veilOpacity));
    const QRectF icon(box.center().x() - droppedIconSize / 2, box.center().y() - droppedIconSize / 2,
                      droppedIconSize, droppedIconSize);
    G::paintIcon(painter, icon, QStringLiteral("minus.circle.fill"), palette.error());
  }
  if (selected) {
    // A 2-px line inside the edge: the stroke runs along the rectangle inset by half its width.
    painter.save();
    painter.setPen(QPen(palette.clipSelected(), 2));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by the same 1 as the rectangle, which keeps the line parallel to the
    // tile's rounded corner.
    painter.drawPath(G::continuousRect(box.adjusted(1, 1, -1, -1), cornerRadius - 1));
    painter.restore();
  } else {
    G::strokeInside(painter, box, cornerRadius, palette.borderSubtle());
  }
  const QRectF caption(cell.x(), box.bottom() + spacing, cell.width(), captionHeight());
  painter.setFont(captionFont());
  painter.setPen(selected ? palette.accent() : palette.textSecondary());
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, number(index));
  // The delay's colour follows the edit and not the selection, so a selected but unedited frame
  // has an accented number and a muted delay.
  painter.setPen(frame.edited ? palette.accent() : palette.textMuted());
  painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, detail(frame));
}

}  // namespace zoetra
