// A window of known colours for the tests that record a screen through the desktop's screen
// sharing: four upright bands across it, and the colour check that tells a band in a recorded frame.
#pragma once

#include <QPainter>
#include <QRasterWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "Support/MovieReader.h"

namespace zoetra::testing {

// Red, green, blue and white, left to right.
constexpr std::array<QRgb, 4> bands = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                       qRgb(255, 255, 255)};

// The bands, and a small square in the bottom left corner that changes ten times a second: a desktop
// may send a shared screen's frames only when something on it changes, as a person's screen does.
// Reversed, the bands run from white to red.
class BandsWindow final : public QRasterWindow {
 public:
  BandsWindow() {
    ticker_.setInterval(100);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      ++ticks_;
      update(tick());
    });
    ticker_.start();
  }

  void setReversed(bool reversed) {
    reversed_ = reversed;
    update();
  }
  // The band colour at `index` from the left, as the window shows it now.
  QRgb band(size_t index) const { return bands[reversed_ ? bands.size() - 1 - index : index]; }
  // Paints so far: a change is on its way to the screen once this has moved on.
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int band = width() / int(bands.size());
    for (int i = 0; i < int(bands.size()); ++i)
      painter.fillRect(QRect(i * band, 0, i + 1 == int(bands.size()) ? width() - i * band : band, height()),
                       QColor(this->band(size_t(i))));
    painter.fillRect(tick(), ticks_ % 2 ? Qt::black : Qt::darkGray);
    ++paints_;
  }

 private:
  QRect tick() const { return QRect(0, height() - 32, 32, 32); }

  QTimer ticker_;
  int ticks_ = 0;
  int paints_ = 0;
  bool reversed_ = false;
};

// Whether the pixel at (x, y) of a recorded frame shows `rgb`, within what the movie's encoding moves.
inline bool shows(const MovieFrame& frame, int x, int y, QRgb rgb) {
  const uint8_t* bgra = frame.pixels + y * frame.bytesPerRow + x * 4;
  const auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
  return close(bgra[2], qRed(rgb)) && close(bgra[1], qGreen(rgb)) && close(bgra[0], qBlue(rgb));
}

}  // namespace zoetra::testing
