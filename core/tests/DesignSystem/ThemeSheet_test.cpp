// Draws every theme's 44 colours into one PNG sheet (rows: themes, columns: roles) and reads the
// swatches back from the written file.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "DesignSystem/Theme/ZoetraHex.h"
#include "DesignSystem/Theme/ZoetraPalette.h"

namespace zoetra {
namespace {

// These sizes are used both to draw the sheet and to find the swatches again, so the two sides
// stay in step when one of them is changed.
constexpr int kCell = 26;
constexpr int kLabelWidth = 170;
constexpr int kHeaderHeight = 120;

// The swatch in row 0 and column 0 has its centre at (170 + 13, 120 + 13) = (183, 133); each
// further column or row adds 26.
QPoint swatchCentre(int row, int column) {
  return {kLabelWidth + column * kCell + kCell / 2, kHeaderHeight + row * kCell + kCell / 2};
}

QImage drawSheet() {
  const auto& ids = ZoetraThemeID::all();
  // With 44 roles and 16 themes this is 170 + 44 * 26 + 8 = 1322 wide and 120 + 16 * 26 + 8 = 544
  // high; the 8 is an empty margin at the far edges.
  QImage sheet(kLabelWidth + int(kThemeRoleCount) * kCell + 8, kHeaderHeight + int(ids.size()) * kCell + 8,
               QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(Qt::black);

  for (std::size_t column = 0; column < kThemeRoleCount; ++column) {
    // Moves and turns add up in a painter, so each column saves the state first and restores it
    // afterwards; otherwise the next name would start from the turned axes of this one.
    painter.save();
    // Puts the origin over the middle of the column, just above the cells. After the turn by -90
    // the text runs upwards from there.
    painter.translate(kLabelWidth + int(column) * kCell + kCell / 2 + 4, kHeaderHeight - 4);
    painter.rotate(-90);
    painter.drawText(0, 0,
                     QString::fromLatin1(ZoetraThemeDefinition::roleNames[column].data(),
                                         qsizetype(ZoetraThemeDefinition::roleNames[column].size())));
    painter.restore();
  }
  for (std::size_t row = 0; row < ids.size(); ++row) {
    const ZoetraPalette palette(ZoetraThemeDefinition::table(ids[row]), false);
    const int top = kHeaderHeight + int(row) * kCell;
    painter.setPen(Qt::black);
    painter.drawText(QRect(4, top, kLabelWidth - 8, kCell), Qt::AlignVCenter | Qt::AlignLeft,
                     ids[row].rawValue());
    for (std::size_t column = 0; column < kThemeRoleCount; ++column) {
      const QRect cell(kLabelWidth + int(column) * kCell, top, kCell, kCell);
      // Translucent roles show over a checker so their alpha is visible.
      const int half = kCell / 2;
      // Four squares of 13 by 13 make up the checker. It is drawn first, so an opaque swatch hides
      // it completely.
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
          painter.fillRect(cell.x() + x * half, cell.y() + y * half, half, half,
                           (x + y) % 2 ? QColor(160, 160, 160) : QColor(250, 250, 250));
        }
      }
      painter.fillRect(cell, palette.color(static_cast<ZoetraColorRole>(column)));
      painter.setPen(QColor(0, 0, 0, 60));
      // With a thin pen drawRect reaches one pixel beyond the rectangle's right and bottom, so it
      // is made smaller by one to stay inside its own cell.
      painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
  }
  return sheet;
}

TEST(ThemeSheet, SixteenThemesByFortyFourRolesWrittenAndReadBack) {
  // The path is a string literal that the build has to define.
  const QString path = QStringLiteral(ZT_THEME_SHEET_PATH);
  ASSERT_TRUE(drawSheet().save(path, "PNG"));
  // Loaded into a new image, so the checks cover what was written to the file and not the sheet in
  // memory.
  QImage written(path);
  ASSERT_FALSE(written.isNull());

  const auto& ids = ZoetraThemeID::all();
  for (std::size_t row = 0; row < ids.size(); ++row) {
    const auto definition = ZoetraThemeDefinition::table(ids[row]);
    for (std::size_t column = 0; column < kThemeRoleCount; ++column) {
      const QColor expected = ZoetraHex::color(definition.values[column]);
      if (expected.alpha() != 255) continue;  // blended over the checker
      // The centre is 13 into the cell, right where the checker squares meet. Moving by 3 gives
      // 16, well short of the border line at 25.
      const QPoint centre = swatchCentre(int(row), int(column));
      // Off the checker's seam and the cell's border.
      EXPECT_EQ(written.pixelColor(centre + QPoint(3, 3)).rgb(), expected.rgb())
          << ids[row].rawValue().toStdString() << " " << ZoetraThemeDefinition::roleNames[column];
    }
  }
}

}  // namespace
}  // namespace zoetra
