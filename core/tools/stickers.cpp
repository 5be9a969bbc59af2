// Writes the built-in stickers into a folder: a few flat shapes drawn here with QPainter, in two
// categories, as 256 × 256 PNGs with transparent backgrounds.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// Each table entry pairs a relative output path with a callback that paints on a fresh canvas. The
// callbacks build a path, or a face from several parts, and send its main shape through one helper
// for a shared dark outline. Coordinates are absolute pixels on the 256-pixel square, so changing
// the size alone would not rescale the heart or the faces.
constexpr int kSide = 256;

QPainterPath star(int points, double outer, double inner) {
  QPainterPath path;
  for (int i = 0; i < points * 2; ++i) {
    const double radius = i % 2 == 0 ? outer : inner;
    // Starts at the top, since y grows downward, and steps half a point at a time: 5 points give
    // 10 vertices 36° apart, the first at (128, 16) for an outer radius of 112.
    const double angle = -M_PI / 2 + i * M_PI / points;
    const QPointF at(kSide / 2.0 + radius * std::cos(angle), kSide / 2.0 + radius * std::sin(angle));
    if (i == 0) {
      path.moveTo(at);
    } else {
      path.lineTo(at);
    }
  }
  path.closeSubpath();
  return path;
}

QPainterPath heart() {
  QPainterPath path;
  path.moveTo(128, 220);
  path.cubicTo(40, 160, 8, 110, 40, 62);
  path.cubicTo(70, 20, 118, 36, 128, 78);
  path.cubicTo(138, 36, 186, 20, 216, 62);
  path.cubicTo(248, 110, 216, 160, 128, 220);
  return path;
}

// Leaves its pen and brush set on the painter, so later drawing must choose its own.
void outlined(QPainter& p, const QPainterPath& path, QColor fill) {
  p.setPen(QPen(QColor(30, 30, 40), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPath(path);
}

void smile(QPainter& p, QColor face, bool wink) {
  outlined(
      p,
      [] {
        QPainterPath c;
        c.addEllipse(QPointF(128, 128), 104, 104);
        return c;
      }(),
      face);
  p.setBrush(QColor(30, 30, 40));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(92, 104), 14, 20);
  if (wink) {
    p.setPen(QPen(QColor(30, 30, 40), 10, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 106), QPointF(182, 106));
  } else {
    p.drawEllipse(QPointF(164, 104), 14, 20);
  }
  p.setPen(QPen(QColor(30, 30, 40), 12, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: 200° to 340°
  // passes through 270°, the bottom of the ellipse.
  p.drawArc(QRectF(72, 96, 112, 96), 200 * 16, 140 * 16);
}

struct Sticker {
  const char* path;
  std::function<void(QPainter&)> draw;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const Sticker stickers[] = {
      {"Shapes/star.png", [](QPainter& p) { outlined(p, star(5, 112, 48), QColor(255, 200, 40)); }},
      {"Shapes/sparkle.png", [](QPainter& p) { outlined(p, star(4, 116, 30), QColor(120, 220, 255)); }},
      {"Shapes/heart.png", [](QPainter& p) { outlined(p, heart(), QColor(240, 70, 90)); }},
      {"Faces/smile.png", [](QPainter& p) { smile(p, QColor(255, 214, 60), false); }},
      {"Faces/wink.png", [](QPainter& p) { smile(p, QColor(255, 170, 90), true); }},
  };
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (const Sticker& sticker : stickers) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    {
      // The inner scope ends painting before the image is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      sticker.draw(painter);
    }
    const QString path = folder.filePath(QString::fromLatin1(sticker.path));
    // Creates the category folder too; the first failure stops the run, leaving earlier stickers
    // on disk.
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
