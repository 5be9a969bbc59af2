// Pictures of the SDK's views: a view on the window's background in the light and the dark theme,
// saved beside the test executable and probed for what each must show.
#pragma once

#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"
#include "Support/WidgetKit.h"

namespace zoetra {

// What a picture of `view` must show, asked while the theme it was drawn in is still the one shown.
using PictureCheck = std::function<void(const QImage& picture, const QWidget& view, const QWidget& backdrop)>;

// Makes the view for each theme with `make`, saves "<name>-light.png" and "<name>-dark.png", and
// checks each picture: every widget drawn whole inside its parent, then `check`.
inline void savePictures(const QString& name, int width, const std::function<QWidget*()>& make,
                         const PictureCheck& check) {
  struct Backdrop : QWidget {
    void paintEvent(QPaintEvent*) override {
      QPainter(this).fillRect(rect(), ZoetraThemeManager::shared().palette().base());
    }
  };
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    // Placed by hand as its screens place it, at the height its width gives: a window's layout
    // would hold it to its minimum size instead.
    Backdrop backdrop;
    QWidget* view = make();
    view->setParent(&backdrop);
    const int inner = width - 32;
    const auto place = [&] {
      const int height = view->hasHeightForWidth() ? view->heightForWidth(inner) : view->sizeHint().height();
      view->setGeometry(16, 16, inner, std::max(height, 0));
      backdrop.resize(width, std::max(height, 0) + 32);
    };
    place();
    backdrop.show();
    QCoreApplication::processEvents();
    place();
    // Ticks and presses settle on their springs.
    QTest::qWait(400);
    place();
    const QImage picture = testkit::grab(backdrop);
    picture.save(testkit::artefactPath(name + (dark ? "-dark.png" : "-light.png")));
    EXPECT_GT(view->height(), 0) << "nothing to show";
    EXPECT_TRUE(testkit::sameColour(picture.pixelColor(4, 4), ZoetraThemeManager::shared().palette().base()));
    EXPECT_TRUE(testkit::drawnWhole(backdrop));
    check(picture, *view, backdrop);
  }
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

// Each of `points` (in `area`'s coordinates, negative ones from its right or bottom edge) of the
// picture shows `colour`.
inline void expectColourAt(const QImage& picture, QRect area, std::initializer_list<QPoint> points,
                           QColor colour) {
  for (const QPoint point : points) {
    const QPoint at(point.x() < 0 ? area.right() + 1 + point.x() : area.left() + point.x(),
                    point.y() < 0 ? area.bottom() + 1 + point.y() : area.top() + point.y());
    EXPECT_TRUE(testkit::sameColour(picture.pixelColor(at), colour)) << "at " << at.x() << "," << at.y();
  }
}

}  // namespace zoetra
