// Draws the icon set and the wordmark variants into PNG sheets for review, and checks the drawn
// pixels: every icon leaves ink in its cell and every wordmark layer shows its colour.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include "DesignSystem/Brand/ZoetraIcons.h"
#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "Resources/ZoetraResources.h"

namespace zoetra {
namespace {

// Each test paints a whole sheet in memory, saves it as a PNG and then searches the same image for
// what should have been drawn. The check runs after the save, so the sheet is there to look at
// even when an icon or layer fails. Icons are judged by darkness and wordmark layers by their
// exact fill colour. The icon test works out its cells twice, once to paint and once to check, and
// both must use the same layout.
QString sheetPath(const char* name) {
  return QDir(QStringLiteral(ZT_SHEET_DIR)).filePath(QLatin1String(name));
}

bool hasColour(const QImage& image, const QRect& area, const QColor& colour) {
  // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

// Thin strokes meet few pixels fully, so ink is anything well darker than the light cell.
bool hasInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      // The cell's light fill has a grey value of 238 and the ink 31, so 110 accepts strokes
      // softened by antialiasing but not the background.
      if (qGray(image.pixel(x, y)) < 110) return true;
    }
  }
  return false;
}

TEST(BrandSheet, IconsEachLeaveInkInTheirCell) {
  if (!ZoetraResources::directory(QStringLiteral("Icons"))) GTEST_SKIP() << "no icons in the asset cache";
  const QStringList symbols = ZoetraIcons::symbolNames();
  constexpr int columns = 8, cellW = 170, cellH = 64, icon = 28;
  // Rounds up so that a part-filled last row gets its space: 17 symbols give (17 + 7) / 8 = 3
  // rows.
  const int rows = int((symbols.size() + columns - 1) / columns);
  QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  const QColor ink(0x1f, 0x1a, 0x33);
  for (int i = 0; i < symbols.size(); ++i) {
    const QRect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
    const QRectF square(cell.center().x() - icon / 2.0, cell.top() + 6, icon, icon);
    painter.fillRect(square, QColor(0xee, 0xee, 0xf4));
    paintIcon(painter, square, symbols[i], ink);
    painter.setPen(Qt::darkGray);
    // The label starts 38 pixels down, below the icon square that spans 6 to 34, so its dark text
    // cannot count as the icon's ink.
    painter.drawText(cell.adjusted(2, 38, -2, 0), Qt::AlignHCenter | Qt::AlignTop,
                     symbols[i] + QLatin1Char('\n') + ZoetraIcons::resolve(symbols[i]));
  }
  painter.end();
  ASSERT_TRUE(sheet.save(sheetPath("icons-sheet.png")));
  for (int i = 0; i < symbols.size(); ++i) {
    const QRect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
    const QRect square(cell.center().x() - icon / 2, cell.top() + 6, icon, icon);
    EXPECT_TRUE(hasInk(sheet, square)) << symbols[i].toStdString();
  }
}

TEST(BrandSheet, WordmarksShowEveryLayerAtSeveralWidths) {
  const auto bundle = ZoetraResources::bundle();
  ASSERT_TRUE(bundle);
  QFile simplifiedFile(*bundle + "/Brand/zoetra-wordmark-simplified.svg");
  ASSERT_TRUE(simplifiedFile.open(QIODevice::ReadOnly));
  const struct {
    std::optional<ZoetraWordmark> wordmark;
    QColor background;
  } rows[] = {
      {ZoetraWordmark::load(ZoetraWordmark::Variant::light), QColor(0xfa, 0xf9, 0xfc)},
      {ZoetraWordmark::load(ZoetraWordmark::Variant::dark), QColor(0x17, 0x14, 0x22)},
      {ZoetraWordmark::parse(QString::fromUtf8(simplifiedFile.readAll())), QColor(0xe8, 0xe6, 0xee)},
  };
  const double widths[] = {560, 280, 96};
  QImage sheet(960, 3 * 200, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (int row = 0; row < 3; ++row) {
    // The variants are optional, and this stops the test before an empty one is used below.
    ASSERT_TRUE(rows[row].wordmark) << row;
    painter.fillRect(QRect(0, row * 200, 960, 200), rows[row].background);
    double x = 10;
    for (double width : widths) {
      const auto tree = rows[row].wordmark->makeLayer(width);
      painter.save();
      // Centres the drawing in its 200-pixel band: one 100 high starts 50 below the band's top.
      painter.translate(x, row * 200 + (200 - tree.bounds.height()) / 2);
      tree.paint(painter);
      painter.restore();
      x += width + 10;
    }
  }
  painter.end();
  ASSERT_TRUE(sheet.save(sheetPath("wordmark-sheet.png")));
  for (int row = 0; row < 3; ++row) {
    // Only the widest drawing, from x 10 to 570, is searched. An exact colour needs pixels that a
    // layer covers fully, and at small widths thin shapes may have only blended edges.
    const QRect largest(10, row * 200, 560, 200);
    for (const auto& layer : rows[row].wordmark->layers()) {
      EXPECT_TRUE(hasColour(sheet, largest, layer.fill)) << row << " " << layer.id.toStdString();
    }
  }
}

}  // namespace
}  // namespace zoetra
