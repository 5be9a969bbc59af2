// One frame of the launch splash while its wall grows into the start window: the nine-piece
// shadow, the wall, the mortar through its clip and fade, and the wordmark, 1000 x 680 pixels.
// The frame is drawn every 16 ms, so it should take well under 8 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "DesignSystem/Brand/ZoetraWordmark.h"
#include "Views/Splash/SplashWindow.h"
#include "Views/Splash/ZoetraSplash.h"

namespace {

using namespace zoetra;

QApplication& application() {
  static int argc = 1;
  static char name[] = "splash_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

void BM_SplashFrameDuringGrow(benchmark::State& state) {
  application();
  const std::optional<ZoetraWordmark> wordmark = ZoetraWordmark::load(ZoetraWordmark::Variant::light);
  if (!wordmark) {
    state.SkipWithError("no wordmark in the bundle");
    return;
  }
  const QRect screen(0, 0, 1440, 875);
  const auto geometry = ZoetraSplash::Geometry::make(screen.size(), wordmark->viewBox());
  std::unique_ptr<SplashWindow> window(ZoetraSplash::makeWindow(screen, geometry.splash, true));
  SplashView& view = window->view();
  SplashWall& wall = view.makeWall(geometry.splash, geometry.largest);
  ZoetraSplash::build(*wordmark, view, geometry.markWidth, 1.2);
  wall.resize(wall.largest(), 0.6, 1.2);
  // A quarter of the way into the grow.
  const SplashScene::State frame = view.scene().stateAt(1.35);
  SplashPainter painter;
  QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    QPainter target(&image);
    painter.paint(target, frame, wall, view.mark());
    target.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

}  // namespace

BENCHMARK(BM_SplashFrameDuringGrow)->Unit(benchmark::kMillisecond);
