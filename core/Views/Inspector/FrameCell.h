// FrameCell: the layout, drawing and accessible texts of one tile of the frames grid.
#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include "App/Model/Shared/DocumentWindowState.h"

class QPainter;

namespace zoetra {

class ZoetraPalette;

// A value: the grid paints every cell through it, so a cell costs no widget. A cell is the tile
// (width to height 1.6, corner radius 4), 2 below it the caption row in mono 10.
struct FrameCell {
  static constexpr qreal aspect = 1.6;
  static constexpr qreal spacing = 2;
  static constexpr qreal cornerRadius = 4;
  static constexpr qreal droppedIconSize = 14;
  static constexpr qreal veilOpacity = 0.7;

  static QFont captionFont();
  static qreal captionHeight();
  // A cell's height at a width.
  static qreal height(qreal width);
  static QRectF tile(const QRectF& cell);

  // The tile (surface, the picture fitted within it, the dropped veil and icon, the border) and the
  // caption (number on the left, "dropped" or the delay on the right).
  static void paint(QPainter& painter, const QRectF& cell, const OutputFrameSummary& frame, int index,
                    const QImage* image, bool selected, const ZoetraPalette& palette);

  // The texts people and accessibility read.
  static QString number(int index) { return QString::number(index + 1); }
  static QString detail(const OutputFrameSummary& frame);
  static QString accessibleName(int index) { return QStringLiteral("Frame ") + number(index); }
  static QString accessibleValue(const OutputFrameSummary& frame);
};

}  // namespace zoetra
