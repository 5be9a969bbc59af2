// Pictures of the SDK's views to look at: a view on the window's background in the light and the
// dark theme, saved beside the test executable.
#pragma once

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "DesignSystem/Theme/ZoetraPalette.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace zoetra {

// Makes the view for each theme with `make` and saves "<name>-light.png" and "<name>-dark.png".
inline void savePictures(const QString& name, int width, const std::function<QWidget*()>& make) {
  struct Backdrop : QWidget {
    void paintEvent(QPaintEvent*) override {
      QPainter(this).fillRect(rect(), ZoetraThemeManager::shared().palette().base());
    }
  };
  for (bool dark : {false, true}) {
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
    backdrop.grab().save(QDir(ZT_ARTEFACTS_DIR).filePath(name + (dark ? "-dark.png" : "-light.png")));
  }
  ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, false});
}

}  // namespace zoetra
