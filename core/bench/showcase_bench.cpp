// A theme switch with the design-system gallery on screen: the palette rebuilt, every window
// restyled, then the whole gallery (every section, scrolled to its full height) drawn again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "DesignSystem/Components/GComponentShowcase.h"
#include "DesignSystem/Components/GScrollerSetup.h"
#include "DesignSystem/Components/GWidget.h"
#include "DesignSystem/Motion/ZoetraMotion.h"
#include "DesignSystem/Theme/ZoetraThemeManager.h"

namespace {

using namespace zoetra;

QApplication& application() {
  static int argc = 1;
  static char name[] = "showcase_bench";
  static char* argv[] = {name, nullptr};
  // Must be set before the application is constructed, because Qt chooses its platform plugin
  // there. Offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void BM_ThemeSwitchRepaintsShowcase(benchmark::State& state) {
  application();
  ZoetraMotion::setOverrideReduceMotion(true);
  G::installWidgetLayer();
  GScrollerSetup::configure();
  GComponentShowcase showcase;
  showcase.resize(GComponentShowcase::windowWidth, GComponentShowcase::windowHeight);
  showcase.show();
  QCoreApplication::sendPostedEvents();
  // The column's height is read only after the first round of posted events has let the layout
  // settle. The window then grows to that height, never shrinking, and the second round applies
  // the new size before the image is made to match.
  showcase.resize(showcase.width(), std::max(showcase.column().height(), showcase.height()));
  QCoreApplication::sendPostedEvents();
  QImage image(showcase.size(), QImage::Format_ARGB32_Premultiplied);
  bool dark = false;
  for (auto _ : state) {
    // Alternating makes each iteration ask for a different theme from the last.
    dark = !dark;
    ZoetraThemeManager::shared().selectTransient({ZoetraThemeFamily::zoetra, dark});
    // Delivered inside the timed loop, so work the switch has posted is measured and done before
    // drawing.
    QCoreApplication::sendPostedEvents();
    showcase.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

BENCHMARK(BM_ThemeSwitchRepaintsShowcase)->Unit(benchmark::kMillisecond);
