// Scenes for the window snapshot tests: windows of one flat colour, placed on the test screen.
#pragma once

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace zoetra::testing {

// A top-level window of one colour, so a probe tells it from whatever is drawn over it.
class SolidWindow : public QWidget {
 public:
  SolidWindow(const QString& title, QColor colour, QRect geometry = {200, 150, 400, 300}) : colour_(colour) {
    setWindowTitle(title);
    setGeometry(geometry);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

}  // namespace zoetra::testing
